#!/usr/bin/env bash
# Checks the client as users get it; scripts/test.sh runs it in CI.
#  - scripts/package.sh builds the client alone: its configuration looked for
#    none of the test and stand-in libraries, and it has no development target;
#  - `cmake --install` puts the stripped client under a prefix, beside the
#    other files of the install rules (packaging/install.cmake: the manual
#    page, the completion scripts, the copyright and the changelog);
#  - the Debian package holds exactly those files under /usr, declares its
#    library dependencies and passes lintian;
#  - unpacked with dpkg-deb -x, its client prints the help, its page reads
#    with `man -l` without a warning, and bash-completion, finding the
#    package's script, completes `vestrimo-client -<TAB>`.
# Prints what it looked at; ends with status 1 at the first fault.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

deb=$(scripts/package.sh)
build=$(dirname "$deb")
work=$(mktemp -d /tmp/vestrimo-package-check.XXXXXX)
trap 'rm -rf "$work"' EXIT

# An ELF file without symbol table and debug information.
expect_stripped() {
  if readelf -S --wide "$1" | grep -Eq '\.(symtab|debug_info)\b'; then
    fail "$1 is not stripped"
  fi
}

step "client-only configuration in $build"
if grep -Eiq 'gtest|sqlite' "$build/CMakeCache.txt"; then
  grep -Ei 'gtest|sqlite' "$build/CMakeCache.txt" >&2
  fail "the client-only configuration looked for a test or stand-in library"
fi
development=$(ninja -C "$build" -t targets all | grep -Eo '^([a-z_]+_tests|vestrimo-standin|bench_[a-z_]+|[a-z_]+_fuzz):' || true)
[ -z "$development" ] || fail "the client-only build has development targets: $development"
echo "no GoogleTest or SQLite looked for; no test, stand-in, benchmark or fuzz target"

step "cmake --install $build --prefix $work/prefix"
cmake --install "$build" --prefix "$work/prefix"
# Every file below the prefix: what the package must hold under /usr.
installed_files "$work/prefix" >"$work/installed"
[ -f "$work/prefix/bin/vestrimo-client" ] || fail "cmake --install put no bin/vestrimo-client under the prefix"
expect_stripped "$work/prefix/bin/vestrimo-client"
echo "the stripped client and $(($(wc -l <"$work/installed") - 1)) more files are there"

step "ldd $work/prefix/bin/vestrimo-client"
ldd "$work/prefix/bin/vestrimo-client" | tee "$work/ldd"
# libc and what it brings (libm, the loader, the vDSO), the C++ runtime,
# OpenSSL and utf8proc; nothing else, libcurl above all.
allowed='^(linux-vdso|libc|libm|ld-linux-x86-64|libstdc\+\+|libgcc_s|libssl|libcrypto|libutf8proc)\.so'
while read -r library _; do
  [[ $(basename "$library") =~ $allowed ]] || fail "the client links $library"
done <"$work/ldd"
echo "the client links only libc, the C++ runtime, OpenSSL and utf8proc"

step "dpkg-deb --info $deb"
dpkg-deb --info "$deb"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libssl3 libutf8proc2; do
  [[ ", $depends" == *", $library "* ]] || fail "Depends does not name $library: $depends"
done
[[ $depends != *libcurl* ]] || fail "Depends names libcurl, which the client no longer uses: $depends"

step "dpkg-deb --contents $deb"
dpkg-deb --contents "$deb" | tee "$work/contents"
# Its files (not its folders), without ./usr/ in front.
sed -n 's|^[^d].* \./usr/||p' "$work/contents" | LC_ALL=C sort >"$work/packaged"
diff -u "$work/installed" "$work/packaged" ||
  fail "the package does not hold exactly the files that cmake --install puts under the prefix (- missing, + too many)"
echo "the package holds exactly the $(wc -l <"$work/installed") installed files under /usr"

step "lintian $deb"
lintian_status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors or warnings (status $lintian_status)"
echo "lintian: no error, no warning"

step "dpkg-deb -x $deb $work/root"
dpkg-deb -x "$deb" "$work/root"
client=$work/root/usr/bin/vestrimo-client
expect_stripped "$client"
"$client" -h >"$work/help" || fail "the unpacked client's -h ended with status $?"
head -n 3 "$work/help"
grep -q "^usage: $client" "$work/help" || fail "-h printed no usage line"
for option in --uri --format --labels --fields --import; do
  grep -q -- "$option" "$work/help" || fail "-h does not list $option"
done

page=$work/root/usr/share/man/man1/vestrimo-client.1.gz
MANWIDTH=80 man --warnings -l "$page" >"$work/page" 2>"$work/page-warnings" || fail "man -l $page failed"
[ ! -s "$work/page-warnings" ] || { cat "$work/page-warnings" >&2; fail "man -l warns about the page"; }
head -n 8 "$work/page"
for heading in NAME SYNOPSIS OPTIONS 'TIME RANGE' LABELS 'OUTPUT FORMS' 'IMPORTING A SYSLOG BACKLOG' FILES \
  ENVIRONMENT 'EXIT STATUS' EXAMPLES; do
  grep -q "^$heading\$" "$work/page" || fail "the page has no section $heading"
done
grep -q '^ *vestrimo-client - ' "$work/page" || fail "the page's NAME line is missing"

if [ -f /usr/share/bash-completion/bash_completion ]; then
  XDG_DATA_DIRS=$work/root/usr/share bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion vestrimo-client || exit 3
    function=$(complete -p vestrimo-client | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    COMP_WORDS=(vestrimo-client -) COMP_CWORD=1 COMP_LINE="vestrimo-client -" COMP_POINT=17
    "$function" vestrimo-client - vestrimo-client
    printf "%s\n" "${COMPREPLY[@]}"' >"$work/completion" || fail "bash-completion did not load the package's script"
  echo "vestrimo-client -<TAB>: $(tr '\n' ' ' <"$work/completion")"
  grep -qx -- --format "$work/completion" || fail "bash does not complete vestrimo-client - to --format"
  ! grep -qx -- --web "$work/completion" || fail "bash offers the hidden option --web"
else
  echo "bash-completion is not installed: the package's bash script was not loaded through it"
fi

step "the package is good: $deb"
