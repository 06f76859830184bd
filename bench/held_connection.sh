#!/usr/bin/env bash
# A server or proxy that holds the connection open after a complete reply
# (or ignores the close the client asked for) against one that closes at
# once: the client reads a reply up to the end its framing states and
# closes the connection itself, so both cost the same. Two scripted
# stand-ins answer `--settings` with the same small reply framed by its
# length; one then holds the connection for a minute. The client's runs
# against the two take turns (bench/spawn_time.c), RUNS of each (default
# 40); prints the median wall time of each and their ratio.
# Target: at most 1.10x, the same within noise.
#
# As bench/startup.sh, the client reads its key and certificate from
# /etc/vestrimo, in a private mount namespace (root needed).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build-bench}
RUNS=${RUNS:-40}

source bench/lib.sh
if [[ ${1:-} != --inside ]]; then
  bench_build vestrimo-client vestrimo-standin bench_spawn_time
fi
bench_private_etc "$@"

reply='"status": 200, "content_type": "application/json", "body": "{\"a\": 1}"'
printf '{"settings": {%s}}\n' "$reply" >"$work/closes.json"
printf '{"settings": {%s, "hold": 60}}\n' "$reply" >"$work/holds.json"
bench_standin "$BUILD" "$work/closes.json"
closes=$uri
bench_standin "$BUILD" "$work/holds.json"
holds=$uri

# Both must answer before they are timed.
"$BUILD/vestrimo-client" -u "$closes" --settings >/dev/null
"$BUILD/vestrimo-client" -u "$holds" --settings >/dev/null

read -r held_us closed_us < <("$BUILD/bench_spawn_time" "$RUNS" "$BUILD/vestrimo-client" -u "$holds" --settings \
  -- "$BUILD/vestrimo-client" -u "$closes" --settings)
awk -v h="$held_us" -v c="$closed_us" -v runs="$RUNS" 'BEGIN {
  printf "a small call, %d runs of each, taking turns (median wall time)\n", runs
  printf "  server that closes at once           %8.2f ms\n", c / 1000
  printf "  server that holds the connection 60 s %7.2f ms   %.2fx closing (target <= 1.10x)\n", h / 1000, h / c
}'
