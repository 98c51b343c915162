#!/usr/bin/env bash
# Builds the reader's test program with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-qt-asan/ and runs it headless. Not
# part of scripts/test.sh (it would add a third build of the libraries); run
# it before a change to the application lands.
#   TAVRO_JOBS   parallel compile jobs (default: every core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/ccache-env.sh"
dir="$root/build-qt-asan"
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZE=ON -DTAVRO_QT=ON \
    -DTAVRO_LIB_TESTS=OFF -DTAVRO_BENCH=OFF -DTAVRO_FUZZ=OFF \
    -DCMAKE_CXX_COMPILER="${SANITIZE_CXX:-clang++-14}" -DCMAKE_C_COMPILER="${SANITIZE_CC:-clang-14}"
fi
cmake --build "$dir" -j "${TAVRO_JOBS:-$(nproc)}" --target qira_tests
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$dir/tests/qira_tests" "$@"
