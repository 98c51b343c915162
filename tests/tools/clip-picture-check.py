#!/usr/bin/env python3
"""A picture drawn under a clip that is not a rectangle, through tavro-tool
convert to .rtf and .docx and read back by soffice.

The fixture (pdfwrite) shows a 150 x 300 point picture under a triangle clip
(W n) whose left half covers it, with a line of text above and below. The
RTF must hold one picture-filled freeform shape (fillBlip) with the three
corners of the clip inside the picture's box, the .docx one VML shape whose
fill names the picture's only media part. soffice must open both: its ODF
text of the RTF holds a custom shape with those corners, that of the .docx a
shape filled with the picture (an image part in its package); both keep the
two lines of text. A clip of two polygons gives one shape of two subpaths
(the picture written once; a hole stays clear), and a page of 5,000 clipped pictures is written
within a CPU limit of 20 s and 1 GB of memory. With VectorShapes=1 a fill
painted under the picture and one painted over it stack below and above it
(one drawing-order numbering for shapes and pictures). A picture painted
before the text over it stays behind that text in soffice's reading of the
RTF and of the .docx.

Usage: clip-picture-check.py TAVRO_TOOL. Exits 77 (skipped) without soffice
for the read-back part only when the tool's part passed: then it reports a
skip with a message.
"""

import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import skips  # noqa: E402

# The picture's box on the page (points, from the top) and the clip's corners
# inside it, relative to the box in twips.
BOX_TWIPS = (3000, 3840, 6000, 9840)
CORNERS = {(0, 6000), (3000, 6000), (3000, 0)}


# The two-polygon clip: two triangles in opposite corners of the box.
CORNERS_TWO = [{(0, 6000), (1500, 6000), (0, 3000)}, {(3000, 0), (3000, 3000), (1500, 0)}]
CLIP_ONE = b"150 300 m 450 300 l 300 600 l h W n"
CLIP_TWO = b"150 300 m 225 300 l 150 450 l h 300 600 m 300 450 l 225 600 l h W n"


def fixture(path, clip=CLIP_ONE):
    w, h = 64, 48
    pixels = bytearray()
    for y in range(h):
        for x in range(w):
            pixels += bytes([(x * 4) & 255, (y * 5) & 255, 128])
    content = (b"BT /F1 14 Tf 72 720 Td (Clipped picture below) Tj ET\n"
               b"q " + clip + b" 150 0 0 300 150 300 cm /Im1 Do Q\n"
               b"BT /F1 12 Tf 72 200 Td (After the picture) Tj ET\n")
    image_page(path, content, w, h, bytes(pixels))


def image_page(path, content, w, h, pixels):
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>",
        4: pdfwrite.stream(b"", content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        6: pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                           b"/BitsPerComponent 8" % (w, h), pixels),
    })


def check_two(tool, work):
    """Two polygons in the clip: one shape of two subpaths, the picture
    written once (in .docx one fill of one media part)."""
    pdf = os.path.join(work, "two.pdf")
    fixture(pdf, CLIP_TWO)
    rtf, docx = os.path.join(work, "two.rtf"), os.path.join(work, "two.docx")
    convert(tool, pdf, rtf)
    convert(tool, pdf, docx)
    errors = []
    text = open(rtf, "rb").read().decode("latin-1")
    shapes = re.findall(r"pVerticies\}\{\\sv 8;(\d+);([^}]*)\}\}.*?pSegmentInfo\}\{\\sv 2;\d+;([^}]*)\}\}.*?fillBlip",
                        text, re.S)
    if len(shapes) != 1 or text.count("jpegblip") != 1:
        errors.append("RTF, two polygons: %d shapes, %d pictures, expected one of each"
                      % (len(shapes), text.count("jpegblip")))
    else:
        count, vertices, segments = shapes[0]
        points = re.findall(r"\((-?\d+),(-?\d+)\)", vertices)
        found = [corners_of(points[k:k + 3]) for k in range(0, len(points), 3)]
        if int(count) != 6 or sorted(map(sorted, found)) != sorted(map(sorted, CORNERS_TWO)):
            errors.append("RTF, two polygons: the shape's corners are %s" % found)
        if segments.count("16384") != 2 or segments.count("24577") != 2 or not segments.endswith("32768"):
            errors.append("RTF, two polygons: segments %r, expected two closed subpaths" % segments)
    with zipfile.ZipFile(docx) as z:
        body = z.read("word/document.xml").decode("utf-8")
        media = [n for n in z.namelist() if n.startswith("word/media/")]
    fills = re.findall(r'<v:fill r:id="(rId\d+)"', body)
    paths = re.findall(r'<v:shape [^>]*path="([^"]*)"', body)
    if len(fills) != 1 or len(media) != 1 or len(paths) != 1 or paths[0].count("m") != 2 or paths[0].count("x") != 2:
        errors.append("DOCX, two polygons: fills %s over media parts %s, paths %s; expected one shape of two subpaths"
                      % (fills, media, paths))
    return errors


