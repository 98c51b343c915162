#!/usr/bin/env bash
# Installs what is missing, builds the reader and opens FILE in its window:
#   scripts/run.sh FILE.pdf [PASSWORD]
# Without a display ($DISPLAY, $WAYLAND_DISPLAY) the reader runs on a virtual
# X screen of 1280 x 1024, writes its window to build/run-shot.png once the
# pages show, prints that path and ends.
set -euo pipefail
# File names and the environment are UTF-8 (the reader's "system code page").
export LANG="${LANG:-C.UTF-8}"
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: scripts/run.sh FILE.pdf [PASSWORD]" >&2; exit 2; }
"$root/scripts/install-deps.sh"
# (at full optimisation, also where the test script left build/ at -O1)
TAVRO_CONFIG="-DTAVRO_QUICK_OPT=OFF" "$root/scripts/build.sh" --target tavro >/dev/null
program="$root/build/bin/tavro"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
shot="${TAVRO_SCREENSHOT:-$root/build/run-shot.png}"
rm -f "$shot"
TAVRO_SCREENSHOT="$shot" xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
[ -f "$shot" ] || { echo "no screenshot was written" >&2; exit 1; }
echo "$shot"
