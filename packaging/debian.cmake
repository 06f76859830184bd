# The Debian package, made by `cpack` in the build folder (scripts/package.sh
# does it all): vestrimo-client_<version>_amd64.deb with what
# packaging/install.cmake installs, under /usr. Its runtime dependencies are
# found by dpkg-shlibdeps (package dpkg-dev). Included by CMakeLists.txt.

include(${CMAKE_SOURCE_DIR}/packaging/package.cmake)
set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "vestrimo-client maintainers <maintainers@vestrimo.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
