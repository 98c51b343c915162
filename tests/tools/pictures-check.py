#!/usr/bin/env python3
"""tavro-tool's picture outputs against other tools, on PDFs made here.

    pictures-check.py TAVRO_TOOL

- convert OUT.png / OUT.jpg against tavro-tool render at the same
  resolution: PSNR >= 40 dB (PNG, laid over white), >= 30 dB (JPEG at
  quality 90), one file per page (OUT-N.ext); PNG keeps the page's
  transparency, PictureAlpha=0 makes it opaque;
- tavro-tool strokes against mutool trace: every straight stroked segment
  has a reported segment with both ends within 0.5 pt;
- convert OUT.dxf read by ezdxf: its audit finds no error, its LWPOLYLINE
  segments mapped back to page points cover >= 98 % of the length of
  strokes' segments within 0.5 pt, and the HATCH count equals the page's
  filled polygons;
- every drawing-exchange file written (and one of a blank page) opens in
  LibreOffice Draw (soffice --convert-to pdf), when soffice is installed;
- hostile pages (a 60,000 x 60,000 image with 1 KB of data, a 1 x 5000
  image, 10^5 path segments, a 200-inch page) convert and walk with CPU limited to 20 s,
  the children's peak memory below 1 GB.

Skips (77) without Pillow; its parts without mutool or ezdxf say so.
"""

import math
import os
import re
import resource
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import psnr  # noqa: E402
import skips  # noqa: E402

MM = 0.352777777777778  # millimetres per point, the default units
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def limited():
    resource.setrlimit(resource.RLIMIT_CPU, (20, 20))


def run(args, check=True):
    r = subprocess.run(args, capture_output=True, text=True, preexec_fn=limited)
    if check and r.returncode != 0:
        fail("%s: exit %d: %s" % (" ".join(args[1:3]), r.returncode, r.stderr.strip()[:300]))
    return r


def page_pdf(path, pages, resources=b"", extra=None):
    """A file of letter pages, each a content stream; resources shared."""
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = []
    number = 10
    for content in pages:
        kids.append(b"%d 0 R" % number)
        objects[number] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R"
                           b" /Resources << %s >> >>" % (number + 1, resources))
        objects[number + 1] = pdfwrite.stream(b"", content)
        number += 2
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
    objects.update(extra or {})
    pdfwrite.write(path, objects)


DRAWING = b"""
1 w 0 0 0 RG 72 700 m 300 700 l 300 600 l S
1 0 0 RG 2 w 72 500 m 250 560 l S
0 0 1 rg 350 500 m 450 500 l 400 600 l h f
0 1 0 rg 72 300 100 50 re f
0.5 w 0 0.5 0 RG 400 300 m 400 355 445 400 500 400 c S
0 0 0 RG 1 w 100 100 150 80 re S
q 1 0 0 1 100 0 cm /Fm1 Do Q
BT /F1 12 Tf 72 750 Td (Hello pictures) Tj ET
"""
FORM = b"0 0 1 RG 1 w 50 100 m 150 150 l S 1 1 0 rg 50 200 m 100 200 l 75 240 l f"
FILLED_POLYGONS = 3
PHOTO = b"q 300 0 0 200 100 400 cm /Im1 Do Q BT /F1 20 Tf 100 300 Td (A photo) Tj ET"


def drawing_pdf(path):
    width, height = 64, 48
    data = bytearray()
    for y in range(height):
        for x in range(width):
            data += bytes(((x * 4) % 256, (y * 5) % 256, ((x + y) * 3) % 256))
    page_pdf(path, [DRAWING, PHOTO],
             b"/Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R /Im1 7 0 R >>",
             {5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
              6: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]", FORM),
              7: pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB"
                                 b" /BitsPerComponent 8 /SMask 8 0 R" % (width, height), bytes(data)),
              # The photo's soft mask: opacity growing from left to right.
              8: pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray"
                                 b" /BitsPerComponent 8" % (width, height),
                                 bytes((x * 4) % 256 for y in range(height) for x in range(width)))})


