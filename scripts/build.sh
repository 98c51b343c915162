#!/usr/bin/env bash
# Configures and builds into build/ (g++, -O2), or with --sanitize into
# build-asan/: clang at -O1 with AddressSanitizer and UndefinedBehaviorSanitizer,
# the tests and the libFuzzer programs over the same instrumented libraries.
# Further arguments go to the build (e.g. --target varn_tests).
#   SANITIZE_BUILD              folder of the sanitizer build (default build-asan)
#   SANITIZE_CXX, SANITIZE_CC   its compilers (default clang++-14, clang-14)
#   TAVRO_JOBS                  parallel compile jobs (default: every core)
#   TAVRO_CONFIG                further configuration options, applied to an
#                               existing build folder too (e.g.
#                               "-DTAVRO_LIB_TESTS=OFF")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/ccache-env.sh"
dir="$root/build"
opts=()
if [ "${1:-}" = "--sanitize" ]; then
  dir="${SANITIZE_BUILD:-$root/build-asan}"
  opts+=(-DTAVRO_SANITIZE=ON -DTAVRO_FUZZ=ON
         -DCMAKE_CXX_COMPILER="${SANITIZE_CXX:-clang++-14}" -DCMAKE_C_COMPILER="${SANITIZE_CC:-clang-14}")
  shift
fi
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
read -r -a config <<<"${TAVRO_CONFIG:-}"
if [ ! -f "$dir/CMakeCache.txt" ] || [ ${#config[@]} -gt 0 ]; then
  cmake -S "$root" -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${opts[@]}" "${config[@]}"
fi
cmake --build "$dir" -j "${TAVRO_JOBS:-$(nproc)}" "$@"
