#!/usr/bin/env bash
# Builds the Debian package of the client: installs what is missing
# (scripts/setup.sh --package), configures a client-only release build in
# build-package (or $VESTRIMO_PACKAGE_BUILD) with the compiler and linker
# flags Debian builds its packages with (dpkg-buildflags: every hardening
# feature, reproducible paths), builds it and runs cpack. Prints the path of
# vestrimo-client_<version>_amd64.deb on standard output. Runs as root without
# questions and without standard input.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --package >&2
build=${VESTRIMO_PACKAGE_BUILD:-build-package}

# The page's date and the archive's times come from the changelog, so that
# the same source gives the same package.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
export SOURCE_DATE_EPOCH

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DVESTRIMO_DEVELOPER=OFF -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
ninja -C "$build" >&2
(cd "$build" && cpack -G DEB >&2)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/vestrimo-client_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "package: cpack made no $deb" >&2; exit 1; }
echo "$deb"
