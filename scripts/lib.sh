# Sourced by the release scripts (scripts/release.sh, scripts/check_release.sh):
# what they share.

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
