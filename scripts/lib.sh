# What the scripts of scripts/ and bench/ share. Source it from the project
# root, after `set -euo pipefail`:
#   release_architectures, debian_architecture   the release's architectures
#   fail, step, step_times          the checks' failures and headings
#   make_certificates               a throw-away CA and a localhost certificate
#   start_standin, stop_standins    the stand-in in the background
#   installed_files, tarball_path   what the install rules put where

# The architectures of the release, as the files name them: x86-64, built
# natively, and aarch64, cross-built with packaging/aarch64-linux-gnu.cmake.
release_architectures=(x86_64 aarch64)

# The Debian architecture of a release architecture (x86_64 → amd64).
debian_architecture() {
  case $1 in
    x86_64) echo amd64 ;;
    aarch64) echo arm64 ;;
    *) return 1 ;;
  esac
}

# fail MESSAGE...: says what went wrong, naming the script, and ends it.
fail() {
  echo "$(basename "$0" .sh): FAILED: $*" >&2
  exit 1
}

# step TITLE...: a heading in the script's output; ends the step before,
# whose time it notes for step_times.
step_log=()
step() {
  [ -z "${step_title-}" ] || step_log+=("$(printf '%5d s  %s' $((SECONDS - step_started)) "$step_title")")
  step_title=$* step_started=$SECONDS
  printf '\n== %s: %s\n' "$(basename "$0" .sh)" "$*"
}

# step_times: how long each step took, and all of them.
step_times() {
  printf '%s\n' "${step_log[@]}"
  printf '%5d s  in all\n' "$SECONDS"
}

# make_certificates DIR DAYS [NAME...]: a throw-away CA (DIR/ca.pem, its key
# DIR/ca.key), named after the script ("vestrimo demo CA"), and a server
# certificate it signs (DIR/server.pem, DIR/server.key) for localhost,
# 127.0.0.1 and the further DNS names given; P-256 keys, both valid for DAYS
# days. Fails with openssl's messages when openssl does.
make_certificates() {
  local dir=$1 days=$2 names=DNS:localhost,IP:127.0.0.1 name
  shift 2
  for name; do names+=,DNS:$name; done
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$names" >"$dir/server.ext"
  {
    openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days "$days" \
      -subj "/CN=vestrimo $(basename "$0" .sh) CA" -addext basicConstraints=critical,CA:TRUE \
      -addext keyUsage=critical,keyCertSign -keyout "$dir/ca.key" -out "$dir/ca.pem" &&
      openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost \
        -keyout "$dir/server.key" -out "$dir/server.csr" &&
      openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -set_serial 1 \
        -days "$days" -extfile "$dir/server.ext" -out "$dir/server.pem"
  } 2>"$dir/openssl.log" || { cat "$dir/openssl.log" >&2; fail "openssl could not make the certificates"; }
  rm "$dir/server.csr" "$dir/server.ext" "$dir/openssl.log"
}

# start_standin DIR COMMAND...: starts the stand-in's COMMAND (the program,
# or a command that execs it, its mode and its options but --ready-file) in
# the background, standard input and output on /dev/null, standard error in
# DIR/standin-N.log, and waits up to 30 s for the port it announces in
# DIR/standin-N.ready. Sets standin_pid (which stop_standins stops),
# standin_port and standin_uri (https://localhost:PORT). Fails, showing the
# stand-in's messages, when it ends or is not ready by then.
standin_pids=()
start_standin() {
  local dir=$1 n=${#standin_pids[@]}
  shift
  local ready=$dir/standin-$n.ready log=$dir/standin-$n.log
  rm -f "$ready"
  "$@" --ready-file "$ready" </dev/null >/dev/null 2>"$log" &
  standin_pid=$!
  standin_pids+=("$standin_pid")
  for _ in $(seq 300); do
    [ -s "$ready" ] && break
    kill -0 "$standin_pid" 2>/dev/null || { cat "$log" >&2; fail "the stand-in ended before it was ready"; }
    sleep 0.1
  done
  [ -s "$ready" ] || { cat "$log" >&2; fail "the stand-in did not start in 30 s"; }
  standin_port=$(cat "$ready")
  standin_uri=https://localhost:$standin_port
}

# stop_standins: stops every stand-in that start_standin started and waits
# for each to end; its status (143) is no failure.
stop_standins() {
  local pid
  for pid in "${standin_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${standin_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  standin_pids=()
}

# installed_files DIR: every file below DIR, an installation's prefix, as a
# path relative to it, one a line, sorted. The install rules
# (packaging/install.cmake) are the one list of what the client's
# installation, packages and tarball hold: the checks compare each with the
# files `cmake --install` puts below a prefix.
installed_files() {
  (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort)
}

# tarball_path PATH: where the release tarball's folder holds the installed
# file PATH (relative to the prefix): the client, its manual page and the
# package's documents at the top, the completion scripts in completions/
# (bash's ending in .bash). Fails for a file of any other folder.
tarball_path() {
  case $1 in
    bin/* | share/man/man1/* | share/doc/vestrimo-client/*) basename "$1" ;;
    share/bash-completion/completions/*) echo "completions/$(basename "$1").bash" ;;
    share/zsh/vendor-completions/* | share/fish/vendor_completions.d/*) echo "completions/$(basename "$1")" ;;
    *) fail "the release tarball has no place for the installed file $1" ;;
  esac
}