def check_images(tool, pdf, work):
    out = os.path.join(work, "page.png")
    run([tool, "convert", pdf, out])
    run([tool, "convert", pdf, os.path.join(work, "page.jpg"), "--options", "PictureResolution=150",
         "JPEGQuality=90"])
    run([tool, "render", pdf, "-o", os.path.join(work, "ref-%d.png"), "--dpi", "150"])
    if os.path.exists(out):
        fail("one file per page: page.png written for a two-page file")
    for n in (1, 2):
        ref = os.path.join(work, "ref-%d.png" % n)
        for ext, minimum in (("png", 40.0), ("jpg", 30.0)):
            got = os.path.join(work, "page-%d.%s" % (n, ext))
            if not os.path.exists(got) or not os.path.exists(ref):
                fail("page %d: %s or its reference missing" % (n, ext))
                continue
            value = psnr.psnr(got, ref)
            print("page %d %s: psnr %.2f dB" % (n, ext, value))
            if value < minimum:
                fail("page %d %s: psnr %.2f below %.0f" % (n, ext, value, minimum))
    # PNG pages keep their transparency (nothing painted in the corner);
    # PictureAlpha=0 draws them opaque.
    from PIL import Image
    first = os.path.join(work, "page-1.png")
    if os.path.exists(first):
        image = Image.open(first)
        if image.mode != "RGBA" or image.getpixel((0, 0))[3] != 0:
            fail("page-1.png: mode %s, corner %s: the page's transparency is not kept"
                 % (image.mode, image.getpixel((0, 0))))
    second = os.path.join(work, "page-2.png")
    if os.path.exists(second):
        # The middle of the half-transparent photo (250, 292 pt at 150 dpi).
        a = Image.open(second).convert("RGBA").getpixel((520, 608))[3]
        if not 64 < a < 192:
            fail("page-2.png: the photo's opacity in its middle is %d, not about half" % a)
    opaque = os.path.join(work, "opaque.png")
    run([tool, "convert", pdf, opaque, "--pages", "1-1", "--options", "PictureAlpha=0"])
    if os.path.exists(opaque) and Image.open(opaque).mode != "RGB":
        fail("PictureAlpha=0 still writes alpha")
    # One page: OUT itself.
    single = os.path.join(work, "single.png")
    run([tool, "convert", pdf, single, "--pages", "2-2"])
    if not os.path.exists(single):
        fail("a one-page conversion writes OUT itself")


def strokes_of(tool, pdf, page):
    r = run([tool, "strokes", pdf, str(page)])
    segments = []
    for line in r.stdout.splitlines():
        m = re.match(r"stroke (\S+) (\S+) (\S+) (\S+) width (\S+) colour #([0-9A-F]{6})$", line)
        if m:
            segments.append(tuple(float(m.group(i)) for i in range(1, 5)))
    return segments


def near(a, b, tolerance=0.5):
    return math.hypot(a[0] - b[0], a[1] - b[1]) <= tolerance


def matches(seg, segments, tolerance=0.5):
    p, q = (seg[0], seg[1]), (seg[2], seg[3])
    for s in segments:
        a, b = (s[0], s[1]), (s[2], s[3])
        if (near(p, a, tolerance) and near(q, b, tolerance)) or (near(p, b, tolerance) and near(q, a, tolerance)):
            return True
    return False


def trace_lines(pdf, page):
    """Straight segments of mutool trace's stroke paths, in page points from the top left."""
    r = subprocess.run(["mutool", "trace", pdf, str(page)], capture_output=True, text=True)
    root = ET.fromstring(r.stdout[r.stdout.find("<document"):] if "<document" in r.stdout else "<x/>")
    lines = []
    for path in root.iter("stroke_path"):
        a, b, c, d, e, f = (float(v) for v in path.get("transform").split())

        def at(x, y):
            return (a * x + c * y + e, b * x + d * y + f)
        start = last = None
        for node in path:
            if node.tag == "moveto":
                start = last = at(float(node.get("x")), float(node.get("y")))
            elif node.tag == "lineto":
                p = at(float(node.get("x")), float(node.get("y")))
                lines.append((last[0], last[1], p[0], p[1]))
                last = p
            elif node.tag == "curveto":
                last = at(float(node.get("x3")), float(node.get("y3")))
            elif node.tag == "closepath" and start and last and not near(start, last, 1e-6):
                lines.append((last[0], last[1], start[0], start[1]))
                last = start
    return lines


def check_strokes(tool, pdf, rotated):
    segments = strokes_of(tool, pdf, 1)
    if not segments:
        fail("strokes: nothing reported")
    for name, path in (("drawing", pdf), ("rotated page", rotated)):
        found = segments if path == pdf else strokes_of(tool, path, 1)
        try:
            lines = trace_lines(path, 1)
        except FileNotFoundError:
            skips.missing_tool("mutool", "strokes against mutool trace")
            return segments
        print("%s: mutool trace %d straight segments, strokes %d segments" % (name, len(lines), len(found)))
        for line in lines:
            if not matches(line, found):
                fail("strokes, %s: no segment for mutool's %s" % (name, line))
    return segments


def length(s):
    return math.hypot(s[2] - s[0], s[3] - s[1])


def check_dxf(tool, pdf, work, segments):
    try:
        import ezdxf
    except ImportError:
        skips.missing_tool("ezdxf (python3-ezdxf)", "drawing-exchange checks")
        return
    out = os.path.join(work, "draw.dxf")
    run([tool, "convert", pdf, out])
    for n in (1, 2):
        path = os.path.join(work, "draw-%d.dxf" % n)
        if not os.path.exists(path):
            fail("%s missing" % path)
            continue
        doc = ezdxf.readfile(path)
        auditor = doc.audit()
        if auditor.has_errors:
            fail("%s: audit: %s" % (path, "; ".join(str(e.message) for e in auditor.errors[:5])))
        if n != 1:
            continue
        msp = doc.modelspace()
        hatches = len(msp.query("HATCH"))
        if hatches != FILLED_POLYGONS:
            fail("page 1: %d hatches for %d filled polygons" % (hatches, FILLED_POLYGONS))
        back = []
        for pl in msp.query("LWPOLYLINE"):
            points = [(x / MM, 792 - y / MM) for x, y in pl.get_points("xy")]
            back += [(p[0], p[1], q[0], q[1]) for p, q in zip(points, points[1:])]
        total = sum(length(s) for s in segments)
        covered = sum(length(s) for s in segments if matches(s, back))
        ratio = covered / total if total else 1.0
        print("page 1: %d polylines segments cover %.1f %% of the strokes" % (len(back), 100 * ratio))
        if ratio < 0.98:
            fail("page 1: drawing-exchange polylines cover %.1f %% of the strokes" % (100 * ratio))