def check_stacking(tool, work):
    """A fill under a picture and one over it, with VectorShapes=1: the RTF
    shapes stack by one drawing-order numbering, the picture's between the
    two fills'."""
    w = h = 32
    content = (b"BT /F1 14 Tf 72 720 Td (Stacking) Tj ET\n"
               b"1 0 0 rg 100 300 200 200 re f\n"
               b"q 200 0 0 200 150 350 cm /Im1 Do Q\n"
               b"0 0 1 rg 250 400 200 200 re f\n")
    pdf, rtf = os.path.join(work, "stack.pdf"), os.path.join(work, "stack.rtf")
    image_page(pdf, content, w, h, bytes(w * h * 3))
    r = run_convert(tool, pdf, rtf, ["VectorShapes=1"], timeout=120)
    if r.returncode != 0:
        return ["stacking: convert failed: %s" % r.stderr.strip()]
    text = open(rtf, "rb").read().decode("latin-1")
    z = {}
    for group in re.split(r"\{\\shp[ {\r\n]", text)[1:]:
        order = re.search(r"\\shpz(-?\d+)", group)
        if not order:
            continue
        if "fillColor}{\\sv 255}" in group:
            z["red"] = int(order.group(1))
        elif "fillColor}{\\sv 16711680}" in group:
            z["blue"] = int(order.group(1))
        elif "shapeType}{\\sv 75}" in group:
            z["picture"] = int(order.group(1))
    if len(z) != 3 or not z["red"] < z["picture"] < z["blue"]:
        return ["stacking: the shapes' orders are %s, expected red < picture < blue" % z]
    return []


