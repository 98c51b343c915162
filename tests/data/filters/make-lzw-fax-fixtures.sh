#!/usr/bin/env bash
# Makes the fixtures of the LZW and CCITT fax tests (ImageMagick 6, qpdf,
# poppler-utils). Run from anywhere; writes next to this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=${1:-"$here/../../../../shared/corpus"}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

# A 1-bit drawing: discs, a box and a diagonal line give runs of every length.
convert -size 200x120 xc:white -fill black -draw "circle 60,60 100,60" -draw "rectangle 120,10 190,50" \
  -fill white -draw "circle 60,60 70,60" -draw "line 0,119 199,0" src.png
convert src.png -monochrome "$here/fax-source.pbm"
convert "$here/fax-source.pbm" -compress Group4 "$here/fax-g4.tif"
convert "$here/fax-source.pbm" -compress Fax "$here/fax-g3.tif"

# An 8-bit grey image with noise (little repetition) as a single LZW strip,
# plain and with the horizontal predictor.
convert src.png -colorspace gray -seed 7 +noise Gaussian -depth 8 gray.png
convert gray.png -depth 8 "$here/lzw-gray.pgm"
convert gray.png -depth 8 -compress LZW -define tiff:rows-per-strip=1000 -define tiff:predictor=1 \
  "$here/lzw-gray.tif"
convert gray.png -depth 8 -compress LZW -define tiff:rows-per-strip=1000 -define tiff:predictor=2 \
  "$here/lzw-gray-predictor.tif"

# The Group 4 image of the sample corpus: its encoded stream and the samples
# that poppler extracts from it.
cp "$corpus/image-ccitt-g4.pdf" in.pdf
qpdf --show-object=7 --raw-stream-data in.pdf > "$here/ccitt-g4-320x240.bin"
pdfimages in.pdf img
cp img-000.pbm "$here/ccitt-g4-320x240.pbm"
