#!/usr/bin/env bash
# Checks that dependencies run one way. Every file under src/ and standin/
# may include only its own folder and the folders below it; the include
# graph between folders and the links between the CMake libraries have no
# cycle; CMake links no library to one that none of its files includes;
# each file's namespace is vestrimo::<its folder>. Prints every breach and
# exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders each folder may include, its own first. Bottom up:
# base <- json <- server and present <- query; server <- intake; cli on top;
# the stand-in beside cli, never using it.
declare -A may_use=(
  [base]="base"
  [json]="json base"
  [server]="server json base"
  [present]="present json base"
  [query]="query present server json base"
  [intake]="intake server json base"
  [cli]="cli query present intake server json base"
  [standin]="standin intake server json base"
)
# The CMake library built from each folder.
declare -A library=(
  [base]=vestrimo_base [json]=vestrimo_json [server]=vestrimo_server [present]=vestrimo_present
  [query]=vestrimo_query [intake]=vestrimo_intake [cli]=vestrimo_driver [standin]=vestrimo_standin
)

breaches=0
breach() {
  echo "check_layers: $*" >&2
  breaches=$((breaches + 1))
}

edges=$(mktemp) includes=$(mktemp)
trap 'rm -f "$edges" "$includes"' EXIT

# The includes of project folders and the named namespaces, one line each:
# "<file> include <folder>" or "<file> namespace <name>".
mapfile -t files < <(find src standin -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
# A check that finds nothing to check passes nothing.
[ "${#files[@]}" -gt 0 ] || { echo "check_layers: no source files found under src/ and standin/" >&2; exit 1; }
while read -r file kind value; do
  case $file in
    src/*/*) folder=${file#src/} folder=${folder%%/*} ;;
    *) folder=standin ;;
  esac
  if [ -z "${may_use[$folder]+set}" ]; then
    breach "$file: the folder $folder/ has no place among the layers"
  elif [ "$kind" = namespace ]; then
    [ "$value" = "vestrimo::$folder" ] ||
      breach "$file declares namespace $value; files in $folder/ use vestrimo::$folder"
  elif [ -n "${may_use[$value]+set}" ]; then  # not a project folder: tests/, say
    if [[ " ${may_use[$folder]} " != *" $value "* ]]; then
      breach "$file includes $value/, which $folder/ may not use (it may use: ${may_use[$folder]})"
    fi
    [ "$value" = "$folder" ] || echo "$folder $value" | tee -a "$edges" >>"$includes"
  fi
done < <(awk '
  /^[ \t]*#[ \t]*include[ \t]*"[a-z_]+\// {
    split($0, quoted, "\""); split(quoted[2], path, "/"); print FILENAME, "include", path[1]
  }
  /^[ \t]*namespace[ \t]+vestrimo/ { print FILENAME, "namespace", $2 }
' "${files[@]}")

# The links that CMake declares between the project's libraries.
while read -r from to; do
  from_folder="" to_folder=""
  for folder in "${!library[@]}"; do
    [ "${library[$folder]}" = "$from" ] && from_folder=$folder
    [ "${library[$folder]}" = "$to" ] && to_folder=$folder
  done
  [ -n "$from_folder" ] && [ -n "$to_folder" ] || continue
  if [[ " ${may_use[$from_folder]} " != *" $to_folder "* ]]; then
    breach "CMakeLists.txt links $from to $to, which $from_folder/ may not use"
  elif ! grep -qx "$from_folder $to_folder" "$includes"; then
    breach "CMakeLists.txt links $from to $to, but no file of $from_folder/ includes $to_folder/"
  fi
  echo "$from_folder $to_folder" >>"$edges"
done < <(tr '\n' ' ' <CMakeLists.txt | grep -o 'target_link_libraries([^)]*)' |
  sed 's/target_link_libraries(//; s/)$//' |
  awk '{ for (i = 2; i <= NF; ++i) if ($i ~ /^vestrimo_/) print $1, $i }')

# What the checks above let through has no cycle as long as the table of
# layers has none, so the table goes into the graph as well.
for folder in "${!may_use[@]}"; do
  for used in ${may_use[$folder]}; do
    [ "$used" = "$folder" ] || echo "$folder $used" >>"$edges"
  done
done
sort -u -o "$edges" "$edges"
if ! tsort "$edges" >/dev/null 2>&1; then
  loop=$(tsort "$edges" 2>&1 >/dev/null | grep -v 'input contains a loop' | sed 's/^tsort: //' | tr '\n' ' ' || true)
  breach "folders that depend on each other in a cycle: $loop"
fi

if [ "$breaches" -gt 0 ]; then
  echo "check_layers: $breaches breach(es) of the layers" >&2
  exit 1
fi
echo "check_layers: every include and link points down; namespaces match folders"
