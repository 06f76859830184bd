# The RPM of the static client, made by `cpack -G RPM` in the release build
# (scripts/release.sh does it all): vestrimo-client-<version>-1.<arch>.rpm,
# x86_64 or aarch64 (the processor built for), with what
# packaging/install.cmake installs and the README, under /usr. A static
# client needs no shared library, so the package requires none. Two builds
# of the same source give the same bytes. Included by CMakeLists.txt when
# VESTRIMO_STATIC is on.

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${VESTRIMO_DOC_DIR})

include(${CMAKE_SOURCE_DIR}/packaging/package.cmake)
set(CPACK_GENERATOR RPM)
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}\nThis build is linked statically: it carries its own OpenSSL.")
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_RPM_PACKAGE_LICENSE "see /usr/share/doc/vestrimo-client/copyright")
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_PACKAGE_URL "https://vestrimo.example")
# rpm's dependency finder would add only rtld(GNU_HASH), the dynamic loader,
# which a static executable never asks for; and no links under
# /usr/lib/.build-id, which would make two builds of the file collide.
set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
# The same source gives the same package: the build time and every file's
# time are SOURCE_DATE_EPOCH (the changelog's date, which
# scripts/client_build.sh exports; CPack writes no changelog into the spec),
# the build host is a fixed name, not the machine's, and the payload is
# compressed by one thread. The files come stripped from the install
# (packaging/install.cmake), so rpm's own post-install steps, which would run
# the build machine's strip on an aarch64 file, are off.
set(CPACK_RPM_COMPRESSION_TYPE gzip)
string(CONCAT CPACK_RPM_SPEC_MORE_DEFINE
  "%define _build_id_links none\n"
  "%define _buildhost reproducible\n"
  "%define source_date_epoch_from_changelog 0\n"
  "%define use_source_date_epoch_as_buildtime 1\n"
  "%define clamp_mtime_to_source_date_epoch 1\n"
  "%define __os_install_post %{nil}")
# The package owns its files, not the directories every system has.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/bash-completion /usr/share/bash-completion/completions
    /usr/share/zsh /usr/share/zsh/vendor-completions /usr/share/fish /usr/share/fish/vendor_completions.d)

include(CPack)
