#!/usr/bin/env python3
"""tavro-qt thumbs against tavro-tool render and pdftoppm -scale-to-x/-y.

usage: thumbs-check.py TAVRO_QT TAVRO_TOOL CORPUS_DIR

Every picture of the thumbnail column (the first pages of each corpus file
and of a generated file of coloured fills) is cut out of the grab, one
pixel inside its frame, and measured with `tavro-tool compare` against the
same cut of the page drawn at the size of the picture's image W x H (its
sides rounded):
  - by `tavro-tool render --size WxH`: the column shows the renderer's
    picture one pixel on one pixel, in place (where the page's sides scale
    alike, byte for byte; the thumbnail keeps the page's aspect where the
    rounded size does not, which moves the sampling of scanned patterns and
    photos by a fraction of a pixel, so those are held to the in-range
    share and the block mean);
  - by `pdftoppm -scale-to-x W -scale-to-y H`: within loose limits (the two
    renderers part at this size on hairlines and scanned patterns, which
    the renderer's own checks measure at full size), so a blank, shifted or
    wrong page fails.

Exits 77 (skipped) without pdftoppm.
"""

import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
from ppmimage import read_png  # noqa: E402
import skips  # noqa: E402

SKIP = 77
OURS = ["--max-mean-block", "20", "--min-in-range", "99"]
PEER = ["--max-mean-block", "30", "--min-in-range", "85"]
failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def rgb(image):
    """(width, height, RGB bytes) of a read PNG."""
    w, h, channels, raw = image
    if channels == 3:
        return w, h, raw
    out = bytearray()
    for i in range(0, len(raw), channels):
        px = raw[i:i + channels]
        out += bytes(px[:1] * 3) if channels <= 2 else bytes(px[:3])
    return w, h, bytes(out)


def cut(image, x, y, w, h):
    width, height, raw = image
    rows = []
    for j in range(h):
        o = ((y + j) * width + x) * 3
        rows.append(raw[o:o + w * 3])
    return b"".join(rows)


def write_ppm(path, w, h, raw):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + raw)


def fills_pdf(path):
    colours = [b"1 0 0", b"0 0.6 0", b"0 0 1", b"0.9 0.8 0.1"]
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = []
    for i, c in enumerate(colours):
        n = 3 + 2 * i
        kids.append(b"%d 0 R" % n)
        objects[n] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R >>" % (n + 1)
        body = c + b" rg 60 80 475 300 re f 0 0 0 RG 8 w 100 500 m 495 760 l S " + c + b" rg 200 420 200 200 re f"
        objects[n + 1] = pdfwrite.stream(b"", body)
    objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % len(colours)
    pdfwrite.write(path, objects)


def check(qt, tool, pdf, work):
    name = os.path.basename(pdf)
    grab = os.path.join(work, "grab.png")
    r = subprocess.run([qt, "thumbs", pdf, "-o", grab, "--height", "2400"], capture_output=True, text=True,
                       timeout=300, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if r.returncode != 0:
        fail("%s: thumbs exit %d: %s" % (name, r.returncode, r.stderr[-400:]))
        return 0
    shot = rgb(read_png(grab))
    pages = [(int(m.group(1)), [float(v) for v in m.groups()[1:]])
             for m in re.finditer(r"^page (\d+): (\S+) (\S+) (\S+) (\S+)$", r.stdout, re.M)]
    if not pages:
        fail("%s: no picture shown" % name)
    for page, (x, y, w, h) in pages[:3]:
        # The picture's image: its size rounded.
        iw, ih = int(round(w)), int(round(h))
        left, top = int(math.ceil(x)) + 1, int(math.ceil(y)) + 1
        cw, ch = iw - 3, ih - 3
        if cw < 8 or ch < 8:
            fail("%s page %d: picture %gx%g too small" % (name, page, w, h))
            continue
        base = os.path.join(work, "ref")
        subprocess.run(["pdftoppm", "-f", str(page), "-l", str(page), "-singlefile", "-png", "-scale-to-x", str(iw),
                        "-scale-to-y", str(ih), pdf, base], check=True, capture_output=True, timeout=300)
        drawn = os.path.join(work, "drawn%d.png")
        subprocess.run([tool, "render", pdf, "-o", drawn, "--pages", "%d-%d" % (page, page), "--size",
                        "%dx%d" % (iw, ih)], check=True, capture_output=True, timeout=300)
        ours_path = os.path.join(work, "ours.ppm")
        write_ppm(ours_path, cw, ch, cut(shot, left, top, cw, ch))
        for label, picture, limits in (("render", drawn % page, OURS), ("pdftoppm", base + ".png", PEER)):
            ref = rgb(read_png(picture))
            ref_path = os.path.join(work, "theirs.ppm")
            write_ppm(ref_path, cw, ch, cut(ref, 1, 1, cw, ch))
            c = subprocess.run([tool, "compare", ours_path, ref_path] + limits, capture_output=True, text=True)
            figures = " ".join(c.stdout.split())
            print("%s page %d (%gx%g) against %s: %s" % (name, page, w, h, label, figures))
            if c.returncode != 0:
                fail("%s page %d against %s: %s" % (name, page, label, figures))
    return len(pages[:3])


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    qt, tool, corpus = sys.argv[1:]
    if shutil.which("pdftoppm") is None:
        skips.missing_tool("pdftoppm")
        return SKIP
    work = tempfile.mkdtemp(prefix="thumbs-check-")
    try:
        files = [os.path.join(corpus, f) for f in sorted(os.listdir(corpus)) if f.endswith(".pdf")
                 and "pw-" not in f] if os.path.isdir(corpus) else []
        if not os.path.isdir(corpus):
            skips.input_absent("the sample corpus " + corpus, "the corpus files")
        fills = os.path.join(work, "fills.pdf")
        fills_pdf(fills)
        files.append(fills)
        shown = sum(check(qt, tool, f, work) for f in files)
        print("pictures compared: %d" % shown)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
