#!/usr/bin/env python3
# Makes the image fixtures of the typed-stream write-back tests:
#   images.pdf       PDF 1.5, one page drawing three images:
#                    5 0 obj Flate RGB 8-bit, 6 0 obj DCT RGB, 7 0 obj JPX RGB with
#                    an opacity channel (SMaskInData 1)
#   image16-13.pdf   PDF 1.3, one page drawing 5 0 obj, Flate RGB 16-bit
# Needs cjpeg (libjpeg-turbo-progs) and opj_compress (libopenjp2-tools).
# Run from anywhere: python3 tests/data/adp/make-images.py
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from pdfwrite import document, stream  # noqa: E402
W, H = 24, 16


def rgb8():
    return bytes(v for y in range(H) for x in range(W) for v in (x * 10 % 256, y * 15 % 256, (x * y * 3) % 256))


def rgb16():
    out = bytearray()
    for y in range(H):
        for x in range(W):
            for v in (x * 2731 + y, y * 4099 + x, (x * y * 173) % 65536):
                out += struct.pack(">H", v % 65536)
    return bytes(out)


def tool(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def jpeg(tmp):
    ppm = os.path.join(tmp, "in.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (W, H) + rgb8())
    out = os.path.join(tmp, "out.jpg")
    tool(["cjpeg", "-quality", "85", "-outfile", out, ppm])
    return open(out, "rb").read()


def jpx_with_alpha(tmp):
    # An uncompressed 32-bit TGA (BGRA, bottom-up); openjpeg marks its fourth
    # component as opacity.
    tga = os.path.join(tmp, "in.tga")
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, W, H, 32, 8)
    pixels = bytearray()
    for y in reversed(range(H)):
        for x in range(W):
            pixels += bytes(((x * y * 3) % 256, y * 15 % 256, x * 10 % 256, (x * 255 // (W - 1))))
    with open(tga, "wb") as f:
        f.write(header + pixels)
    out = os.path.join(tmp, "out.jp2")
    tool(["opj_compress", "-n", "3", "-i", tga, "-o", out])
    return open(out, "rb").read()


def image(entries, data):
    return stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d " % (W, H) + entries, data)


def pdf(version, images):
    names = b" ".join(b"/Im%d %d 0 R" % (i, 5 + i) for i in range(len(images)))
    content = b"".join(b"q 120 0 0 80 %d 20 cm /Im%d Do Q\n" % (20 + 140 * i, i) for i in range(len(images)))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 440 120] /Resources << /XObject << " + names +
        b" >> >> /Contents 4 0 R >>",
        stream(b"", content),
    ] + images
    return document(objects, version=version)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        flate = image(b"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode", zlib.compress(rgb8(), 9))
        dct = image(b"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", jpeg(tmp))
        jpx = image(b"/SMaskInData 1 /Filter /JPXDecode", jpx_with_alpha(tmp))
        with open(os.path.join(HERE, "images.pdf"), "wb") as f:
            f.write(pdf(b"1.5", [flate, dct, jpx]))
        deep = image(b"/ColorSpace /DeviceRGB /BitsPerComponent 16 /Filter /FlateDecode", zlib.compress(rgb16(), 9))
        with open(os.path.join(HERE, "image16-13.pdf"), "wb") as f:
            f.write(pdf(b"1.3", [deep]))


if __name__ == "__main__":
    main()
