# Shared set-up of the benchmarks that run the client against the scripted
# stand-in. Source it after `set -euo pipefail` and `cd` to the project root.
#
#   bench_work_dir            makes $work, removed (with the stand-ins) on exit
#   bench_pki                 a throw-away CA ($work/ca.pem) and a localhost
#                             server certificate ($work/server.pem, .key)
#   bench_standin BUILD SCRIPT  starts a scripted stand-in with the script
#                             file; sets $standin_pid and $uri (each call
#                             starts one more)
#   bench_query_standin BUILD ENTRIES  $work/reply.json, a query reply of
#                             ENTRIES entries (its size in $reply_bytes),
#                             served by the stand-in for query and settings
#   bench_web_document        $work/document.json: an input document whose
#                             _meta carries the key "bench-key" and the CA
#   best_of NAME COMMAND...   RUNS timed runs fed that document (needs
#                             $BUILD/bench_query_rss); sets best_wall,
#                             best_cpu and best_rss

bench_work_dir() {
  work=$(mktemp -d)
  standin_pid= standin_pids=()
  trap 'for pid in "${standin_pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"' EXIT
}

bench_pki() {
  openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=bench-ca -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost \
    -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$work/ext.cnf"
  openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -set_serial 1 -days 2 \
    -extfile "$work/ext.cnf" -out "$work/server.pem" 2>/dev/null
}

bench_standin() {
  local build=$1 script=$2
  rm -f "$work/ready"
  "$build/vestrimo-standin" scripted --listen 127.0.0.1:0 --cert "$work/server.pem" --key "$work/server.key" \
    --script "$script" --log /dev/null --ready-file "$work/ready" 2>"$work/standin.err" &
  standin_pid=$!
  standin_pids+=("$standin_pid")
  for _ in $(seq 100); do [[ -s $work/ready ]] && break; sleep 0.1; done
  [[ -s $work/ready ]] || { cat "$work/standin.err" >&2; echo "bench: the stand-in did not start" >&2; exit 1; }
  uri="https://localhost:$(cat "$work/ready")"
}

bench_query_standin() {
  local build=$1 entries=$2
  "$build/bench_query_reply" "$entries" >"$work/reply.json"
  reply_bytes=$(stat -c %s "$work/reply.json")
  printf '{"query": {"status": 200, "content_type": "application/json", "body_file": "%s"},
  "settings": {"status": 200, "content_type": "application/json", "body_file": "%s"}}\n' \
    "$work/reply.json" "$work/reply.json" >"$work/script.json"
  bench_standin "$build" "$work/script.json"
}

# The credential and the certificate travel in the input document (--web),
# so a benchmark needs nothing under /etc/vestrimo.
bench_web_document() {
  local cert
  cert=$(awk 'BEGIN { ORS = "" } { gsub(/\\/, "\\\\"); gsub(/"/, "\\\""); print $0 "\\n" }' "$work/ca.pem")
  printf '{"_meta": {"auth": "bench-key", "cert": "%s"}}' "$cert" >"$work/document.json"
}

# best_of NAME COMMAND...: runs the command RUNS times (output to /dev/null)
# and sets best_wall, best_cpu and best_rss for it.
best_of() {
  local name=$1
  shift
  : >"$work/$name.figures"
  for _ in $(seq "$RUNS"); do
    "$BUILD/bench_query_rss" "$work/$name.figures" "$@" <"$work/document.json" >/dev/null
  done
  if awk '$3 != 0 { bad = 1 } END { exit !bad }' "$work/$name.figures"; then
    echo "$name: a run failed (status $(awk '{ print $3 }' "$work/$name.figures" | sort -u | tr '\n' ' '))" >&2
    exit 1
  fi
  best_wall=$(sort -n "$work/$name.figures" | head -1 | awk '{ print $1 }')
  best_rss=$(sort -n -k2 "$work/$name.figures" | head -1 | awk '{ print $2 }')
  best_cpu=$(sort -n -k4 "$work/$name.figures" | head -1 | awk '{ print $4 }')
}
