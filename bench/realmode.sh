#!/usr/bin/env bash
# Benchmark of the real-mode stand-in fed and queried by the client:
#  - ingest: LINES sample lines (default 1,000,000) imported through
#    `vestrimo-client --import` until the store holds them all, against the
#    baseline of the same lines written straight into the pipe of a second,
#    fresh server (no client, no digest comparison);
#  - store size after the import;
#  - full-text queries over the whole store with a 1,000-entry page, timed
#    inside the server (curl: first byte less request sent) and as a whole
#    client run, against the baseline of the same page without a search.
#    Target: under 200 ms for the query.
# Runs as root (the client reads its key and certificate in a private mount
# namespace, as in scripts/demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

LINES=${LINES:-1000000}
scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
ninja -C build vestrimo-client vestrimo-standin >/dev/null

work=$(mktemp -d /tmp/vestrimo-bench.XXXXXX)
made_etc=""
cleanup() {
  stop_standins
  [ -n "$made_etc" ] && rmdir /etc/vestrimo 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

make_certificates "$work" 1
mkdir -p "$work/etc/certs"
cp "$work/ca.pem" "$work/etc/certs/cert.pem"
(umask 077 && openssl rand -hex 24 >"$work/etc/auth.key")
[ -e /etc/vestrimo ] || { mkdir /etc/vestrimo && made_etc=1; }

# start_server NAME: a real-mode server with its own store and pipe; sets PORT.
start_server() {
  start_standin "$work" build/vestrimo-standin serve --listen 127.0.0.1:0 --cert "$work/server.pem" \
    --key "$work/server.key" --auth-key "$work/etc/auth.key" --db "$work/$1.sqlite" --pipe "$work/$1.pipe"
  PORT=$standin_port
}

client() {
  local port=$1
  shift
  unshare -m sh -c 'mount --bind "$1/etc" /etc/vestrimo && shift && exec "$@"' client \
    "$work" build/vestrimo-client -u "https://localhost:$port" "$@"
}

lines_read() { client "$1" --settings </dev/null | grep -o '"lines_read": [0-9]*' | grep -o '[0-9]*$'; }

wait_for_lines() {
  while [ "$(lines_read "$1")" -lt "$2" ]; do sleep 0.2; done
}

now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
rate() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.0f", n / t }'; }
ms() { awk -v t="$1" 'BEGIN { printf "%.1f", t * 1000 }'; }

build/vestrimo-standin sample --lines "$LINES" --seed 7 >"$work/backlog.log"
echo "backlog: $LINES lines, $(du -h "$work/backlog.log" | cut -f1)"

start_server base
base_port=$PORT
t0=$(now)
cat "$work/backlog.log" >"$work/base.pipe"
wait_for_lines "$base_port" "$LINES"
base_time=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { print b - a }')

start_server store
port=$PORT
t0=$(now)
client "$port" --import <"$work/backlog.log"
client_done=$(now)
wait_for_lines "$port" "$LINES"
import_time=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { print b - a }')
client_time=$(awk -v a="$t0" -v b="$client_done" 'BEGIN { print b - a }')

echo
echo "ingest through the client: $(rate "$LINES" "$import_time") lines/s ($import_time s; the client itself ran $client_time s)"
echo "baseline, straight into the pipe: $(rate "$LINES" "$base_time") lines/s ($base_time s)"
echo "ratio client import / baseline time: $(ratio "$import_time" "$base_time")"
du -b "$work"/store.sqlite* | awk '{ total += $1 } END { printf "store size: %.1f MiB (database and WAL)\n", total / 1048576 }'

# server_ms BODY: the server's time for one query (median of 5), through curl.
server_ms() {
  local key
  key=$(cat "$work/etc/auth.key")
  for _ in 1 2 3 4 5; do
    curl -s -o /dev/null --cacert "$work/etc/certs/cert.pem" -H "Authorization: Bearer $key" \
      -H 'Content-Type: application/json' -d "$1" -w '%{time_starttransfer} %{time_pretransfer}\n' \
      "https://localhost:$port/api/query"
  done | awk '{ print ($1 - $2) * 1000 }' | sort -n | sed -n 3p
}

# client_ms ARGS...: a whole client run (process, TLS, query, JSON output), median of 5.
client_ms() {
  for _ in 1 2 3 4 5; do
    local t0
    t0=$(now)
    client "$port" "$@" -f json </dev/null >/dev/null
    awk -v a="$t0" -v b="$(now)" 'BEGIN { print (b - a) * 1000 }'
  done | sort -n | sed -n 3p
}

echo
base_body='{"start": "begin", "stop": "now", "relabel": null, "page": 1, "count": 1000}'
base_server=$(server_ms "$base_body")
base_client=$(client_ms -A --page 1 --count 1000)
printf 'baseline, page of 1000 without search: server %.1f ms, client run %.1f ms\n' "$base_server" "$base_client"
for search in 'failed OR memory' 'session' 'sshd AND alice NOT publickey'; do
  body="{\"start\": \"begin\", \"stop\": \"now\", \"search\": \"$search\", \"relabel\": null, \"page\": 1, \"count\": 1000}"
  s=$(server_ms "$body")
  c=$(client_ms -A -S "$search" --page 1 --count 1000)
  total=$(client "$port" -A -S "$search" --page 1 --count 1 -f json </dev/null | grep -o '"total": [0-9]*')
  printf 'search %-30s (%s): server %.1f ms (x%s of baseline), client run %.1f ms (x%s); target < 200 ms\n' \
    "'$search'" "$total" "$s" "$(ratio "$s" "$base_server")" "$c" "$(ratio "$c" "$base_client")"
done
