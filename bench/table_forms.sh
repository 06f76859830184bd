#!/usr/bin/env bash
# The result table's forms against a plain download of the same reply.
#
# The scripted stand-in serves one query reply of ENTRIES entries (default
# 200000, about 60 MB; each entry stands for 1 to 3 events). The client
# prints it with -f table (120 columns, messages wrapped), -f text, -f csv,
# -f html and -f latex to /dev/null; curl downloads the same reply to
# /dev/null in the same run, and the client prints it with -f json as the
# cost of fetching and reading the reply alone. Prints the best of RUNS wall
# times of each, its ratio to the download, the CPU time of that process
# (the machine may be shared: wall times then vary, CPU times less so), the
# CPU rate (MB of reply per CPU second) and the client's peak RSS relative
# to the reply size.
# Targets: text at least 150 MB/s, table, csv, html and latex at least
# 100 MB/s of CPU; the table forms' peak RSS at most 1.5x the reply size.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build-bench}
ENTRIES=${ENTRIES:-200000}
RUNS=${RUNS:-3}

source bench/lib.sh
bench_build vestrimo-client vestrimo-standin bench_query_reply bench_query_rss

bench_work_dir

make_certificates "$work" 2

bench_query_standin "$BUILD" "$ENTRIES"

bench_web_document

figures=()
# measure NAME COMMAND...: best_of, then one line of figures for the table.
measure() {
  best_of "$@"
  figures+=("$1 $best_wall $best_cpu $best_rss")
}

best_of download curl -sS --fail --cacert "$work/ca.pem" -X POST -H "Authorization: Bearer bench-key" \
  -H "Content-Type: application/json" --data '{}' -o /dev/null "$uri/api/query"
download_wall=$best_wall download_cpu=$best_cpu
# The JSON form shows what fetching and reading the reply costs by itself.
measure json "$BUILD/vestrimo-client" -u "$uri" --web -f json
measure table env COLUMNS=120 "$BUILD/vestrimo-client" -u "$uri" --web -f table
measure text "$BUILD/vestrimo-client" -u "$uri" --web -f text
measure csv "$BUILD/vestrimo-client" -u "$uri" --web -f csv
measure html "$BUILD/vestrimo-client" -u "$uri" --web -f html
measure latex "$BUILD/vestrimo-client" -u "$uri" --web -f latex

printf '%s\n' "${figures[@]}" | awk -v entries="$ENTRIES" -v bytes="$reply_bytes" -v d="$download_wall" \
  -v dc="$download_cpu" '
BEGIN {
  printf "reply: %d entries, %.1f MB\n", entries, bytes / 1e6
  printf "%-10s %8s %11s %8s %10s %12s %13s\n", "form", "wall s", "x download", "CPU s", "CPU MB/s", "peak RSS MB",
    "x reply size"
  printf "%-10s %8.3f %11s %8.3f %10.0f %12s %13s\n", "download", d, "1.00", dc, bytes / 1e6 / dc, "-", "-"
}
{
  printf "%-10s %8.3f %11.2f %8.3f %10.0f %12.1f %13.2f\n", $1, $2, $2 / d, $3, bytes / 1e6 / $3, $4 * 1024 / 1e6,
    $4 * 1024 / bytes
}
END {
  printf "targets: CPU rate at least 150 MB/s for text, 100 MB/s for table, csv, html and latex; "
  printf "peak RSS at most 1.50x the reply size for table, csv, html and latex\n"
}'
