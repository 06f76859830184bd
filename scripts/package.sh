#!/usr/bin/env bash
# Builds the Debian package of the client: installs what is missing
# (scripts/setup.sh --package), builds the client alone in build-package (or
# $VESTRIMO_PACKAGE_BUILD) with Debian's flags (scripts/client_build.sh) and
# runs cpack. Prints the path of vestrimo-client_<version>_amd64.deb on
# standard output. Runs as root without questions and without standard input.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --package >&2
build=${VESTRIMO_PACKAGE_BUILD:-build-package}

source scripts/client_build.sh
client_build "$build"
(cd "$build" && cpack -G DEB >&2)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/vestrimo-client_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "package: cpack made no $deb" >&2; exit 1; }
echo "$deb"
