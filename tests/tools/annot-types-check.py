#!/usr/bin/env python3
"""Checks the drawn annotation types of tavro-tool annot-add and annot-edit
against qpdf, pikepdf, pdftoppm and mutool:

  annot-add of a line with each of the ten endings, a polygon and a
  polyline with endings, ink, plain and cloudy squares and circles, carets
  with and without the paragraph mark and stamps: qpdf --check passes;
  qpdf --json shows the type's keys (L, Vertices, InkList, Sy, Name) and
  an AP N form whose BBox is the Rect; pikepdf reads them back
  pdftoppm -r 100 and mutool draw -r 100 draw pixels inside the Rect and
  none outside it, at every end of a line, and the drawn box of a line's
  endings and of a cloud within a pixel (plus the stroke) of the expected
  one: nothing clipped, nothing squeezed; tavro-tool render --annots
  inside the Rect within the limits below of each peer's drawing
  stamps turned to 30, 90 and back to 0 keep the Rect's centre; at 0 the
  Rotate entry is gone and the Matrix is the identity within 1e-9;
  opacity 0.4 draws lighter than opacity 1
  annot-edit of line, points, ink, interior, angle and opacity with --undo
  leaves annots --detail as the file's

Usage: annot-types-check.py TAVRO_TOOL. Exits 77 (skipped) when qpdf,
pdftoppm or mutool is missing."""
import json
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
failures = []


def run(args, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and r.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:800]))
    return r


def fail(what):
    failures.append(what)
    print("FAIL " + what)


def objects(path):
    data = json.loads(run(["qpdf", "--json", path]).stdout)
    out = {}
    for entry in data.get("qpdf", [{}, {}])[1:]:
        for key, value in entry.items():
            if key.startswith("obj:"):
                out[key[4:]] = value
    return out


def value_of(objs, v):
    """A reference's object, or the value itself."""
    if isinstance(v, str) and v.endswith(" R") and v in objs:
        return objs[v].get("value", objs[v].get("stream", {}).get("dict"))
    return v


def annotation(objs, subtype):
    for key, o in objs.items():
        d = o.get("value")
        if isinstance(d, dict) and d.get("/Subtype") == "/" + subtype and d.get("/Type", "/Annot") == "/Annot":
            return key, d
    return None, None


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]


def render(path, tool, out):
    if tool == "pdftoppm":
        run(["pdftoppm", "-r", str(DPI), "-singlefile", path, out[:-4]])
    else:
        run(["mutool", "draw", "-q", "-r", str(DPI), "-o", out, path])
    return read_ppm(out)


