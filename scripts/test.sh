#!/usr/bin/env bash
# Installs, builds and runs every test: the normal build, then the library
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# short run of every fuzz program (FUZZ_SECONDS each, 0 to skip).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# The compiler cache settings, for both builds and the fuzz build.
source "$root/scripts/ccache-env.sh"
"$root/scripts/install-deps.sh"
start=$(date +%s)
"$root/scripts/build.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Counts the tests of a ctest run from its closing line.
count() { sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1; }
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 300) | tee "$log"
normal=$(count)
"$root/scripts/build.sh" --sanitize
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$jobs" --timeout 600) | tee "$log"
sanitized=$(count)
if [ "${FUZZ_SECONDS:-20}" != 0 ]; then
  # A fixed seed: the same build explores the same inputs on every run.
  FUZZ_SECONDS=${FUZZ_SECONDS:-20} \
    "$root/fuzz/run.sh" -seed=1
fi
command -v ccache >/dev/null && ccache --show-stats 2>/dev/null | grep -Ei 'hit|miss' | head -n 4 || true
echo "All tests passed in $(( $(date +%s) - start )) s"
echo "tests: $(( normal + sanitized )) passed, 0 failed"
