#!/usr/bin/env python3
"""tavro-tool render against pdftoppm on generated pages of images.

usage: render-images-check.py TAVRO_TOOL

Each fixture is one page holding images: gray of 1, 2, 4, 8 and 16 bits,
RGB, CMYK, Indexed (over RGB and Lab), Separation, inline images (JPEG after ID and CR LF),
image masks naming a colour space, a 1-bit gray Mask, Decode [1 0], an SMask of
another size, stencil masks both ways, a stencil Mask, colour-key masks,
long thin images turned by 0, 90, 180, 270 and 30 degrees, images reduced
to a small footprint, and forms drawing images; then groups with ca 0.5
(outside, inside, nested), non-isolated and isolated groups, separable
and non-separable blend modes, blend modes over the empty page, luminosity
and alpha soft masks, an image's own soft mask under the state's, against
mutool draw (skipped without it); optional content (marked content, forms,
membership dictionaries, a base state of OFF) and JPEG 2000 images (no
ColorSpace, a palette under Indexed; skipped without opj_compress) against
pdftoppm or mutool; JPEG 2000 images with their opacity in the codestream
against mutool; and tiling patterns,
coloured and uncoloured, with a box smaller than the step, negative steps,
a turned matrix and a pattern inside a pattern, at 30 dB (18 turned)
against pdftoppm or mutool; text (large outlines and small glyphs) under
blend modes, a luminosity mask and ca against mutool at 35 dB, and filled
or stroked with tiling and shading patterns against either at 30 dB,
and Type 3 glyphs painting patterns (skipped without the Liberation font). Gray images are drawn on RGB and
on gray targets. Both programs draw it at
150 dpi; `tavro-tool compare` measures ours against pdftoppm's: images
drawn 1:1 at 35 dB (26 with sharp edges, see ONE_TO_ONE), reduced and
turned ones at 28 dB. Exits 77 (skipped) without pdftoppm.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import skips  # noqa: E402

# pdftoppm stretches an image whose edge lies on a pixel boundary over one
# more row and column, so its samples drift by up to a pixel against ours
# towards the far edges: smooth images are held to 35 dB, those with sharp
# cell edges (1- and 2-bit gradients, palettes, masks) to 26 dB.
ONE_TO_ONE = ["--min-psnr", "35"]
SHARP = ["--min-psnr", "26"]
REDUCED = ["--min-psnr", "28"]
TILING = ["--min-psnr", "30"]
# A pattern inside a Type 3 glyph against pdftoppm's tile rows.
TYPE3_TILING = ["--min-psnr", "24"]
# A turned pattern: both references move its cells' edges by a pixel.
TURNED_TILING = ["--min-psnr", "18"]
# Groups, blend modes and soft masks against mutool draw.
TRANSPARENCY = ["--min-psnr", "35"]
# Pages are 192 points (400 pixels at 150 dpi); 4.8 points are 10 pixels, so
# an image of w pixels drawn w x 0.48 points wide lands 1:1 on pixel edges.
PX = 0.48


# Images have a frame of one pixel in the colour of the page (or masked
# out): pdftoppm paints one more row and column past an image edge that
# lies on a pixel boundary, which then matches the page.
def edge(x, y, w, h):
    return x in (0, w - 1) or y in (0, h - 1)


def gray(w, h, bits, frame=None):
    top = (1 << bits) - 1
    frame = top if frame is None else frame
    rows = []
    for y in range(h):
        vals = [frame if edge(x, y, w, h) else ((x * 7 + y * 3) * top // (w * 7 + h * 3)) for x in range(w)]
        rows.append(pack(vals, bits))
    return b"".join(rows)


def pack(vals, bits):
    if bits == 16:
        return b"".join(bytes([v >> 8, v & 255]) for v in vals)
    if bits == 8:
        return bytes(vals)
    out, acc, n = bytearray(), 0, 0
    for v in vals:
        acc = (acc << bits) | v
        n += bits
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def rgb(w, h):
    return bytes(b for y in range(h) for x in range(w)
                 for b in ((255, 255, 255) if edge(x, y, w, h) else
                           ((x * 255) // max(1, w - 1), (y * 255) // max(1, h - 1), ((x + y) * 255) // (w + h))))


def cmyk(w, h):
    return bytes(b for y in range(h) for x in range(w)
                 for b in ((0, 0, 0, 0) if edge(x, y, w, h) else
                           ((x * 255) // max(1, w - 1), (y * 255) // max(1, h - 1), (x * 128) // w, (y * 128) // h)))


def checker(w, h, cell, frame):
    vals = [frame if edge(x, y, w, h) else 1 if ((x // cell) + (y // cell)) % 2 else 0
            for y in range(h) for x in range(w)]
    return b"".join(pack(vals[y * w:(y + 1) * w], 1) for y in range(h))


def image(entries, data, flate=True):
    if flate:
        return pdfwrite.stream(b"/Type /XObject /Subtype /Image " + entries + b" /Filter /FlateDecode",
                               zlib.compress(data))
    return pdfwrite.stream(b"/Type /XObject /Subtype /Image " + entries, data)


def place(w, h, x, y, name=b"/Im0"):
    """A Do of an image of w x h pixels drawn 1:1 at (x, y) points."""
    return b"q %g 0 0 %g %g %g cm %s Do Q " % (w * PX, h * PX, x, y, name)


def fixtures():
    out = []
    for bits in (1, 2, 4, 8, 16):
        out.append(("gray%d" % bits, place(120, 90, 24, 48),
                    {10: image(b"/Width 120 /Height 90 /ColorSpace /DeviceGray /BitsPerComponent %d" % bits,
                               gray(120, 90, bits))}, SHARP if bits < 4 else ONE_TO_ONE))
    out.append(("rgb", place(150, 100, 19.2, 38.4),
                {10: image(b"/Width 150 /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb(150, 100))},
                ONE_TO_ONE))
    out.append(("cmyk", place(150, 100, 19.2, 38.4),
                {10: image(b"/Width 150 /Height 100 /ColorSpace /DeviceCMYK /BitsPerComponent 8", cmyk(150, 100))},
                SHARP))
    palette = bytes([255, 0, 0, 0, 160, 0, 0, 0, 255, 255, 255, 255])
    indexed = b"".join(pack([3 if edge(x, y, 120, 80) else ((x // 10) + (y // 10)) % 4 for x in range(120)], 2)
                       for y in range(80))
    out.append(("indexed", place(120, 80, 24, 48),
                {10: image(b"/Width 120 /Height 80 /ColorSpace [/Indexed /DeviceRGB 3 <%s>] /BitsPerComponent 2"
                           % palette.hex().encode(), indexed)}, SHARP))
    # Over Lab the palette bytes span each component's range (L 0 to 100,
    # a and b by Range).
    lab = bytes([138, 208, 195, 117, 77, 178, 77, 196, 16, 255, 128, 128])
    out.append(("indexed-lab", place(120, 80, 24, 48),
                {10: image(b"/Width 120 /Height 80 /ColorSpace [/Indexed [/Lab << /WhitePoint [0.9642 1 0.8249] "
                           b"/Range [-128 127 -128 127] >>] 3 <%s>] /BitsPerComponent 2" % lab.hex().encode(),
                           indexed)}, SHARP))
    out.append(("separation", place(120, 90, 24, 48),
                {10: image(b"/Width 120 /Height 90 /ColorSpace [/Separation /Spot /DeviceRGB "
                           b"<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.2 0.4 0.9] /N 1 >>] "
                           b"/BitsPerComponent 8", gray(120, 90, 8, 0))}, ONE_TO_ONE))
    out.append(("decode-inverted", place(120, 90, 24, 48),
                {10: image(b"/Width 120 /Height 90 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]",
                           gray(120, 90, 8, 0))}, SHARP))
    inline = b"q %g 0 0 %g 24 48 cm BI /W 40 /H 30 /CS /RGB /BPC 8 /F /AHx ID %s> EI Q" % (
        40 * PX, 30 * PX, rgb(40, 30).hex().encode())
    out.append(("inline", inline, {}, ONE_TO_ONE))
    # An SMask of half the size, a stencil Mask, colour-key ranges.
    out.append(("smask", b"0 0 1 rg 0 0 192 96 re f " + place(120, 80, 24, 48),
                {10: image(b"/Width 120 /Height 80 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 11 0 R",
                           rgb(120, 80)),
                 11: image(b"/Width 60 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 8", gray(60, 40, 8, 0))},
                ONE_TO_ONE))
    out.append(("mask-stencil", b"0 0.5 0 rg 0 0 192 96 re f " + place(120, 80, 24, 48),
                {10: image(b"/Width 120 /Height 80 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 11 0 R",
                           rgb(120, 80)),
                 11: image(b"/Width 120 /Height 80 /ImageMask true", checker(120, 80, 10, 1))}, SHARP))
    # A Mask that is a 1-bit gray image, not an image mask: 1 shows the
    # image. An image mask that names a colour space is still a stencil.
    out.append(("mask-gray-image", b"0 0.5 0 rg 0 0 192 96 re f " + place(120, 80, 24, 48),
                {10: image(b"/Width 120 /Height 80 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 11 0 R",
                           rgb(120, 80)),
                 11: image(b"/Width 120 /Height 80 /ColorSpace /DeviceGray /BitsPerComponent 1",
                           checker(120, 80, 10, 0))}, SHARP))
    out.append(("stencil-with-colour-space", b"0.8 0.1 0.1 rg " + place(120, 80, 24, 48),
                {10: image(b"/Width 120 /Height 80 /ImageMask true /ColorSpace /DeviceGray /BitsPerComponent 1",
                           checker(120, 80, 10, 1))}, ONE_TO_ONE))
    out.append(("inline-stencil-with-colour-space",
                b"0.8 0.1 0.1 rg q %g 0 0 %g 24 48 cm BI /W 40 /H 30 /IM true /CS /G /BPC 1 /F /AHx ID %s> EI Q" % (
                    40 * PX, 30 * PX, checker(40, 30, 10, 1).hex().encode()), {}, ONE_TO_ONE))
    # Inline JPEG data after ID and CR LF (made by cjpeg when installed).
    if shutil.which("cjpeg"):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "in.ppm")
            with open(src, "wb") as f:
                f.write(b"P6\n40 30\n255\n" + rgb(40, 30))
            jpeg = subprocess.run(["cjpeg", "-quality", "95", src], check=True, capture_output=True,
                                  timeout=60).stdout
        out.append(("inline-dct-crlf", b"q %g 0 0 %g 24 48 cm BI /W 40 /H 30 /CS /RGB /BPC 8 /F /DCT ID\r\n" % (
            40 * PX, 30 * PX) + jpeg + b"\nEI Q", {}, SHARP))
    out.append(("color-key", b"0.5 g 0 0 192 96 re f " + place(120, 90, 24, 48),
                {10: image(b"/Width 120 /Height 90 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 60]",
                           gray(120, 90, 8, 0))}, SHARP))
    for decode, name, frame in ((b"", "stencil", 1), (b"/Decode [1 0]", "stencil-inverted", 0)):
        out.append((name, b"0.8 0.1 0.1 rg " + place(120, 80, 24, 48),
                    {10: image(b"/Width 120 /Height 80 /ImageMask true " + decode, checker(120, 80, 10, frame))},
                    ONE_TO_ONE))
    # Long thin images, turned; and reduced ones.
    long_w = rgb(500, 4)
    long_w = image(b"/Width 500 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8", long_w)
    for angle, cm in ((0, b"150 0 0 20 20 80"), (90, b"0 150 -20 0 120 20"), (180, b"-150 0 0 -20 170 110"),
                      (270, b"0 -150 20 0 80 170"), (30, b"129.9 75 -10 17.32 30 30")):
        out.append(("long-%d" % angle, b"q " + cm + b" cm /Im0 Do Q", {10: long_w}, REDUCED))
    out.append(("tall", b"q 20 0 0 150 80 20 cm /Im0 Do Q",
                {10: image(b"/Width 4 /Height 500 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb(4, 500))},
                REDUCED))
    out.append(("reduced", b"q 60 0 0 40 20 20 cm /Im0 Do Q",
                {10: image(b"/Width 1200 /Height 800 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb(1200, 800))},
                REDUCED))
    out.append(("reduced-16", b"q 60 0 0 40 20 20 cm /Im0 Do Q",
                {10: image(b"/Width 1200 /Height 800 /ColorSpace /DeviceGray /BitsPerComponent 16",
                           gray(1200, 800, 16))}, REDUCED))
    # A form drawing an image, clipped to its box.
    out.append(("form", b"q 1 0 0 1 19.2 19.2 cm /Fm0 Do Q",
                {10: image(b"/Width 150 /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb(150, 100)),
                 11: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 48 38.4] "
                                     b"/Resources << /XObject << /Im0 10 0 R >> >>",
                                     place(150, 100, 0, 0))}, ONE_TO_ONE))
    return out


def jpx_opacity_fixtures():
    """JPEG 2000 images whose opacity is in the codestream (SMaskInData 1,
    no ColorSpace) over a backdrop, drawn 1:1 and scaled. pdftoppm (poppler
    22.12) reads the opacity as a fourth colour component and draws noise;
    mutool takes it as the soft mask, as PDF says."""
    path = os.path.join(HERE, "..", "data", "filters", "jpx-rgba.jp2")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        jp2 = f.read()
    backdrop = b"0.1 0.3 0.9 rg 0 0 96 192 re f 0.9 0.8 0.1 rg 96 0 96 192 re f "
    im = {10: pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width 37 /Height 23 /SMaskInData 1 "
                              b"/Filter /JPXDecode", jp2)}
    return [("jpx-opacity", backdrop + place(37, 23, 86.4, 86.4), im, ONE_TO_ONE),
            ("jpx-opacity-scaled", backdrop + b"q 148 0 0 92 24 48 cm /Im0 Do Q", im, REDUCED)]


GROUP = b"/Group << /S /Transparency >>"
GSTATES = (b"/ExtGState << /Half << /ca 0.5 >> /Mul << /BM /Multiply >> /Scr << /BM /Screen >> "
           b"/Dif << /BM /Difference >> /Lum << /SMask << /S /Luminosity /G 13 0 R >> >> "
           b"/Alp << /SMask << /S /Alpha /G 14 0 R >> >> /Hue << /BM /Hue >> /Sat << /BM [/Saturation /Normal] >> "
           b"/Col << /BM /Color >> /Lmn << /BM /Luminosity >> /Key << /SMask << /S /Luminosity /G 15 0 R >> >> "
           b"/Qtr << /CA 0.25 /ca 0.25 >> >>")


def form(content, extra=b""):
    return pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 192 192] " + extra +
                           b" /Resources << " + GSTATES + b" /XObject << /Im0 10 0 R >> >>", content)


DISC = (b"96 150 m 125.8 150 150 125.8 150 96 c 150 66.2 125.8 42 96 42 c 66.2 42 42 66.2 42 96 c "
        b"42 125.8 66.2 150 96 150 c f")


def transparency_fixtures():
    """Pages of groups, blend modes and soft masks, compared with mutool."""
    masks = {
        13: form(b"0 0 0 rg 0 0 192 192 re f 1 1 1 rg 20 20 100 150 re f 0.5 0.5 0.5 rg 100 60 80 80 re f", GROUP),
        14: form(b"/Half gs 0 0 192 96 re f 1 0 0 rg " + DISC, GROUP),
        # A luminosity mask of a gray group painted with CMYK black: zero
        # where the black lies, whatever the CMYK profile makes of it.
        15: form(b"0 0 0 1 k 0 0 192 192 re f 1 g 30 30 90 130 re f", b"/Group << /S /Transparency /CS /DeviceGray >>"),
    }
    two = b"0.9 0.6 0.1 rg 0 0 192 96 re f 0.1 0.3 0.9 rg 0 96 192 96 re f "
    smask = image(b"/Width 150 /Height 100 /ColorSpace /DeviceGray /BitsPerComponent 8",
                  bytes(255 - x * 255 // 149 for x in range(150)) * 100)
    own_mask = image(b"/Width 150 /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 16 0 R",
                     rgb(150, 100))
    placed = {10: image_object()}
    out = [
        ("group-half", b"0 0 1 rg 20 20 100 100 re f /Half gs /Fm0 Do",
         {11: form(b"1 0 0 rg " + DISC + b" 0 1 0 rg 60 60 40 40 re f", GROUP)}),
        ("group-inner-half", b"0 0 1 rg 20 20 100 100 re f /Fm0 Do",
         {11: form(b"/Half gs 1 0 0 rg " + DISC, GROUP)}),
        ("nested-groups", b"/Half gs /Fm0 Do",
         {11: form(b"0 0 1 rg 10 10 100 100 re f /Half gs 1 0 0 rg " + DISC, GROUP)}),
        ("luminosity-mask", b"/Lum gs 0.8 0.2 0.1 rg 0 0 192 192 re f", masks),
        ("alpha-mask-image", b"/Alp gs q 150 0 0 100 20 40 cm /Im0 Do Q", {**masks, **placed}),
    ]
    out += [
        # A non-isolated group starts from the page: Multiply inside it
        # darkens the page's colours; drawn at half alpha it weighs between.
        ("group-non-isolated", two + b"/Fm0 Do",
         {11: form(b"/Mul gs 0.8 0.2 0.6 rg " + DISC, GROUP)}),
        ("group-non-isolated-half", two + b"/Half gs /Fm0 Do",
         {11: form(b"0.2 0.9 0.2 rg 20 20 80 80 re f /Mul gs 0.8 0.2 0.6 rg " + DISC, GROUP)}),
        ("group-isolated", two + b"/Fm0 Do",
         {11: form(b"/Mul gs 0.8 0.2 0.6 rg " + DISC, b"/Group << /S /Transparency /I true >>")}),
        # The page group's backdrop is transparent: a blend mode over
        # nothing paints the colour itself.
        ("blend-empty-page", b"/Dif gs 0.1 0.7 0.2 rg 20 20 150 150 re f 0.9 0.1 0.1 rg 60 60 60 60 re f", {}),
        ("blend-painted-white", b"1 g 0 0 192 192 re f /Dif gs 0.1 0.7 0.2 rg 20 20 150 150 re f", {}),
        # An image's own soft mask replaces the state's.
        ("image-own-smask", b"/Key gs q 144 0 0 96 19.2 38.4 cm /Im0 Do Q",
         {**masks, 10: own_mask, 16: smask}),
        ("luminosity-mask-cmyk-black", b"/Key gs 0.8 0.2 0.1 rg 0 0 192 192 re f", masks),
    ]
    for mode in (b"Hue", b"Sat", b"Col", b"Lmn"):
        out.append(("blend-%s" % mode.decode().lower(),
                    b"0.9 0.6 0.1 rg 0 0 192 96 re f 0.1 0.3 0.9 rg 0 96 192 96 re f /" + mode + b" gs "
                    b"0.5 0.8 0.3 rg 40 40 60 120 re f /Fm0 Do",
                    {11: form(b"0.8 0.2 0.6 rg " + DISC, GROUP)}))
    for mode in (b"Mul", b"Scr", b"Dif"):
        out.append(("blend-%s" % mode.decode().lower(),
                    b"0.9 0.6 0.1 rg 0 0 192 96 re f 0.1 0.3 0.9 rg 0 96 192 96 re f /" + mode + b" gs "
                    b"0.5 0.8 0.3 rg 40 40 60 120 re f /Fm0 Do",
                    {11: form(b"0.8 0.2 0.6 rg " + DISC, GROUP)}))
    return out


def optional_content_fixtures():
    """Pages with optional content the default configuration hides, compared
    with pdftoppm and mutool: (name, configuration, content)."""
    fill = b" 0 0 1 rg 20 20 60 60 re f 1 0 0 rg 110 20 60 60 re f 0 0.6 0 rg 20 110 60 60 re f EMC"
    off = b"<< /OFF [20 0 R] >>"
    return [
        ("oc-marked", off, b"/OC /L1 BDC" + fill + b" /OC /L2 BDC" + fill.replace(b" 20 ", b" 30 ")),
        ("oc-memberships", off, b"/OC /M1 BDC" + fill + b" /OC /M2 BDC 0.5 g 100 100 80 80 re f EMC"),
        ("oc-forms", off, b"/Fm0 Do /Fm1 Do"),
        # Membership dictionaries written in place of a property name.
        ("oc-inline", off, b"/OC << /Type /OCMD /OCGs [20 0 R] >> BDC" + fill +
         b" /OC << /Type /OCMD /OCGs 21 0 R /P /AnyOn >> BDC 0.5 g 100 100 80 80 re f EMC"),
        ("oc-base-state", b"<< /BaseState /OFF /ON [21 0 R] >>",
         b"/OC /L1 BDC" + fill + b" /OC /L2 BDC 0.5 g 100 100 80 80 re f EMC"),
    ]


MUTOOL_ONLY_OC = {"oc-inline"}


def write_optional_content(path, config, content):
    form = b"/Type /XObject /Subtype /Form /BBox [0 0 192 192] "
    body = {
        1: b"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [20 0 R 21 0 R] /D " + config + b" >> >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 192 192] /Contents 4 0 R /Resources << "
           b"/Properties << /L1 20 0 R /L2 21 0 R /M1 22 0 R /M2 23 0 R >> "
           b"/XObject << /Fm0 11 0 R /Fm1 12 0 R >> >> >>",
        4: pdfwrite.stream(b"", content),
        11: pdfwrite.stream(form + b"/OC 22 0 R", b"1 0 0 rg 10 10 100 100 re f"),
        12: pdfwrite.stream(form + b"/OC 23 0 R", b"0 0 1 rg 80 80 100 100 re f"),
        20: b"<< /Type /OCG /Name (L1) >>",
        21: b"<< /Type /OCG /Name (L2) >>",
        # Both groups on: hidden with L1 off; not L1: shown.
        22: b"<< /Type /OCMD /OCGs [20 0 R 21 0 R] /P /AllOn >>",
        23: b"<< /Type /OCMD /VE [/Not 20 0 R] >>",
    }
    pdfwrite.write(path, body)


def jpx_fixtures(tmp):
    """Pages of JPEG 2000 images made by opj_compress (none without it): a
    codestream without ColorSpace and BitsPerComponent, and a JP2 whose
    palette box lies under a PDF Indexed space. (name, content, objects)."""
    if shutil.which("opj_compress") is None:
        return []

    def codestream(magic, w, h, data, name):
        src, out = os.path.join(tmp, name + (".ppm" if magic == b"P6" else ".pgm")), os.path.join(tmp, name + ".j2k")
        with open(src, "wb") as f:
            f.write(magic + b"\n%d %d\n255\n" % (w, h) + data)
        subprocess.run(["opj_compress", "-i", src, "-o", out], check=True, capture_output=True, timeout=60)
        with open(out, "rb") as f:
            return f.read()

    def box(kind, payload):
        return struct.pack(">I", 8 + len(payload)) + kind + payload

    w, h = 150, 100
    colour = codestream(b"P6", w, h, rgb(w, h), "jpx-rgb")
    indices = bytes((x // 15 + 3 * (y // 20)) % 16 for y in range(h) for x in range(w))
    palette = [((i * 53) % 256, (i * 97) % 256, (255 - i * 16) % 256) for i in range(16)]
    gray = codestream(b"P5", w, h, indices, "jpx-index")
    header = (box(b"ihdr", struct.pack(">IIHBBBB", h, w, 1, 7, 7, 0, 0)) +
              box(b"colr", bytes([1, 0, 0]) + struct.pack(">I", 16)) +
              box(b"pclr", struct.pack(">HB", 16, 3) + bytes([7, 7, 7]) + b"".join(bytes(p) for p in palette)) +
              box(b"cmap", b"".join(struct.pack(">HBB", 0, 1, i) for i in range(3))))
    jp2 = (box(b"jP  ", b"\r\n\x87\n") + box(b"ftyp", b"jp2 " + struct.pack(">I", 0) + b"jp2 ") +
           box(b"jp2h", header) + box(b"jp2c", gray))
    lookup = b"".join(bytes(p) for p in palette).hex().encode()
    place_it = b"q 144 0 0 96 19.2 38.4 cm /Im0 Do Q"
    return [
        ("jpx-no-colour-space", place_it,
         {10: pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width 150 /Height 100 /Filter /JPXDecode", colour)}),
        ("jpx-palette-indexed", place_it,
         {10: pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width 150 /Height 100 /BitsPerComponent 8 "
                              b"/ColorSpace [/Indexed /DeviceRGB 15 <" + lookup + b">] /Filter /JPXDecode", jp2)}),
    ]


def tiling_fixtures():
    """Pages filled with tiling patterns, compared with pdftoppm."""
    cell = b"1 0 0 rg 0 0 9.6 9.6 re f 0 0 1 rg 9.6 9.6 9.6 9.6 re f"
    out = []
    for name, keys, content in (
            ("tiling-coloured", b"/PaintType 1 /BBox [0 0 19.2 19.2] /XStep 19.2 /YStep 19.2",
             b"/Pattern cs /P0 scn 19.2 19.2 153.6 153.6 re f"),
            ("tiling-small-box", b"/PaintType 1 /BBox [0 0 19.2 19.2] /XStep 28.8 /YStep 24",
             b"/Pattern cs /P0 scn 19.2 19.2 153.6 153.6 re f"),
            ("tiling-negative-step", b"/PaintType 1 /BBox [0 0 19.2 19.2] /XStep -28.8 /YStep -24",
             b"/Pattern cs /P0 scn 19.2 19.2 153.6 153.6 re f"),
            ("tiling-rotated", b"/PaintType 1 /BBox [0 0 19.2 19.2] /XStep 19.2 /YStep 19.2 "
                               b"/Matrix [0.866 0.5 -0.5 0.866 20 10]",
             b"/Pattern cs /P0 scn 19.2 19.2 153.6 153.6 re f"),
            ("tiling-uncoloured", b"/PaintType 2 /BBox [0 0 19.2 19.2] /XStep 19.2 /YStep 19.2",
             b"/P1 cs 0.2 0.6 0.3 /P0 scn 19.2 19.2 153.6 153.6 re f"),
            ("tiling-nested", b"/PaintType 1 /BBox [0 0 48 48] /XStep 48 /YStep 48 "
                              b"/Resources << /Pattern << /P2 21 0 R >> >>",
             b"/Pattern cs /P0 scn 0 0 192 192 re f")):
        body = cell if name != "tiling-nested" else b"/Pattern cs /P2 scn 4.8 4.8 38.4 38.4 re f"
        if name == "tiling-uncoloured":
            body = b"0 0 9.6 9.6 re f 9.6 9.6 9.6 9.6 re f"
        objects = {20: pdfwrite.stream(b"/Type /Pattern /PatternType 1 /TilingType 1 /Resources << >> " + keys,
                                       body),
                   21: pdfwrite.stream(b"/Type /Pattern /PatternType 1 /TilingType 1 /Resources << >> "
                                       b"/PaintType 1 /BBox [0 0 19.2 19.2] /XStep 19.2 /YStep 19.2", cell)}
        out.append((name, content, objects))
    return out


TEXT_FONT = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
# A red-to-blue axial shading across the page, as a pattern.
AXIAL = (b"<< /Type /Pattern /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
         b"/Coords [0 0 192 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.1 0] /C1 [0 0.3 1] /N 1 >> "
         b"/Extend [true true] >> >>")


def text_fixtures():
    """Pages of text under blend modes, soft masks, ca and pattern colours:
    name, content, objects, references and limits; none without the font."""
    if not os.path.exists(TEXT_FONT):
        return []
    with open(TEXT_FONT, "rb") as f:
        ttf = f.read()
    widths = b"[" + b" ".join(b"556" for _ in range(32, 127)) + b"]"
    objects = {
        30: (b"<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 "
             b"/Widths %s /Encoding /WinAnsiEncoding /FontDescriptor 31 0 R >>" % widths),
        31: (b"<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-200 -300 1200 1000] "
             b"/ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /FontFile2 32 0 R >>"),
        32: pdfwrite.stream(b"/Length1 %d" % len(ttf), ttf),
        20: pdfwrite.stream(b"/Type /Pattern /PatternType 1 /TilingType 1 /Resources << >> /PaintType 1 "
                            b"/BBox [0 0 19.2 19.2] /XStep 19.2 /YStep 19.2",
                            b"1 0 0 rg 0 0 9.6 9.6 re f 0 0 1 rg 9.6 9.6 9.6 9.6 re f"),
        21: pdfwrite.stream(b"/Type /Pattern /PatternType 1 /TilingType 1 /Resources << >> /PaintType 2 "
                            b"/BBox [0 0 19.2 19.2] /XStep 19.2 /YStep 19.2",
                            b"0 0 9.6 9.6 re f 9.6 9.6 9.6 9.6 re f"),
        22: AXIAL,
        13: form(b"0 0 0 rg 0 0 192 192 re f 1 1 1 rg 20 20 100 150 re f 0.5 0.5 0.5 rg 100 60 80 80 re f", GROUP),
    }
    backdrop = b"0.9 0.6 0.1 rg 0 0 192 96 re f 0.1 0.3 0.9 rg 0 96 192 96 re f "
    # Large glyphs (outlines) and small ones (glyph bitmaps where allowed).
    big = b"BT /F1 90 Tf 8 60 Td (Hg) Tj ET "
    small = b"BT /F1 11 Tf 6 20 Td (Hamburgefonstiv 0123) Tj 0 150 Td (Hamburgefonstiv 0123) Tj ET"
    both = big + small
    out = []
    for mode in (b"Mul", b"Scr", b"Dif"):
        out.append(("text-blend-%s" % mode.decode().lower(),
                    backdrop + b"/" + mode + b" gs 0.5 0.8 0.3 rg " + both, ["mutool"], TRANSPARENCY))
    out.append(("text-luminosity-mask", b"/Lum gs 0.8 0.2 0.1 rg " + both, ["mutool"], TRANSPARENCY))
    out.append(("text-half", backdrop + b"/Half gs 0.1 0.6 0.2 rg " + both, ["mutool"], TRANSPARENCY))
    # Pattern colours: tiling (coloured, uncoloured) and shading fills, a
    # tiling stroke, a shading fill with a plain stroke.
    for name, colour in (("text-tiling", b"/Pattern cs /P0 scn "), ("text-tiling-uncoloured", b"/P1 cs 0.2 0.6 0.3 /P2 scn "),
                         ("text-shading", b"/Pattern cs /P3 scn "),
                         ("text-tiling-stroke", b"/Pattern CS /P0 SCN 3 w 1 Tr "),
                         ("text-shading-fill-stroke", b"/Pattern cs /P3 scn 0 0 0 RG 1.5 w 2 Tr ")):
        out.append((name, colour + big, ["pdftoppm", "mutool"], TILING))
    # Type 3 glyphs and patterns: a coloured glyph whose procedure fills
    # with a tiling pattern of the font's resources (the cells in the page's
    # space, as pdftoppm puts them; mutool takes the glyph's space, and
    # pdftoppm's tile rows sit a pixel off), and an uncoloured one shown in
    # the page's coloured pattern (pdftoppm floods the whole page).
    objects.update(type3_pattern_objects())
    out.append(("text-type3-pattern-inside", b"0 0 1 rg BT /F3 40 Tf 10 60 Td (ab) Tj ET",
                ["pdftoppm"], TYPE3_TILING))
    out.append(("text-type3-pattern-fill", b"/Pattern cs /P0 scn BT /F3 40 Tf 10 60 Td (b) Tj ET",
                ["mutool"], TILING))
    return [(name, content, objects, refs, limits) for name, content, refs, limits in out]


def type3_pattern_objects():
    """A Type 3 font F3: 'a' (d0) fills its square with the tiling pattern of
    the font's own resources, 'b' (d1) is an uncoloured square."""
    return {
        40: (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
             b"/CharProcs << /a 41 0 R /b 42 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
             b"/FirstChar 97 /LastChar 98 /Widths [1000 1000] /Resources << /Pattern << /Q0 43 0 R >> >> >>"),
        41: pdfwrite.stream(b"", b"1000 0 d0 /Pattern cs /Q0 scn 50 50 900 900 re f"),
        42: pdfwrite.stream(b"", b"1000 0 0 0 1000 1000 d1 100 100 800 800 re f"),
        43: pdfwrite.stream(b"/Type /Pattern /PatternType 1 /TilingType 1 /Resources << >> /PaintType 1 "
                            b"/BBox [0 0 9.6 9.6] /XStep 9.6 /YStep 9.6",
                            b"0 0.6 0 rg 0 0 4.8 4.8 re f 1 0.5 0 rg 4.8 4.8 4.8 4.8 re f"),
    }