def crop(img, box, path):
    """Writes the whole pixels box (x0, y0, x1, y1 in pixels, outwards) of
    img to path."""
    w, h, px = img
    x0, y0 = max(0, int(box[0])), max(0, int(box[1]))
    x1, y1 = min(w, int(-(-box[2] // 1))), min(h, int(-(-box[3] // 1)))
    rows = b"".join(px[(y * w + x0) * 3:(y * w + x1) * 3] for y in range(y0, y1))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (x1 - x0, y1 - y0) + rows)


# Our drawing inside the Rect against each peer's. mutool antialiases
# strokes as we do: the limits of fills and strokes. pdftoppm snaps thin
# strokes to whole pixels (stroke adjustment), which moves a 2 px line's
# edges by up to half its contrast: its mean and PSNR limits are wider.
# Text is drawn with a different face for the standard fonts by each of
# the three (the peers' own URW fonts), so only the ink's place is
# compared there: the in-range share.
COMPARE_LIMITS = {
    "mutool": ["--max-block", "32", "--max-mean-block", "2.5", "--min-in-range", "99.5", "--min-psnr", "30"],
    "pdftoppm": ["--max-mean-block", "6", "--min-in-range", "98.5", "--min-psnr", "20"],
}
TEXT_COMPARE_LIMITS = ["--min-in-range", "95"]
# Where the peers differ among themselves: the cusps between a cloud's
# bumps (each renderer ends their miters at its own length), and an image's
# edges (antialiased here, whole pixels there) and sample boundaries
# (within a pixel of each other's).
SPECIAL_LIMITS = {
    ("circle-cloudy", "mutool"): ["--max-block", "64", "--max-mean-block", "2.5", "--min-in-range", "99.5",
                                  "--min-psnr", "30"],
    ("watermark-image", "mutool"): ["--max-block", "100", "--max-mean-block", "3", "--min-in-range", "98",
                                    "--min-psnr", "20"],
    ("watermark-image", "pdftoppm"): ["--max-block", "100", "--max-mean-block", "3", "--min-in-range", "98",
                                      "--min-psnr", "20"],
}


def changed(base, img):
    """The pixels that differ from the page without the annotation."""
    w, h, a = base
    _, _, b = img
    out = []
    for y in range(h):
        row = y * w * 3
        if a[row:row + w * 3] == b[row:row + w * 3]:
            continue
        for x in range(w):
            i = row + x * 3
            if a[i:i + 3] != b[i:i + 3]:
                out.append((x, y))
    return out


def to_px(x, y):
    return x * S, (PAGE_H - y) * S


def px_box(rect):
    x0, y1 = to_px(rect[0], rect[1])
    x1, y0 = to_px(rect[2], rect[3])
    return x0, y0, x1, y1


def box_of(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def darkest(img, rect):
    w, _, px = img
    x0, y0, x1, y1 = (int(v) for v in px_box(rect))
    best = 255 * 3
    for y in range(max(y0, 0), y1):
        for x in range(max(x0, 0), min(x1, w)):
            i = (y * w + x) * 3
            best = min(best, px[i] + px[i + 1] + px[i + 2])
    return best


# Along-line extent of each ending at its tip, in units of s = 7w: from
# behind the tip (negative, towards the other end) to ahead of it.
ENDINGS = {
    "Square": (-0.5, 0.5), "Circle": (-0.5, 0.5), "Diamond": (-0.5, 0.5), "OpenArrow": (-1, 0),
    "ClosedArrow": (-1, 0), "None": None, "Butt": (0, 0), "ROpenArrow": (0, 1), "RClosedArrow": (0, 1),
    "Slash": (-0.25, 0.25),
}


def line_expected(x1, x2, y, style, w):
    """The drawn box (user space) of a horizontal line from x1 to x2 with
    style at both ends."""
    s = 7 * w
    ext = ENDINGS[style]
    if ext is None:
        return x1, y - w / 2, x2, y + w / 2
    left = min(x1 - ext[1] * s, x1)    # the start ending points left
    right = max(x2 + ext[1] * s, x2)
    return left, y - s / 2, right, y + s / 2


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    for needed in ("qpdf", "pdftoppm", "mutool"):
        if not shutil.which(needed):
            skips.missing_tool(needed)
            return SKIP
    try:
        import pikepdf  # noqa: F401
    except ImportError:
        pikepdf = None
    tmp = tempfile.mkdtemp(prefix="annot-types-")
    page = os.path.join(tmp, "page.pdf")
    pdfwrite.write(page, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        4: pdfwrite.stream(b"", b"0.9 g 0 0 10 10 re f"),
    })
    bases = {t: render(page, t, os.path.join(tmp, "base-%s.ppm" % t)) for t in ("pdftoppm", "mutool")}
    image = os.path.join(tmp, "image.ppm")
    with open(image, "wb") as f:
        f.write(b"P6\n8 4\n255\n" + bytes((x * 30) % 256 for _ in range(4) for x in range(8) for _ in range(3)))

    # (name, subtype, arguments, key, expected drawn box or None, ends)
    cases = []
    w = 2
    for i, style in enumerate(ENDINGS):
        y = 700 - i * 60
        cases.append(("line-" + style, "Line",
                      ["--rect", "150", str(y - 1), "160", str(y + 1), "--line", "150", str(y), "350", str(y),
                       "--le", style, style, "--border", str(w)],
                      "/L", line_expected(150, 350, y, style, w), [(150, y), (350, y)]))
    cases += [
        ("polygon", "Polygon", ["--rect", "100", "100", "101", "101", "--points", "100", "100", "200", "120", "150",
                                "200", "--le", "Circle", "ClosedArrow", "--interior", "0", "1", "0"],
         "/Vertices", None, [(100, 100), (150, 200)]),
        ("polyline", "PolyLine", ["--rect", "100", "100", "101", "101", "--points", "100", "100", "200", "120", "150",
                                  "200", "--le", "Square", "ROpenArrow"], "/Vertices", None, [(100, 100), (150, 200)]),
        ("ink", "Ink", ["--rect", "100", "100", "101", "101", "--ink", "100 100 150 180 200 110;120 300 180 320",
                        "--border", "3"], "/InkList", None, [(100, 100), (200, 110), (180, 320)]),
        ("square", "Square", ["--rect", "100", "100", "300", "200", "--interior", "1", "1", "0"], None, None, []),
        ("circle", "Circle", ["--rect", "100", "100", "300", "200", "--dash", "3", "2"], None, None, []),
        ("square-cloudy", "Square", ["--rect", "100", "100", "300", "200", "--cloudy", "1", "--border", "2"], None,
         (100, 100, 300, 200), []),
        # (the bumps round the tight ends of an ellipse fall short of its
        # box by up to a third of the margin, 14 here)
        ("circle-cloudy", "Circle", ["--rect", "100", "100", "300", "200", "--cloudy", "2", "--interior", "0", "1",
                                     "1"], None, (100, 100, 300, 200, 14 / 3), []),
        ("caret-p", "Caret", ["--rect", "300", "300", "312", "318"], "/Sy", None, []),
        ("caret-wedge", "Caret", ["--rect", "300", "300", "312", "318", "--symbol", "none"], None, None, []),
        ("stamp", "Stamp", ["--rect", "200", "400", "412", "452", "--icon", "Approved"], "/Name", None, []),
        ("stamp-turned", "Stamp", ["--rect", "200", "400", "412", "452", "--icon", "SHSignHere", "--angle", "30"],
         "/Name", None, []),
        ("watermark-text", "Watermark", ["--rect", "100", "300", "400", "400", "--text", "DRAFT\ncopy", "--font",
                                         "Helvetica-Bold", "--size", "48", "--align", "1", "--color", "1", "0", "0"],
         None, None, []),
        ("watermark-image", "Watermark", ["--rect", "100", "300", "300", "400", "--image", "IMAGE", "--size", "200",
                                          "100"], None, None, []),
    ]
    for i, style in enumerate(ENDINGS):
        y = 700 - i * 60
        cases.append(("freetext-" + style, "FreeText",
                      ["--rect", "300", str(y - 20), "450", str(y + 20), "--contents", "Callout " + style,
                       "--da", "0 0 1 rg /Helv 10 Tf", "--callout", "120", str(y - 10), "200", str(y + 10), "300",
                       str(y), "--le", style, "--color", "0", "0", "0"],
                      "/DA", None, [(120, y - 10)]))
    for name, subtype, args, key, expected, ends in cases:
        out = os.path.join(tmp, name + ".pdf")
        ours_path = os.path.join(tmp, name + "-ours.ppm")
        args = [image if a == "IMAGE" else a for a in args]
        r = run([tool, "annot-add", page, out, "--page", "1", "--type", subtype] + args, check=False)
        if r.returncode != 0:
            fail("%s: annot-add exit %d: %s" % (name, r.returncode, r.stderr.decode(errors="replace")[:300]))
            continue
        c = run(["qpdf", "--check", out], check=False)
        if c.returncode != 0:
            fail("%s: qpdf --check exit %d: %s" % (name, c.returncode, c.stdout.decode(errors="replace")[-300:]))
        objs = objects(out)
        ref, d = annotation(objs, subtype)
        if d is None:
            fail(name + ": no annotation in qpdf --json")
            continue
        if key and key not in d:
            fail("%s: no %s" % (name, key))
        if name == "caret-wedge" and "/Sy" in d:
            fail(name + ": Sy written without the symbol")
        rect = [float(v) for v in d["/Rect"]]
        ap = value_of(objs, d.get("/AP"))
        form_ref = ap.get("/N") if isinstance(ap, dict) else None
        form = value_of(objs, form_ref) if form_ref else None
        if not isinstance(form, dict) or "/BBox" not in form:
            fail(name + ": no AP N form with BBox")
            continue
        bbox = [float(v) for v in form["/BBox"]]
        if subtype not in ("Caret", "Stamp", "Watermark") and any(abs(a - b) > 1e-6 for a, b in zip(bbox, rect)):
            fail("%s: BBox %s is not the Rect %s" % (name, bbox, rect))
        if pikepdf:
            with pikepdf.open(out) as pdf:
                annots = pdf.pages[0].get("/Annots")
                got = [a for a in annots if str(a.get("/Subtype")) == "/" + subtype]
                if not got or "/N" not in got[0].AP or key and key not in got[0]:
                    fail(name + ": pikepdf does not read it back")
        run([tool, "render", out, "-o", ours_path, "--dpi", str(DPI), "--annots"])
        ours = read_ppm(ours_path)
        for renderer in ("pdftoppm", "mutool"):
            img = render(out, renderer, os.path.join(tmp, "%s-%s.ppm" % (name, renderer)))
            diff = changed(bases[renderer], img)
            what = "%s (%s)" % (name, renderer)
            a, b = os.path.join(tmp, name + "-a.ppm"), os.path.join(tmp, name + "-b.ppm")
            crop(ours, px_box(rect), a)
            crop(img, px_box(rect), b)
            text = subtype == "FreeText" or name == "watermark-text"
            limits = SPECIAL_LIMITS.get((name, renderer), TEXT_COMPARE_LIMITS if text else COMPARE_LIMITS[renderer])
            cmp = run([tool, "compare", a, b] + limits, check=False)
            if cmp.returncode != 0:
                fail("%s: our drawing inside the Rect: %s" % (what, " ".join(cmp.stdout.decode().split())))
            if not diff:
                fail(what + ": nothing drawn")
                continue
            rx0, ry0, rx1, ry1 = px_box(rect)
            drawn = box_of(diff)
            if drawn[0] < rx0 - 1 or drawn[1] < ry0 - 1 or drawn[2] > rx1 + 1 or drawn[3] > ry1 + 1:
                fail("%s: drawn box %s outside the Rect's %s" % (what, drawn, (rx0, ry0, rx1, ry1)))
            for ex, ey in ends:
                px, py = to_px(ex, ey)
                if not any(abs(x + 0.5 - px) <= 2.5 and abs(y + 0.5 - py) <= 2.5 for x, y in diff):
                    fail("%s: nothing drawn at the end (%g, %g)" % (what, ex, ey))
            if expected:
                ex0, ey0, ex1, ey1 = px_box(expected[:4])
                tol = 1 + 1.2 * w * S  # a pixel, and the stroke with its miter
                if len(expected) > 4:
                    tol = max(tol, 1 + expected[4] * S)
                if (abs(drawn[0] - ex0) > tol or abs(drawn[1] - ey0) > tol or abs(drawn[2] - ex1) > tol or
                        abs(drawn[3] - ey1) > tol):
                    fail("%s: drawn box %s, expected %s" % (what, drawn, (ex0, ey0, ex1, ey1)))

    # Stamps and watermarks turned and back; opacity.
    for turned, subtype in (("stamp", "Stamp"), ("watermark-text", "Watermark"), ("watermark-image", "Watermark")):
        stamp = os.path.join(tmp, turned + ".pdf")
        if not os.path.exists(stamp):
            continue
        ref, d = annotation(objects(stamp), subtype)
        r0 = [float(v) for v in d["/Rect"]]
        centre = ((r0[0] + r0[2]) / 2, (r0[1] + r0[3]) / 2)
        src = stamp
        for angle in ("30", "90", "0"):
            out = os.path.join(tmp, "turn-%s.pdf" % angle)
            run([tool, "annot-edit", src, out, "--obj", ref.split()[0], "--angle", angle])
            if run(["qpdf", "--check", out], check=False).returncode != 0:
                fail("%s turn %s: qpdf --check" % (turned, angle))
            objs = objects(out)
            _, d = annotation(objs, subtype)
            r = [float(v) for v in d["/Rect"]]
            if abs((r[0] + r[2]) / 2 - centre[0]) > 1e-6 or abs((r[1] + r[3]) / 2 - centre[1]) > 1e-6:
                fail("%s turn %s: centre moved to %s" % (turned, angle, r))
            form = value_of(objs, value_of(objs, d["/AP"])["/N"])
            m = [float(v) for v in form.get("/Matrix", [1, 0, 0, 1, 0, 0])]
            if angle == "0":
                # (a watermark's form starts with the image's size in its Matrix)
                if subtype == "Watermark" and turned == "watermark-image":
                    m = [m[0] / 200, m[1] / 200, m[2] / 100, m[3] / 100, m[4], m[5]]
                if "/Rotate" in d:
                    fail(turned + " turn 0: Rotate still written")
                # Upright again: a stamp's matrix as it was; a watermark's
                # turns nothing (the stretch its Rect gave it before the first
                # turn may stay in it, drawing as before).
                upright = subtype == "Watermark" and abs(m[1]) < 1e-9 and abs(m[2]) < 1e-9 and \
                    m[0] > 0 and m[3] > 0
                if not upright and any(abs(a - b) > 1e-9 for a, b in zip(m, [1, 0, 0, 1, 0, 0])):
                    fail("%s turn 0: Matrix %s" % (turned, m))
                if any(abs(a - b) > 1e-6 for a, b in zip(r, r0)):
                    fail("%s turn 0: Rect %s, was %s" % (turned, r, r0))
            elif abs(float(d.get("/Rotate", 0)) - float(angle)) > 1e-9:
                fail("%s turn %s: Rotate %s" % (turned, angle, d.get("/Rotate")))
            src = out
        faded = os.path.join(tmp, "faded.pdf")
        run([tool, "annot-edit", stamp, faded, "--obj", ref.split()[0], "--opacity", "0.4"])
        full = darkest(render(stamp, "pdftoppm", os.path.join(tmp, "full.ppm")), r0)
        light = darkest(render(faded, "pdftoppm", os.path.join(tmp, "light.ppm")), r0)
        if not light > full:
            fail("%s: opacity 0.4 is not lighter: %d against %d" % (turned, light, full))

    # Edits undone leave the listing as it was.
    edits = [("line-OpenArrow", "Line", ["--line", "10", "10", "20", "20"]),
             ("line-OpenArrow", "Line", ["--interior", "0", "0", "1", "--le", "Slash", "Butt"]),
             ("polygon", "Polygon", ["--points", "0", "0", "50", "0", "50", "50"]),
             ("ink", "Ink", ["--ink", "0 0 10 10"]),
             ("square-cloudy", "Square", ["--interior", "1", "0", "0", "--cloudy", "0.5"]),
             ("stamp", "Stamp", ["--angle", "45"]),
             ("caret-p", "Caret", ["--opacity", "0.3"]),
             ("circle", "Circle", ["--opacity", "0.5", "--border", "4", "--color", "0", "1", "0"]),
             ("freetext-Circle", "FreeText", ["--callout", "10", "10", "300", "630", "--le", "Square"]),
             ("freetext-Circle", "FreeText", ["--contents", "another text", "--border", "3"]),
             ("watermark-text", "Watermark", ["--angle", "60"]),
             ("watermark-image", "Watermark", ["--opacity", "0.3"])]
    for name, subtype, args in edits:
        src = os.path.join(tmp, name + ".pdf")
        if not os.path.exists(src):
            continue
        ref, _ = annotation(objects(src), subtype)
        before = run([tool, "annots", src, "--detail"]).stdout
        done = os.path.join(tmp, "edit-%s.pdf" % name)
        run([tool, "annot-edit", src, done, "--obj", ref.split()[0]] + args)
        if run(["qpdf", "--check", done], check=False).returncode != 0:
            fail("edit %s %s: qpdf --check" % (name, args))
        # (a watermark's opacity lives in its form, not in the listing)
        if run([tool, "annots", done, "--detail"]).stdout == before and objects(done) == objects(src):
            fail("edit %s %s: changed nothing" % (name, args))
        undone = os.path.join(tmp, "undo-%s.pdf" % name)
        run([tool, "annot-edit", src, undone, "--obj", ref.split()[0], "--undo"] + args)
        after = run([tool, "annots", undone, "--detail"]).stdout
        if after != before:
            fail("edit %s %s --undo: the listing changed" % (name, args))

    shutil.rmtree(tmp)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
