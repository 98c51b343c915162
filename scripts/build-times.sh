#!/usr/bin/env bash
# Where the build spends its time.
#
#   scripts/build-times.sh [BUILD ...]      the 20 slowest units of each build
#                                           folder (default: build and, when
#                                           present, build-asan), from ninja's log
#   scripts/build-times.sh --headers [N]    builds build-times/ with clang's
#                                           -ftime-trace (the normal build's -O2
#                                           -g1) and prints the N (default 20)
#                                           slowest units split into front and
#                                           back end, the headers that cost the
#                                           most over all units, and the template
#                                           instantiations that cost the most
#
# Unit times from ninja's log are wall times of the last build of each unit:
# compare builds made with the same -j on the same machine. The trace figures
# are CPU-bound compiler times and add up across units; a header's time counts
# each unit that parses it, with the headers it includes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
top=20

slowest_units() {
  local dir=$1
  [ -f "$dir/.ninja_log" ] || { echo "no ninja log in $dir (build it with ninja first)" >&2; return 1; }
  python3 - "$dir" "$top" <<'EOF'
import os, sys
folder, top = sys.argv[1], int(sys.argv[2])
last = {}
with open(os.path.join(folder, ".ninja_log")) as f:
    for line in f:
        if line.startswith("#"):
            continue
        start, end, _, out, _ = line.rstrip("\n").split("\t")
        last[out] = (int(end) - int(start)) / 1000
units = {o: t for o, t in last.items() if o.endswith(".o")}
links = {o: t for o, t in last.items() if not o.endswith(".o")}
print(f"== {folder}: {len(units)} units, {sum(units.values()):.0f} s of compiling, "
      f"{sum(links.values()):.0f} s of linking and other steps")
print(f"{'seconds':>8}  unit")
for o, t in sorted(units.items(), key=lambda x: -x[1])[:top]:
    print(f"{t:8.1f}  {o}")
EOF
}

if [ "${1:-}" = "--headers" ]; then
  top=${2:-20}
  dir="$root/build-times"
  command -v clang++-14 >/dev/null || { echo "clang++-14 is needed for -ftime-trace" >&2; exit 2; }
  gen=()
  command -v ninja >/dev/null && gen=(-G Ninja)
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_BENCH=OFF \
      -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
      -DCMAKE_CXX_FLAGS="-ftime-trace -ftime-trace-granularity=100" \
      -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null
  fi
  # Every unit again, so that each has a fresh trace.
  cmake --build "$dir" --target clean >/dev/null
  cmake --build "$dir" -j "$(nproc)" >/dev/null
  python3 - "$dir" "$root" "$top" <<'EOF'
import collections, json, os, sys
folder, root, top = sys.argv[1], sys.argv[2] + "/", int(sys.argv[3])

def short(path):
    path = os.path.normpath(path)
    if path.startswith(root):
        return path[len(root):]
    for marker in ("/include/c++/", "/include/"):
        if marker in path:
            return "<" + path.split(marker, 1)[1] + ">"
    return path

units = []
headers = collections.defaultdict(lambda: [0.0, 0])
templates = collections.defaultdict(lambda: [0.0, 0])
for base, _, files in os.walk(folder):
    for name in files:
        if not name.endswith(".json") or (".cpp" not in name and ".cxx" not in name):
            continue
        try:
            with open(os.path.join(base, name)) as f:
                events = json.load(f).get("traceEvents", [])
        except (OSError, ValueError):
            continue
        totals = {}
        seen = set()
        for e in events:
            if e.get("ph") != "X":
                continue
            n, dur = e.get("name", ""), e.get("dur", 0) / 1e6
            if n.startswith("Total "):
                totals[n[6:]] = dur
            elif n == "Source":
                h = short(e["args"]["detail"])
                headers[h][0] += dur
                if h not in seen:
                    seen.add(h)
                    headers[h][1] += 1
            elif n in ("InstantiateClass", "InstantiateFunction"):
                t = e["args"]["detail"]
                t = t if len(t) < 150 else t[:147] + "..."
                templates[t][0] += dur
                templates[t][1] += 1
        if "ExecuteCompiler" in totals:
            unit = os.path.relpath(os.path.join(base, name[:-5]), folder)
            units.append((totals["ExecuteCompiler"], totals.get("Frontend", 0), totals.get("Backend", 0), unit))

print(f"== {len(units)} units, {sum(u[0] for u in units):.0f} s in the compiler "
      f"({sum(u[1] for u in units):.0f} s front end, {sum(u[2] for u in units):.0f} s back end)")
print(f"{'total':>7} {'front':>7} {'back':>7}  unit")
for t, fe, be, u in sorted(units, reverse=True)[:top]:
    print(f"{t:7.1f} {fe:7.1f} {be:7.1f}  {u}")
print(f"\n== headers by parse time over all units (with what they include)")
print(f"{'seconds':>8} {'units':>6}  header")
for h, (t, n) in sorted(headers.items(), key=lambda x: -x[1][0])[:top]:
    print(f"{t:8.1f} {n:6d}  {h}")
print(f"\n== template instantiations by time over all units")
print(f"{'seconds':>8} {'times':>6}  template")
for h, (t, n) in sorted(templates.items(), key=lambda x: -x[1][0])[:top]:
    print(f"{t:8.1f} {n:6d}  {h}")
EOF
  exit 0
fi

dirs=("$@")
if [ ${#dirs[@]} -eq 0 ]; then
  dirs=("$root/build")
  [ -f "$root/build-asan/.ninja_log" ] && dirs+=("$root/build-asan")
fi
for d in "${dirs[@]}"; do slowest_units "$d"; done
