#!/usr/bin/env bash
# Fills OUT/<target>/ with seed inputs for every fuzz target, taken from the
# test fixtures, the sample PDFs and the small hand-written seeds in
# fuzz/seeds/. Run at fuzzing time; nothing it makes is committed.
#   fuzz/make-seeds.sh OUT
# Uses qpdf (when installed) to take the Encrypt dictionaries out of the
# encrypted samples.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
out=${1:?usage: make-seeds.sh OUT}
corpus=${TAVRO_CORPUS:-$root/../shared/corpus}
data=$root/tests/data

rm -rf "$out"
for t in reader filters security text xml document content images store fonts cmap function settings raster render shading pagetext convert annots sysfont; do mkdir -p "$out/$t"; done
[ -d "$here/seeds" ] && for d in "$here"/seeds/*/; do cp "$d"* "$out/$(basename "$d")/" 2>/dev/null || true; done
# Inputs that once failed are good starting points too.
[ -d "$data/fuzz" ] && for d in "$data"/fuzz/*/; do cp "$d"* "$out/$(basename "$d")/" 2>/dev/null || true; done

pdfs=()
for f in "$data"/*.pdf "$data"/security/*.pdf "$corpus"/*.pdf; do [ -f "$f" ] && pdfs+=("$f"); done

# reader: whole files, and every object of the uncompressed (QDF) files alone,
# which the fuzzer mutates much faster than a whole file.
for f in "${pdfs[@]}"; do cp "$f" "$out/reader/$(basename "$f")"; done
for f in "$data"/qdf-*.pdf; do
  [ -f "$f" ] || continue
  (cd "$out/reader" && csplit -s -z -n 4 -f "$(basename "$f" .pdf)-obj-" "$f" '/^[0-9][0-9]* 0 obj/' '{*}')
done

# filters: the stream fixtures behind a selector byte and their parameters.
# Selector 0 is FlateDecode; parameter form 3 is a dictionary, and each value
# is "\001" with a 16-bit number, high byte first.
u16() { printf "\\$(printf %03o $(($1 >> 8)))\\$(printf %03o $(($1 & 255)))"; }
if [ -f "$data/filters/streams.txt" ]; then
  while read -r name predictor colors bpc columns; do
    raw="$data/filters/$name.raw"
    [ -f "$raw" ] || continue
    {
      printf '\000\003'
      printf '\001'; u16 "$predictor"
      printf '\001'; u16 "$colors"
      printf '\001'; u16 "$bpc"
      printf '\001'; u16 "$columns"
      cat "$raw"
    } >"$out/filters/flate-$name"
    # Selector 4: the predictor alone, over the inflated data (zlib-flate
    # comes with qpdf).
    if [ "$predictor" != 1 ] && command -v zlib-flate >/dev/null; then
      {
        printf '\004\003'
        printf '\001'; u16 "$predictor"
        printf '\001'; u16 "$colors"
        printf '\001'; u16 "$bpc"
        printf '\001'; u16 "$columns"
        zlib-flate -uncompress <"$raw"
      } >"$out/filters/predictor-$name" 2>/dev/null || rm -f "$out/filters/predictor-$name"
    fi
  done <"$data/filters/streams.txt"
fi

# security: the Encrypt dictionaries and first IDs of the encrypted samples,
# with the passwords that open them and the encrypted data of one object.
if command -v qpdf >/dev/null; then
  n=0
  for f in "${pdfs[@]}"; do
    trailer=$(qpdf --password=devowner --show-object=trailer "$f" 2>/dev/null) || continue
    ref=$(grep -o '/Encrypt [0-9]* [0-9]* R' <<<"$trailer" | awk '{print $2}') || continue
    [ -n "$ref" ] || continue
    dict=$(qpdf --password=devowner --show-object="$ref" "$f" 2>/dev/null) || continue
    id=$(grep -o '/ID \[[^]]*\]' <<<"$trailer" | sed 's|/ID ||')
    # The version digit: 6 (PDF 1.6) for AES files, 4 otherwise.
    version=4
    grep -q AESV2 <<<"$dict" && version=6
    for pw in '' dev devowner; do
      n=$((n + 1))
      printf '%s%s\n%s\n(%s)\n' "$version" "$dict" "$id" "$pw" >"$out/security/sample-$n"
    done
  done
fi
# The stored data of object 11 of three samples, as a string and as a stream.
seedWithObject() {  # name version dict id password file
  local file=$6 size hex
  [ -f "$file" ] || return 0
  size=$(wc -c <"$file")
  hex=$(od -An -tx1 -v "$file" | tr -d ' \n')
  { printf '%s%s\n%s\n(%s)\n11\n<%s>\n<< /Length %s >>\nstream\n' "$2" "$3" "$4" "$5" "$hex" "$size"
    cat "$file"; printf '\nendstream\n'; } >"$out/security/$1"
}
id='[<45764e417562db0920a537ebf0ba9052><00>]'
o128=067166979dd5a1192ff2a1966a1c46abed216f2877cf627bcb540c7dfdf283d0
u128=31abfd75afbb0096ae5cad23875eeb9a0122456a91bae5134273a6db134c87c4
seedWithObject rc4-40-obj11 4 "<< /Filter /Standard /Length 40 /O <2e6d305472060d02b1f2cb525adc0777d1d7960fb3692ebc32fdfda2dda2f0e6> /P -4 /R 2 /U <fad42ff42ac52e0161ce13bff78cb06359e974b54d06b157253847874da6adf6> /V 1 >>" "$id" dev "$data/security/rc4-40-obj11.enc"
seedWithObject rc4-128-obj11 4 "<< /Filter /Standard /Length 128 /O <$o128> /P -4 /R 3 /U <$u128> /V 2 >>" "$id" dev "$data/security/rc4-128-obj11.enc"
seedWithObject aes-128-obj11 6 "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /Filter /Standard /Length 128 /O <$o128> /P -4 /R 4 /StmF /StdCF /StrF /StdCF /U <$u128> /V 4 >>" "$id" devowner "$data/security/aes-128-obj11.enc"

# text: the strings and dates of the QDF files' Info dictionaries.
for f in "$data"/qdf-*.pdf; do
  [ -f "$f" ] || continue
  grep -a -o '/\(CreationDate\|ModDate\|Title\|Producer\|Author\|Creator\) *([^)]*)' "$f" |
    sed 's|^/[A-Za-z]* *(||; s|)$||' | while IFS= read -r line; do
      printf '%s' "$line" >"$out/text/$(basename "$f" .pdf)-$(printf '%s' "$line" | cksum | cut -d' ' -f1)"
    done
done

# document: whole files, as they are opened.
for f in "${pdfs[@]}" "$data"/document/*.pdf; do [ -f "$f" ] && cp "$f" "$out/document/$(basename "$f")"; done
# store: the same files, edited through the typed object store.
cp "$out"/document/* "$out/store/" 2>/dev/null || true
# and small images of every coding, whose streams the target edits or leaves alone.
for f in "$data"/adp/*.pdf; do [ -f "$f" ] && cp "$f" "$out/store/adp-$(basename "$f")"; done

# content: the page contents of the sample files.
for f in "$data"/content/*.content; do [ -f "$f" ] && cp "$f" "$out/content/$(basename "$f")"; done

# images: encoded image data behind the header Images reads (fuzz/Targets.h):
# the codec, Width, Height, BitsPerComponent as "\001" and 16 bits, a flags
# byte (0: no ImageMask, no ColorSpace), the parameters' form (3: a
# dictionary) with K, Columns, Rows, EarlyChange and a flags byte (4: BlackIs1
# given, 8: true).
imageSeed() {  # name codec width height bpc k columns rows earlyChange flags file
  [ -f "${11}" ] || return 0
  {
    printf "\\$(printf %03o "$2")"
    printf '\001'; u16 "$3"; printf '\001'; u16 "$4"; printf '\001'; u16 "$5"
    printf '\000\003'
    printf '\001'; u16 $(($6 & 0xFFFF)); printf '\001'; u16 "$7"; printf '\001'; u16 "$8"
    printf '\001'; u16 "$9"
    printf "\\$(printf %03o "${10}")"
    cat "${11}"
  } >"$out/images/$1"
}
imageSeed ccitt-g4-320x240 2 320 240 1 -1 320 240 1 0 "$data/filters/ccitt-g4-320x240.bin"
for c in gray rgb cmyk; do
  [ -f "$data/filters/dct-$c.pdf" ] || continue
  read -r w h < <(pdfimages -list "$data/filters/dct-$c.pdf" 2>/dev/null | awk 'NR == 3 {print $4, $5}') || continue
  imageSeed "dct-$c" 3 "${w:-16}" "${h:-16}" 8 0 1 0 1 0 "$data/filters/dct-$c.jpg"
done
for f in "$data"/filters/jpx-*.jp2; do
  [ -f "$f" ] || continue
  imageSeed "$(basename "$f" .jp2)" 5 64 64 8 0 1 0 1 0 "$f"
done
# The strips of the TIFF fixtures (LZW and fax), taken out with a small reader
# of the first strip.
if command -v python3 >/dev/null; then
  strip() {  # TIFF OUT: writes the first strip, prints "compression width height t4options"
    python3 - "$1" "$2" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
e = '<' if d[:2] == b'II' else '>'
off = struct.unpack(e + 'I', d[4:8])[0]
n = struct.unpack(e + 'H', d[off:off + 2])[0]
tags = {}
for i in range(n):
    tag, typ, cnt, val = struct.unpack(e + 'HHI4s', d[off + 2 + 12 * i:off + 14 + 12 * i])
    size = {3: 2, 4: 4}.get(typ, 4)
    if cnt * size > 4:
        val = d[struct.unpack(e + 'I', val)[0]:][:cnt * size]
    fmt = e + ('H' if typ == 3 else 'I') * cnt
    tags[tag] = struct.unpack(fmt, val[:cnt * size])
start, count = tags[273][0], tags[279][0]
open(sys.argv[2], 'wb').write(d[start:start + count])
print(tags[259][0], tags[256][0], tags[257][0], tags.get(292, (0,))[0])
PY
  }
  tmp=$(mktemp)
  for name in lzw-gray lzw-gray-predictor fax-g3 fax-g4; do
    f="$data/filters/$name.tif"
    [ -f "$f" ] || continue
    read -r comp w h t4 < <(strip "$f" "$tmp") || continue
    case "$comp" in
    5) imageSeed "$name" 0 "$w" "$h" 8 0 "$w" "$h" 1 0 "$tmp" ;;
    3) imageSeed "$name" 2 "$w" "$h" 1 $((t4 & 1)) "$w" "$h" 1 0 "$tmp" ;;
    4) imageSeed "$name" 2 "$w" "$h" 1 -1 "$w" "$h" 1 0 "$tmp" ;;
    esac
  done
  rm -f "$tmp"
fi
# The image streams of the sample files, with their own parameters.
if command -v qpdf >/dev/null && command -v pdfimages >/dev/null; then
  tmp=$(mktemp)
  for f in "$corpus"/image-*.pdf "$data"/filters/*.pdf; do
    [ -f "$f" ] || continue
    pdfimages -list "$f" 2>/dev/null | awk 'NR > 2 {print $4, $5, $8, $9, $11}' |
      while read -r w h bpc enc obj; do
        case "$enc" in jpeg) codec=3 ;; jpx) codec=5 ;; ccitt) codec=2 ;; jbig2) codec=4 ;; *) continue ;; esac
        qpdf --show-object="$obj" --raw-stream-data "$f" >"$tmp" 2>/dev/null || continue
        dict=$(qpdf --show-object="$obj" "$f" 2>/dev/null) || dict=
        k=$(grep -o '/K -\?[0-9]*' <<<"$dict" | awk '{print $2}' | head -1) || k=
        flags=0
        grep -q '/BlackIs1 true' <<<"$dict" && flags=12
        imageSeed "$(basename "$f" .pdf)-$obj" "$codec" "$w" "$h" "$bpc" "${k:-0}" "$w" "$h" 1 "$flags" "$tmp"
      done
  done
  rm -f "$tmp"
fi

# raster: byte scripts for each pixel format (first byte): a square filled,
# dashed and stroked, clipped by itself, a glyph bitmap drawn over it.
# Numbers are bytes: 136 is 0, each step 0.6 px; below 16 the hostile table.
for f in 0 1 2 3 4 5; do
  {
    printf "\\$(printf %03o $f)"
    printf '\000\210\210\001\310\210\001\310\310\001\210\310\002'
    printf '\006\000\004\003\220\212\210\005\214\001\001\020\007\001\010\000'
    printf '\011\000\012\002\002\377\200\377\200\377\200\377\200\220\220\001\210\210\001\210\210'
  } >"$out/raster/script-$f"
done

# render: a resolution byte, then a page's content: paths in every painting
# mode, clipping, the graphics state, colours in several spaces and text.
i=0
for c in "q 2 0 0 2 10 10 cm 1 0 0 rg 0 0 50 50 re f Q 0 0 1 RG 4 w 10 10 m 150 60 l 80 190 100 20 190 190 c S" \
         "/G0 gs 10 10 180 180 re 60 60 80 80 re W* n 0.2 g 0 0 200 200 re B* /CS0 cs 0.3 0.6 0.9 sc 20 20 60 60 re f" \
         "BT /F1 24 Tf 10 100 Td 1 Tr (Text) Tj 0 -30 Td 7 Tr [(Cl) 300 (ip)] TJ ET 0 1 0 rg 0 0 200 200 re f" \
         "/P0 cs /Pat scn 0 0 20 20 re f /Sh sh /Im Do 1 0 0 0 k 0 0 10 10 re f 0.5 0.5 0.5 RG 50 50 m 60 60 l s" \
         "q 120 0 0 80 10 10 cm /Im Do Q q 0 60 -60 0 150 20 cm 1 0 0 rg /St Do Q q 200 0 0 20 0 150 cm /Ck Do Q" \
         "0 0 100 100 re W n q 2 0 0 2 0 0 cm /Fm Do Q q 30 10 -10 30 100 100 cm BI /W 2 /H 2 /CS /G /BPC 8 ID abcd EI Q" \
         "q 0.001 0 0 0.001 5 5 cm /Im Do Q q 1e6 0 0 1e6 0 0 cm /St Do Q q 0 0 0 0 0 0 cm /Fm Do Q /G0 gs /Im Do" \
         "/G1 gs /Gr Do /G2 gs 1 0 0 rg 0 0 200 100 re f /Im Do /G3 gs q /Gr Do Q /G0 gs /Gr Do" \
         "/Pattern cs /T0 scn 0 0 200 200 re f /P1 CS 0.2 0.4 0.6 /T1 SCN 8 w 10 10 m 190 190 l S /T0 scn /St Do"; do
  { printf "\\$(printf %03o $((i * 20)))"; printf '%s' "$c"; } >"$out/render/page-$i"
  i=$((i + 1))
done

# shading: a type byte (type, target model, sh or a pattern), the
# dictionary's entries, a zero byte, then a mesh's data.
f='/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>'
m='/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 64 0 64 0 1 0 1 0 1]'
{ printf '\001'; printf '%s' "/ColorSpace /DeviceRGB /Coords [4 4 60 50] /Extend [true false] $f"; } >"$out/shading/axial"
{ printf '\027'; printf '%s' "/ColorSpace /DeviceRGB /Coords [20 20 2 40 40 30] /Extend [false true] $f"; } >"$out/shading/radial"
{ printf '\003'; printf '%s' "$m"; printf '\000'
  printf '\000\004\004\377\000\000\000\074\010\000\377\000\000\020\074\000\000\377\001\074\074\377\377\000\002\040\000\000\377\377'
} >"$out/shading/free-form"
{ printf '\030'; printf '%s' "$m /Function $f /Decode [0 64 0 64 0 1]"; printf '\000'
  printf '\000\004\004\000\000\074\010\100\000\020\074\200\001\074\074\377\003\001\002\020'
} >"$out/shading/free-form-function"
{ printf '\004'; printf '%s' "$m /VerticesPerRow 3"; printf '\000'
  printf '\004\004\377\000\000\040\004\000\377\000\074\004\000\000\377\004\040\377\377\000\040\040\000\377\377\074\040\377\000\377\004\074\000'
} >"$out/shading/lattice"
for t in 5 6; do
  { printf "\\$(printf %03o $((t + 21)))"; printf '%s' "$m"; printf '\000'
    printf '\000\004\004\004\024\004\044\004\064\024\064\044\064\064\064\064\044\064\024\064\004\044\004\024\004'
    [ "$t" = 6 ] && printf '\024\024\024\044\044\044\044\024'
    printf '\377\000\000\000\377\000\000\000\377\377\377\000'
    printf '\002\064\004\074\004\074\024\074\044\074\064\054\064\044\064'
    [ "$t" = 6 ] && printf '\064\024\064\044\074\044\074\024'
    printf '\000\377\377\377\000\377\003\001'
  } >"$out/shading/patches-$t"
done

# sysfont: an embedding byte, then an installed font file of each kind
# (TrueType, OpenType, and Type 1 in both of its forms).
for f in /usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf \
         /usr/share/fonts/opentype/urw-base35/D050000L.otf \
         /usr/share/fonts/type1/urw-base35/D050000L.t1 /usr/share/fonts/X11/Type1/D050000L.pfb; do
  if [ -f "$f" ]; then { printf '\001'; cat "$f"; } >"$out/sysfont/$(basename "$f")"; fi
done

for t in reader filters security text xml document content images store fonts cmap function settings raster render shading pagetext convert annots sysfont; do
  echo "$t: $(find "$out/$t" -type f | wc -l) seeds"
done
