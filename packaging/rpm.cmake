# The RPM of the static client, made by `cpack -G RPM` in the release build
# (scripts/release.sh does it all): vestrimo-client-<version>-1.x86_64.rpm
# with what packaging/install.cmake installs and the README, under /usr. A
# static client needs no shared library, so the package requires none.
# Included by CMakeLists.txt when VESTRIMO_STATIC is on.

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${VESTRIMO_DOC_DIR})

set(CPACK_GENERATOR RPM)
set(CPACK_PACKAGE_NAME vestrimo-client)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the vestrimo-client developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line client of a log-analysis server")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "vestrimo-client queries the syslog events that a log-analysis server holds\n"
  "(time ranges, Slurm host lists, severity labels, full-text search) and prints\n"
  "them as a bordered table, delimited text, JSON, syslog lines, CSV, HTML or\n"
  "LaTeX. It imports syslog backlogs without sending the server a line it\n"
  "already holds. It talks HTTPS to the server and trusts one certificate.\n"
  "This build is linked statically: it carries its own OpenSSL.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_ARCHITECTURE x86_64)
set(CPACK_RPM_PACKAGE_LICENSE "see /usr/share/doc/vestrimo-client/copyright")
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_PACKAGE_URL "https://vestrimo.example")
# rpm's dependency finder would add only rtld(GNU_HASH), the dynamic loader,
# which a static executable never asks for; and no links under
# /usr/lib/.build-id, which would make two builds of the file collide.
set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")
# The package owns its files, not the directories every system has.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/bash-completion /usr/share/bash-completion/completions
    /usr/share/zsh /usr/share/zsh/vendor-completions /usr/share/fish /usr/share/fish/vendor_completions.d)

include(CPack)
