# What an installation of the client holds, and how the parts that are not
# compiled are made at build time: the manual page (from scdoc), the shell
# completion scripts (written by vestrimo-completions from the option table)
# and the package documentation. Included by CMakeLists.txt.
include(GNUInstallDirs)

set(VESTRIMO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vestrimo-client)

# The manual page vestrimo-client(1), gzipped without a time stamp as Debian
# wants it. Hyphenation is turned off so that option names never break.
set(manual_products)
if(VESTRIMO_MANUAL)
  find_program(SCDOC_PROGRAM scdoc)
  if(NOT SCDOC_PROGRAM)
    message(FATAL_ERROR
      "scdoc is needed to build the manual page vestrimo-client(1) from doc/vestrimo-client.1.scd. "
      "Install it (Debian: apt-get install scdoc, or run scripts/setup.sh --client), "
      "or configure with -DVESTRIMO_MANUAL=OFF to build without the page.")
  endif()
  set(manual_source ${CMAKE_SOURCE_DIR}/doc/vestrimo-client.1.scd)
  set(manual_page ${CMAKE_BINARY_DIR}/vestrimo-client.1)
  add_custom_command(
    OUTPUT ${manual_page} ${manual_page}.gz
    COMMAND sh -c "\"$0\" <\"$1\" >\"$2.tmp\" && sed '/^\\.TH /a .nh' \"$2.tmp\" >\"$2\" && rm \"$2.tmp\" && gzip -9n -c \"$2\" >\"$2.gz\""
            ${SCDOC_PROGRAM} ${manual_source} ${manual_page}
    DEPENDS ${manual_source}
    COMMENT "Building the manual page vestrimo-client(1)"
    VERBATIM)
  list(APPEND manual_products ${manual_page} ${manual_page}.gz)
  install(FILES ${manual_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The shell completion scripts, rewritten whenever the option table changes.
set(completion_dir ${CMAKE_BINARY_DIR}/completions)
set(completion_scripts
  ${completion_dir}/vestrimo-client ${completion_dir}/_vestrimo-client ${completion_dir}/vestrimo-client.fish)
add_custom_command(
  OUTPUT ${completion_scripts}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${completion_dir}
  COMMAND vestrimo-completions ${completion_dir}
  DEPENDS vestrimo-completions
  COMMENT "Writing the bash, zsh and fish completion scripts"
  VERBATIM)

# The Debian changelog, gzipped like the page.
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND sh -c "gzip -9n -c \"$0\" >\"$1\"" ${CMAKE_SOURCE_DIR}/packaging/changelog ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)

add_custom_target(vestrimo-extras ALL DEPENDS ${manual_products} ${completion_scripts} ${changelog})

# `cmake --install` strips the client, as `cmake --install --strip` would:
# what is installed is for running, not for debugging. Debug information stays
# in the build folder's copy.
install(CODE "if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)\n  set(CMAKE_INSTALL_DO_STRIP 1)\nendif()")
install(TARGETS vestrimo-client RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Stripping also drops the compilers' version strings (.comment), as Debian's
# own packaging tools do.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vestrimo-client\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(FILES ${completion_dir}/vestrimo-client
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
install(FILES ${completion_dir}/_vestrimo-client DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions)
install(FILES ${completion_dir}/vestrimo-client.fish
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${VESTRIMO_DOC_DIR})
# The Debian changelog goes with the Debian package's build only.
if(NOT VESTRIMO_STATIC)
  install(FILES ${changelog} DESTINATION ${VESTRIMO_DOC_DIR})
endif()
