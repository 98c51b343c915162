#!/usr/bin/env bash
# Rebuilds the codec fixtures in this folder. Needs qpdf and python3.
#
# Every fixture is a raw (still encoded) stream NAME.raw with what qpdf decodes
# it to, NAME.out, or for large results NAME.sha256 (hex digest and size).
# streams.txt lists NAME and the predictor parameters of each stream.
#   - corpus-*: streams of the sample PDFs (Flate, with and without a PNG predictor)
#   - tiff-*, png-*: Flate streams with TIFF and PNG predictors over seeded
#     random samples, in a small PDF made here, decoded by qpdf
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=${CORPUS:-$here/../../../../shared/corpus}
cd "$here"
rm -f ./*.raw ./*.out ./*.sha256 streams.txt

emit() {  # name file object predictor colors bpc columns [digest]
  local name=$1 file=$2 obj=$3
  qpdf --show-object="$obj" --raw-stream-data "$file" >"$name.raw"
  if [ "${8:-}" = digest ]; then
    qpdf --show-object="$obj" --filtered-stream-data "$file" | python3 -c \
      'import hashlib,sys; d=sys.stdin.buffer.read(); print(hashlib.sha256(d).hexdigest(), len(d))' >"$name.sha256"
  else
    qpdf --show-object="$obj" --filtered-stream-data "$file" >"$name.out"
  fi
  echo "$name $4 $5 $6 $7" >>streams.txt
}

emit corpus-png-image "$corpus/image-png.pdf" 7 15 3 16 320 digest
emit corpus-png-content "$corpus/image-png.pdf" 5 1 1 8 1
emit corpus-objstm-xref "$corpus/pdftex-objstm.pdf" 35 12 1 8 4
emit corpus-objstm-objects "$corpus/pdftex-objstm.pdf" 1 1 1 8 1
emit corpus-objstm-font "$corpus/pdftex-objstm.pdf" 33 1 1 8 1

# Synthetic predictor streams: name predictor colors bpc columns rows.
cases='tiff-b1-c1 2 1 1 13 7
tiff-b2-c3 2 3 2 5 6
tiff-b4-c2 2 2 4 7 5
tiff-b8-c3 2 3 8 9 4
tiff-b16-c2 2 2 16 6 5
png-b1-c1 15 1 1 21 10
png-b2-c1 15 1 2 11 10
png-b4-c3 15 3 4 7 10
png-b8-c4 15 4 8 5 10
png-b16-c3 15 3 16 4 10
png-b8-c1-p12 12 1 8 17 10'
python3 - "$cases" <<'PY'
import random, sys, zlib
sys.path.insert(0, "../../tools")
import pdfwrite
cases = [l.split() for l in sys.argv[1].splitlines()]
rng = random.Random(1234)
objs = []
for name, pred, colors, bpc, cols, rows in cases:
    pred, colors, bpc, cols, rows = map(int, (pred, colors, bpc, cols, rows))
    row = (colors * bpc * cols + 7) // 8
    data = bytearray()
    for r in range(rows):
        if pred >= 10:
            data.append(r % 5)  # every row type, in turn
        data += bytes(rng.randrange(256) for _ in range(row))
    z = zlib.compress(bytes(data))
    d = (f"<< /Length {len(z)} /Filter /FlateDecode /DecodeParms << /Predictor {pred} /Colors {colors} "
         f"/BitsPerComponent {bpc} /Columns {cols} >> >>")
    objs.append(d.encode() + b"\nstream\n" + z + b"\nendstream")
    open(name + ".raw", "wb").write(z)
body = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"] + objs
pdfwrite.write("predictors.pdf", body, version=b"1.4", binary_mark=False)
PY
n=3
while read -r name pred colors bpc cols rows; do
  qpdf --show-object=$n --filtered-stream-data predictors.pdf >"$name.out"
  echo "$name $pred $colors $bpc $cols" >>streams.txt
  n=$((n + 1))
done <<<"$cases"
rm predictors.pdf
