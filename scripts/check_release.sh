#!/usr/bin/env bash
# Checks the release for any Linux, x86-64 and aarch64; scripts/test.sh runs
# it in CI after the developer build (build, or $VESTRIMO_DEVELOPER_BUILD),
# whose stand-in and end-to-end tests it uses.
#  - scripts/release.sh builds, for each architecture, the static file, the
#    tarball, the RPM and the bill of materials, then SHA256SUMS;
#  - each file is a stripped static executable for its processor of at most
#    10 MB that needs no program interpreter;
#  - each tarball holds in one folder what the install rules install in the
#    release build (the file, the manual page, the three completion scripts,
#    the README and the copyright), and nothing else;
#  - each RPM, of its architecture, holds the same files under /usr and
#    requires no shared library;
#  - in a root that holds only the file, /etc/vestrimo, /etc/hosts and
#    /dev/null (and for aarch64 qemu-aarch64-static, which runs it), the
#    file prints its help and makes a real request to the stand-in at
#    https://localhost:PORT, finding localhost in the hosts file; traced, it
#    names no file but its key, its trust certificate and the resolver's (no
#    OpenSSL configuration, no system store, no library); with an
#    /etc/resolv.conf added, it finds a name through DNS
#    (scripts/loopback_dns.py);
#  - the developer build's end-to-end tests all pass against each file, the
#    aarch64 file run through qemu-aarch64-static (which passes on every
#    signal, limit and terminal the tests use: none is left out);
#  - `sha256sum -c SHA256SUMS` passes, and SHA256SUMS lists every file;
#  - each bill of materials is SPDX 2.3 JSON that describes its file (by its
#    SHA-256) and names the Debian packages linked into it with the
#    versions dpkg gives now; the upstream versions of OpenSSL, glibc and
#    utf8proc it names are the ones the file carries;
#  - the same source built again later in a clone at another path, under
#    another host name, without ccache, gives the same bytes for every
#    release file and for the Debian package (scripts/package.sh).
# Prints what it looked at and how long each step took; ends with status 1
# at the first fault.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

developer_build=${VESTRIMO_DEVELOPER_BUILD:-build}
standin=$developer_build/vestrimo-standin e2e_tests=$developer_build/e2e_tests
[ -x "$standin" ] && [ -x "$e2e_tests" ] ||
  fail "no stand-in or end-to-end tests in $developer_build: build the developer build first (scripts/test.sh does)"