def check_many(tool, work):
    """5,000 clipped pictures on a page, written in reading order, under a
    CPU limit of 20 s and 1 GB of memory: each picture one shape."""
    count = 5000
    parts = []
    for k in range(count):
        x, y = 20 + (k % 100) * 5.7, 20 + (k // 100) * 7.5
        parts.append(b"q %.2f %.2f m %.2f %.2f l %.2f %.2f l h W n 5 0 0 7 %.2f %.2f cm /Im1 Do Q"
                     % (x, y, x + 5, y, x, y + 7, x, y))
    pdf = os.path.join(work, "many.pdf")
    image_page(pdf, b"\n".join(parts), 12, 12, bytes(12 * 12 * 3))
    out = os.path.join(work, "many.rtf")

    def limits():
        resource.setrlimit(resource.RLIMIT_CPU, (20, 20))

    r = run_convert(tool, pdf, out, timeout=300, preexec_fn=limits)
    rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if r.returncode != 0:
        return ["many clipped pictures: convert failed (%d): %s" % (r.returncode, r.stderr.strip()[:300])]
    errors = []
    if rss > 1024 * 1024:
        errors.append("many clipped pictures: %d KB of memory" % rss)
    shapes = open(out, "rb").read().count(b"fillBlip")
    if shapes != count:
        errors.append("many clipped pictures: %d shapes, expected %d" % (shapes, count))
    return errors


# Pages keep their picture items: the writer is told to write no picture of
# the whole page, and not to decide that per page where the tool knows that
# option (found at the first conversion).
PAGE_DECISION = ["AutoPagePicture=0", "PagePictureDefault=0"]


def run_convert(tool, pdf, out, options=(), **kw):
    def run(extra):
        opts = list(options) + extra
        return subprocess.run([tool, "convert", pdf, out] + (["--options"] + opts if opts else []),
                              capture_output=True, text=True, **kw)
    r = run(PAGE_DECISION)
    if r.returncode == 2 and "unknown option" in r.stderr and "AutoPagePicture=0" in PAGE_DECISION:
        PAGE_DECISION.remove("AutoPagePicture=0")
        r = run(PAGE_DECISION)
    return r


def convert(tool, pdf, out):
    r = run_convert(tool, pdf, out, timeout=120)
    if r.returncode != 0:
        raise SystemExit("FAIL: tavro-tool convert %s: %s" % (os.path.basename(out), r.stderr.strip()))


def corners_of(pairs):
    return {(int(a), int(b)) for a, b in pairs}


def check_rtf(rtf):
    text = open(rtf, "rb").read().decode("latin-1")
    shapes = re.findall(r"\{\\shp\{\\\*\\shpinst\\shpleft(\d+)\\shptop(\d+)\\shpright(\d+)\\shpbottom(\d+)"
                        r".*?pVerticies\}\{\\sv 8;(\d+);([^}]*)\}\}.*?fillType\}\{\\sv 3\}\}.*?fillBlip", text, re.S)
    if len(shapes) != 1:
        return ["RTF: %d clipped picture shapes, expected 1" % len(shapes)]
    left, top, right, bottom, n, vertices = shapes[0]
    errors = []
    if tuple(int(v) for v in (left, top, right, bottom)) != BOX_TWIPS:
        errors.append("RTF: the shape's box is %s, expected %s" % ((left, top, right, bottom), BOX_TWIPS))
    found = corners_of(re.findall(r"\((-?\d+),(-?\d+)\)", vertices))
    if int(n) != 3 or found != CORNERS:
        errors.append("RTF: the clip's corners are %s (%s), expected %s" % (sorted(found), n, sorted(CORNERS)))
    if "\\shptype75" in text or "{\\sv 75}" in text:
        errors.append("RTF: the unclipped picture is written as well")
    return errors


def check_docx(docx):
    errors = []
    with zipfile.ZipFile(docx) as z:
        body = z.read("word/document.xml").decode("utf-8")
        rels = z.read("word/_rels/document.xml.rels").decode("utf-8")
        media = [n for n in z.namelist() if n.startswith("word/media/")]
    paths = re.findall(r'coordsize="3000,6000" path="m(\d+),(\d+)l([\d,]+)xe"', body)
    fills = re.findall(r'<v:fill r:id="(rId\d+)"[^>]*type="frame"', body)
    if len(paths) != 1 or len(fills) != 1:
        return ["DOCX: %d clipped shapes and %d picture fills, expected 1 each" % (len(paths), len(fills))]
    x, y, rest = paths[0]
    numbers = [int(v) for v in rest.split(",")]
    found = {(int(x), int(y))} | corners_of(zip(numbers[0::2], numbers[1::2]))
    if found != CORNERS:
        errors.append("DOCX: the clip's corners are %s, expected %s" % (sorted(found), sorted(CORNERS)))
    target = re.search(r'Id="%s"[^>]*Target="([^"]+)"' % fills[0], rels)
    if len(media) != 1 or not target or "word/" + target.group(1) != media[0]:
        errors.append("DOCX: the fill's relationship %s does not name the only media part %s" % (fills[0], media))
    if "v:imagedata" in body:
        errors.append("DOCX: the unclipped picture is written as well")
    return errors


def soffice_odt(soffice, source, outdir, profile):
    subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", "odt",
                    "--outdir", outdir, source], capture_output=True, timeout=240)
    odt = os.path.join(outdir, os.path.splitext(os.path.basename(source))[0] + ".odt")
    return odt if os.path.exists(odt) else None


