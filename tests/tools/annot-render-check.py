#!/usr/bin/env python3
"""Compares tavro-tool render --annots with pdftoppm and mutool draw inside
each annotation's Rect, for every annotation type a user can add:

  each type is added by tavro-tool annot-add to a blank page of its own;
  the three drawings at 100 dpi are cropped to the Rect (plus a margin of
  2 px) and compared by tavro-tool compare; a table of type and PSNR
  against each peer (and of the peers against each other) is printed, and
  each type's drawing stays within its limits below against each peer
  (against the closer one where the peers differ among themselves)

Usage: annot-render-check.py TAVRO_TOOL [--keep DIR]. Exits 77 (skipped)
when pdftoppm or mutool is missing."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77
DPI = 100
S = DPI / 72
PAGE_H = 792
MARGIN = 2
failures = []

TEXT_ICONS = ["Comment", "Help", "Insert", "Key", "NewParagraph", "Note", "Paragraph", "Check", "Checkmark", "Circle",
              "Cross", "CrossHairs", "RightArrow", "RightPointer", "Star", "UpArrow", "UpLeftArrow"]
ATTACH_ICONS = ["PushPin", "Graph", "Paperclip", "Tag"]
ENDINGS = ["Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow", "None", "Butt", "ROpenArrow", "RClosedArrow",
           "Slash"]

# Limits of our drawing against a peer's, as the page renderer's own
# checks hold them for fills and strokes: mutool antialiases as we do.
# pdftoppm fits thin strokes and rectangle fills to whole pixels (stroke
# adjustment), which moves their edges by up to half a pixel: its PSNR
# limit is what it agrees with mutool within on these drawings.
PSNR = {"mutool": ["--min-psnr", "30"], "pdftoppm": ["--min-psnr", "24"]}
# Types the peers draw differently from each other (by more than the limit
# above): compared with the closer peer only.
#  - the paragraph caret and the Graph attachment icon are rectangles
#    filled: pdftoppm fits them to whole pixels (19.8 to 23.6 dB against
#    mutool); mutool and we draw them at their exact place.
#  - the image watermark: mutool draws an image's edges on whole pixels,
#    pdftoppm and we antialias them (the peers 25.3 dB apart).
#  - the text watermark: each of the three draws Helvetica-Bold with a
#    face of its own (the peers the URW face, we its metric twin, whose
#    capitals are lower); glyph advances agree, so the ink's place is
#    compared (the in-range share and the 4 x 4 block means). The same
#    lettering drawn as page content differs from pdftoppm's by exactly as
#    much (14.5 dB), and ours by nothing from our watermark's.
#  - the link: mutool draws no border for a link without an appearance;
#    pdftoppm draws its 1 pt border on one whole pixel where we cover the
#    two it straddles, so the ink's place is compared there too.
SPECIAL = {
    "caret-p": {"mutool": PSNR["mutool"]},
    "caret-p-wide": {"mutool": PSNR["mutool"]},
    "attachment-Graph": {"mutool": PSNR["mutool"]},
    "watermark-image": {"pdftoppm": PSNR["pdftoppm"]},
    "watermark-text": {"pdftoppm": ["--max-mean-block", "12", "--min-in-range", "94"]},
    "link": {"pdftoppm": ["--max-mean-block", "6", "--min-in-range", "99.5"]},
}


def run(args, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and r.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:800]))
    return r


def fail(what):
    failures.append(what)
    print("FAIL " + what)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]


def crop(img, rect, path):
    """Writes the pixels of rect (user space) and MARGIN around it to path."""
    w, h, px = img
    x0 = max(0, int(rect[0] * S) - MARGIN)
    x1 = min(w, int(-(-rect[2] * S // 1)) + MARGIN)
    y0 = max(0, int((PAGE_H - rect[3]) * S) - MARGIN)
    y1 = min(h, int(-(-(PAGE_H - rect[1]) * S // 1)) + MARGIN)
    rows = b"".join(px[(y * w + x0) * 3:(y * w + x1) * 3] for y in range(y0, y1))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (x1 - x0, y1 - y0) + rows)


def compare(tool, a, b, limits=()):
    """The measures of tavro-tool compare, and whether they are within
    limits."""
    r = run([tool, "compare", a, b] + list(limits), check=False)
    values = dict(line.split() for line in r.stdout.decode().splitlines() if len(line.split()) == 2)
    if "psnr" not in values:
        raise RuntimeError("compare %s %s: %s" % (a, b, r.stderr.decode(errors="replace")[:300]))
    return values, r.returncode == 0


def cases(tmp):
    """(name, rect, annot-add options)."""
    ppm = os.path.join(tmp, "image.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n8 4\n255\n" + bytes((x * 30) % 256 for _ in range(4) for x in range(8) for _ in range(3)))
    payload = os.path.join(tmp, "payload.bin")
    with open(payload, "wb") as f:
        f.write(b"attached bytes\n")
    box = ["--rect", "200", "300", "260", "360"]
    out = []
    for icon in TEXT_ICONS:
        out.append(("text-" + icon, ["--type", "Text"] + box + ["--icon", icon]))
    out.append(("freetext", ["--type", "FreeText", "--rect", "200", "300", "400", "360", "--contents", "Callout",
                             "--callout", "100", "200", "150", "250", "200", "330", "--le", "OpenArrow"]))
    out.append(("freetext-cloudy", ["--type", "FreeText", "--rect", "200", "300", "400", "360", "--contents",
                                    "Cloudy", "--cloudy", "1", "--border", "1.5"]))
    for style in ENDINGS:
        out.append(("line-" + style, ["--type", "Line", "--rect", "150", "399", "160", "401", "--line", "150", "400",
                                      "350", "400", "--le", style, style, "--border", "2"]))
    out += [
        ("square", ["--type", "Square", "--rect", "100", "100", "300", "200", "--interior", "1", "1", "0"]),
        ("circle", ["--type", "Circle", "--rect", "100", "100", "300", "200", "--dash", "3", "2"]),
        ("square-cloudy", ["--type", "Square", "--rect", "100", "100", "300", "200", "--cloudy", "1", "--border",
                           "2"]),
        ("circle-cloudy", ["--type", "Circle", "--rect", "100", "100", "300", "200", "--cloudy", "2", "--interior",
                           "0", "1", "1"]),
        ("polygon", ["--type", "Polygon", "--rect", "100", "100", "101", "101", "--points", "100", "100", "200",
                     "120", "150", "200", "--le", "Circle", "ClosedArrow", "--interior", "0", "1", "0"]),
        ("polygon-cloudy", ["--type", "Polygon", "--rect", "100", "100", "101", "101", "--points", "100", "100",
                            "150", "200", "200", "120", "--cloudy", "1", "--border", "2", "--color", "1", "0", "0"]),
        ("polygon-cloudy-filled", ["--type", "Polygon", "--rect", "100", "100", "101", "101", "--points", "100",
                                   "100", "200", "120", "150", "200", "--cloudy", "2", "--interior", "1", "1", "0"]),
        ("polyline", ["--type", "PolyLine", "--rect", "100", "100", "101", "101", "--points", "100", "100", "200",
                      "120", "150", "200", "--le", "Square", "ROpenArrow"]),
        ("ink", ["--type", "Ink", "--rect", "100", "100", "101", "101", "--ink",
                 "100 100 150 180 200 110;120 300 180 320", "--border", "3"]),
    ]
    quads = ["--quads", "60", "730", "330", "730", "60", "690", "330", "690"]
    for kind in ("Highlight", "Underline", "Squiggly", "StrikeOut"):
        out.append((kind.lower(), ["--type", kind] + quads))
    out += [
        ("stamp", ["--type", "Stamp", "--rect", "200", "400", "412", "452", "--icon", "Approved"]),
        ("stamp-turned", ["--type", "Stamp", "--rect", "200", "400", "412", "452", "--icon", "SHSignHere",
                          "--angle", "30"]),
        ("caret-p", ["--type", "Caret", "--rect", "300", "300", "312", "318"]),
        ("caret-wedge", ["--type", "Caret", "--rect", "300", "300", "312", "318", "--symbol", "none"]),
        ("caret-p-wide", ["--type", "Caret"] + box),
        ("caret-wedge-wide", ["--type", "Caret"] + box + ["--symbol", "none"]),
    ]
    for icon in ATTACH_ICONS:
        out.append(("attachment-" + icon, ["--type", "FileAttachment"] + box + ["--file", payload, "--icon", icon]))
    out += [
        ("watermark-text", ["--type", "Watermark", "--rect", "100", "300", "400", "400", "--text", "DRAFT",
                            "--font", "Helvetica-Bold", "--size", "48", "--color", "1", "0", "0"]),
        ("watermark-image", ["--type", "Watermark", "--rect", "100", "300", "300", "400", "--image", ppm, "--size",
                             "200", "100"]),
        ("link", ["--type", "Link", "--rect", "60", "690", "330", "730", "--dest", "1", "--border", "1"]),
    ]
    return out


# Annotations given by hand without an appearance stream, so that each
# reader draws them from their keys: (name, dictionary, the peers compared).
# Leader lines (LL, LLE, LLO) are drawn by pdftoppm; mutool draws the line
# at its points without them.
# Cloudy borders given by the keys alone: neither peer draws the cloud
# (both draw the polygon's straight outline and the free text's plain box,
# which they also fill with C where we take C for the border),
# so these are printed, not held; the cloud our appearances carry is held
# above (polygon-cloudy, freetext-cloudy).
HAND = [
    ("polygon-cloudy-keys", b"<< /Type /Annot /Subtype /Polygon /Rect [80 80 220 220] /Vertices [100 100 150 200 "
                            b"200 120] /C [1 0 0] /BS << /W 2 >> /BE << /S /C /I 1 >> >>", ()),
    ("freetext-cloudy-keys", b"<< /Type /Annot /Subtype /FreeText /Rect [100 400 300 480] /Contents (Cloudy) "
                             b"/DA (0 0 1 rg /Helv 12 Tf) /C [1 0 0] /BE << /S /C /I 1 >> /RD [7 7 7 7] >>", ()),
    # Without C a polygon's or polyline's outline is not drawn (mutool;
    # pdftoppm strokes it in black): a polygon with IC is filled alone,
    # one without IC and a polyline show nothing.
    ("polygon-no-c-filled", b"<< /Type /Annot /Subtype /Polygon /Rect [90 90 210 210] /Vertices [100 100 200 100 "
                            b"150 200] /IC [1 0 0] /BS << /W 6 >> >>", ("mutool",)),
    ("polygon-no-c", b"<< /Type /Annot /Subtype /Polygon /Rect [90 90 210 210] /Vertices [100 100 200 100 150 200] "
                     b"/BS << /W 6 >> >>", ("mutool",)),
    ("polyline-no-c", b"<< /Type /Annot /Subtype /PolyLine /Rect [90 90 210 210] /Vertices [100 100 200 100 150 "
                      b"200] /BS << /W 6 >> /LE [/Circle /ClosedArrow] >>", ("mutool",)),
    # The same holds for squares, circles and lines: without C and IC they
    # show nothing (pdftoppm strokes black; we filled them black), with IC
    # alone a square is filled, a line's closed ending too.
    ("square-no-c", b"<< /Type /Annot /Subtype /Square /Rect [90 90 210 210] /BS << /W 6 >> >>", ("mutool",)),
    ("circle-no-c-filled", b"<< /Type /Annot /Subtype /Circle /Rect [90 90 210 210] /IC [0 0 1] /BS << /W 6 >> >>",
     ("mutool",)),
    ("line-no-c", b"<< /Type /Annot /Subtype /Line /Rect [80 80 220 220] /L [100 150 200 150] /BS << /W 6 >> "
                  b"/LE [/ClosedArrow /Circle] >>", ("mutool",)),
    ("line-leaders", b"<< /Type /Annot /Subtype /Line /Rect [40 380 360 480] /L [60 400 340 400] /LL 40 /LLE 10 "
                     b"/LLO 5 /C [1 0 0] /BS << /W 2 >> /LE [/OpenArrow /ClosedArrow] >>", ("pdftoppm",)),
    ("line-leaders-below", b"<< /Type /Annot /Subtype /Line /Rect [40 340 360 420] /L [60 400 340 400] /LL -30 "
                           b"/LLE 8 /C [0 0 1] /BS << /W 1 >> >>", ("pdftoppm",)),
    # Captions (Cap, CP, CO) are drawn by pdftoppm, in Helvetica as we draw
    # them; mutool draws the line alone. With an offset pdftoppm keeps the
    # line's break at the middle where we break it around the moved text:
    # printed, not held.
    ("line-caption-inline", b"<< /Type /Annot /Subtype /Line /Rect [40 380 360 460] /L [60 420 340 420] /Cap true "
                            b"/Contents (Caption) /C [1 0 0] >>", ("pdftoppm",)),
    ("line-caption-top", b"<< /Type /Annot /Subtype /Line /Rect [40 380 360 460] /L [60 420 340 420] /Cap true "
                         b"/CP /Top /Contents (Caption) /C [0 0 1] /BS << /W 2 >> >>", ("pdftoppm",)),
    ("line-caption-slanted", b"<< /Type /Annot /Subtype /Line /Rect [40 300 360 500] /L [60 320 340 480] "
                             b"/Cap true /Contents (Caption) /C [0 0 0] >>", ("pdftoppm",)),
    ("line-caption-offset", b"<< /Type /Annot /Subtype /Line /Rect [40 380 360 460] /L [60 420 340 420] /Cap true "
                            b"/CO [30 10] /Contents (Caption) /C [1 0 0] >>", ()),
]


def rect_of(tool, path):
    """The Rect of the page's one annotation, from the annots listing
    (page, object, generation, subtype, rectangle)."""
    for line in run([tool, "annots", path]).stdout.decode().splitlines():
        words = line.split()
        if len(words) >= 8:
            return [float(v) for v in words[4:8]]
    return None


def main():
    args = sys.argv[1:]
    keep = None
    if "--keep" in args:
        i = args.index("--keep")
        keep = args[i + 1]
        del args[i:i + 2]
    if len(args) != 1:
        print(__doc__)
        return 2
    tool = args[0]
    for needed in ("pdftoppm", "mutool"):
        if not shutil.which(needed):
            skips.missing_tool(needed)
            return SKIP
    tmp = keep or tempfile.mkdtemp(prefix="annot-render-")
    os.makedirs(tmp, exist_ok=True)
    page = os.path.join(tmp, "page.pdf")
    pdfwrite.write(page, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    })
    print("%-22s %10s %10s %10s" % ("type", "pdftoppm", "mutool", "peers"))
    todo = [(name, opts, None) for name, opts in cases(tmp)] + [(name, None, (d, peers)) for name, d, peers in HAND]
    for name, opts, hand in todo:
        out = os.path.join(tmp, name + ".pdf")
        if hand:
            pdfwrite.write(out, {
                1: b"<< /Type /Catalog /Pages 2 0 R >>",
                2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
                4: hand[0],
            })
        else:
            r = run([tool, "annot-add", page, out, "--page", "1"] + opts, check=False)
            if r.returncode != 0:
                fail("%s: annot-add exit %d: %s" % (name, r.returncode, r.stderr.decode(errors="replace")[:300]))
                continue
        rect = rect_of(tool, out)
        if not rect:
            fail(name + ": no rectangle in the annots listing")
            continue
        imgs = {}
        run([tool, "render", out, "-o", os.path.join(tmp, name + "-ours.ppm"), "--dpi", str(DPI), "--annots"])
        run(["pdftoppm", "-r", str(DPI), "-singlefile", out, os.path.join(tmp, name + "-pdftoppm")])
        run(["mutool", "draw", "-q", "-r", str(DPI), "-o", os.path.join(tmp, name + "-mutool.ppm"), out])
        for who in ("ours", "pdftoppm", "mutool"):
            imgs[who] = os.path.join(tmp, "%s-%s-rect.ppm" % (name, who))
            crop(read_ppm(os.path.join(tmp, "%s-%s.ppm" % (name, who))), rect, imgs[who])
        limits = SPECIAL.get(name, PSNR)
        if hand:
            limits = {peer: PSNR[peer] for peer in hand[1]}
        got = {peer: compare(tool, imgs["ours"], imgs[peer], limits.get(peer, ())) for peer in ("pdftoppm", "mutool")}
        peers, _ = compare(tool, imgs["pdftoppm"], imgs["mutool"])
        print("%-22s %10s %10s %10s" % (name, got["pdftoppm"][0]["psnr"], got["mutool"][0]["psnr"], peers["psnr"]))
        for peer in limits:
            values, within = got[peer]
            if not within:
                fail("%s against %s: %s, beyond %s" % (name, peer, " ".join("%s %s" % kv for kv in values.items()),
                                                        " ".join(limits[peer])))
    if not keep:
        shutil.rmtree(tmp)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
