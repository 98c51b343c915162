#!/usr/bin/env python3
"""Makes the inline-image fixtures of this folder: one-page PDFs whose content
holds inline images coded with Flate, DCT, CCITT G4, ASCIIHex and ASCII85,
one with a colour space named by resource, and one with malformed operators
among good ones. The JPEG and G4 data come from tests/data/filters.
Usage: tests/data/inline-images/make-fixtures.py"""
import base64
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FILTERS = os.path.join(HERE, "..", "filters")
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import pdfwrite  # noqa: E402


def pdf(content, resources=b"<< >>"):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources + b" /Contents 4 0 R >>",
            pdfwrite.stream_object(b"<< /Length %d >>" % len(content), content)]
    return pdfwrite.document(objs, version=b"1.4")


def jpeg_size(data):
    i = 2
    while i < len(data):
        marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack(">HH", data[i + 5:i + 9])
            return w, h, data[i + 9]
        i += 2 + length
    raise ValueError("no SOF")


def tiff_strip(data):
    """Width, height and the one strip of a little- or big-endian TIFF."""
    e = "<" if data[:2] == b"II" else ">"
    ifd = struct.unpack(e + "I", data[4:8])[0]
    n = struct.unpack(e + "H", data[ifd:ifd + 2])[0]
    tags = {}
    for k in range(n):
        tag, typ, count, value = struct.unpack(e + "HHII", data[ifd + 2 + 12 * k:ifd + 14 + 12 * k])
        if typ == 3 and count == 1:
            value = struct.unpack(e + "H", data[ifd + 10 + 12 * k:ifd + 12 + 12 * k])[0]
        tags[tag] = value
    return tags[256], tags[257], data[tags[273]:tags[273] + tags[279]]


def image(dict_text, data, place=b"100 0 0 100 50 50"):
    return b"q " + place + b" cm BI " + dict_text + b" ID " + data + b"\nEI Q\n"


def main():
    gradient = bytes((x * 16 + y * 3) % 256 for y in range(16) for x in range(16 * 3))
    files = {}
    files["inline-flate.pdf"] = pdf(b"0 0 1 rg 10 10 30 30 re f\n" +
                                    image(b"/W 16 /H 16 /BPC 8 /CS /RGB /F /Fl", zlib.compress(gradient)))
    with open(os.path.join(FILTERS, "dct-rgb.jpg"), "rb") as f:
        jpg = f.read()
    w, h, _ = jpeg_size(jpg)
    files["inline-dct.pdf"] = pdf(image(b"/W %d /H %d /BPC 8 /CS /RGB /F /DCT" % (w, h), jpg))
    with open(os.path.join(FILTERS, "fax-g4.tif"), "rb") as f:
        w, h, strip = tiff_strip(f.read())
    files["inline-ccitt.pdf"] = pdf(image(b"/W %d /H %d /BPC 1 /CS /G /F /CCF /DP << /K -1 /Columns %d /Rows %d >>"
                                          % (w, h, w, h), strip))
    gray = bytes((x * 17) % 256 for x in range(64))
    files["inline-ascii.pdf"] = pdf(
        image(b"/W 8 /H 8 /BPC 8 /CS /G /F /AHx", gray.hex().encode() + b">", b"60 0 0 60 10 10") +
        image(b"/W 8 /H 8 /BPC 8 /CS /G /F [/A85 /Fl]", base64.a85encode(zlib.compress(gray)) + b"~>",
              b"60 0 0 60 100 100") +
        image(b"/IM true /W 8 /H 2 /D [1 0]", b"\xf0\x0f\xaa\x55\xff\x00\x81\x7e"[:2 * 1] * 2, b"60 0 0 20 10 150"))
    files["inline-named-space.pdf"] = pdf(image(b"/W 4 /H 4 /BPC 8 /CS /CS0", bytes(range(48))),
                                          b"<< /ColorSpace << /CS0 /DeviceRGB >> >>")
    files["malformed-operator.pdf"] = pdf(b"1 0 0 rg 1 2 SC 3 J 5 TD 20 20 80 80 re f 0 0 1 RG 4 w "
                                          b"10 10 m 190 190 l S\n")
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
