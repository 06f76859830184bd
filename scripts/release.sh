#!/usr/bin/env bash
# Builds the release for any Linux, for x86-64 and aarch64, or for the one
# architecture named:
#   scripts/release.sh [x86_64|aarch64]
# For each, in build-release/ARCH (under $VESTRIMO_RELEASE_BUILD, default
# build-release): the client linked statically (static-pie: OpenSSL,
# utf8proc and the C and C++ runtimes inside), stripped, with the hardening
# flags of Debian's own builds (scripts/client_build.sh); aarch64 is
# cross-built with packaging/aarch64-linux-gnu.cmake. Puts into
# build-release/dist, for each architecture: the file, its tarball with its
# manual page, completion scripts, README and copyright, its RPM, and its
# bill of materials (scripts/spdx.py); then SHA256SUMS of all of them. The
# same commit gives the same bytes wherever and whenever it is built.
# Installs what is missing first (scripts/setup.sh --release). Prints the
# paths on standard output, SHA256SUMS last. Runs as root without questions
# and without standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
source scripts/client_build.sh

architectures=("${release_architectures[@]}")
if (($#)); then
  debian_architecture "$1" >/dev/null && [ $# -eq 1 ] ||
    { echo "usage: scripts/release.sh [$(IFS='|'; echo "${release_architectures[*]}")]" >&2; exit 2; }
  architectures=("$1")
fi
[ "$(dpkg --print-architecture)" = amd64 ] || fail "the release is built on an x86-64 (amd64) Debian"

scripts/setup.sh --release >&2
top=${VESTRIMO_RELEASE_BUILD:-build-release}
dist=$top/dist
rm -rf "$dist"
mkdir -p "$dist"

# release ARCH: builds the architecture's files into $dist and prints them.
release() {
  local arch=$1 build=$top/$1 options=(-DVESTRIMO_STATIC=ON)
  [ "$arch" = x86_64 ] || options+=(-DCMAKE_TOOLCHAIN_FILE=packaging/$arch-linux-gnu.cmake)
  DEB_HOST_ARCH=$(debian_architecture "$arch") client_build "$build" "${options[@]}"

  local version name
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  name=vestrimo-client-$version-$arch-linux

  # The installed tree: the stripped client and the files beside it.
  local stage=$build/stage
  rm -rf "$stage"
  DESTDIR=$stage cmake --install "$build" --prefix /usr >&2
  local binary=$dist/$name
  cp "$stage/usr/bin/vestrimo-client" "$binary"

  # The tarball: one folder holding the installed files, each where
  # tarball_path says, in a fixed order and with fixed owners, modes and
  # times.
  local folder=$build/$name.folder/$name path place
  rm -rf "$build/$name.folder"
  while read -r path; do
    place=$(tarball_path "$path")
    mkdir -p "$(dirname "$folder/$place")"
    cp "$stage/usr/$path" "$folder/$place"
  done < <(installed_files "$stage/usr")
  chmod -R u=rwX,go=rX "$build/$name.folder"
  local tarball=$dist/$name.tar.gz
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    -C "$build/$name.folder" -cf - "$name" | gzip -9n >"$tarball"

  (cd "$build" && cpack -G RPM >&2)
  local rpm=vestrimo-client-$version-1.$arch.rpm
  [ -f "$build/$rpm" ] || fail "cpack made no $build/$rpm"
  cp "$build/$rpm" "$dist/"

  scripts/spdx.py "$build/vestrimo-client.map" "$binary" "$version" "$binary.spdx.json"

  printf '%s\n' "$binary" "$tarball" "$dist/$rpm" "$binary.spdx.json"
}

for arch in "${architectures[@]}"; do
  release "$arch"
done
(cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
  xargs -d '\n' sha256sum -- >SHA256SUMS)
echo "$dist/SHA256SUMS"
