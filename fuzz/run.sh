#!/usr/bin/env bash
# Builds the fuzz programs (in the sanitizer build, build-asan/: clang,
# libFuzzer, ASan, UBSan, the same instrumented libraries as the sanitizer
# tests) and runs each for a bounded time over fresh seeds and the corpus
# kept from earlier runs. A crash, a hang, a leak or an allocation over the
# limits ends with a non-zero status and the path of the input that
# reproduces it.
#
#   FUZZ_SECONDS  time per target (default 30)
#   FUZZ_TARGETS  the targets to run (default: all), e.g. "reader text"
#   FUZZ_BUILD    build folder (default build-asan)
#   FUZZ_JOBS     programs run at a time (default: one per core)
#   FUZZ_CXX, FUZZ_CC  compilers (default clang++-14, clang-14)
# Extra arguments go to every fuzz program (e.g. -jobs=2, -seed=1).
#
#   fuzz/run.sh --replay   runs every program once over its seeds and the
#                          inputs kept in tests/data/fuzz, without fuzzing:
#                          the same inputs give the same result on every
#                          machine, which is what CI runs. Finding new faults
#                          is the timed run's job, before a change lands.
#
# A reproducer replays with: build-asan/fuzz_TARGET FILE
set -euo pipefail
replay=0
if [ "${1:-}" = "--replay" ]; then
  replay=1
  shift
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${FUZZ_BUILD:-$root/build-asan}
seconds=${FUZZ_SECONDS:-30}
targets=${FUZZ_TARGETS:-reader filters security text xml document content images store fonts cmap function settings raster render textutil shading pagetext convert annots sysfont}

SANITIZE_BUILD="$build" SANITIZE_CXX="${FUZZ_CXX:-clang++-14}" SANITIZE_CC="${FUZZ_CC:-clang-14}" \
  "$root/scripts/build.sh" --sanitize --target fuzz-programs >/dev/null
"$here/make-seeds.sh" "$build/seeds" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target's run; its report goes to logs/TARGET.report and its status
# to logs/TARGET.status.
fuzz_one() {
  local t=$1
  shift
  local program="$build/fuzz_$t"
  local corpus="$build/corpus/$t"
  local artifacts="$build/artifacts/$t"
  local log="$build/logs/$t.log"
  local report="$build/logs/$t.report"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")" "$build/seeds/$t"
  local dict="$here/pdf.dict"
  [ "$t" = xml ] || [ "$t" = settings ] && dict="$here/xml.dict"
  # Whole sample files are long; their first 16 KB and the single objects
  # make better seeds than inputs mutated one byte in 50,000.
  local limits=()
  [ "$t" = reader ] && limits=(-max_len=16384)

  # libFuzzer stops itself after max_total_time; the outer limit only guards
  # against a run that cannot (for instance one stuck before its first input).
  local status=0
  if [ "$replay" = 1 ]; then
    # -runs=0: the seeds are run and nothing else; nothing is written.
    timeout -k 10 900 "$program" -runs=0 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
      "${limits[@]}" -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" \
      "$build/seeds/$t" >"$log" 2>&1 || status=$?
  else
    timeout -k 10 $((seconds * 2 + 300)) "$program" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
      -dict="$dict" "${limits[@]}" -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" \
      "$corpus" "$build/seeds/$t" >"$log" 2>&1 || status=$?
  fi

  local stats speed reproducer
  stats=$(grep -E '^#[0-9]+.*cov:' "$log" | tail -1 |
    sed -E 's/^#([0-9]+)[[:space:]]+[A-Z]+[[:space:]]+/runs \1 /; s/ (corp|lim|rss|L|MS):.*//')
  speed=$(grep -E '^stat::average_exec_per_sec' "$log" | awk '{print $2}')
  {
    if [ "$status" -eq 0 ]; then
      echo "fuzz_$t: ok ($stats, ${speed:-?} exec/s)"
    else
      echo "fuzz_$t: FAILED (status $status), log $log"
      grep -E 'ERROR:|SUMMARY:|check failed|==[0-9]+==' "$log" | head -n 20 || true
      reproducer=$(grep -o 'Test unit written to .*' "$log" | tail -1 | sed 's/Test unit written to //')
      [ -n "$reproducer" ] && echo "fuzz_$t: reproducer $reproducer (replay: $program $reproducer)"
      [ "$status" -eq 124 ] && echo "fuzz_$t: did not stop in time"
    fi
  } >"$report"
  echo "$status" >"$build/logs/$t.status"
}

# The programs are single-threaded: FUZZ_JOBS of them (default one per core)
# run at a time, each for its full time; the reports follow in target order.
jobs=${FUZZ_JOBS:-$(nproc)}
for t in $targets; do
  [ -x "$build/fuzz_$t" ] || { echo "no fuzz program fuzz_$t" >&2; exit 2; }
  rm -f "$build/logs/$t.status" "$build/logs/$t.report"
done
for t in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$t" "$@" &
done
wait
failed=0
for t in $targets; do
  cat "$build/logs/$t.report" 2>/dev/null || echo "fuzz_$t: FAILED (no report)"
  [ "$(cat "$build/logs/$t.status" 2>/dev/null || echo 1)" -eq 0 ] || failed=1
done
exit "$failed"
