#!/usr/bin/env bash
# Checks the release for any Linux; scripts/test.sh runs it in CI after the
# developer build (build, or $VESTRIMO_DEVELOPER_BUILD), whose stand-in and
# end-to-end tests it uses.
#  - scripts/release.sh builds the static file, the tarball and the RPM;
#  - the file is a stripped static executable of at most 10 MB that needs
#    no program interpreter;
#  - the tarball holds the file, the manual page, the three completion
#    scripts, the README and the copyright in one folder, and nothing else;
#  - the RPM holds the same files under /usr and requires no shared library;
#  - in a root that holds only the file, /etc/vestrimo, /etc/hosts and
#    /dev/null, the file prints its help and makes a real request to the
#    stand-in at https://localhost:PORT, finding localhost in the hosts file;
#    traced, it names no file but its key, its trust certificate and the
#    resolver's (no OpenSSL configuration, no system store, no library);
#    with an /etc/resolv.conf added, it finds a name through DNS
#    (scripts/loopback_dns.py);
#  - the developer build's end-to-end tests all pass against the file.
# Prints what it looked at; ends with status 1 at the first fault.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "check_release: FAILED: $*" >&2
  exit 1
}
step() { printf '\n== check_release: %s\n' "$*"; }

developer_build=${VESTRIMO_DEVELOPER_BUILD:-build}
standin=$developer_build/vestrimo-standin e2e_tests=$developer_build/e2e_tests
[ -x "$standin" ] && [ -x "$e2e_tests" ] ||
  fail "no stand-in or end-to-end tests in $developer_build: build the developer build first (scripts/test.sh does)"

mapfile -t made < <(scripts/release.sh)
[ "${#made[@]}" -eq 3 ] || fail "scripts/release.sh printed ${#made[@]} paths, not 3"
binary=${made[0]} tarball=${made[1]} rpm=${made[2]}
name=$(basename "$binary")
[[ $name =~ ^vestrimo-client-[0-9.]+-x86_64-linux$ ]] || fail "the static file is called $name"
[ "$tarball" = "$binary.tar.gz" ] || fail "the tarball is called $tarball"
[[ $(basename "$rpm") =~ ^vestrimo-client-[0-9.]+-1\.x86_64\.rpm$ ]] || fail "the RPM is called $rpm"

work=$(mktemp -d /tmp/vestrimo-release-check.XXXXXX)
standin_pid= dns_pid=
trap 'for pid in $standin_pid $dns_pid; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"' EXIT

step "the static file $binary"
file "$binary" | tee "$work/file"
grep -q 'static-pie linked' "$work/file" || fail "the file is not a static-pie executable"
grep -q ', stripped' "$work/file" || fail "the file is not stripped"
! readelf -lW "$binary" | grep -q INTERP || fail "the file asks for a program interpreter"
! readelf -dW "$binary" | grep -q NEEDED || fail "the file needs a shared library"
readelf -dW "$binary" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "the file is not bound at start (BIND_NOW) or not PIE"
readelf -lW "$binary" | grep -q GNU_RELRO || fail "the file has no read-only relocations (RELRO)"
readelf -lW "$binary" | grep GNU_STACK | grep -qv RWE || fail "the file's stack is executable"
size=$(stat -c %s "$binary")
[ "$size" -le $((10 * 1024 * 1024)) ] || fail "the file has $size bytes, more than 10 MB"
echo "static-pie, stripped, PIE, BIND_NOW, RELRO, stack not executable; $size bytes"

# What the tarball and the RPM hold, below the folder and below /usr.
tar_files=(
  README.md
  completions/_vestrimo-client
  completions/vestrimo-client.bash
  completions/vestrimo-client.fish
  copyright
  vestrimo-client
  vestrimo-client.1.gz
)
rpm_files=(
  /usr/bin/vestrimo-client
  /usr/share/bash-completion/completions/vestrimo-client
  /usr/share/doc/vestrimo-client
  /usr/share/doc/vestrimo-client/README.md
  /usr/share/doc/vestrimo-client/copyright
  /usr/share/fish/vendor_completions.d/vestrimo-client.fish
  /usr/share/man/man1/vestrimo-client.1.gz
  /usr/share/zsh/vendor-completions/_vestrimo-client
)

step "tar -tzvf $tarball"
tar -tzvf "$tarball"
tar -tzf "$tarball" | grep -v '/$' | sort >"$work/tar-list"
printf "$name/%s\n" "${tar_files[@]}" | sort >"$work/tar-expected"
diff -u "$work/tar-expected" "$work/tar-list" || fail "the tarball does not hold exactly the expected files"
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
cmp "$binary" "$work/unpacked/$name/vestrimo-client" || fail "the tarball's client is not the static file"
[ -x "$work/unpacked/$name/vestrimo-client" ] || fail "the tarball's client is not executable"
gzip -t "$work/unpacked/$name/vestrimo-client.1.gz" || fail "the tarball's manual page is no gzip file"
echo "the folder $name holds exactly the client, the page, the three completion scripts, README.md and copyright"

step "rpm -qlp $rpm; rpm -qp --requires $rpm"
rpm -qlp "$rpm" | tee "$work/rpm-list"
diff -u <(printf '%s\n' "${rpm_files[@]}") "$work/rpm-list" || fail "the RPM does not hold exactly the expected files"
rpm -qp --requires "$rpm" | tee "$work/rpm-requires"
# rpmlib(...) names features of rpm itself; anything else would be
# something the system must provide.
if grep -v '^rpmlib(' "$work/rpm-requires"; then
  fail "the RPM requires something of the system"
