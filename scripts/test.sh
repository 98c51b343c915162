#!/usr/bin/env bash
# Installs, builds and runs every test: the normal build (g++), then its
# GoogleTest suites in the sanitizer build (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), then every fuzz program over its seeds (or,
# with FUZZ_SECONDS=N, fuzzing for N seconds each), built over the sanitizer
# build's libraries.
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
skiplist=$(mktemp)
trap 'rm -f "$log" "$skiplist"' EXIT
# Counts the tests a ctest run in build folder $1 passed and skipped: the
# tool checks, the tests inside each GoogleTest suite from the suites'
# reports, and the parts the checks skipped (they name each). A skip for a
# tool install-deps.sh installs fails the run once every stage has run.
missing_tools=0
count() {
  local counted
  counted=$(python3 "$root/scripts/count-tests.py" "$log" "$1/test-reports" 2>>"$skiplist") || missing_tools=1
  read -r "$2" "$3" <<<"$counted"
}

# Each build compiles what only it runs, so nothing is built twice but the
# libraries: the normal build (g++ -O1) has the programs, the checks of
# tavro-tool against the peer tools (label "tools") and the application's
# tests; the sanitizer build has the libraries' test programs and the fuzz
# programs. The benchmarks are left out: nothing here runs them, and they
# measure only in a Release build of their own. (TAVRO_CONFIG is kept in each
# folder's cache: a plain scripts/build.sh afterwards builds the same set.)
TAVRO_CONFIG="-DTAVRO_LIB_TESTS=OFF -DTAVRO_QT=ON -DTAVRO_BENCH=OFF -DTAVRO_QUICK_OPT=ON" "$root/scripts/build.sh"
stage "normal build"
rm -rf "$root/build/test-reports"
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 600) | tee "$log"
count "$root/build" normal normal_skipped
stage "normal tests"
TAVRO_CONFIG="-DTAVRO_LIB_TESTS=ON -DTAVRO_QT=OFF" "$root/scripts/build.sh" --sanitize
stage "sanitizer build"
# The libraries' GoogleTest programs run instrumented (AddressSanitizer and
# UndefinedBehaviorSanitizer); the checks against the peer tools run in the
# normal build only.
rm -rf "$root/build-asan/test-reports"
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$jobs" --timeout 900 -LE '^tools$') | tee "$log"
count "$root/build-asan" sanitized sanitized_skipped
stage "sanitizer tests"
# Every fuzz program over its seeds and the inputs that once failed: the same
# inputs on every run, so the result never depends on the machine's speed.
# FUZZ_SECONDS=N fuzzes each program for N seconds instead (run it before a
# change lands; what it finds goes to tests/data/fuzz).
if [ -n "${FUZZ_SECONDS:-}" ] && [ "$FUZZ_SECONDS" != 0 ]; then
  "$root/fuzz/run.sh" -seed=1
  stage "fuzz runs"
else
  "$root/fuzz/run.sh" --replay
  stage "fuzz replay"
fi
command -v ccache >/dev/null && ccache --show-stats 2>/dev/null | grep -Ei 'hit|miss' | head -n 4 || true
printf '%s\n' "${stages[@]}"
# What was skipped, each with its reason.
cat "$skiplist"
if [ "$missing_tools" != 0 ]; then
  echo "tests: $(( normal + sanitized )) passed, 0 failed, $(( normal_skipped + sanitized_skipped )) skipped"
  echo "FAILED: checks skipped for a missing tool (listed above as SKIPPED); run scripts/install-deps.sh"
  exit 1
fi
echo "All tests passed in $(( $(date +%s) - start )) s on $jobs cores"
echo "tests: $(( normal + sanitized )) passed, 0 failed, $(( normal_skipped + sanitized_skipped )) skipped"
