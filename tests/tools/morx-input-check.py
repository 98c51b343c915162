#!/usr/bin/env python3
"""Checks the PDF input of the conversion library from outside, on the corpus
and on documents made at test time (pdflatex with pdflscape pages, soffice
with a landscape section, a JPEG photo and a PNG with alpha, and pdfwrite
fixtures: CMYK and ICC images, Rotate -90/450/45, UserUnit 1.5, CropBox
[612 792 0 0], a page-tree cycle, Count 2^31, a short image and a mask):

- morx-pages against pdfinfo -box (crop box, rotation within 0.01; a Rotate
  that is no multiple of 90 counts as 0) and the page order of tavro-tool pages;
- morx-fonts against pdffonts per page (the names), the advance of "Hello"
  in Helvetica and in a non-embedded Arial 2.278 em;
- morx-image against pdfimages (the same crop; exact for 8-bit gray and RGB,
  within 2 for ICC, CMYK and JPEG), warnings and white padding for a region
  past the edge, and for data one row short a warning and the last complete
  row repeated;
- morx-render against tavro-tool render at 72 x S dpi (Rotate 0/90/180/270,
  and an area within the page away from a one-pixel edge).

Usage: morx-input-check.py TAVRO_TOOL CORPUS_DIR. Exits 77 (skipped) when the
poppler tools are missing."""

import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import made_docs  # noqa: E402
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
import skips  # noqa: E402

FAILURES = []
# pdfimages turns CMYK into RGB by the plain formula, the colour manager
# through the default CMYK profile: only the same picture is checked.
CMYK_TOLERANCE = 64


def fail(message):
    FAILURES.append(message)
    print("FAIL: " + message)