fi
mkdir "$work/rpm-root"
rpm2archive - <"$rpm" | tar -xzf - -C "$work/rpm-root"
cmp "$binary" "$work/rpm-root/usr/bin/vestrimo-client" || fail "the RPM's client is not the static file"
rpm -qp --queryformat '%{SUMMARY}\n%{DESCRIPTION}\n' "$rpm" | tee "$work/rpm-description"
grep -q 'it carries its own OpenSSL' "$work/rpm-description" || fail "the RPM's description does not say it carries OpenSSL"
echo "the RPM holds the same files under /usr, requires only features of rpm and describes the client"

step "the static file alone in an empty root"
root=$work/root
mkdir -p "$root/etc/vestrimo/certs" "$root/dev"
cp "$binary" "$root/vestrimo-client"
mknod -m 666 "$root/dev/null" c 1 3
printf '127.0.0.1 localhost\n' >"$root/etc/hosts"
openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=release-ca \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
  -keyout "$work/ca.key" -out "$root/etc/vestrimo/certs/cert.pem" 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:localhost,DNS:release.test\nextendedKeyUsage=serverAuth\n' >"$work/ext.cnf"
openssl x509 -req -in "$work/server.csr" -CA "$root/etc/vestrimo/certs/cert.pem" -CAkey "$work/ca.key" \
  -set_serial 1 -days 2 -extfile "$work/ext.cnf" -out "$work/server.pem" 2>/dev/null
printf 'release-check-key\n' >"$root/etc/vestrimo/auth.key"
find "$root" | sort

chroot "$root" /vestrimo-client -h >"$work/help" || fail "-h in the empty root ended with status $?"
grep -q '^usage: /vestrimo-client' "$work/help" || fail "-h in the empty root printed no usage line"
echo "-h: $(head -n 1 "$work/help")"

printf '{"settings": {"status": 200, "content_type": "application/json", "body": "{\\"release\\": [1, \\"check\\"]}"}}\n' \
  >"$work/script.json"
"$standin" scripted --listen 127.0.0.1:0 --cert "$work/server.pem" --key "$work/server.key" \
  --script "$work/script.json" --log "$work/requests" --ready-file "$work/ready" 2>"$work/standin.err" &
standin_pid=$!
for _ in $(seq 100); do [ -s "$work/ready" ] && break; sleep 0.1; done
[ -s "$work/ready" ] || { cat "$work/standin.err" >&2; fail "the stand-in did not start"; }
uri=https://localhost:$(cat "$work/ready")

strace -f -qq -e trace=%file -o "$work/trace" chroot "$root" /vestrimo-client -u "$uri" --settings >"$work/reply" ||
  fail "--settings in the empty root ended with status $?"
echo "--settings: $(cat "$work/reply")"
[ "$(cat "$work/reply")" = '{"release": [1, "check"]}' ] || fail "--settings printed the wrong reply"
grep -q '"Authorization": "Bearer release-check-key"' "$work/requests" || fail "the stand-in saw no request with the key"

# Every path the client named after chroot started it, but the empty ones
# of calls on a descriptor. The C runtime reads the link /proc/self/exe (its
# own path) at start.
sed -n '/execve("\/vestrimo-client"/,$p' "$work/trace" | sed -n 's/^[0-9]* *[a-z0-9_]*([^"]*"\([^"]*\)".*/\1/p' |
  { grep -v '^$' || true; } | sort -u | tee "$work/paths"
[ -s "$work/paths" ] || fail "the trace shows no file that the client named"
allowed='^(/vestrimo-client|/proc/self/exe|/|/etc/vestrimo/auth\.key|/etc/vestrimo/certs/cert\.pem|/etc/(hosts|host\.conf|resolv\.conf|nsswitch\.conf|gai\.conf|localtime))$'
if grep -Ev "$allowed" "$work/paths"; then
  fail "the client in the empty root looked for a file beyond its key, its certificate and the resolver's"
fi
echo "the client named no file but its own, its key, its certificate and the resolver's"

step "a name that only DNS knows"
# A name server of our own on 127.0.0.2, which nothing else uses, answers
# 127.0.0.1 for release.test, a name the hosts file does not hold.
scripts/loopback_dns.py 127.0.0.2 "$work/dns-ready" 2>"$work/dns-log" &
dns_pid=$!
for _ in $(seq 100); do [ -s "$work/dns-ready" ] && break; sleep 0.1; done
[ -s "$work/dns-ready" ] || { cat "$work/dns-log" >&2; fail "the name server did not start"; }
printf 'nameserver 127.0.0.2\n' >"$root/etc/resolv.conf"
chroot "$root" /vestrimo-client -u "https://release.test:$(cat "$work/ready")" --settings >"$work/reply" ||
  fail "--settings to release.test ended with status $?"
echo "--settings: $(cat "$work/reply")"
[ "$(cat "$work/reply")" = '{"release": [1, "check"]}' ] || fail "--settings to release.test printed the wrong reply"
grep -q '^query release.test type 1$' "$work/dns-log" || fail "the client did not ask the name server"
echo "the name server was asked: $(sort -u "$work/dns-log" | tr '\n' ';')"

step "every end-to-end test against the static file"
VESTRIMO_E2E_CLIENT=$(realpath "$binary") "$e2e_tests" --gtest_brief=1 || fail "the static file fails end-to-end tests"

step "the release is good: $binary, $tarball, $rpm"
