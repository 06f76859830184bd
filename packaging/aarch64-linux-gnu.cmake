# Cross-builds for aarch64 (64-bit ARM) Linux on a Debian x86-64 machine, with
# Debian's cross compilers and arm64's libraries through multiarch
# (scripts/setup.sh --release installs them):
#   cmake -DCMAKE_TOOLCHAIN_FILE=packaging/aarch64-linux-gnu.cmake ...
# scripts/release.sh builds the aarch64 release with it. Programs that the
# build runs (vestrimo-completions) run under qemu-aarch64-static, finding
# their shared libraries in the cross compilers' folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu)
# pkg-config reads arm64's .pc files alone, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
