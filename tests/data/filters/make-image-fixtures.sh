#!/usr/bin/env bash
# Makes the JPEG and JPEG 2000 fixtures of the image codec tests and their
# reference samples. Needs ImageMagick (convert), img2pdf, opj_compress, qpdf
# and poppler-utils (pdfimages). Run it in this folder; it overwrites the files.
#
# For each image: the PDF as the tool wrote it, its image stream's data as
# stored (qpdf --raw-stream-data) and the samples poppler decodes from it
# (pdfimages; PNM for gray and RGB, raw bytes for CMYK).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A 37 x 23 crop of ImageMagick's built-in rose: odd sizes, so JPEG blocks and
# JPEG 2000 tiles are partly outside the image.
convert rose: -crop 37x23+10+10 +repage "$tmp/rose.png"

# The stored data of the first image stream of a PDF.
stream_of() {
  local id
  id=$(qpdf --json=2 --json-key=qpdf "$1" | python3 -c '
import json, sys
for k, v in json.load(sys.stdin)["qpdf"][1].items():
    if v.get("stream", {}).get("dict", {}).get("/Subtype") == "/Image":
        print(k[4:].split()[0]); break')
  qpdf --show-object="$id" --raw-stream-data "$1"
}

# JPEG: img2pdf stores the file unchanged. ImageMagick writes CMYK JPEG with
# the Adobe marker and inverted samples; img2pdf then adds Decode [1 0 ...].
convert "$tmp/rose.png" -quality 85 "$tmp/rgb.jpg"
convert "$tmp/rose.png" -colorspace Gray -quality 85 "$tmp/gray.jpg"
convert "$tmp/rose.png" -colorspace CMYK -quality 85 "$tmp/cmyk.jpg"
for k in rgb gray cmyk; do
  img2pdf "$tmp/$k.jpg" -o "dct-$k.pdf"
  stream_of "dct-$k.pdf" > "dct-$k.jpg"
done
pdfimages "dct-rgb.pdf" "$tmp/r" && mv "$tmp/r-000.ppm" dct-rgb.ref.pnm
pdfimages "dct-gray.pdf" "$tmp/g" && mv "$tmp"/g-000.p?m dct-gray.ref.pnm
pdfimages -tiff "dct-cmyk.pdf" "$tmp/c" && convert "$tmp/c-000.tif" cmyk:dct-cmyk.ref.cmyk
