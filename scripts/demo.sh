#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts the stand-in server in
# its real mode (SQLite store, HTTPS on a free local port) with a throw-away
# CA, certificate and API key, imports a sample syslog backlog through
# `vestrimo-client --import`, runs real queries, then stops the server and
# removes everything it made.
#
# The client reads its key and trust certificate from /etc/vestrimo. The demo
# never touches an existing /etc/vestrimo: each client run happens in a
# private mount namespace (unshare -m) in which the demo's own folder is
# bind-mounted over /etc/vestrimo. Only when /etc/vestrimo is missing does
# the demo create the empty folder to mount on, and removes it again at the
# end. Runs as root, without questions and without standard input.
set -euo pipefail
cd "$(dirname "$0")/.."

LINES=${DEMO_LINES:-5000}

scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
ninja -C build vestrimo-client vestrimo-standin >/dev/null

work=$(mktemp -d /tmp/vestrimo-demo.XXXXXX)
made_etc=""
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  [ -n "$made_etc" ] && rmdir /etc/vestrimo 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

step() { printf '\n== %s\n' "$*"; }

step "Throw-away CA, server certificate for localhost, random API key in $work"
mkdir -p "$work/etc/certs"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=vestrimo demo CA" \
  -keyout "$work/ca.key" -out "$work/etc/certs/cert.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$work/server.ext"
openssl x509 -req -days 1 -in "$work/server.csr" -CA "$work/etc/certs/cert.pem" -CAkey "$work/ca.key" \
  -CAcreateserial -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
(umask 077 && openssl rand -hex 24 >"$work/etc/auth.key")

step "Starting the stand-in server (real mode)"
build/vestrimo-standin serve --listen localhost:0 --cert "$work/server.pem" --key "$work/server.key" \
  --auth-key "$work/etc/auth.key" --db "$work/store.sqlite" --pipe "$work/syslog.pipe" \
  --ready-file "$work/ready" </dev/null 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 300); do
  [ -s "$work/ready" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/ready" ] || { echo "demo: the server did not start" >&2; exit 1; }
port=$(cat "$work/ready")
uri="https://localhost:$port"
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

# How many lines the server has stored from its pipe so far.
lines_read() {
  client --settings </dev/null | grep -o '"lines_read": [0-9]*' | grep -o '[0-9]*$'
}

step "Importing $LINES sample syslog lines: vestrimo-standin sample | vestrimo-client --import"
build/vestrimo-standin sample --lines "$LINES" --seed 2024 >"$work/backlog.log"
head -n 3 "$work/backlog.log"
client --import <"$work/backlog.log"
for _ in $(seq 600); do
  [ "$(lines_read)" -ge "$LINES" ] && break
  sleep 0.1
done
echo "the store holds all $(lines_read) lines"
client --metadata -A </dev/null

step "Importing the same backlog again forwards nothing"
client --import <"$work/backlog.log"
sleep 0.5
echo "lines stored from the pipe: $(lines_read)"

export COLUMNS=${COLUMNS:-120}

step "vestrimo-client -L bad -H 'node[01-04]' -A --page 1 --count 12   (bad events on four hosts, first page)"
client -L bad -H 'node[01-04]' -A --page 1 --count 12 </dev/null

step "vestrimo-client -A -S '\"out of memory\" OR segfault' -H 'gpu[1-4]'   (full-text search, matches underlined)"
client -A -S '"out of memory" OR segfault' -H 'gpu[1-4]' </dev/null

step "vestrimo-client -A -S 'failed AND password' -f syslog --page 1 --count 5   (syslog lines)"
client -A -S 'failed AND password' -f syslog --page 1 --count 5 </dev/null

step "vestrimo-client -A -L critical -f json --page 1 --count 2   (JSON)"
client -A -L critical -f json --page 1 --count 2 </dev/null

step "Stopping the server and removing $work"
