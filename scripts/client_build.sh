# Sourced by scripts/package.sh and scripts/release.sh, which build the client
# alone, as users get it.
#
# client_build BUILD [CMAKE OPTION...]
#   Configures a client-only Release build in BUILD with the options given
#   and the compiler and linker flags Debian builds its packages with
#   (dpkg-buildflags: every hardening feature, reproducible paths), and
#   builds it; all output goes to standard error. With DEB_HOST_ARCH set
#   (arm64 for a cross build), the flags are those of that architecture's
#   packages. Exports SOURCE_DATE_EPOCH,
#   the time of packaging/changelog's latest entry: the manual page's date
#   and every archive's file times come from it, so the same source gives
#   the same files.
#
# The linker warns that a static getaddrinfo (and OpenSSL's unused dlopen
# and gethostbyname) would need the modules of its own glibc at run time; a
# static client asks only the resolver linked into it (/etc/hosts and DNS),
# so these warnings, each with the line naming its place, are filtered from
# the output. A failed build still fails (the callers set pipefail).
client_build() {
  local build=$1
  shift
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
  export SOURCE_DATE_EPOCH
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S . -B "$build" -G Ninja -DVESTRIMO_DEVELOPER=OFF -DCMAKE_BUILD_TYPE=Release "$@" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
  ninja -C "$build" -j "$(nproc)" 2>&1 | awk '
    /^[^ ]*\/ld: .*in function/ { held = $0; next }
    /statically linked applications requires at runtime/ { held = ""; next }
    { if (held != "") print held; held = ""; print }
    END { if (held != "") print held }' >&2
}
