#!/usr/bin/env bash
# Installs, builds and shows the summary of the PDF given on the command line.
set -euo pipefail
# File names and the environment are UTF-8 (the reader's "system code page").
export LANG="${LANG:-C.UTF-8}"
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: scripts/run.sh FILE.pdf" >&2; exit 2; }
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target tavro-tool >/dev/null
exec "$root/build/tools/tavro-tool" info "$@"
