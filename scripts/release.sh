#!/usr/bin/env bash
# Builds the release for any Linux in build-release (or
# $VESTRIMO_RELEASE_BUILD): the client linked statically (static-pie:
# OpenSSL, utf8proc and the C and C++ runtimes inside), stripped, with the
# hardening flags of Debian's own builds (scripts/client_build.sh); the
# tarball of it with its manual page, completion scripts, README and
# copyright; and its RPM. Installs what is missing first (scripts/setup.sh
# --release). Prints the three paths on standard output. Runs as root
# without questions and without standard input.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --release >&2
build=${VESTRIMO_RELEASE_BUILD:-build-release}

source scripts/client_build.sh
client_build "$build" -DVESTRIMO_STATIC=ON

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=vestrimo-client-$version-x86_64-linux

# The installed tree: the stripped client and the files beside it.
stage=$build/stage
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --prefix /usr >&2
binary=$build/$name
cp "$stage/usr/bin/vestrimo-client" "$binary"

# The tarball: one folder holding the client and its files, in a fixed order
# and with fixed owners and times.
folder=$build/$name.folder/$name
rm -rf "$build/$name.folder"
mkdir -p "$folder/completions"
cp "$binary" "$folder/vestrimo-client"
cp "$stage/usr/share/man/man1/vestrimo-client.1.gz" "$folder/"
cp "$stage/usr/share/bash-completion/completions/vestrimo-client" "$folder/completions/vestrimo-client.bash"
cp "$stage/usr/share/zsh/vendor-completions/_vestrimo-client" "$folder/completions/"
cp "$stage/usr/share/fish/vendor_completions.d/vestrimo-client.fish" "$folder/completions/"
cp README.md packaging/copyright "$folder/"
tarball=$build/$name.tar.gz
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
  -C "$build/$name.folder" -cf - "$name" | gzip -9n >"$tarball"

(cd "$build" && cpack -G RPM >&2)
rpm=$build/vestrimo-client-$version-1.x86_64.rpm
[ -f "$rpm" ] || { echo "release: cpack made no $rpm" >&2; exit 1; }

echo "$binary"
echo "$tarball"
echo "$rpm"
