#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs; several may be named:
#   --client   building the client, its manual page and completion scripts
#   --develop  (the default) the client, the tests, fuzzers, benchmarks, the
#              stand-in server and the demo
#   --package  the client and its Debian package (scripts/package.sh): the
#              packaging and inspection tools
#   --shells   zsh and fish, whose completion scripts the tests check, and
#              bash-completion, which loads the bash script
#   --release  the static release (scripts/release.sh): the client's build
#              packages, the flags of Debian's builds, rpmbuild; strace,
#              openssl and python3 for its check
# Runs apt-get only when something is missing, so it is quick on a prepared
# machine; never asks a question (works with no standard input, as root).
set -euo pipefail

client=(cmake ninja-build g++ pkg-config libssl-dev libutf8proc-dev scdoc)
develop=(
  "${client[@]}" ccache openssl
  googletest libgtest-dev
  libsqlite3-dev
  clang libclang-rt-14-dev clang-format
  util-linux curl tzdata
)
package=("${client[@]}" dpkg-dev lintian man-db file)
shells=(bash-completion zsh fish)
release=("${client[@]}" dpkg-dev rpm file strace openssl python3)

(($#)) || set -- --develop
packages=()
for purpose in "$@"; do
  case $purpose in
    --client) packages+=("${client[@]}") ;;
    --develop) packages+=("${develop[@]}") ;;
    --package) packages+=("${package[@]}") ;;
    --shells) packages+=("${shells[@]}") ;;
    --release) packages+=("${release[@]}") ;;
    *)
      echo "usage: scripts/setup.sh [--client] [--develop] [--package] [--shells] [--release]" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq </dev/null
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