def check_dxf_opens(tool, work):
    """Every drawing-exchange file this check wrote, and one of a blank page,
    opens in LibreOffice Draw: soffice converts each to PDF."""
    import shutil
    soffice = shutil.which("soffice")
    if not soffice:
        skips.missing_tool("soffice", "LibreOffice reads of the drawing-exchange files")
        return
    blank = os.path.join(work, "blank.pdf")
    page_pdf(blank, [b""])
    run([tool, "convert", blank, os.path.join(work, "blank.dxf")])
    paths = sorted(os.path.join(work, n) for n in os.listdir(work) if n.endswith(".dxf"))
    outdir = os.path.join(work, "dxf-read")
    os.makedirs(outdir, exist_ok=True)
    profile = os.path.join(work, "soffice-profile")
    subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", "pdf",
                    "--outdir", outdir] + paths, capture_output=True, timeout=600)
    read = 0
    for path in paths:
        pdf = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".pdf")
        if not os.path.exists(pdf) or os.path.getsize(pdf) == 0:
            fail("%s: LibreOffice Draw could not load it" % os.path.basename(path))
        else:
            read += 1
    print("LibreOffice Draw read %d of %d drawing-exchange files" % (read, len(paths)))


def check_hostile(tool, work):
    huge = os.path.join(work, "huge.pdf")
    page_pdf(huge, [b"q 500 0 0 500 50 50 cm /Im1 Do Q", b"q 100 0 0 300 50 50 cm /Im2 Do Q"],
             b"/XObject << /Im1 5 0 R /Im2 6 0 R >>",
             {5: pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width 60000 /Height 60000 /ColorSpace /DeviceGray"
                                 b" /BitsPerComponent 8", bytes(range(256)) * 4),
              6: pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 5000 /ColorSpace /DeviceGray"
                                 b" /BitsPerComponent 8", bytes(i % 256 for i in range(5000)))})
    many = os.path.join(work, "many.pdf")
    content = b"0 0 m " + b" ".join(b"%d %d l" % (i % 600, (i * 7) % 790) for i in range(1, 100001)) + b" S"
    page_pdf(many, [content])
    # A page of 200 x 200 inches: far more pixels than a picture of it may hold.
    wide = os.path.join(work, "wide.pdf")
    pdfwrite.write(wide, {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] /Contents 4 0 R >>",
                          4: pdfwrite.stream(b"", b"0 0 1 rg 100 100 14200 14200 re f")})
    for ext in ("png", "jpg"):
        r = run([tool, "convert", wide, os.path.join(work, "wide." + ext)], check=False)
        if r.returncode != 0 or "warning: page 1:" not in r.stderr:
            fail("hostile: a huge page as %s: exit %d, %s" % (ext, r.returncode, r.stderr.strip()[:200]))
    jobs = [[tool, "convert", huge, os.path.join(work, "huge.png")],
            [tool, "convert", huge, os.path.join(work, "huge.jpg")],
            [tool, "convert", huge, os.path.join(work, "huge.dxf")],
            [tool, "strokes", huge, "1"],
            [tool, "strokes", many, "1"],
            [tool, "convert", many, os.path.join(work, "many.dxf")],
            [tool, "convert", many, os.path.join(work, "many.png")]]
    for job in jobs:
        r = run(job, check=False)
        if r.returncode != 0:
            fail("hostile: %s %s: exit %d: %s" % (job[1], os.path.basename(job[-1]), r.returncode,
                                                  r.stderr.strip()[:300]))
    rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    print("hostile: children's peak memory %d MB" % (rss // 1024))
    if rss > 1024 * 1024:
        fail("hostile: peak memory %d MB" % (rss // 1024))
    lines = run([tool, "strokes", many, "1"], check=False).stdout.count("\n")
    if lines < 99000:
        fail("hostile: %d of 10^5 segments reported" % lines)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    try:
        import PIL  # noqa: F401
    except ImportError:
        skips.missing_tool("Pillow (python3-pil)")
        return 77
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="pictures-check-") as work:
        pdf = os.path.join(work, "drawing.pdf")
        drawing_pdf(pdf)
        check_images(tool, pdf, work)
        rotated = os.path.join(work, "rotated.pdf")
        pdfwrite.write(rotated, {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 4 0 R >>",
                                 4: pdfwrite.stream(b"", DRAWING.split(b"q 1 0 0 1")[0])})
        segments = check_strokes(tool, pdf, rotated)
        check_dxf(tool, pdf, work, segments)
        check_hostile(tool, work)
        check_dxf_opens(tool, work)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("all picture checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
