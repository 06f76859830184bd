# What every package of the client says about itself: name, version,
# description, the /usr prefix, the stripped client. Included by
# packaging/debian.cmake and packaging/rpm.cmake, which add their own.

# The version is the project's; the changelog's latest entry must name it
# (the release date of every package and archive comes from that entry).
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
if(NOT changelog_head MATCHES "^vestrimo-client \\(${version_pattern}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${changelog_head}\", "
                      "but the project's version is ${PROJECT_VERSION}: add an entry for it")
endif()

set(CPACK_PACKAGE_NAME vestrimo-client)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the vestrimo-client developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line client of a log-analysis server")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "vestrimo-client queries the syslog events that a log-analysis server holds\n"
  "(time ranges, Slurm host lists, severity labels, full-text search) and prints\n"
  "them as a bordered table, delimited text, JSON, syslog lines, CSV, HTML or\n"
  "LaTeX. It imports syslog backlogs without sending the server a line it\n"
  "already holds. It talks HTTPS to the server and trusts one certificate.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
