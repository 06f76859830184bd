#!/usr/bin/env bash
# Benchmarks of the backlog import (--import), each against a baseline
# measured in the same run:
#   1. throughput: 2,000,000 known syslog lines of about 100 bytes, end to
#      end, against `openssl speed -evp sha256 -bytes 100` (target >= 40%),
#      and against the sum of a curl download of the digest reply and
#      hashing the input at that rate (target <= 1.3x); the three take
#      turns, RUNS rounds, and the best of each counts;
#   2. memory: peak RSS for 200,000 and for 2,000,000 input lines against the
#      same digest set (must not grow with the input);
#   3. memory: peak RSS with 1,000,000 digests in the reply (target <= 100 MB);
#   4. forwarding: 200,000 unknown lines into a FIFO with a fast reader,
#      against bench_fifo_loop doing open/write/close per line (target within
#      1.5x).
# Usage: bench/import.sh   (BUILD=dir, RUNS=n; needs root for the private
# mount namespace in which /etc/vestrimo is replaced by a throw-away folder)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}
RUNS=${RUNS:-3}

source bench/lib.sh
bench_build vestrimo-client vestrimo-standin bench_fifo_loop

work=$(mktemp -d)
reader_pid=
cleanup() {
  stop_standins
  [[ -n $reader_pid ]] && kill "$reader_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

make_certificates "$work" 1
bench_etc
mkdir -p /etc/vestrimo

echo "generating 2,000,000 lines and their digests..."
python3 - "$work" <<'PY'
import hashlib, json, sys
work = sys.argv[1]
digests = []
with open(f"{work}/lines", "w") as lines:
    for i in range(2_000_000):
        line = (f"2024-05-{1 + i % 28:02d}T{i % 24:02d}:{i % 60:02d}:{i // 60 % 60:02d}+02:00 node{i % 997:03d} "
                f"sshd[{1000 + i % 50000}]: Accepted publickey for user{i} from 10.{i % 256}.{i // 256 % 256}.1 "
                f"port {i % 65536}")
        lines.write(line + "\n")
        digests.append(hashlib.sha256(line.encode()).hexdigest())
def reply(name, hashes, pipe):
    with open(f"{work}/{name}", "w") as f:
        json.dump({"success": True, "hashes": hashes, "named_pipe": pipe}, f)
reply("all.json", digests, f"{work}/sink")
reply("first200k.json", digests[:200_000], f"{work}/sink")
reply("first1m.json", digests[:1_000_000], f"{work}/sink")
reply("fifo.json", ["0" * 64], f"{work}/fifo")
PY
head -n 200000 "$work/lines" >"$work/lines200k"
for _ in $(seq 10); do cat "$work/lines200k"; done >"$work/lines200k_x10"
head -n 1000 "$work/lines" >"$work/lines1k"
mkfifo "$work/fifo"

# serve REPLY: (re)starts the stand-in answering /api/hashes with that file.
serve() {
  stop_standins
  printf '{"hashes": {"status": 200, "content_type": "application/json", "body_file": "%s"}}\n' \
    "$work/$1" >"$work/script.json"
  bench_standin "$BUILD" "$work/script.json"
}

# measure INPUT COMMAND...: runs the command with INPUT on standard input and
# sets secs (wall time), cpu (user + system seconds) and rss (peak RSS in
# kB); fails on a non-zero status. The machine may be shared, so CPU time is
# the steadier figure.
measure() {
  local input=$1
  shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" <"$input" >/dev/null
  end=$(date +%s%N)
  secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  read -r rss user system < <(tail -n 1 "$work/rss")
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
}

# client_command: sets `client` to the import run, which sees $work/etc as
# /etc/vestrimo in a mount namespace of its own.
client_command() {
  client=(unshare -m sh -c 'mount --bind "$0" /etc/vestrimo && exec "$@"' "$work/etc"
    "$BUILD/vestrimo-client" -u "$uri" --import)
}

# best INPUT: the best wall time of RUNS client runs (best_secs, best_rss),
# and the least CPU time (best_cpu).
best() {
  best_secs=
  best_rss=
  best_cpu=
  client_command
  for _ in $(seq "$RUNS"); do
    measure "$1" "${client[@]}"
    if [[ -z $best_secs ]] || awk -v a="$secs" -v b="$best_secs" 'BEGIN { exit !(a < b) }'; then
      best_secs=$secs
      best_rss=$rss
    fi
    if [[ -z $best_cpu ]] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then best_cpu=$cpu; fi
  done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo
echo "== 1. throughput, 2,000,000 known lines"
serve all.json
# The import, curl's download of the digest reply and openssl speed take
# turns, RUNS rounds, and the best figure of each counts: the speed of a
# shared machine drifts, and all three then see the same drift.
client_command
full=
full_cpu=
full_rss=
download=
sha_rate=
for _ in $(seq "$RUNS"); do
  measure "$work/lines" "${client[@]}"
  if [[ -z $full ]] || awk -v a="$secs" -v b="$full" 'BEGIN { exit !(a < b) }'; then
    full=$secs
    full_rss=$rss
  fi
  if [[ -z $full_cpu ]] || awk -v a="$cpu" -v b="$full_cpu" 'BEGIN { exit !(a < b) }'; then full_cpu=$cpu; fi
  measure /dev/null curl -sS --fail --cacert "$work/ca.pem" -H "Authorization: Bearer bench-key" \
    -H "Content-Type: application/json" -o /dev/null "$uri/api/hashes"
  if [[ -z $download ]] || awk -v a="$secs" -v b="$download" 'BEGIN { exit !(a < b) }'; then download=$secs; fi
  sha_kbytes=$(openssl speed -evp sha256 -bytes 100 -seconds 1 2>/dev/null | awk '$1 == "sha256" { sub(/k$/, "", $2); print $2 }')
  rate=$(awk -v k="$sha_kbytes" 'BEGIN { printf "%.0f", k * 1000 / 100 }')
  if [[ -z $sha_rate ]] || ((rate > sha_rate)); then sha_rate=$rate; fi
done
echo "peak RSS with 2,000,000 digests in the reply: $((full_rss / 1024)) MB"
best /dev/null
fetch=$best_secs
fetch_cpu=$best_cpu
hashing=$(awk -v r="$sha_rate" 'BEGIN { printf "%.3f", 2000000 / r }')
lines_rate=$(awk -v s="$full" 'BEGIN { printf "%.0f", 2000000 / s }')
reading_rate=$(awk -v s="$full" -v f="$fetch" 'BEGIN { printf "%.0f", 2000000 / (s - f) }')
reading_cpu_rate=$(awk -v s="$full_cpu" -v f="$fetch_cpu" 'BEGIN { printf "%.0f", 2000000 / (s - f) }')
echo "openssl sha256, 100-byte blocks: $sha_rate digests/s (baseline)"
echo "import end to end:               $lines_rate lines/s in ${full}s = $(ratio "$lines_rate" "$sha_rate") of baseline"
echo "  of which the digest request:   ${fetch}s (2,000,000 digests, $(($(stat -c %s "$work/all.json") / 1000000)) MB reply)"
echo "  reading phase, wall time:      $reading_rate lines/s = $(ratio "$reading_rate" "$sha_rate") of baseline"
echo "  reading phase, CPU time:       $reading_cpu_rate lines/s = $(ratio "$reading_cpu_rate" "$sha_rate") of baseline" \
  "(${full_cpu}s - ${fetch_cpu}s)"
echo "digest reply by curl:            ${download}s; hashing 2,000,000 lines at the openssl rate: ${hashing}s"
echo "import against download + hashing: $(ratio "$full" "$(awk -v a="$download" -v b="$hashing" 'BEGIN { print a + b }')")x" \
  "(target <= 1.30x), client CPU ${full_cpu}s"

echo
echo "== 2. memory against input length (same 200,000 digests)"
serve first200k.json
best "$work/lines200k"
small=$best_rss
best "$work/lines200k_x10"
large=$best_rss
echo "peak RSS, 200,000 lines:   $((small / 1024)) MB"
echo "peak RSS, 2,000,000 lines: $((large / 1024)) MB (ratio $(ratio "$large" "$small"))"

echo
echo "== 3. memory with 1,000,000 digests in the reply"
serve first1m.json
best "$work/lines1k"
echo "peak RSS: $((best_rss / 1024)) MB (target <= 100 MB), run ${best_secs}s"

echo
echo "== 4. 200,000 unknown lines into a FIFO with a fast reader"
serve fifo.json
bytes=$(stat -c %s "$work/lines200k")
fifo_best() {  # fifo_best COMMAND...: best wall time with a fresh reader per run
  fifo_secs=
  for _ in $(seq "$RUNS"); do
    "$BUILD/bench_fifo_loop" read "$work/fifo" "$bytes" &
    reader_pid=$!
    measure "$work/lines200k" "$@"
    wait "$reader_pid"
    reader_pid=
    if [[ -z $fifo_secs ]] || awk -v a="$secs" -v b="$fifo_secs" 'BEGIN { exit !(a < b) }'; then fifo_secs=$secs; fi
  done
}
fifo_best "$BUILD/bench_fifo_loop" write "$work/fifo" "$work/lines200k"
loop=$fifo_secs
client_command
fifo_best "${client[@]}"
echo "bench_fifo_loop (open/write/close per line): ${loop}s (baseline)"
echo "import:                                      ${fifo_secs}s = $(ratio "$fifo_secs" "$loop")x baseline (target <= 1.5x)"
