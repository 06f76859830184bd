#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
# Runs apt-get only when something is missing, so it is quick on a prepared
# machine; never asks a question (works with no standard input, as root).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  libcurl4-openssl-dev libssl-dev openssl
  libutf8proc-dev
  googletest libgtest-dev
  libcpp-httplib-dev libsqlite3-dev
  clang libclang-rt-14-dev clang-format
  util-linux curl tzdata
)

missing=()
for p in "${packages[@]}"; do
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
