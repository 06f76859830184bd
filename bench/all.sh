#!/usr/bin/env bash
# Every benchmark of large work, in one run, as one table of figures against
# their targets. Each figure is a ratio against a baseline measured in the
# same run:
#   - the query reply (ENTRIES entries, default 200000) printed in each form
#     and passed through by --settings: the client's CPU rate (MB of reply
#     per second of user + system CPU), its wall time against the larger of
#     a curl download of the same reply and its own CPU time, and its peak
#     RSS against the reply size;
#   - the stand-in's send rate: MB of reply per second of its own CPU while
#     curl downloads the reply;
#   - bench/import.sh: 2,000,000 known lines against a curl download of the
#     digest reply plus hashing the input at the `openssl speed` rate, and
#     the peak RSS with 1,000,000 digests;
#   - bench/startup.sh: `-h` against `curl --version`, and one small
#     request against curl's; the static release file against the dynamic
#     client, both ways.
# The machine may be shared: CPU rates move little with load, wall times
# much. Usage: bench/all.sh (BUILD=dir, RUNS=n; root, as import.sh and
# startup.sh need a private mount namespace).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build-bench}
ENTRIES=${ENTRIES:-200000}
RUNS=${RUNS:-3}
export BUILD RUNS

source bench/lib.sh
bench_build vestrimo-client vestrimo-standin bench_query_reply bench_query_rss bench_fifo_loop

bench_work_dir
make_certificates "$work" 2

bench_query_standin "$BUILD" "$ENTRIES"
bench_web_document

# The stand-in's CPU time in seconds, from /proc.
standin_cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f", ($14 + $15) / hz }' "/proc/$standin_pid/stat"; }

before=$(standin_cpu)
best_of download curl -sS --fail --cacert "$work/ca.pem" -X POST -H "Authorization: Bearer bench-key" \
  -H "Content-Type: application/json" --data '{}' -o /dev/null "$uri/api/query"
after=$(standin_cpu)
download_wall=$best_wall download_cpu=$best_cpu

: >"$work/forms"
# form NAME COMMAND...: best of RUNS, one line of figures.
form() {
  best_of "$@"
  echo "$1 $best_wall $best_cpu $best_rss" >>"$work/forms"
}
form pass-through "$BUILD/vestrimo-client" -u "$uri" --web --settings
for f in json syslog text table csv html latex; do
  form "$f" env COLUMNS=120 "$BUILD/vestrimo-client" -u "$uri" --web -f "$f"
done

# The import's and the start-up's own scripts; their figure lines are read
# back from what they print.
bench/import.sh >"$work/import.out" || { echo "bench/all.sh: bench/import.sh failed" >&2; exit 1; }
bench/startup.sh >"$work/startup.out" || { echo "bench/all.sh: bench/startup.sh failed" >&2; exit 1; }

import_ratio=$(awk '/^import against download \+ hashing:/ { sub(/x$/, "", $6); print $6 }' "$work/import.out")
import_mb=$(awk '/^== 3\./ { on = 1 } on && /^peak RSS:/ { print $3; exit }' "$work/import.out")
# The ratio on a line of bench/startup.sh's output: the word before "curl".
startup_ratio() { awk -v what="$1" 'index($0, what) { for (i = 2; i <= NF; ++i) if ($i == "curl") { sub(/x$/, "", $(i - 1)); print $(i - 1); exit } }' "$work/startup.out"; }
help_ratio=$(startup_ratio "vestrimo-client -h")
request_ratio=$(startup_ratio "vestrimo-client --settings")
# The static file's ratios: the word before "dynamic".
static_ratio() { awk -v what="$1" 'index($0, what) { for (i = 2; i <= NF; ++i) if ($i == "dynamic") { sub(/x$/, "", $(i - 1)); print $(i - 1); exit } }' "$work/startup.out"; }
static_help_ratio=$(static_ratio "static file -h")
static_request_ratio=$(static_ratio "static file --settings")

awk -v bytes="$reply_bytes" -v entries="$ENTRIES" -v d="$download_wall" -v dc="$download_cpu" \
  -v sc="$(awk -v a="$before" -v b="$after" 'BEGIN { print b - a }')" -v runs="$RUNS" \
  -v import_ratio="$import_ratio" -v import_mb="$import_mb" -v help_ratio="$help_ratio" -v request_ratio="$request_ratio" \
  -v static_help_ratio="$static_help_ratio" -v static_request_ratio="$static_request_ratio" '
function row(name, value, unit, op, target) {
  if (op == "") ok = ""
  else if (value == "") ok = "?"
  else ok = (op == ">=" ? value + 0 >= target + 0 : value + 0 <= target + 0) ? "met" : "MISSED"
  printf "%-34s %10s %-5s %2s %7s   %s\n", name, value, unit, op, target, ok
}
BEGIN {
  mb = bytes / 1e6
  printf "query reply: %d entries, %.1f MB; curl download %.3f s wall, %.3f s CPU (%.0f MB/s)\n", entries, mb, d, dc, mb / dc
  printf "%-34s %10s %-5s %2s %7s   %s\n", "figure", "value", "", "", "target", ""
}
{
  name = $1; wall = $2; cpu = $3; rss = $4 * 1024
  rate_target = (name == "pass-through" || name == "json") ? 200 : (name == "syslog" || name == "text") ? 150 : 100
  row(name " CPU rate", sprintf("%.0f", mb / cpu), "MB/s", ">=", rate_target)
  row(name " wall / max(curl, CPU)", sprintf("%.2f", wall / (d > cpu ? d : cpu)), "x", "<=", "1.20")
  if (name ~ /^(table|csv|html|latex)$/) row(name " peak RSS / reply", sprintf("%.2f", rss / bytes), "x", "<=", "1.50")
  else row(name " peak RSS / reply", sprintf("%.2f", rss / bytes), "x", "", "-")
}
END {
  row("import wall / (download + hashing)", import_ratio, "x", "<=", "1.30")
  row("import peak RSS, 1,000,000 digests", import_mb, "MB", "<=", "100")
  row("start-up: -h / curl --version", help_ratio, "x", "<=", "0.40")
  row("start-up: small request / curl", request_ratio, "x", "<=", "0.50")
  row("static file -h / dynamic -h", static_help_ratio, "x", "<=", "1.00")
  row("static file request / dynamic", static_request_ratio, "x", "<=", "1.00")
  row("stand-in send rate (own CPU)", sc > 0 ? sprintf("%.0f", mb * runs / sc) : "", "MB/s", ">=", "500")
}' "$work/forms"
