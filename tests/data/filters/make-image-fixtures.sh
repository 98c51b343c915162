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

# JPEG 2000. 16 bits per sample through img2pdf; with an opacity channel by
# hand, since img2pdf refuses alpha: a one-image PDF with SMaskInData 1.
# References for that one: mutool extract (colour and opacity; MuPDF keeps
# colour premultiplied, so its colour may be off by a few steps) and
# openjpeg's own opj_decompress (exact). pdfimages does not separate the
# opacity channel there.
convert "$tmp/rose.png" -depth 16 -fx 'u*0.93+0.01' PNG48:"$tmp/rgb16.png"
opj_compress -i "$tmp/rgb16.png" -o "$tmp/rgb16.jp2" -n 3 >/dev/null
img2pdf "$tmp/rgb16.jp2" -o jpx-16.pdf
stream_of jpx-16.pdf > jpx-16.jp2
pdfimages jpx-16.pdf "$tmp/s" && mv "$tmp/s-000.ppm" jpx-16.ref.pnm

convert "$tmp/rose.png" -alpha set -channel A -fx '0.2+0.8*i/w' +channel -depth 8 "$tmp/rgba.png"
opj_compress -i "$tmp/rgba.png" -o jpx-rgba.jp2 -n 3 -r 10 >/dev/null
python3 - jpx-rgba.jp2 jpx-rgba.pdf <<'PY'
import sys
sys.path.insert(0, "../../tools")
import pdfwrite
data = open(sys.argv[1], "rb").read()
w, h = 37, 23
content = b"q %d 0 0 %d 0 0 cm /Im0 Do Q" % (w, h)
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>" % (w, h),
    pdfwrite.stream_object(b"<< /Length %d >>" % len(content), content),
    pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /SMaskInData 1 /Filter /JPXDecode" % (w, h),
                    data),
]
pdfwrite.write(sys.argv[2], objects, binary_mark=False)
PY
opj_decompress -i jpx-rgba.jp2 -o "$tmp/opj.png" >/dev/null && convert "$tmp/opj.png" rgba:jpx-rgba.opj.rgba
(mkdir "$tmp/mx" && cd "$tmp/mx" && mutool extract "$OLDPWD/jpx-rgba.pdf" >/dev/null 2>&1) && convert "$tmp"/mx/image-*.png rgba:jpx-rgba.ref.rgba

# Four flat quarters (red, green; blue, white) in a codestream of one
# decomposition level: it can be decoded at half its size, no smaller.
convert \( -size 64x48 xc:'#ff0000' xc:'#00ff00' +append \) \( -size 64x48 xc:'#0000ff' xc:'#ffffff' +append \) \
  -append -depth 8 PNG24:"$tmp/quarters.png"
opj_compress -i "$tmp/quarters.png" -o jpx-one-level.jp2 -n 2 >/dev/null
