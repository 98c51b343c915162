#!/usr/bin/env bash
# Start-up of the reader against other viewers: each is launched with FILE on
# one virtual X screen (1280 x 1024) and the screen is taken with
# `import -window root` every 20 ms; a run's time is from the launch to the
# first frame equal to the frame taken 1 s later. Prints the median of five
# runs for tavro, qpdfview (installed here for the benchmark when missing)
# and zathura (when present).
#   scripts/bench-startup.sh FILE.pdf
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: scripts/bench-startup.sh FILE.pdf" >&2; exit 2; }
file=$(readlink -f "$1")
"$root/scripts/build.sh" --target tavro >/dev/null
if ! command -v qpdfview >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends qpdfview >/dev/null || true
fi

measure() {
  # name, then the command
  local name=$1; shift
  TIMES=$(xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -u
    for run in 1 2 3 4 5; do
      tmp=$(mktemp -d)
      start=$(date +%s%N)
      HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" "$@" >/dev/null 2>&1 &
      pid=$!
      n=0
      : > "$tmp/times"
      # Frames until one equals the frame about 1 s before it (at most 20 s).
      settled=0
      while [ $n -lt 1000 ] && [ $settled -eq 0 ]; do
        import -window root -depth 8 "rgb:$tmp/f$n" 2>/dev/null || cp /dev/null "$tmp/f$n"
        now=$(date +%s%N)
        echo "$n $now" >> "$tmp/times"
        [ $(( (now - start) / 1000000 )) -gt 20000 ] && settled=1
        if [ $n -gt 0 ] && [ $(( (now - start) / 1000000 )) -gt 1500 ]; then
          m=$(awk -v t=$((now - 1000000000)) "\$2 <= t { k = \$1 } END { print k }" "$tmp/times")
          [ -n "$m" ] && [ -s "$tmp/f$n" ] && cmp -s "$tmp/f$m" "$tmp/f$n" && settled=1
        fi
        n=$((n + 1))
        sleep 0.02
      done
      kill $pid 2>/dev/null; wait $pid 2>/dev/null
      python3 - "$tmp" "$start" <<PY
import os, sys
tmp, start = sys.argv[1], int(sys.argv[2])
stamps = {}
for line in open(os.path.join(tmp, "times")):
    n, t = line.split()
    stamps[int(n)] = int(t)
frames = {n: open(os.path.join(tmp, "f%d" % n), "rb").read() for n in stamps}
for n in sorted(stamps):
    later = [m for m in stamps if stamps[m] >= stamps[n] + 1000000000]
    if not later:
        break
    m = min(later)
    if frames[n] and frames[n] == frames[m] and len(set(frames[n][::4096])) > 1:
        print("%.3f" % ((stamps[n] - start) / 1e9))
        break
PY
      rm -rf "$tmp"
    done' bash "$@")
  echo "$TIMES" | python3 -c "
import sys, statistics
t = [float(x) for x in sys.stdin.read().split()]
print('$name: median %.3f s of %d runs' % (statistics.median(t), len(t)) if t else '$name: no settled frame')"
}

measure tavro "$root/build/bin/tavro" "$file"
command -v qpdfview >/dev/null && measure qpdfview qpdfview "$file"
command -v zathura >/dev/null && measure zathura zathura "$file"
exit 0