step "scripts/release.sh"
mapfile -t made < <(scripts/release.sh)
expected=$((4 * ${#release_architectures[@]} + 1))
[ "${#made[@]}" -eq "$expected" ] || fail "scripts/release.sh printed ${#made[@]} paths, not $expected"
printf '%s\n' "${made[@]}"
sums=${made[-1]}
dist=$(dirname "$sums")
[ "$(basename "$sums")" = SHA256SUMS ] || fail "scripts/release.sh printed $sums last, not SHA256SUMS"

work=$(mktemp -d /tmp/vestrimo-release-check.XXXXXX)
dns_pid=
trap 'stop_standins; [ -z "$dns_pid" ] || kill "$dns_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

# install_rules_files ARCH: $work/installed-ARCH, what the install rules put
# below the prefix in the architecture's release build (installed_files):
# what its tarball and its RPM must hold, neither less nor more.
install_rules_files() {
  local stage=$work/stage-$1
  DESTDIR=$stage cmake --install "$(dirname "$dist")/$1" --prefix /usr >/dev/null
  installed_files "$stage/usr" >"$work/installed-$1"
}

# check_file ARCH FILE: a stripped, hardened static-pie executable for ARCH.
check_file() {
  local arch=$1 binary=$2 machine
  case $arch in
    x86_64) machine=x86-64 ;;
    aarch64) machine='ARM aarch64' ;;
  esac
  file "$binary" | tee "$work/file"
  grep -q "ELF 64-bit LSB pie executable, $machine," "$work/file" || fail "$binary is not an ELF executable for $arch"
  grep -q 'static-pie linked' "$work/file" || fail "$binary is not a static-pie executable"
  grep -q ', stripped' "$work/file" || fail "$binary is not stripped"
  ! readelf -lW "$binary" | grep -q INTERP || fail "$binary asks for a program interpreter"
  ! readelf -dW "$binary" | grep -q NEEDED || fail "$binary needs a shared library"
  readelf -dW "$binary" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "$binary is not bound at start (BIND_NOW) or not PIE"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$binary has no read-only relocations (RELRO)"
  readelf -lW "$binary" | grep GNU_STACK | grep -qv RWE || fail "the stack of $binary is executable"
  local size
  size=$(stat -c %s "$binary")
  [ "$size" -le $((10 * 1024 * 1024)) ] || fail "$binary has $size bytes, more than 10 MB"
  echo "$arch, static-pie, stripped, PIE, BIND_NOW, RELRO, stack not executable; $size bytes"
}

# check_tarball ARCH FILE TARBALL: the folder of the file's name holds
# exactly the installed files, each where tarball_path says, the file among
# them.
check_tarball() {
  local arch=$1 binary=$2 tarball=$3 name path place
  name=$(basename "$binary")
  tar -tzvf "$tarball"
  tar -tzf "$tarball" | grep -v '/$' | LC_ALL=C sort >"$work/tar-list"
  while read -r path; do
    place=$(tarball_path "$path")
    echo "$name/$place"
  done <"$work/installed-$arch" | LC_ALL=C sort >"$work/tar-expected"
  diff -u "$work/tar-expected" "$work/tar-list" || fail "$tarball does not hold exactly the expected files"
  rm -rf "$work/unpacked"
  mkdir "$work/unpacked"
  tar -xzf "$tarball" -C "$work/unpacked"
  cmp "$binary" "$work/unpacked/$name/vestrimo-client" || fail "the client of $tarball is not the static file"
  [ -x "$work/unpacked/$name/vestrimo-client" ] || fail "the client of $tarball is not executable"
  gzip -t "$work/unpacked/$name/vestrimo-client.1.gz" || fail "the manual page of $tarball is no gzip file"
  echo "the folder $name holds exactly the $(wc -l <"$work/tar-expected") installed files, the client among them"
}

# check_rpm ARCH FILE RPM: of ARCH, the installed files under /usr and the
# folders named after the client, which are its own (not the folders every
# system has), the file among them; no requirement.
check_rpm() {
  local arch=$1 binary=$2 rpm=$3
  [ "$(rpm -qp --queryformat '%{ARCH}' "$rpm")" = "$arch" ] || fail "$rpm is not of the architecture $arch"
  rpm -qlp "$rpm" | tee "$work/rpm-list"
  { sed 's|^|/usr/|' "$work/installed-$arch" && find "$work/stage-$arch" -type d -name vestrimo-client -printf '/%P\n'; } |
    LC_ALL=C sort >"$work/rpm-expected"
  diff -u "$work/rpm-expected" <(LC_ALL=C sort "$work/rpm-list") || fail "$rpm does not hold exactly the expected files"
  rpm -qp --requires "$rpm" | tee "$work/rpm-requires"
  # rpmlib(...) names features of rpm itself; anything else would be
  # something the system must provide.
  if grep -v '^rpmlib(' "$work/rpm-requires"; then
    fail "$rpm requires something of the system"
  fi
  rm -rf "$work/rpm-root"
  mkdir "$work/rpm-root"
  rpm2archive - <"$rpm" | tar -xzf - -C "$work/rpm-root"
  cmp "$binary" "$work/rpm-root/usr/bin/vestrimo-client" || fail "the client of $rpm is not the static file"
  rpm -qp --queryformat '%{SUMMARY}\n%{DESCRIPTION}\n' "$rpm" | tee "$work/rpm-description"
  grep -q 'it carries its own OpenSSL' "$work/rpm-description" || fail "the description of $rpm does not say it carries OpenSSL"
  echo "the RPM, of $arch, holds the same files under /usr, requires only features of rpm and describes the client"
}

# The stand-in, with a certificate for localhost and release.test signed by
# a throw-away CA, and a name server of our own on 127.0.0.2, which nothing
# else uses, answering 127.0.0.1 for release.test, a name that the empty
# roots' hosts file does not hold. Both serve every architecture's checks.
start_servers() {
  make_certificates "$work" 2 release.test
  printf '{"settings": {"status": 200, "content_type": "application/json", "body": "{\\"release\\": [1, \\"check\\"]}"}}\n' \
    >"$work/script.json"
  start_standin "$work" "$standin" scripted --listen 127.0.0.1:0 --cert "$work/server.pem" --key "$work/server.key" \
    --script "$work/script.json" --log "$work/requests"
  port=$standin_port

  # Appended to, so that emptying the log between checks leaves no hole of
  # zero bytes where the server's old offset was.
  scripts/loopback_dns.py 127.0.0.2 "$work/dns-ready" 2>>"$work/dns-log" &
  dns_pid=$!
  for _ in $(seq 100); do [ -s "$work/dns-ready" ] && break; sleep 0.1; done
  [ -s "$work/dns-ready" ] || { cat "$work/dns-log" >&2; fail "the name server did not start"; }
}

# check_empty_root ARCH FILE: the file alone in a root of its own prints its
# help, makes a real request naming no file but its own, and finds a name
# through DNS. The aarch64 file runs through a copy of qemu-aarch64-static
# in the root (a static program too), which itself names the file and
# /proc/sys/vm/mmap_min_addr, and looks for every path the file names under
# its prefix for aarch64 files, /etc/qemu-binfmt/aarch64, first: the trace
# shows such a path as the file named it.
check_empty_root() {
  local arch=$1 binary=$2 root=$work/root-$1 run=(/vestrimo-client) allowed_too= prefix=
  mkdir -p "$root/etc/vestrimo/certs" "$root/dev"
  cp "$binary" "$root/vestrimo-client"
  if [ "$arch" = aarch64 ]; then
    cp "$(command -v qemu-aarch64-static)" "$root/qemu-aarch64-static"
    run=(/qemu-aarch64-static /vestrimo-client)
    allowed_too='|/qemu-aarch64-static|/proc/sys/vm/mmap_min_addr'
    prefix=/etc/qemu-binfmt/aarch64
  fi
  mknod -m 666 "$root/dev/null" c 1 3
  printf '127.0.0.1 localhost\n' >"$root/etc/hosts"
  cp "$work/ca.pem" "$root/etc/vestrimo/certs/cert.pem"
  printf 'release-check-key-%s\n' "$arch" >"$root/etc/vestrimo/auth.key"
  find "$root" | sort

  chroot "$root" "${run[@]}" -h >"$work/help" || fail "-h in the empty root ended with status $?"
  grep -q '^usage: /vestrimo-client' "$work/help" || fail "-h in the empty root printed no usage line"
  echo "-h: $(head -n 1 "$work/help")"

  strace -f -qq -e trace=%file -o "$work/trace" chroot "$root" "${run[@]}" -u "https://localhost:$port" --settings \
    >"$work/reply" || fail "--settings in the empty root ended with status $?"
  echo "--settings: $(cat "$work/reply")"
  [ "$(cat "$work/reply")" = '{"release": [1, "check"]}' ] || fail "--settings printed the wrong reply"
  grep -q "\"Authorization\": \"Bearer release-check-key-$arch\"" "$work/requests" ||
    fail "the stand-in saw no request with the key"

  # Every path named after chroot started the first program, but the empty
  # ones of calls on a descriptor. The C runtime reads the link
  # /proc/self/exe (its own path) at start.
  sed -n "\\|execve(\"${run[0]}\"|,\$p" "$work/trace" | sed -n 's/^[0-9]* *[a-z0-9_]*([^"]*"\([^"]*\)".*/\1/p' |
    { grep -v '^$' || true; } | sed "${prefix:+s|^$prefix/*|/|}" | sort -u | tee "$work/paths"
  [ -s "$work/paths" ] || fail "the trace shows no file that the client named"
  local allowed="^(/vestrimo-client|/proc/self/exe|/|/etc/vestrimo/auth\\.key|/etc/vestrimo/certs/cert\\.pem"
  allowed+="|/etc/(hosts|host\\.conf|resolv\\.conf|nsswitch\\.conf|gai\\.conf|localtime)$allowed_too)\$"
  if grep -Ev "$allowed" "$work/paths"; then
    fail "the client in the empty root looked for a file beyond its key, its certificate and the resolver's"
  fi
  echo "the client named no file but its own, its key, its certificate and the resolver's"

  printf 'nameserver 127.0.0.2\n' >"$root/etc/resolv.conf"
  : >"$work/dns-log"
  chroot "$root" "${run[@]}" -u "https://release.test:$port" --settings >"$work/reply" ||
    fail "--settings to release.test ended with status $?"
  echo "--settings to release.test: $(cat "$work/reply")"
  [ "$(cat "$work/reply")" = '{"release": [1, "check"]}' ] || fail "--settings to release.test printed the wrong reply"
  grep -q '^query release.test type 1$' "$work/dns-log" || fail "the client did not ask the name server"
  echo "the name server was asked: $(sort -u "$work/dns-log" | tr '\n' ';')"
}

# check_e2e ARCH FILE: every end-to-end test against the file; the aarch64
# file through qemu-aarch64-static, as a program of this machine
# (scripts/emulated_client.c) that keeps the argv[0] it is given.
check_e2e() {
  local arch=$1 client
  client=$(realpath "$2")
  if [ "$arch" = aarch64 ]; then
    cc -O2 -Wall -Wextra -Werror -DEMULATOR="\"$(command -v qemu-aarch64-static)\"" -DGUEST="\"$client\"" \
      -o "$work/vestrimo-client-aarch64" scripts/emulated_client.c
    client=$work/vestrimo-client-aarch64
  fi
  VESTRIMO_E2E_CLIENT=$client "$e2e_tests" --gtest_brief=1 || fail "the $arch file fails end-to-end tests"
}

i=0
for arch in "${release_architectures[@]}"; do
  binary=${made[i]} tarball=${made[i + 1]} rpm=${made[i + 2]} spdx=${made[i + 3]}
  i=$((i + 4))
  name=vestrimo-client-[0-9.]+-$arch-linux
  [[ $(basename "$binary") =~ ^$name$ ]] || fail "the $arch file is called $binary"
  [ "$tarball" = "$binary.tar.gz" ] || fail "the $arch tarball is called $tarball"
  [[ $(basename "$rpm") =~ ^vestrimo-client-[0-9.]+-1\.$arch\.rpm$ ]] || fail "the $arch RPM is called $rpm"
  [ "$spdx" = "$binary.spdx.json" ] || fail "the $arch bill of materials is called $spdx"

  step "the $arch file $binary"
  check_file "$arch" "$binary"
  install_rules_files "$arch"
  step "tar -tzvf $tarball"
  check_tarball "$arch" "$binary" "$tarball"
  step "rpm -qlp $rpm; rpm -qp --requires $rpm"
  check_rpm "$arch" "$binary" "$rpm"
  step "the $arch file alone in an empty root"
  [ -n "${standin_port-}" ] || start_servers
  check_empty_root "$arch" "$binary"
  step "every end-to-end test against the $arch file"
  check_e2e "$arch" "$binary"
done

step "sha256sum -c $sums"
(cd "$dist" && sha256sum -c SHA256SUMS) || fail "a file does not match SHA256SUMS"
diff -u <(cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort) \
  <(sed 's/^[0-9a-f]*  //' "$sums") || fail "SHA256SUMS does not list exactly the release files"

step "the bills of materials"
for spdx in "$dist"/*.spdx.json; do
  python3 - "$spdx" "${spdx%.spdx.json}" <<'EOF' || fail "$spdx is not the bill of materials of its file"
import hashlib, json, re, subprocess, sys, urllib.parse

spdx_path, file_path = sys.argv[1:]
with open(spdx_path) as f:
    doc = json.load(f)
def expect(condition, message):
    if not condition:
        sys.exit(f"{spdx_path}: {message}")
expect(doc["spdxVersion"] == "SPDX-2.3" and doc["dataLicense"] == "CC0-1.0", "not an SPDX 2.3 document")
expect(doc["SPDXID"] == "SPDXRef-DOCUMENT" and doc["creationInfo"]["created"], "no document identity or time")
packages = {p["SPDXID"]: p for p in doc["packages"]}
described = [r["relatedSpdxElement"] for r in doc["relationships"]
             if r["spdxElementId"] == "SPDXRef-DOCUMENT" and r["relationshipType"] == "DESCRIBES"]
expect(len(described) == 1, "describes not exactly one package")
client = packages[described[0]]
with open(file_path, "rb") as f:
    digest = hashlib.sha256(f.read()).hexdigest()
expect(client["checksums"] == [{"algorithm": "SHA256", "checksumValue": digest}], "the SHA-256 is not the file's")
linked = [packages[r["relatedSpdxElement"]] for r in doc["relationships"]
          if r["spdxElementId"] == client["SPDXID"] and r["relationshipType"] == "STATIC_LINK"]
strings = set(subprocess.run(["strings", "-n", "3", file_path], capture_output=True, text=True,
                             check=True).stdout.split("\n"))
names = set()
for package in linked:
    purl = next(r["referenceLocator"] for r in package["externalRefs"] if r["referenceType"] == "purl")
    found = re.fullmatch(r"pkg:deb/debian/([^@]+)@([^?]+)\?(.*)", purl)
    expect(found, f"the purl {purl} is not one of a Debian package")
    deb, version = urllib.parse.unquote(found.group(1)), urllib.parse.unquote(found.group(2))
    arch = urllib.parse.parse_qs(found.group(3))["arch"][0]
    qualified = deb if arch == "all" else f"{deb}:{arch}"
    installed = subprocess.run(["dpkg-query", "-W", "-f=${Version}", qualified], capture_output=True, text=True,
                               check=True).stdout
    expect(package["versionInfo"] == version == installed,
           f"{package['name']} is {package['versionInfo']} ({purl}), dpkg says {qualified} {installed}")
    upstream = installed.split(":", 1)[-1].rsplit("-", 1)[0]
    if package["name"] in ("OpenSSL", "glibc", "utf8proc"):
        expect(upstream in strings, f"{package['name']} {upstream} is not the version the file carries")
    print(f"{package['name']}: {qualified} {installed}, as dpkg says")
    names.add(package["name"])
expected = {"OpenSSL", "glibc", "libstdc++ (GCC)", "utf8proc"}
expect(expected <= names, f"names {sorted(names)}, not all of {sorted(expected)}")
EOF
done

step "a second build of the same source: another folder, a later time, another host name, no ccache"
deb=$(scripts/package.sh)
clone=$work/second-build/vestrimo-client
git clone --quiet --no-hardlinks . "$clone"
git -C "$clone" checkout --quiet --detach "$(git rev-parse HEAD)"
# What is changed in the work tree but not committed is built too.
if ! git diff --quiet HEAD; then
  git diff --binary HEAD | git -C "$clone" apply
  echo "the clone has the work tree's uncommitted changes: $(git diff --name-only HEAD | tr '\n' ' ')"
fi
git ls-files --others --exclude-standard -z | xargs -0 -r cp --parents -t "$clone"
started=$SECONDS
(cd "$clone" && env -u VESTRIMO_RELEASE_BUILD -u VESTRIMO_PACKAGE_BUILD CCACHE_DISABLE=1 unshare --uts bash -c 'echo second-build.invalid >/proc/sys/kernel/hostname &&
   scripts/release.sh && scripts/package.sh') >"$work/second-paths" 2>"$work/second-log" ||
  { tail -n 40 "$work/second-log" >&2; fail "the second build failed"; }
echo "built in $clone in $((SECONDS - started)) s"
mapfile -t second <"$work/second-paths"
[ "${#second[@]}" -eq $((expected + 1)) ] || fail "the second build printed ${#second[@]} paths"
for ((j = 0; j < ${#made[@]}; j++)); do
  [ "$(basename "${second[j]}")" = "$(basename "${made[j]}")" ] || fail "the second build made ${second[j]}"
done
compared=0
for ((j = 0; j <= ${#made[@]}; j++)); do
  if ((j < ${#made[@]})); then first=${made[j]}; else first=$deb; fi
  again=$clone/${second[j]}
  cmp "$first" "$again" || fail "$(basename "$first") differs between the two builds"
  echo "$(sha256sum "$first" | cut -c1-16)…  $(basename "$first") (the same bytes)"
  compared=$((compared + 1))
done
echo "$compared files, the same bytes from both builds"

step "the release is good"
step_times
