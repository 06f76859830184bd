# Shared set-up of the benchmarks, most of which run the client against the
# scripted stand-in. Source it after `set -euo pipefail` and `cd` to the
# project root; it sources scripts/lib.sh (make_certificates, start_standin,
# ...).
#
#   bench_build TARGET...     builds the targets in $BUILD (configured for
#                             Release)
#   bench_private_etc ARGS... runs this script again in a private mount
#                             namespace (root needed), where it makes $work
#                             and the certificates and binds bench_etc's
#                             folder over /etc/vestrimo; pass it "$@"
#   bench_work_dir            makes $work, removed (with the stand-ins) on exit
#   bench_etc                 $work/etc laid out as /etc/vestrimo: the key
#                             "bench-key" and, as the trust certificate, the
#                             CA that make_certificates made in $work
#   bench_standin BUILD SCRIPT  starts a scripted stand-in with the script
#                             file and the certificate make_certificates
#                             made in $work; sets $standin_pid and $uri (each
#                             call starts one more)
#   bench_query_standin BUILD ENTRIES  $work/reply.json, a query reply of
#                             ENTRIES entries (its size in $reply_bytes),
#                             served by the stand-in for query and settings
#   bench_web_document        $work/document.json: an input document whose
#                             _meta carries the key "bench-key" and the CA
#   best_of NAME COMMAND...   RUNS timed runs fed that document (needs
#                             $BUILD/bench_query_rss); sets best_wall,
#                             best_cpu and best_rss

source scripts/lib.sh

bench_build() {
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C "$BUILD" "$@" >/dev/null
}

# The client reads its key and certificate from /etc/vestrimo: the script
# runs on ($0 again, marked --inside) in a namespace of its own, made once,
# before any timing, with a throw-away folder bound over /etc/vestrimo.
bench_private_etc() {
  if [[ ${1:-} != --inside ]]; then
    mkdir -p /etc/vestrimo
    exec unshare --mount --propagation private "$0" --inside
  fi
  bench_work_dir
  make_certificates "$work" 2
  bench_etc
  mount --bind "$work/etc" /etc/vestrimo
}

bench_work_dir() {
  work=$(mktemp -d)
  trap 'stop_standins; rm -rf "$work"' EXIT
}

bench_etc() {
  mkdir -p "$work/etc/certs"
  cp "$work/ca.pem" "$work/etc/certs/cert.pem"
  printf 'bench-key\n' >"$work/etc/auth.key"
}

bench_standin() {
  start_standin "$work" "$1/vestrimo-standin" scripted --listen 127.0.0.1:0 --cert "$work/server.pem" \
    --key "$work/server.key" --script "$2" --log /dev/null
  uri=$standin_uri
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
