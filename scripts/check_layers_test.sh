#!/usr/bin/env bash
# Shows that scripts/check_layers.sh refuses what it is there to refuse: on a
# copy of the tree it must pass as it stands, and fail after each breach
# below is put in (an include of a folder above, a link to one, a link that
# no include uses, a namespace of another folder, an empty tree).
set -euo pipefail
cd "$(dirname "$0")/.."

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT

# fresh_copy: the tree's sources, CMakeLists.txt and the check, unchanged.
fresh_copy() {
  rm -rf "${copy:?}"/*
  mkdir -p "$copy/scripts"
  cp -r src standin CMakeLists.txt "$copy/"
  cp scripts/check_layers.sh "$copy/scripts/"
}

failures=0
# expect WHAT STATUS: runs the check in the copy and compares its status.
expect() {
  local what=$1 wanted=$2 status=0
  "$copy/scripts/check_layers.sh" >/dev/null 2>&1 || status=$?
  if [ "$status" != "$wanted" ]; then
    echo "check_layers_test: $what: status $status, wanted $wanted" >&2
    failures=$((failures + 1))
  fi
}

fresh_copy
expect "the tree as it stands" 0

fresh_copy
sed -i '1i #include "cli/options.h"' "$copy/src/server/fetch.cpp"
expect "server including cli" 1

fresh_copy
sed -i '1i #include "server/fetch.h"' "$copy/src/json/lexer.cpp"
expect "json including server" 1

fresh_copy
sed -i '1i #include "query/hostlist.h"' "$copy/src/present/table.cpp"
expect "present including query" 1

fresh_copy
sed -i '1i #include "standin/store.h"' "$copy/src/intake/import.cpp"
expect "intake including the stand-in" 1

fresh_copy
sed -i 's/namespace vestrimo::server {/namespace vestrimo::query {/' "$copy/src/server/fetch.cpp"
expect "a namespace of another folder" 1

fresh_copy
sed -i 's/target_link_libraries(vestrimo_server PUBLIC/& vestrimo_query/' "$copy/CMakeLists.txt"
expect "server linking query" 1

fresh_copy
sed -i 's/target_link_libraries(vestrimo_json PUBLIC/& vestrimo_server/' "$copy/CMakeLists.txt"
expect "json linking server" 1

fresh_copy
sed -i '1i #include "server/fetch.h"' "$copy/src/present/table.cpp"
expect "present including server" 1

fresh_copy
sed -i 's/target_link_libraries(vestrimo_present PUBLIC/& vestrimo_base/' "$copy/CMakeLists.txt"
sed -i 's/target_link_libraries(vestrimo_query PUBLIC/& vestrimo_base/' "$copy/CMakeLists.txt"
expect "links to folders below that their files include" 0
sed -i 's/target_link_libraries(vestrimo_intake PUBLIC/& vestrimo_json/' "$copy/CMakeLists.txt"
sed -i '/^#include "json\//d' "$copy"/src/intake/*.cpp "$copy"/src/intake/*.h
expect "a link that no include uses" 1

fresh_copy
rm -rf "$copy/src" "$copy/standin"
mkdir -p "$copy/src" "$copy/standin"
expect "no sources at all" 1

[ "$failures" -eq 0 ] || exit 1
echo "check_layers_test: every breach refused, the tree passes"
