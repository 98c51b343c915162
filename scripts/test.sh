#!/usr/bin/env bash
# Installs, builds and runs every test: the normal build (g++), then its
# GoogleTest suites in the sanitizer build (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), then a short run of every fuzz program
# (FUZZ_SECONDS each, 0 to skip), built over the sanitizer build's libraries.
# Each stage's time is printed as it ends.
set -euo pipefail
# File names and the environment are UTF-8 (the reader's "system code page").
export LANG="${LANG:-C.UTF-8}"
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# The compiler cache settings, for both builds.
source "$root/scripts/ccache-env.sh"
"$root/scripts/install-deps.sh"
start=$(date +%s)
mark=$start
stages=()
# Notes the time since the last stage under the name given.
stage() {
  local now
  now=$(date +%s)
  stages+=("$1 $(( now - mark )) s")
  echo "stage: $1 took $(( now - mark )) s"
  mark=$now
}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Counts the tests of a ctest run from its closing line.
count() { sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1; }

"$root/scripts/build.sh"
stage "normal build"
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 300) | tee "$log"
normal=$(count)
stage "normal tests"
"$root/scripts/build.sh" --sanitize
stage "sanitizer build"
# The GoogleTest suites of every library and of the reader run instrumented;
# the checks against the peer tools (label "tools") compare the same code's
# output and run in the normal build only, which keeps the 2-core run inside
# its time.
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$jobs" --timeout 600 -LE '^tools$') | tee "$log"
sanitized=$(count)
stage "sanitizer tests"
if [ "${FUZZ_SECONDS:-20}" != 0 ]; then
  # A fixed seed: the same build explores the same inputs on every run.
  FUZZ_SECONDS=${FUZZ_SECONDS:-20} \
    "$root/fuzz/run.sh" -seed=1
  stage "fuzz runs"
fi
command -v ccache >/dev/null && ccache --show-stats 2>/dev/null | grep -Ei 'hit|miss' | head -n 4 || true
printf '%s\n' "${stages[@]}"
echo "All tests passed in $(( $(date +%s) - start )) s on $jobs cores"
echo "tests: $(( normal + sanitized )) passed, 0 failed"
