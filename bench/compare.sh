#!/usr/bin/env bash
# bench/all.sh for an earlier commit and for this tree, side by side in one
# run: the two take turns ROUNDS times (default 2), so a load that comes and
# goes on a shared machine falls on both. The earlier commit is checked out
# into a throw-away worktree and built there (its own scripts and
# benchmarks, as they were then). Prints one table: each figure, its target,
# the earlier commit's values and this tree's, a column per round, and each
# side's best (the figure's best of all rounds, as bench/all.sh takes the
# best of its runs); a figure either side does not have is left blank.
# Usage: bench/compare.sh REV (BUILD, RUNS and ENTRIES as for bench/all.sh;
# root, as bench/all.sh needs).
set -euo pipefail
cd "$(dirname "$0")/.."

(($# == 1)) || { echo "usage: bench/compare.sh REV" >&2; exit 2; }
rev=$(git rev-parse --short "$1^{commit}")
ROUNDS=${ROUNDS:-2}

work=$(mktemp -d)
trap 'git worktree remove --force "$work/base" 2>/dev/null || true; rm -rf "$work"' EXIT
git worktree add --quiet --detach "$work/base" "$rev"

# Each round, bench/all.sh in the earlier commit's worktree (base), then in
# this tree (head); each output kept as $work/SIDE.ROUND.
for ((round = 1; round <= ROUNDS; ++round)); do
  for side in base head; do
    if [[ $side == base ]]; then tree=$work/base; else tree=$PWD; fi
    echo "round $round: $side ($(date +%T))" >&2
    (cd "$tree" && bench/all.sh) >"$work/$side.$round" ||
      { echo "bench/compare.sh: bench/all.sh failed in $tree" >&2; exit 1; }
  done
done

# The figure rows of bench/all.sh, in fixed columns: the name (1-34), the
# value (36-45), its unit (47-51), the comparison (53-54) and the target
# (56-62). A side's best is its largest value where the target is a least,
# else its smallest.
awk -v rounds="$ROUNDS" -v rev="$rev" '
function field(from, width, text) { text = substr($0, from, width); gsub(/^ +| +$/, "", text); return text }
function best(n, side, r, v, b) {
  b = ""
  for (r = 1; r <= rounds; ++r) {
    v = value[n, side, r]
    if (v == "") continue
    if (b == "" || (op[n] == ">=" ? v + 0 > b + 0 : v + 0 < b + 0)) b = v
  }
  return b
}
FNR == 1 { side = FILENAME; sub(/.*\//, "", side); split(side, part, "."); seen_header = 0 }
/^figure / { seen_header = 1; next }
!seen_header { next }
{
  name = field(1, 34)
  if (!(name in order)) { order[name] = ++count; names[count] = name }
  op[name] = field(53, 2)
  target[name] = op[name] == "" ? "-" : op[name] " " field(56, 7) " " field(47, 5)
  value[name, part[1], part[2]] = field(36, 10)
}
END {
  printf "%-34s %-14s", "figure", "target"
  for (r = 1; r <= rounds; ++r) printf " %12s", rev " #" r
  for (r = 1; r <= rounds; ++r) printf " %12s", "this #" r
  printf " %12s %12s\n", rev " best", "this best"
  for (i = 1; i <= count; ++i) {
    n = names[i]
    printf "%-34s %-14s", n, target[n]
    for (r = 1; r <= rounds; ++r) printf " %12s", value[n, "base", r]
    for (r = 1; r <= rounds; ++r) printf " %12s", value[n, "head", r]
    printf " %12s %12s\n", best(n, "base"), best(n, "head")
  }
}' "$work"/base.* "$work"/head.*
