#!/usr/bin/env bash
# Start-up cost of one short request: `vestrimo-client --settings` against
# the scripted stand-in, next to curl making the same HTTPS request (same two
# headers, body {}, -X GET, --cacert the same file, a fresh connection).
#
# RUNS runs of each (default 30), alternating, wall time per run. Prints the
# median of each and their ratio. Target: client median <= 1.00x curl.
#
# The client reads its key and certificate from /etc/vestrimo, so both
# commands run in a private mount namespace with a throw-away folder bound
# over /etc/vestrimo (root needed, as for the end-to-end tests).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build-bench}
RUNS=${RUNS:-30}

if [[ ${1:-} != --inside ]]; then
  # A new build folder is configured for Release; an existing one is kept.
  [[ -f $BUILD/CMakeCache.txt ]] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C "$BUILD" vestrimo-client vestrimo-standin >/dev/null
  mkdir -p /etc/vestrimo
  exec unshare --mount --propagation private "$0" --inside
fi

source bench/lib.sh
bench_work_dir

bench_pki

mkdir -p "$work/etc/certs"
cp "$work/ca.pem" "$work/etc/certs/cert.pem"
printf 'bench-key\n' >"$work/etc/auth.key"
mount --bind "$work/etc" /etc/vestrimo

printf '{"settings": {"status": 200, "content_type": "application/json", "body": "{\\"a\\": 1}"}}\n' \
  >"$work/script.json"
bench_standin "$BUILD" "$work/script.json"

client=("$BUILD/vestrimo-client" -u "$uri" --settings)
download=(curl -sS --fail-with-body --cacert /etc/vestrimo/certs/cert.pem -X GET
  -H "Authorization: Bearer bench-key" -H "Content-Type: application/json" --data '{}' "$uri/api/settings")

# Both must work before they are timed.
"${client[@]}" >/dev/null
"${download[@]}" >/dev/null

# elapsed_us COMMAND...: runs it once (output to /dev/null) and prints the
# wall time in microseconds.
elapsed_us() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null || { echo "run failed: $*" >&2; exit 1; }
  local end=$EPOCHREALTIME
  echo $(((${end/./} - ${start/./})))
}

: >"$work/client.times"
: >"$work/curl.times"
for _ in $(seq "$RUNS"); do
  elapsed_us "${client[@]}" >>"$work/client.times"
  elapsed_us "${download[@]}" >>"$work/curl.times"
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
client_median=$(median "$work/client.times")
curl_median=$(median "$work/curl.times")
awk -v c="$client_median" -v d="$curl_median" -v runs="$RUNS" 'BEGIN {
  printf "start-up, %d alternating runs each (median wall time)\n", runs
  printf "  curl                     %8.2f ms\n", d / 1000
  printf "  vestrimo-client          %8.2f ms   %.2fx curl (target <= 1.00x)\n", c / 1000, c / d
}'
