#!/usr/bin/env bash
# Runs every test: set-up, the layer check, the release build with unit and
# end-to-end tests, the client as users get it (client-only build, install,
# Debian package: scripts/check_package.sh; the release for any Linux, x86-64
# and aarch64, rebuilt and compared byte for byte: scripts/check_release.sh),
# then the same tests built with
# clang under AddressSanitizer and UndefinedBehaviorSanitizer, with a short
# run of every fuzz target first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --develop --package --release --shells
scripts/check_layers.sh
scripts/check_layers_test.sh

cmake -S . -B build -G Ninja >/dev/null
ninja -C build
ctest --test-dir build --output-on-failure

scripts/check_package.sh
scripts/check_release.sh

CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DVESTRIMO_SANITIZE=ON -DVESTRIMO_FUZZ=ON >/dev/null
ninja -C build-asan
scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure
