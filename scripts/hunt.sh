#!/usr/bin/env bash
# Runs the reader-facing commands of tavro-tool over every PDF under the
# folders given, in parallel, each run capped at 30 s and 4 GiB, and prints
# one line per crash, sanitizer report or run past a cap:
#   FILE: COMMAND: crash (signal N) | sanitizer: FIRST LINE | timeout 30 s | memory over 4 GiB
# then "N files, K findings". Exit 1 on a finding, 0 without, 2 on bad use.
# An ordinary error (a damaged file refused with a message, exit 1 or 3) is
# no finding.
#
#   scripts/hunt.sh [--sanitize] DIR...
#
# --sanitize runs build-asan/tools/tavro-tool (AddressSanitizer and
# UndefinedBehaviorSanitizer), otherwise build/tools/tavro-tool. Neither is built
# here. The environment may set:
#   HUNT_JOBS      runs at a time (default: half the cores, at least 1)
#   HUNT_SECONDS   the time cap of one run (default 30)
#   HUNT_MEMORY_MB the memory cap of one run (default 4096; under the
#                  sanitizers it bounds the resident size, not the address space)
#   HUNT_COMMANDS  the commands to run (default: all of
#                  "render text search fields docx xlsx rewrite save")
#   HUNT_TOOL      the tavro-tool to run (overrides --sanitize's choice)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
if [ "${1:-}" = "--sanitize" ]; then
  build="$root/build-asan"
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: scripts/hunt.sh [--sanitize] DIR..." >&2
  exit 2
fi
tool=${HUNT_TOOL:-$build/tools/tavro-tool}
if [ ! -x "$tool" ]; then
  echo "hunt: $tool is missing: build it first (scripts/build.sh [--sanitize] --target tavro-tool)" >&2
  exit 2
fi
jobs=${HUNT_JOBS:-$(( $(nproc) / 2 ))}
[ "$jobs" -ge 1 ] || jobs=1
seconds=${HUNT_SECONDS:-30}
memory=${HUNT_MEMORY_MB:-4096}
commands=${HUNT_COMMANDS:-render text search fields docx xlsx rewrite save}

work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-hunt-XXXXXX")
trap 'rm -rf "$work"' EXIT

files="$work/files"
for d in "$@"; do
  if [ ! -d "$d" ]; then
    echo "hunt: $d: no such folder" >&2
    exit 2
  fi
  find "$d" -type f -iname '*.pdf' -print0
done | sort -z >"$files"
count=$(tr -cd '\0' <"$files" | wc -c)

# One file: every command in turn; each finding appended to the file's own
# report (so that parallel runs never interleave their lines).
hunt_one() {
  local pdf=$1 tool=$2 seconds=$3 memory=$4 commands=$5 work=$6
  local id
  id=$(printf '%s' "$pdf" | md5sum | cut -c1-16)
  local dir="$work/$id"
  mkdir -p "$dir"
  local cmd
  for cmd in $commands; do
    local args=()
    case $cmd in
      render) args=(render "$pdf" -o "$dir/page%d.png" --pages 1-3 --annots --dpi 72) ;;
      text) args=(text "$pdf") ;;
      search) args=(search "$pdf" the) ;;
      fields) args=(fields "$pdf") ;;
      docx) args=(convert "$pdf" "$dir/out.docx" --replace) ;;
      xlsx) args=(convert "$pdf" "$dir/out.xlsx" --replace) ;;
      rewrite) args=(rewrite "$pdf" "$dir/out.pdf") ;;
      save) args=(save "$pdf" "$dir/out.pdf" --full) ;;
      *) echo "$pdf: $cmd: unknown command" >>"$dir/findings"; continue ;;
    esac
    local log="$dir/$cmd.log" status=0
    # The memory cap: the address space in the normal build; the sanitizers
    # reserve terabytes of it, so there the allocator's own cap holds.
    # (The outer subshell keeps the shell's own "Segmentation fault" notes.)
    ( (
      if [[ "$tool" != *build-asan* ]]; then ulimit -v $((memory * 1024)); fi
      exec timeout -s KILL "$seconds" "$tool" "${args[@]}"
    ) </dev/null >/dev/null 2>"$log" ) 2>/dev/null || status=$?
    local what=""
    if grep -q -m1 -E 'hard rss limit exhausted|allocation-size-too-big|out of memory|std::bad_alloc' "$log" && [ "$status" -ge 128 ] &&
       ! grep -q -m1 -E 'heap-use-after-free|heap-buffer-overflow|stack-buffer-overflow|runtime error:' "$log"; then
      what="memory over ${memory} MiB"
    elif grep -q -m1 -E '^(==[0-9]+==ERROR|SUMMARY: (Address|UndefinedBehavior|Leak)Sanitizer)|runtime error:' "$log"; then
      what="sanitizer: $(grep -m1 -E '==ERROR|runtime error:' "$log" | sed -E 's/^==[0-9]+==//' | cut -c1-200)"
    elif [ "$status" -eq 137 ]; then
      what="timeout ${seconds} s"
    elif [ "$status" -ge 128 ]; then
      what="crash (signal $((status - 128)))"
    fi
    [ -n "$what" ] && echo "$pdf: $cmd: $what" >>"$dir/findings"
    rm -f "$dir"/page*.png "$dir"/out.*
  done
}
export -f hunt_one

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=$memory:hard_rss_limit_mb=$memory"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

xargs -0 -P "$jobs" -I{} bash -c 'hunt_one "$@" 2>/dev/null' _ {} "$tool" "$seconds" "$memory" "$commands" "$work" <"$files"

findings=0
if compgen -G "$work/*/findings" >/dev/null; then
  sort "$work"/*/findings
  findings=$(cat "$work"/*/findings | wc -l)
fi
echo "$count files, $findings findings"
[ "$findings" -eq 0 ]
