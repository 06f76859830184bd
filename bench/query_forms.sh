#!/usr/bin/env bash
# Output forms of the event query against a plain download of the same reply.
#
# The scripted stand-in serves one query reply of ENTRIES entries (default
# 200000, about 60 MB). The client prints it with -f json and with -f syslog
# to /dev/null, and prints it once more as the reply of the pass-through
# operation --settings; curl downloads the same reply to /dev/null in the
# same run.
# Prints the best of RUNS wall times of each, its ratio to the download, the
# CPU time of that process (the machine may be shared: wall times then vary,
# CPU times less so), the CPU rate (MB of reply per CPU second) and the
# client's peak RSS relative to the reply size.
# Targets: json and the pass-through at least 200 MB/s of CPU, syslog at
# least 150 MB/s; peak RSS below 1.5x the reply.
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

best_of download curl -sS --fail --cacert "$work/ca.pem" -X POST -H "Authorization: Bearer bench-key" \
  -H "Content-Type: application/json" --data '{}' -o /dev/null "$uri/api/query"
download_wall=$best_wall download_cpu=$best_cpu
best_of json "$BUILD/vestrimo-client" -u "$uri" --web -f json
json_wall=$best_wall json_rss=$best_rss json_cpu=$best_cpu
best_of syslog "$BUILD/vestrimo-client" -u "$uri" --web -f syslog
syslog_wall=$best_wall syslog_rss=$best_rss syslog_cpu=$best_cpu
best_of passthrough "$BUILD/vestrimo-client" -u "$uri" --web --settings
pass_wall=$best_wall pass_rss=$best_rss pass_cpu=$best_cpu

awk -v entries="$ENTRIES" -v bytes="$reply_bytes" -v d="$download_wall" -v dc="$download_cpu" \
  -v jw="$json_wall" -v jr="$json_rss" -v jc="$json_cpu" -v sw="$syslog_wall" -v sr="$syslog_rss" \
  -v sc="$syslog_cpu" -v pw="$pass_wall" -v pr="$pass_rss" -v pc="$pass_cpu" 'BEGIN {
  printf "reply: %d entries, %.1f MB\n", entries, bytes / 1e6
  mb = bytes / 1e6
  printf "%-10s %8s %11s %8s %10s %12s %13s\n", "form", "wall s", "x download", "CPU s", "CPU MB/s", "peak RSS MB",
    "x reply size"
  printf "%-10s %8.3f %11s %8.3f %10.0f %12s %13s\n", "download", d, "1.00", dc, mb / dc, "-", "-"
  printf "%-10s %8.3f %11.2f %8.3f %10.0f %12.1f %13.2f\n", "json", jw, jw / d, jc, mb / jc, jr * 1024 / 1e6,
    jr * 1024 / bytes
  printf "%-10s %8.3f %11.2f %8.3f %10.0f %12.1f %13.2f\n", "syslog", sw, sw / d, sc, mb / sc, sr * 1024 / 1e6,
    sr * 1024 / bytes
  printf "%-10s %8.3f %11.2f %8.3f %10.0f %12.1f %13.2f\n", "settings", pw, pw / d, pc, mb / pc, pr * 1024 / 1e6,
    pr * 1024 / bytes
  printf "settings: the same reply printed by a pass-through operation, %.0f MB/s end to end\n", mb / pw
  printf "targets: CPU rate at least 200 MB/s for json and settings, 150 MB/s for syslog; "
  printf "peak RSS below 1.50x the reply size\n"
}'
