#!/usr/bin/env bash
# Makes the content-stream fixtures of this folder: the decoded page content
# streams of the sample PDFs (small ones only) and a hand-made stream whose
# inline images hold the bytes "EI" inside their data.
# Usage: tests/data/content/make-fixtures.sh [corpus folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=${1:-/work/shared/corpus}
maxsize=16384
seen=$(mktemp)
trap 'rm -f "$seen"' EXIT

for pdf in "$corpus"/*.pdf; do
  base=$(basename "$pdf" .pdf)
  pw=()
  qpdf --show-npages "$pdf" >/dev/null 2>&1 || pw=(--password=dev)
  qpdf "${pw[@]}" --show-pages "$pdf" 2>/dev/null |
    awk '/^page /{p=$2; sub(":","",p)} /^    [0-9]+ [0-9]+ R/{print p, $1}' |
    while read -r page obj; do
      out="$here/$base-p$page-$obj.content"
      qpdf "${pw[@]}" --show-object="$obj" --filtered-stream-data "$pdf" >"$out" 2>/dev/null || { rm -f "$out"; continue; }
      if [ ! -s "$out" ] || [ "$(stat -c %s "$out")" -gt "$maxsize" ]; then rm -f "$out"; continue; fi
      # One copy of each distinct stream (several samples share theirs).
      sum=$(sha1sum <"$out" | cut -c1-40)
      if grep -qx "$sum" "$seen"; then rm -f "$out"; else echo "$sum" >>"$seen"; fi
    done
done

# Inline images whose data contain "EI": with white space around it (the
# data's known length must keep it from ending the image early), without, a
# filtered image (length unknown, white space decides) and an image mask whose
# data is "EI" and which ends the stream.
{
  printf 'q 10 0 0 10 0 0 cm\n'
  printf 'BI /W 4 /H 2 /BPC 8 /CS /G ID A EI \n\000\377\nEI\n'
  printf 'BI /Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB ID xEIyEI\nEI\nEI Q\n'
  printf 'BI /W 8 /H 1 /BPC 1 /CS [/I /RGB 1 <000000FFFFFF>] /F /AHx ID 45 49>\nEI\n'
  printf 'BI /IM true /W 16 /H 1 ID EI\nEI'
} >"$here/inline-images-ei.content"
