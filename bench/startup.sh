#!/usr/bin/env bash
# Start-up cost, the client against curl, each run started straight from a
# small C helper (bench/spawn_time.c: no shell or other process in the
# timing), the two taking turns:
#   - `vestrimo-client -h` against `curl --version`: loading and starting
#     the program alone. Target: at most 0.40x.
#   - `vestrimo-client --settings` against curl making the same HTTPS request
#     (same two headers, body {}, -X GET, --cacert the same file, a fresh
#     connection) to the scripted stand-in. Target: at most 0.50x.
#   - the static release file (STATIC=path; when unset, built for x86-64 by
#     scripts/release.sh into BUILD/release, leaving build-release alone)
#     against this build's client: `-h`, and the same request.
#     Target: at most 1.00x, no slower than the dynamic client.
# RUNS runs of each (default 40); prints the median wall time of each and
# their ratio.
#
# The client reads its key and certificate from /etc/vestrimo, so both
# commands run in a private mount namespace with a throw-away folder bound
# over /etc/vestrimo (root needed, as for the end-to-end tests); the
# namespace is made once, before any timing.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build-bench}
RUNS=${RUNS:-40}

source bench/lib.sh
if [[ ${1:-} != --inside ]]; then
  bench_build vestrimo-client vestrimo-standin bench_spawn_time
  if [[ -z ${STATIC:-} ]]; then
    # The whole list is read (no early close of the pipe), and the build's
    # own messages stay on standard error, where a failure shows.
    STATIC=$(VESTRIMO_RELEASE_BUILD=$BUILD/release scripts/release.sh x86_64 2>"$BUILD/release.log" |
      grep -- '-x86_64-linux$') || { cat "$BUILD/release.log" >&2; echo "bench/startup.sh: no static release file" >&2; exit 1; }
    export STATIC
  fi
fi
bench_private_etc "$@"

printf '{"settings": {"status": 200, "content_type": "application/json", "body": "{\\"a\\": 1}"}}\n' \
  >"$work/script.json"
bench_standin "$BUILD" "$work/script.json"

client=("$BUILD/vestrimo-client" -u "$uri" --settings)
download=(curl -sS --fail-with-body --cacert /etc/vestrimo/certs/cert.pem -X GET
  -H "Authorization: Bearer bench-key" -H "Content-Type: application/json" --data '{}' "$uri/api/settings")

# Both must work before they are timed.
"${client[@]}" >/dev/null
"${download[@]}" >/dev/null

read -r help_us version_us < <("$BUILD/bench_spawn_time" "$RUNS" "$BUILD/vestrimo-client" -h -- curl --version)
read -r client_us curl_us < <("$BUILD/bench_spawn_time" "$RUNS" "${client[@]}" -- "${download[@]}")
read -r static_help_us dynamic_help_us < <("$BUILD/bench_spawn_time" "$RUNS" "$STATIC" -h -- "$BUILD/vestrimo-client" -h)
read -r static_us dynamic_us < <("$BUILD/bench_spawn_time" "$RUNS" "$STATIC" "${client[@]:1}" -- "${client[@]}")

awk -v h="$help_us" -v v="$version_us" -v c="$client_us" -v d="$curl_us" -v runs="$RUNS" \
  -v sh="$static_help_us" -v dh="$dynamic_help_us" -v s="$static_us" -v ds="$dynamic_us" 'BEGIN {
  printf "start-up, %d runs of each, taking turns (median wall time)\n", runs
  printf "  curl --version             %8.2f ms\n", v / 1000
  printf "  vestrimo-client -h         %8.2f ms   %.2fx curl (target <= 0.40x)\n", h / 1000, h / v
  printf "  curl, one small request    %8.2f ms\n", d / 1000
  printf "  vestrimo-client --settings %8.2f ms   %.2fx curl (target <= 0.50x)\n", c / 1000, c / d
  printf "the static release file against the dynamic client, %d runs of each, taking turns\n", runs
  printf "  dynamic client -h          %8.2f ms\n", dh / 1000
  printf "  static file -h             %8.2f ms   %.2fx dynamic (target <= 1.00x)\n", sh / 1000, sh / dh
  printf "  dynamic client --settings  %8.2f ms\n", ds / 1000
  printf "  static file --settings     %8.2f ms   %.2fx dynamic (target <= 1.00x)\n", s / 1000, s / ds
}'