def write_text(path, content, objects):
    body = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 192 192] /Contents 4 0 R /Resources << " + GSTATES +
           b" /Font << /F1 30 0 R /F3 40 0 R >> /Pattern << /P0 20 0 R /P2 21 0 R /P3 22 0 R >> "
           b"/ColorSpace << /P1 [/Pattern /DeviceRGB] >> >> >>",
        4: pdfwrite.stream(b"", content),
    }
    body.update(objects)
    body.setdefault(14, form(b""))
    pdfwrite.write(path, body)


def write_tiling(path, content, objects):
    body = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 192 192] /Contents 4 0 R /Resources << "
           b"/Pattern << /P0 20 0 R >> /ColorSpace << /P1 [/Pattern /DeviceRGB] >> >> >>",
        4: pdfwrite.stream(b"", content),
    }
    body.update(objects)
    pdfwrite.write(path, body)


def image_object():
    return image(b"/Width 150 /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb(150, 100))


def write_transparency(path, content, objects):
    body = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 192 192] /Contents 4 0 R /Resources << " + GSTATES +
           b" /XObject << /Fm0 11 0 R /Im0 10 0 R >> >> >>",
        4: pdfwrite.stream(b"", content),
    }
    body.update(objects)
    if 11 not in body:
        body[11] = form(b"")
    if 10 not in body:
        body[10] = image_object()
    pdfwrite.write(path, body)


