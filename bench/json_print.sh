#!/usr/bin/env bash
# Reading and printing a large application/json reply, against a plain copy
# of the same bytes in the same run.
#
# bench_json_reply writes a compact query reply of SIZE megabytes (default 50)
# with escapes, raw UTF-8 and \u escapes in its texts; bench_json_print reads
# it whole, parses it, frees the text and writes the printed form to
# /dev/null, RUNS times (default 3), and reports the best time, its ratio to
# the copy, and its peak RSS against the reply size. The same is then done
# for the "wide" reply, whose entries also carry an exponent-notation double
# and an integer beyond 64 bits. Each reply is handled twice, in separate
# processes: through the value tree, and straight from the text as the
# pass-through operations print it.
# Targets: at least 150 MB/s for read+parse+print; peak RSS below 4x.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build-json-bench}
SIZE=${SIZE:-50}
RUNS=${RUNS:-3}

source bench/lib.sh
bench_build bench_json_print bench_json_reply

bench_work_dir

for shape in entries wide; do
  "$BUILD/bench_json_reply" "$SIZE" "$shape" >"$work/reply.json"
  echo "== $shape reply"
  for mode in tree text; do
    "$BUILD/bench_json_print" "$work/reply.json" "$RUNS" "$mode"
  done
done
