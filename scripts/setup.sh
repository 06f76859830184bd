#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs; several may be named:
#   --client   building the client, its manual page and completion scripts
#   --develop  (the default) the client, the tests, fuzzers, benchmarks, the
#              stand-in server and the demo; the real peers the tests put
#              between the client and the stand-in (nginx, Apache httpd,
#              HAProxy, Python's http.server)
#   --package  the client and its Debian package (scripts/package.sh): the
#              packaging and inspection tools
#   --shells   zsh and fish, whose completion scripts the tests check, and
#              bash-completion, which loads the bash script
#   --release  the static release (scripts/release.sh): the client's build
#              packages, the flags of Debian's builds, rpmbuild, python3 (the
#              bill of materials); for aarch64 the cross compilers and arm64's
#              OpenSSL and utf8proc (adding the architecture arm64 to dpkg
#              when missing) and qemu-aarch64-static, which runs the aarch64
#              file; strace and openssl for its check
# Runs apt-get only when something is missing, so it is quick on a prepared
# machine; never asks a question (works with no standard input, as root).
# Waits for the package database while another apt-get or dpkg holds it.
set -euo pipefail

client=(cmake ninja-build g++ pkg-config libssl-dev libutf8proc-dev scdoc)
develop=(
  "${client[@]}" ccache openssl
  googletest libgtest-dev
  libsqlite3-dev
  clang libclang-rt-14-dev clang-format
  util-linux curl tzdata
  nginx apache2 haproxy python3
)
package=("${client[@]}" dpkg-dev lintian man-db file)
shells=(bash-completion zsh fish)
release=(
  "${client[@]}" dpkg-dev rpm file strace openssl python3
  crossbuild-essential-arm64 libssl-dev:arm64 libutf8proc-dev:arm64 qemu-user-static
)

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
  # The servers among the packages must not start as services: the tests
  # start their own, on ports of their own. Debian asks policy-rc.d first.
  policy=/usr/sbin/policy-rc.d made_policy=
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
    made_policy=1
  fi
  trap '[ -z "$made_policy" ] || "${sudo_cmd[@]}" rm -f "$policy"' EXIT
  # Another apt-get or dpkg may hold the package database's locks: apt-get
  # install waits for them up to ten minutes; what does not wait (dpkg
  # --add-architecture, apt-get update's lists lock) is tried again for as
  # long.
  wait_lock=(-o DPkg::Lock::Timeout=600)
  retry() {
    for try in $(seq 60); do
      "${sudo_cmd[@]}" "$@" </dev/null && return
      [ "$try" -lt 60 ] || return 1
      echo "setup: $* failed (a lock held?); trying again in 10 s" >&2
      sleep 10
    done
  }
  # A package of another architecture (libssl-dev:arm64) needs that
  # architecture in dpkg's list before apt-get update fetches its index.
  for p in "${missing[@]}"; do
    arch=${p#*:}
    [ "$arch" != "$p" ] || continue
    if ! { dpkg --print-architecture && dpkg --print-foreign-architectures; } | grep -qx "$arch"; then
      echo "setup: adding the architecture $arch to dpkg" >&2
      retry dpkg --add-architecture "$arch"
    fi
  done
  retry apt-get "${wait_lock[@]}" update -qq
  "${sudo_cmd[@]}" apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
