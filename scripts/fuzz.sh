#!/usr/bin/env bash
# Runs every libFuzzer target in build-asan for the given number of seconds
# (default 20), each from its seed corpus in fuzz/corpus/<target>. A target
# that passes shows its last 3 lines; one that fails shows its report (from
# the first sanitizer or libFuzzer error line on, or all it wrote when it has
# none), and the script goes on to the next target, then ends with status 1
# naming the targets that failed. The reproducer that libFuzzer writes
# (crash-*, leak-*, oom-*, timeout-*) stays in the project root. Its folder
# of corpora is removed on every way out.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
seconds=${1:-20}
work=$(mktemp -d /tmp/vestrimo-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=()
shopt -s nullglob
for target in build-asan/*_fuzz; do
  name=$(basename "$target")
  seeds=fuzz/corpus/$name
  mkdir "$work/$name"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work/$name"/
  echo "fuzz: $name for ${seconds}s"
  status=0
  "$target" -max_total_time="$seconds" -print_final_stats=0 "$work/$name" >"$work/$name.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    tail -n 3 "$work/$name.log"
  else
    echo "fuzz: $name ended with status $status:" >&2
    awk '/^==[0-9]+==|ERROR|runtime error/ { report = 1 } report { print; printed = 1 }
      END { exit printed ? 0 : 1 }' "$work/$name.log" >&2 || cat "$work/$name.log" >&2
    failed+=("$name")
  fi
done
[ "${#failed[@]}" -eq 0 ] || fail "targets that failed: ${failed[*]}"
