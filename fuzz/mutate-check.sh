#!/usr/bin/env bash
# Mutation campaign for the file layer: runs "tavro-tool check" from a
# sanitizer build over the sample PDFs, their qpdf variants and mutated copies
# of them, each under a time and a memory limit, and reports crashes, hangs
# and memory-limit hits with their reproducers. Too long for CI; run it by
# hand after changes to the reader, the repair or the decoders.
#
#   fuzz/mutate-check.sh [OUT]        (OUT default: build-mutate)
#
#   MUTANTS   mutated copies (default 10000)
#   SEED      seed of the mutator (default 1); same seed, same copies
#   JOBS      parallel runs (default nproc/2)
#   TIMEOUT   seconds per run before it is stopped as a hang (default 20)
#   RSS_MB    memory limit of one run under the sanitizer (default 1024)
#   TOOL      the tavro-tool to run (default build-asan/tools/tavro-tool,
#             configured with -DTAVRO_SANITIZE=ON and built when missing)
#   CORPUS    sample folder (default ../shared/corpus; skipped when missing)
#   PASSWORDS passwords tried on an encrypted file whose name gives none, as
#             "-pw-dev" gives "dev" (default: "dev", the fixtures' password)
#
# OUT/report.txt gets the figures: files run, counts by result and exit code,
# the highest RSS and CPU time, and one entry per distinct cause (kind, the
# sanitizer's first line, the top stack frames) with an example file.
# OUT/findings/KIND/causeNNN/ keeps a few reproducers per cause with their
# logs; each log's first line is the command that replays it. Exits 1 when
# anything crashed, hung or hit the memory limit.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
out=$(mkdir -p "${1:-$root/build-mutate}" && cd "${1:-$root/build-mutate}" && pwd)
mutants=${MUTANTS:-10000}
seed=${SEED:-1}
jobs=${JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
timeout=${TIMEOUT:-20}
rss=${RSS_MB:-1024}
tool=${TOOL:-$root/build-asan/tools/tavro-tool}
corpus=${CORPUS:-$root/../shared/corpus}
passwords=${PASSWORDS:-dev}

command -v qpdf >/dev/null || { echo "qpdf is needed for the variants" >&2; exit 2; }
command -v python3 >/dev/null || { echo "python3 is needed for the mutator" >&2; exit 2; }
command -v prlimit >/dev/null || { echo "prlimit (util-linux) is needed for the CPU limit" >&2; exit 2; }

if [ ! -x "$tool" ]; then
  if [ -n "${TOOL:-}" ]; then echo "no tool at $tool" >&2; exit 2; fi
  "$root/scripts/build.sh" --sanitize --target tavro-tool >/dev/null
fi

# The sanitizer's own limit stands in for ulimit -v (its shadow memory needs
# terabytes of address space); failed large allocations return null so that
# the program's handling of them is what is tested.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1:hard_rss_limit_mb=$rss:handle_abort=1:exitcode=86:malloc_context_size=8}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:exitcode=87}

rm -rf "$out/files" "$out/findings" "$out/report.txt"
mkdir -p "$out/files/source" "$out/files/variant"
sources=$out/files/sources.tsv
variants=$out/files/variants.tsv
: >"$sources"
: >"$variants"

password_of() {  # the password that opens $1, or "" (an empty user password or none)
  local file=$1 base pw
  base=$(basename "$file" .pdf)
  if [[ $base =~ -pw-([A-Za-z0-9]+) ]]; then echo "${BASH_REMATCH[1]}"; return; fi
  if qpdf --requires-password "$file" 2>/dev/null; then
    for pw in $passwords; do
      if qpdf --password="$pw" --check "$file" >/dev/null 2>&1 || [ $? -eq 3 ]; then echo "$pw"; return; fi
    done
  fi
  echo ""
}

# qpdf exits 3 after warnings (a damaged input it repaired): the output is kept.
make_variant() {
  local suffix=$1 vpw=$2  # uses f, stem and pwarg of the loop
  shift 2
  if qpdf "${pwarg[@]}" "$@" "$f" "$stem-$suffix.pdf" >/dev/null 2>&1 || [ $? -eq 3 ]; then
    [ -s "$stem-$suffix.pdf" ] && printf '%s\t%s\n' "$stem-$suffix.pdf" "$vpw" >>"$variants"
  fi
  return 0
}

n=0
files=()
[ -d "$corpus" ] && while IFS= read -r f; do files+=("$f"); done < <(find "$corpus" -name '*.pdf' | sort)
[ -d "$corpus" ] || echo "no corpus at $corpus: tests/data only" >&2
while IFS= read -r f; do files+=("$f"); done < <(find "$root/tests/data" -name '*.pdf' | sort)
for f in "${files[@]}"; do
  n=$((n + 1))
  name=$(printf '%03d-%s' "$n" "$(basename "$f")")
  cp "$f" "$out/files/source/$name"
  pw=$(password_of "$f")
  printf '%s\t%s\n' "$out/files/source/$name" "$pw" >>"$sources"
  stem=$out/files/variant/${name%.pdf}
  pwarg=()
  [ -n "$pw" ] && pwarg=(--password="$pw")
  make_variant qdf "$pw" --qdf --object-streams=disable
  make_variant objstm "$pw" --object-streams=generate
  make_variant linear "$pw" --linearize
  make_variant uncompressed "$pw" --stream-data=uncompress
  if qpdf --is-encrypted "$f" 2>/dev/null; then
    make_variant decrypted "" --decrypt
  else
    # Encrypted forms: crypt filters with a clear-text metadata stream, 256-bit
    # AES and 40-bit RC4.
    make_variant aes128-clear-metadata "" --encrypt "" owner 128 --use-aes=y --cleartext-metadata --
    # ...and the same with the metadata stream naming the Identity filter.
    if [ -s "$stem-aes128-clear-metadata.pdf" ] &&
      python3 "$here/mutate.py" identity-metadata "$stem-aes128-clear-metadata.pdf" "$stem-aes128-identity-metadata.pdf"; then
      printf '%s\t%s\n' "$stem-aes128-identity-metadata.pdf" "" >>"$variants"
    fi
    make_variant aes256 "dev" --encrypt dev owner 256 --
    make_variant rc4-40 "" --allow-weak-crypto --encrypt "" owner 40 --
  fi
done
echo "$(wc -l <"$sources") sources, $(wc -l <"$variants") variants; making $mutants mutants (seed $seed)" >&2

cat "$sources" "$variants" >"$out/files/all-sources.tsv"
python3 "$here/mutate.py" make --seed "$seed" --count "$mutants" --out "$out/files/mutant" "$out/files/all-sources.tsv"
cut -f1,2 "$out/files/mutant/manifest.tsv" >"$out/files/mutants.tsv"

echo "running $(basename "$tool") check: $jobs jobs, ${timeout}s and ${rss} MiB each" >&2
python3 "$here/mutate.py" run --tool "$tool" --jobs "$jobs" --timeout "$timeout" --out "$out" \
  "$sources" "$variants" "$out/files/mutants.tsv"