def read_back(soffice, rtf, docx, work):
    errors = []
    profile = os.path.join(work, "profile")
    for source in (rtf, docx):
        kind = os.path.splitext(source)[1][1:].upper()
        odt = soffice_odt(soffice, source, os.path.join(work, "odt-" + kind), profile)
        if not odt:
            errors.append("%s: soffice wrote no ODF text" % kind)
            continue
        with zipfile.ZipFile(odt) as z:
            content = z.read("content.xml").decode("utf-8")
            pictures = [n for n in z.namelist() if n.startswith("Pictures/")]
        for line in ("Clipped picture below", "After the picture"):
            if line not in content:
                errors.append("%s: soffice lost the text %r" % (kind, line))
        if kind == "RTF":
            geometry = re.findall(r'<draw:enhanced-geometry svg:viewBox="0 0 3000 6000"[^>]*draw:enhanced-path="([^"]*)"',
                                  content)
            numbers = [re.findall(r"-?\d+", g) for g in geometry]
            found = [corners_of(zip(n[0::2], n[1::2])) for n in numbers]
            if len(geometry) != 1 or found[0] != CORNERS:
                errors.append("RTF: soffice's shapes %s do not hold the clip's corners" % geometry)
        else:
            if len(pictures) != 1 or not re.search(r"<draw:(polygon|path|custom-shape)\b", content):
                errors.append("DOCX: soffice's text has %d pictures and no filled shape" % len(pictures))
    return errors


def check_below_text(soffice, tool, work):
    """A picture painted before the text over it: soffice's ODF text of the
    RTF and of the .docx puts the picture's frame behind the text."""
    errors = []
    pdf = os.path.join(work, "below.pdf")
    w, h = 32, 32
    image_page(pdf, b"q 400 0 0 300 100 400 cm /Im1 Do Q BT /F1 36 Tf 120 550 Td (Text over the picture) Tj ET\n",
               w, h, bytes([255, 255, 128]) * (w * h))
    profile = os.path.join(work, "profile")
    for ext in ("rtf", "docx"):
        out = os.path.join(work, "below." + ext)
        convert(tool, pdf, out)
        odt = soffice_odt(soffice, out, os.path.join(work, "odt-below-" + ext), profile)
        if not odt:
            errors.append("%s: soffice wrote no ODF text of the picture under text" % ext)
            continue
        with zipfile.ZipFile(odt) as z:
            content = z.read("content.xml").decode("utf-8")
        frames = [re.search(r'draw:style-name="([^"]+)"', tag).group(1)
                  for tag in re.findall(r'(<draw:frame\b[^>]*>)\s*<draw:image', content)
                  if 'draw:style-name="' in tag]
        through = [re.search(r'<style:style style:name="%s"[^>]*>\s*<style:graphic-properties[^>]*'
                             r'style:run-through="([a-z]+)"' % re.escape(f), content) for f in frames]
        kinds = [m.group(1) if m else "foreground" for m in through]
        if kinds != ["background"]:
            errors.append("%s: the picture under the text is read as %s" % (ext, kinds or "no frame"))
        if "Text over the picture" not in content:
            errors.append("%s: soffice lost the text over the picture" % ext)
    return errors


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    work = tempfile.mkdtemp(prefix="clip-picture-")
    try:
        pdf = os.path.join(work, "clip.pdf")
        fixture(pdf)
        rtf, docx = os.path.join(work, "clip.rtf"), os.path.join(work, "clip.docx")
        convert(tool, pdf, rtf)
        convert(tool, pdf, docx)
        errors = check_rtf(rtf) + check_docx(docx) + check_two(tool, work) + check_stacking(tool, work)
        errors += check_many(tool, work)
        soffice = shutil.which("soffice")
        if errors:
            for e in errors:
                print("FAIL:", e)
            return 1
        if not soffice:
            skips.missing_tool("soffice", "the read-back of the written shapes (they passed)")
            return 77
        errors = read_back(soffice, rtf, docx, work) + check_below_text(soffice, tool, work)
        for e in errors:
            print("FAIL:", e)
        if not errors:
            print("ok: one clipped picture shape in RTF and WordprocessingML, read back by soffice")
        return 1 if errors else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
