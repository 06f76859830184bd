#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts the stand-in server in
# its real mode (SQLite store, HTTPS on a local port) with a throw-away CA,
# certificate and API key, imports a sample syslog backlog through
# `vestrimo-client --import`, runs real queries, then stops the server and
# removes everything it made.
#
# With --keep the server stays up afterwards, on the client's default port
# 13206 when that is free, and the demo prints how to try any command
# against it and how to stop it.
#
# The client reads its key and trust certificate from /etc/vestrimo. The demo
# never touches an existing /etc/vestrimo: each client run happens in a
# private mount namespace (unshare -m) in which the demo's own folder is
# bind-mounted over /etc/vestrimo. Only when /etc/vestrimo is missing does
# the demo create the empty folder to mount on, and removes it again at the
# end. Runs as root, without questions and without standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

LINES=${DEMO_LINES:-5000}
KEEP=""
for argument in "$@"; do
  case $argument in
    --keep) KEEP=1 ;;
    *)
      echo "usage: $0 [--keep]" >&2
      exit 2
      ;;
  esac
done

scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
ninja -C build vestrimo-client vestrimo-standin >/dev/null

work=$(mktemp -d /tmp/vestrimo-demo.XXXXXX)
made_etc=""
kept=""
cleanup() {
  [ -n "$kept" ] && return
  stop_standins
  [ -n "$made_etc" ] && rmdir /etc/vestrimo 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The demo's headings name no script (step in scripts/lib.sh does).
heading() { printf '\n== %s\n' "$*"; }

# A server that stays up may live for weeks; one that does not, for minutes.
days=1
[ -n "$KEEP" ] && days=90

heading "Throw-away CA, server certificate for localhost, random API key in $work"
make_certificates "$work" "$days"
mkdir -p "$work/etc/certs"
cp "$work/ca.pem" "$work/etc/certs/cert.pem"
(umask 077 && openssl rand -hex 24 >"$work/etc/auth.key")

# A server that stays up takes the client's default port when it is free,
# so that commands need no -u.
listen_port=0
if [ -n "$KEEP" ] && ! (exec 3<>/dev/tcp/127.0.0.1/13206) 2>/dev/null; then
  listen_port=13206
fi

heading "Starting the stand-in server (real mode)"
# In a session of its own, so that a server kept up outlives the terminal.
start_standin "$work" setsid build/vestrimo-standin serve --listen "localhost:$listen_port" \
  --cert "$work/server.pem" --key "$work/server.key" --auth-key "$work/etc/auth.key" --db "$work/store.sqlite" \
  --pipe "$work/syslog.pipe"
server_pid=$standin_pid port=$standin_port uri=$standin_uri
echo "listening on $uri"

if [ ! -e /etc/vestrimo ]; then
  mkdir /etc/vestrimo
  made_etc=1
fi

# Runs the client with the demo's key and certificate mounted over
# /etc/vestrimo in a mount namespace of its own.
client() {
  unshare -m sh -c 'mount --bind "$1/etc" /etc/vestrimo && shift && exec "$@"' client \
    "$work" build/vestrimo-client -u "$uri" "$@"
}

# A number among the server's settings: lines_read (lines stored from its
# pipe so far) or events (distinct events: a repeated line raises a count).
setting() {
  client --settings </dev/null | grep -o "\"$1\": [0-9]*" | grep -o '[0-9]*$'
}
lines_read() { setting lines_read; }

heading "Importing $LINES sample syslog lines: vestrimo-standin sample | vestrimo-client --import"
# The sample ends shortly before now (its lines come 1.5 s apart on
# average), so that the default time range, yesterday to now, finds it.
build/vestrimo-standin sample --lines "$LINES" --seed 2024 --start $(($(date +%s) - 2 * LINES)) \
  >"$work/backlog.log"
head -n 3 "$work/backlog.log"
client --import <"$work/backlog.log"
for _ in $(seq 600); do
  [ "$(lines_read)" -ge "$LINES" ] && break
  sleep 0.1
done
echo "the store holds all $(lines_read) lines"
client --metadata -A </dev/null

heading "Importing the same backlog again forwards nothing"
client --import <"$work/backlog.log"
sleep 0.5
echo "lines stored from the pipe: $(lines_read)"

export COLUMNS=${COLUMNS:-120}

heading "vestrimo-client -L bad -H 'node[01-04]' -A --page 1 --count 12   (bad events on four hosts, first page)"
client -L bad -H 'node[01-04]' -A --page 1 --count 12 </dev/null

heading "vestrimo-client -A -S '\"out of memory\" OR segfault' -H 'gpu[1-4]'   (full-text search, matches underlined)"
client -A -S '"out of memory" OR segfault' -H 'gpu[1-4]' </dev/null

heading "vestrimo-client -A -S 'failed AND password' -f syslog --page 1 --count 5   (syslog lines)"
client -A -S 'failed AND password' -f syslog --page 1 --count 5 </dev/null

heading "vestrimo-client -A -L critical -f json --page 1 --count 2   (JSON)"
client -A -L critical -f json --page 1 --count 2 </dev/null

if [ -z "$KEEP" ]; then
  heading "Stopping the server and removing $work"
  exit 0
fi

# What an operator needs to go on: the client with the demo's key and
# certificate, an input document for --web, and a way to stop everything.
mkdir -p "$work/bin"
client_path=$(realpath build/vestrimo-client)
standin_path=$(realpath build/vestrimo-standin)
uri_option=""
[ "$port" = 13206 ] || uri_option="-u $uri"
{
  echo '#!/bin/sh'
  echo '# The built client with the demo'"'"'s API key and trust certificate mounted over'
  echo '# /etc/vestrimo, in a mount namespace of its own (needs root).'
  echo "exec unshare -m sh -c 'mount --bind \"\$0\" /etc/vestrimo && exec \"\$@\"' \\"
  echo "  '$work/etc' '$client_path' $uri_option \"\$@\""
} >"$work/bin/vestrimo-client"
chmod 755 "$work/bin/vestrimo-client"

# The certificate as one JSON text: backslashes and quotation marks escaped,
# line ends as \n.
cert_json=$(awk 'BEGIN { ORS = "" } { gsub(/\\/, "\\\\"); gsub(/"/, "\\\""); print $0 "\\n" }' \
  "$work/etc/certs/cert.pem")
(umask 077 && printf '{"_meta": {"auth": "%s", "cert": "%s"}}\n' "$(cat "$work/etc/auth.key")" "$cert_json" \
  >"$work/web-document.json")

{
  echo '#!/bin/sh'
  echo '# Stops the demo'"'"'s server and removes its folder.'
  echo "kill $server_pid 2>/dev/null"
  echo "for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 $server_pid 2>/dev/null || break; sleep 0.2; done"
  [ -n "$made_etc" ] && echo "rmdir /etc/vestrimo 2>/dev/null"
  echo "rm -rf '$work'"
  echo 'echo "demo stopped"'
} >"$work/stop.sh"
chmod 755 "$work/stop.sh"
kept=1

heading "The server stays up at $uri"
cat <<EOF
It holds $(setting events) events from $LINES sample lines of the last few hours (hosts node01
to node16 and gpu1 to gpu4; a line that repeats another raises its event's count). Put the demo's client first on PATH: it runs the built client
with the demo's key and certificate mounted over /etc/vestrimo, so nothing on this machine
changes (it needs root, as the demo does):

  export PATH=$work/bin:\$PATH
  vestrimo-client                                   # yesterday until now, as a table
  vestrimo-client -L error,critical -H 'node[01-03]'
  vestrimo-client -S 'prolog AND failed' -f json
  vestrimo-client -L bad -f syslog --page 1 --count 10
  vestrimo-client --metadata
  $standin_path sample --lines 100 --seed 7 --start \$((\$(date +%s) - 300)) | vestrimo-client --import
  echo 'Disk full on sda1' | vestrimo-client --tokenize

A front end passes the key and the certificate in the input document instead:

  $client_path -u $uri --web -L bad -f json < $work/web-document.json

Stop the server and remove everything:

  $work/stop.sh
EOF