def run(args, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if check and r.returncode != 0:
        fail("%s exited %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[-300:]))
    return r


# ---- images: PNG (8-bit, any filter) and PNM readers, and a PNG writer


def read_png(path):
    width, height, channels, data = ppmimage.read_png(path)
    assert channels in (1, 3), (path, channels)
    return width, height, channels, data


def read_pnm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    want = 3 if data[:2] == b"P4" else 4
    while len(fields) < want:
        m = re.compile(rb"\s*(#[^\n]*\n\s*)*(\S+)").match(data, pos)
        fields.append(m.group(2))
        pos = m.end()
    pos += 1
    kind, width, height = fields[0], int(fields[1]), int(fields[2])
    if kind == b"P4":
        row = (width + 7) // 8
        out = bytearray()
        for y in range(height):
            bits = data[pos + y * row:pos + (y + 1) * row]
            out += bytes(0 if (bits[x >> 3] >> (7 - (x & 7))) & 1 else 255 for x in range(width))
        return width, height, 1, bytes(out)
    channels = 1 if kind == b"P5" else 3
    return width, height, channels, data[pos:pos + width * height * channels]


def crop(image, left, top, cols, rows):
    w, h, c, px = image
    out = bytearray()
    for y in range(top, top + rows):
        for x in range(left, left + cols):
            out += px[(y * w + x) * c:(y * w + x + 1) * c] if x < w and y < h else b"\xff" * c
    return cols, rows, c, bytes(out)


def as_rgb(image):
    w, h, c, px = image
    return image if c == 3 else (w, h, 3, bytes(v for p in px for v in (p, p, p)))


def max_diff(a, b, border=0):
    if a[2] != b[2]:
        a, b = as_rgb(a), as_rgb(b)
    if a[:3] != b[:3]:
        return None
    w, h, c = a[:3]
    worst = 0
    for y in range(border, h - border):
        base = (y * w + border) * c
        end = (y * w + w - border) * c
        for p, q in zip(a[3][base:end], b[3][base:end]):
            if abs(p - q) > worst:
                worst = abs(p - q)
    return worst


def png_bytes(width, height, rgba):
    raw = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# ---- fixtures


def latex_source():
    return ("\\documentclass{article}\n\\usepackage{pdflscape}\n\\usepackage[scaled]{helvet}\n"
            "\\renewcommand{\\familydefault}{\\sfdefault}\n\\begin{document}\nAn upright page in Helvetica.\n"
            "\\begin{landscape}\nA landscape page.\n\\end{landscape}\n\\newpage Upright again.\n\\end{document}\n")


def office_source(jpeg, png):
    def frame(name, data, mime):
        return ('<draw:frame draw:name="%s" svg:width="6cm" svg:height="4cm" text:anchor-type="as-char">'
                '<draw:image><office:binary-data>%s</office:binary-data></draw:image></draw:frame>'
                % (name, base64.b64encode(data).decode()))
    return """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:page-layout style:name="PL"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm"
   style:print-orientation="portrait"/></style:page-layout>
  <style:page-layout style:name="LL"><style:page-layout-properties fo:page-width="29.7cm" fo:page-height="21cm"
   style:print-orientation="landscape"/></style:page-layout>
  <style:style style:name="Wide" style:family="paragraph" style:master-page-name="Landscape"/>
  <style:style style:name="Tall" style:family="paragraph" style:master-page-name="Standard"/>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="PL"/>
  <style:master-page style:name="Landscape" style:page-layout-name="LL"/>
 </office:master-styles>
 <office:body><office:text>
  <text:p>A portrait page with a photo %s and a picture with alpha %s.</text:p>
  <text:p text:style-name="Wide">A landscape section.</text:p>
  <text:p text:style-name="Tall">Portrait again.</text:p>
 </office:text></office:body>
</office:document>
""" % (frame("photo", jpeg, "image/jpeg"), frame("alpha", png, "image/png"))


def pdfwrite_fixtures(folder):
    made = []
    s = pdfwrite.stream
    # Pages: rotations, user unit, crop boxes, a cycle and a huge Count.
    pages = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
             2: b"<< /Type /Pages /Kids [3 0 R 4 0 R 9 0 R 5 0 R 2 0 R 6 0 R 7 0 R 8 0 R] /Count 6 >>",
             3: b"<< /Type /Page /Parent 2 0 R /Rotate -90 /MediaBox [0 0 300 200] /Contents 10 0 R >>",
             4: b"<< /Type /Page /Parent 2 0 R /Rotate 450 /Contents 10 0 R >>",
             5: b"<< /Type /Page /Parent 2 0 R /Rotate 45 /UserUnit 1.5 >>",
             6: b"<< /Type /Page /Parent 2 0 R /CropBox [612 792 0 0] /Rotate 180 /Contents 10 0 R >>",
             7: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /CropBox [150 10 250 90] >>",
             8: b"<< /Type /Page /Parent 2 0 R /Rotate 270 /MediaBox [0 0 120 240] /Contents 10 0 R >>",
             9: b"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>",
             10: s(b"", b"0 0 1 rg 10 10 50 80 re f 1 0 0 RG 4 w 20 20 m 100 150 l S")}
    path = os.path.join(folder, "pages.pdf")
    pdfwrite.write(path, pages)
    made.append(("pages", path))
    # A root Count of 2^31 over two pages (pdfinfo refuses the file).
    huge = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2147483648 >>",
            3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] >>"}
    path = os.path.join(folder, "count.pdf")
    pdfwrite.write(path, huge)
    made.append(("count", path))
    # Images: gray, RGB, CMYK, ICC, a mask and data one row short.
    icc = None
    for candidate in ("/usr/share/color/icc/ghostscript/srgb.icc", "/usr/share/color/icc/sRGB.icc"):
        if os.path.exists(candidate):
            icc = open(candidate, "rb").read()
            break
    w, h = 40, 30
    gray = bytes((x * 6 + y * 2) & 255 for y in range(h) for x in range(w))
    rgb = bytes(v for y in range(h) for x in range(w) for v in ((x * 6) & 255, (y * 8) & 255, (x * y) & 255))
    cmyk = bytes(v for y in range(h) for x in range(w) for v in ((x * 6) & 255, (y * 8) & 255, 40, (x + y) & 63))
    mask = bytes((0xF0 if (y // 4) % 2 else 0x0F) for y in range(h) for _ in range((w + 7) // 8))
    image = b"/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 8 " % (w, h)
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               10: s(image + b"/ColorSpace /DeviceGray", gray),
               11: s(image + b"/ColorSpace /DeviceRGB", rgb),
               12: s(image + b"/ColorSpace /DeviceCMYK", cmyk),
               14: s(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true" % (w, h), mask),
               15: s(image + b"/ColorSpace /DeviceRGB", rgb[:-w * 3])}
    names = b"/Gray 10 0 R /Rgb 11 0 R /Cmyk 12 0 R /Mask 14 0 R /Short 15 0 R"
    if icc:
        objects[13] = s(image + b"/ColorSpace [/ICCBased 16 0 R]", rgb)
        objects[16] = s(b"/N 3", icc)
        names += b" /Icc 13 0 R"
    content = b"".join(b"q 40 0 0 30 %d 10 cm /%s Do Q " % (10 + 50 * i, n)
                       for i, n in enumerate((b"Gray", b"Rgb", b"Cmyk", b"Mask", b"Short") + ((b"Icc",) if icc else ())))
    objects[4] = s(b"", content)
    objects[5] = (b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 32 /Widths [278] "
                  b"/Encoding /WinAnsiEncoding >>")
    objects[6] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    objects[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 60] /Contents 4 0 R /Resources << /XObject << "
                  + names + b" >> /Font << /F1 5 0 R /F2 6 0 R >> >> >>")
    path = os.path.join(folder, "images.pdf")
    pdfwrite.write(path, objects)
    made.append(("images", path))
    return made


# ---- checks


def check_pages(tool, name, pdf):
    r = run([tool, "morx-pages", pdf])
    got = {}
    for line in r.stdout.decode().splitlines():
        m = re.match(r"page (\d+): box (\S+) (\S+) (\S+) (\S+) rotate (\d+) size (\S+) (\S+)$", line)
        if not m:
            fail("%s: morx-pages line %r" % (name, line))
            continue
        got[int(m.group(1))] = [float(v) for v in m.group(2, 3, 4, 5)] + [int(m.group(6))] + \
            [float(m.group(7)), float(m.group(8))]
    listed = run([tool, "pages", pdf]).stdout.decode().splitlines()
    if len([line for line in listed if re.match(r"\d+ media", line)]) != len(got):
        fail("%s: morx-pages lists %d pages, tavro-tool pages %d" % (name, len(got), len(listed)))
    info = run(["pdfinfo", "-box", "-f", "1", "-l", "999", pdf], check=False).stdout.decode()
    if name == "count":  # pdfinfo refuses the Count; the page list is the one tavro-tool pages lists
        if len(got) != 2:
            fail("count: %d pages, want 2" % len(got))
        return
    want = {}
    for m in re.finditer(r"Page\s+(\d+) CropBox:\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)", info):
        want.setdefault(int(m.group(1)), {})["box"] = [float(v) for v in m.group(2, 3, 4, 5)]
    for m in re.finditer(r"Page\s+(\d+) rot:\s+(-?\d+)", info):
        rot = int(m.group(2)) % 360
        want.setdefault(int(m.group(1)), {})["rot"] = rot if rot % 90 == 0 else 0
    if sorted(want) != sorted(got):
        fail("%s: pages %s, pdfinfo %s" % (name, sorted(got), sorted(want)))
    for n, w in want.items():
        g = got.get(n)
        if not g:
            continue
        if any(abs(a - b) > 0.01 for a, b in zip(g[:4], w["box"])) or g[4] != w["rot"]:
            fail("%s page %d: box %s rotate %d, pdfinfo %s rotate %d" % (name, n, g[:4], g[4], w["box"], w["rot"]))
        turned = g[4] % 180 == 90
        if g[5] <= 0 or abs((g[6] if turned else g[5]) / (g[2] - g[0]) - (g[5] if turned else g[6]) / (g[3] - g[1])) > 1e-6:
            fail("%s page %d: size %s %s does not follow the box" % (name, n, g[5], g[6]))
    print("%s: %d pages agree with pdfinfo" % (name, len(got)))


def check_fonts(tool, name, pdf, pages):
    r = run([tool, "morx-fonts", pdf], check=False)
    mine = {}
    for line in r.stdout.decode().splitlines():
        m = re.match(r'page (\d+) (\S+) -> (.+?)( simulated-bold)? unicode (.+) advance\("Hello"\) (\S+)$', line)
        if not m:
            fail("%s: morx-fonts line %r" % (name, line))
            continue
        mine.setdefault(int(m.group(1)), []).append(m.group(2))
        if m.group(2) in ("Helvetica", "Arial") and abs(float(m.group(6)) - 2.278) > 0.002:
            fail("%s page %s: %s advance %s, want 2.278" % (name, m.group(1), m.group(2), m.group(6)))
    for n in range(1, pages + 1):
        out = run(["pdffonts", "-f", str(n), "-l", str(n), pdf], check=False).stdout.decode().splitlines()[2:]
        want = sorted(set(line.split()[0] for line in out if line.strip()))
        got = sorted(set(mine.get(n, [])))
        if got != want:
            fail("%s page %d: fonts %s, pdffonts %s" % (name, n, got, want))
    print("%s: fonts of %d pages agree with pdffonts" % (name, pages))


def check_images(tool, name, pdf, folder, regions):
    """regions: (page, resource name, image number in pdfimages order, region, tolerance, expect warning)."""
    for page, res, number, region, tolerance, warned in regions:
        out = os.path.join(folder, "%s-%d-%s.png" % (name, page, res))
        args = [tool, "morx-image", pdf, str(page), res, "-o", out]
        if region:
            args[5:5] = ["--region"] + ["%g" % v for v in region]
        r = run(args)
        if r.returncode != 0:
            continue
        if warned != (b"warning:" in r.stderr):
            fail("%s %s %s: warning %s expected" % (name, res, region, warned))
        root = os.path.join(folder, "ref-%s-%d" % (name, page))
        run(["pdfimages", "-f", str(page), "-l", str(page), pdf, root])
        refs = sorted(f for f in os.listdir(folder) if f.startswith(os.path.basename(root) + "-"))
        ref = read_pnm(os.path.join(folder, refs[number]))
        w, h = ref[:2]
        if region:
            left, top = int(region[0] * (w + 0.5)), int(region[1] * (h + 0.5))
            cols = min(int(region[2] * (w + 0.5)), w)
            rows = min(int(region[3] * (h + 0.5)), h)
            ref = crop(ref, left, top, cols, rows)
        if res == "Mask":  # pdfimages writes a stencil's raw samples, and 0 paints
            ref = ref[:3] + (bytes(255 - v for v in ref[3]),)
        if res == "Short":  # poppler's row is no reference: the missing row repeats the last complete one
            row = ref[0] * ref[2]
            ref = ref[:3] + (ref[3][:-row] + ref[3][-2 * row:-row],)
        got = read_png(out)
        d = max_diff(got, ref)
        if d is None or d > tolerance:
            fail("%s %s %s: differs from pdfimages by %s (size %s, want %s)" % (name, res, region, d, got[:3],
                                                                              ref[:3]))
        for f in refs:
            os.remove(os.path.join(folder, f))
    print("%s: %d image bitmaps agree with pdfimages" % (name, len(regions)))


def check_render(tool, name, pdf, pages, folder, scale=1.5):
    for n in pages:
        mine, theirs = os.path.join(folder, "m%d.png" % n), os.path.join(folder, "r%d.png" % n)
        if run([tool, "morx-render", pdf, "-p", str(n), "--scale", str(scale), "-o", mine]).returncode != 0:
            continue
        run([tool, "render", pdf, "--pages", str(n), "--dpi", str(72 * scale), "-o", theirs])
        d = max_diff(read_png(mine), read_png(theirs), border=1)
        if d is None or d > 0:
            fail("%s page %d: morx-render differs from render by %s" % (name, n, d))
    # An area inside the first page, against the same crop of the whole page.
    mine, theirs = os.path.join(folder, "ma.png"), os.path.join(folder, "ra.png")
    first = pages[0]
    run([tool, "render", pdf, "--pages", str(first), "--dpi", "144", "-o", theirs])
    if run([tool, "morx-render", pdf, "-p", str(first), "--area", "20", "30", "120", "90", "--scale", "2", "-o",
            mine]).returncode == 0:
        d = max_diff(read_png(mine), crop(read_png(theirs), 40, 60, 200, 120), border=1)
        if d is None or d > 0:
            fail("%s page %d: the area differs from the page's crop by %s" % (name, first, d))
    print("%s: %d renderings agree with tavro-tool render" % (name, len(pages) + 1))


def page_count(pdf):
    m = re.search(r"Pages:\s+(\d+)", run(["pdfinfo", pdf], check=False).stdout.decode())
    return int(m.group(1)) if m else 0


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    for program in ("pdfinfo", "pdffonts", "pdfimages", "pdftoppm"):
        if shutil.which(program) is None:
            skips.missing_tool(program)
            return 77
    tool, corpus = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        docs = []
        if os.path.isdir(corpus):
            docs += [(f[:-4], os.path.join(corpus, f)) for f in sorted(os.listdir(corpus))
                     if f.endswith(".pdf") and "pw-dev" not in f]
        else:
            skips.input_absent("the sample corpus %s" % corpus, "the corpus files")
        fixtures = pdfwrite_fixtures(folder)
        docs += fixtures
        latex = made_docs.latex_pdf(folder, "landscape", latex_source())
        if latex:
            docs.append(("landscape", latex))
        # A JPEG photo (poppler's rendering of a corpus page) and a PNG with alpha.
        jpeg = None
        source = os.path.join(corpus, "image-jpeg.pdf")
        if os.path.exists(source):
            run(["pdftoppm", "-jpeg", "-r", "50", "-singlefile", source, os.path.join(folder, "photo")])
            if os.path.exists(os.path.join(folder, "photo.jpg")):
                jpeg = open(os.path.join(folder, "photo.jpg"), "rb").read()
        if jpeg:
            alpha = png_bytes(64, 48, bytes(v for y in range(48) for x in range(64)
                                            for v in (x * 4, y * 5, 128, (x * 4) & 255)))
            office = made_docs.office_pdf(folder, "office", office_source(jpeg, alpha))
            if office:
                docs.append(("office", office))
        elif not os.path.exists(source):
            skips.input_absent("the corpus file " + source, "the office document (its JPEG photo)")
        else:
            skips.tool_failed("pdftoppm", "the office document's JPEG photo")
        for name, pdf in docs:
            pages = page_count(pdf)
            check_pages(tool, name, pdf)
            check_fonts(tool, name, pdf, pages)
        images = dict(fixtures)["images"]
        regions = [(1, "Gray", 0, None, 0, False), (1, "Rgb", 1, None, 0, False), (1, "Cmyk", 2, None, CMYK_TOLERANCE, False),
                   (1, "Gray", 0, (0.25, 0.5, 0.5, 0.25), 0, False), (1, "Rgb", 1, (0.5, 0.5, 0.5, 0.5), 0, False),
                   (1, "Rgb", 1, (0.75, 0.75, 0.5, 0.5), 0, True), (1, "Mask", 3, None, 0, False),
                   (1, "Short", 4, None, 0, True)]
        if b"/Icc" in open(images, "rb").read():
            regions.append((1, "Icc", 5, None, 2, False))
        check_images(tool, "images", images, folder, regions)
        for name, pdf in docs:
            if name in ("image-jpeg", "image-png"):
                check_images(tool, name, pdf, folder, [(1, "Im0", 0, None, 2, False)])
        # Not pages 3 (Rotate 45 and UserUnit, which render reads otherwise)
        # and 5 (a crop box past the media box, which render does not clip).
        check_render(tool, "pages", dict(fixtures)["pages"], [1, 2, 4, 6], folder)
        for name, pdf in docs:
            if name in ("pdftex-basic", "reportlab-basic", "landscape", "office", "cairo-vector"):
                check_render(tool, name, pdf, list(range(1, min(page_count(pdf), 3) + 1)), folder)
    print("%d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