def write(path, content, objects):
    xobjects = b" ".join(b"/Im0 10 0 R" if n == 10 else b"/Fm0 11 0 R" for n in sorted(objects)
                         if n == 10 or (n == 11 and b"/Form" in objects[n]))
    body = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 192 192] /Contents 4 0 R "
           b"/Resources << /XObject << " + xobjects + b" >> >> >>",
        4: pdfwrite.stream(b"", content),
    }
    body.update(objects)
    pdfwrite.write(path, body)


def reference(program, pdf, out, gray):
    """The reference drawing of pdf by pdftoppm or mutool into out (a PNM file)."""
    if program == "pdftoppm":
        subprocess.run(["pdftoppm", "-r", "150", "-cropbox", "-hide-annotations", "-singlefile"] +
                       (["-gray"] if gray else []) + [pdf, out[:-4]], check=True, timeout=120)
    else:
        subprocess.run(["mutool", "draw", "-q", "-r", "150", "-o", out, pdf], check=True, timeout=120,
                       capture_output=True)


def measure(tool, tmp, name, pdf, references, limits, gray=False):
    """Draws pdf with ours and each reference program; True when ours is
    within the limits of at least one of them. Prints one line."""
    ext = ".pgm" if gray else ".ppm"
    ours = os.path.join(tmp, name + "-ours" + ext)
    run = subprocess.run([tool, "render", pdf, "-o", ours] + (["--model", "gray"] if gray else []),
                         capture_output=True, text=True, timeout=120)
    if run.returncode != 0 or run.stderr:
        print(f"FAIL {name}: render exit {run.returncode}: {run.stderr.strip()}")
        return False
    results = []
    for program in references:
        ref = os.path.join(tmp, name + "-" + program + ext)
        reference(program, pdf, ref, gray)
        cmp = subprocess.run([tool, "compare", ours, ref] + limits, capture_output=True, text=True, timeout=60)
        results.append((cmp.returncode == 0, program + ": " + " ".join(cmp.stdout.split()) + cmp.stderr.strip()))
    line = "; ".join(text for _, text in results)
    ok = any(passed for passed, _ in results)
    print(f"{'ok' if ok else 'FAIL'} {name}: {line}")
    return ok


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    if shutil.which("pdftoppm") is None:
        skips.missing_tool("pdftoppm")
        return 77
    mutool = shutil.which("mutool") is not None
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        def check(name, writer, content, objects, references, limits, gray=False):
            pdf = os.path.join(tmp, name + ".pdf")
            writer(pdf, content, objects)
            return 0 if measure(tool, tmp, name, pdf, references, limits, gray) else 1

        for name, content, objects, limits in fixtures():
            # Gray images go on an RGB target (gray g as g, g, g, as both
            # peers draw it) and on a gray one.
            failures += check(name, write, content, objects, ["pdftoppm"], limits)
            if name.startswith("gray") or name in ("decode-inverted", "color-key", "reduced-16"):
                failures += check(name + "-on-gray", write, content, objects, ["pdftoppm"], limits, True)
        # Tiling: pdftoppm places tile rows a pixel off where cell edges lie
        # on pixel boundaries, and mutool snaps the tiles of a small box or
        # a turned matrix to its pixel grid; ours draw each cell where the
        # geometry puts it. A fixture passes against either reference.
        for name, content, objects in tiling_fixtures():
            limits = TURNED_TILING if name == "tiling-rotated" else TILING
            failures += check(name, write_tiling, content, objects, ["pdftoppm"] + (["mutool"] if mutool else []),
                              limits)
        if not mutool:
            skips.missing_tool("mutool", "transparency")
        else:
            for name, content, objects in transparency_fixtures():
                failures += check(name, write_transparency, content, objects, ["mutool"], TRANSPARENCY)
            for name, content, objects, limits in jpx_opacity_fixtures():
                failures += check(name, write, content, objects, ["mutool"], limits)
        for name, content, objects in jpx_fixtures(tmp):
            failures += check(name, write, content, objects, ["pdftoppm"] + (["mutool"] if mutool else []), SHARP)
        for name, config, content in optional_content_fixtures():
            # pdftoppm finds marked content's groups by property name only
            # and shows what an in-place dictionary hides: mutool judges that.
            if name in MUTOOL_ONLY_OC and not mutool:
                skips.missing_tool("mutool", name)
                continue
            pdf = os.path.join(tmp, name + ".pdf")
            write_optional_content(pdf, config, content)
            programs = ["mutool"] if name in MUTOOL_ONLY_OC else ["pdftoppm"] + (["mutool"] if mutool else [])
            failures += 0 if measure(tool, tmp, name, pdf, programs, ONE_TO_ONE) else 1
        # Text: the references a fixture is held to must all be installed.
        fixtures_of_text = text_fixtures()
        if not fixtures_of_text:
            skips.missing_tool(TEXT_FONT, "text")
        for name, content, objects, references, limits in fixtures_of_text:
            references = [p for p in references if p != "mutool" or mutool]
            if references:
                failures += check(name, write_text, content, objects, references, limits)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
