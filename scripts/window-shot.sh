#!/usr/bin/env bash
# Makes the README's picture of the window, docs/window.png: the reader opened
# by scripts/run.sh on a virtual screen (DISPLAY unset), on a real page.
#   scripts/window-shot.sh [FILE.pdf]   (default: tests/data/qdf-pdftex-basic.pdf)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
file="${1:-$root/tests/data/qdf-pdftex-basic.pdf}"
mkdir -p "$root/docs"
env -u DISPLAY -u WAYLAND_DISPLAY TAVRO_SCREENSHOT="$root/docs/window.png" "$root/scripts/run.sh" "$file"
