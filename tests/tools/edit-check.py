#!/usr/bin/env python3
"""tavro-tool text-blocks, edit and quads against poppler and qpdf.

usage: edit-check.py TAVRO_TOOL

- text-blocks: on upright text pages (Td, T*, kerning, character and word
  spacing, a scaling text matrix) every word box of `pdftotext -bbox` lies
  within 1 pt horizontally of the union of the glyph boxes inside it.
- edit: whole-pixel moves of an image, a text block, a block that starts
  in the middle of its line and a text token under a scaling text matrix,
  and the deletion of the first string of such a line. `pdftoppm -r 72` of
  OUT (and `mutool draw -r 72` of it, when mutool is there) equals FILE
  drawn by the same program, shifted inside the moved box, blank where the object left,
  and equals FILE elsewhere (outside a 2-pixel band around both boxes);
  `qpdf --check OUT` is clean. A new text shows as pdftotext's words; a
  red fill colour makes the block red and changes nothing else.
- quads over one line of text: one quadrilateral within 1 pt of the first
  and last `pdftotext -bbox` word boxes.
Exits 77 (skipped) when pdftoppm, pdftotext or qpdf is missing.
"""

import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
import skips  # noqa: E402

HEIGHT = 792
FAILURES = []


def fail(message):
    FAILURES.append(message)
    print("FAIL: " + message)


def run(args):
    return subprocess.run(args, capture_output=True, check=True, text=True).stdout


def page_pdf(path, content, extra_resources=b"", extra_objects=None):
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> "
           + extra_resources + b" >> /Contents 5 0 R >>",
        4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        5: pdfwrite.stream(b"", content),
    }
    objects.update(extra_objects or {})
    pdfwrite.write(path, objects)


def image_pdf(path):
    # A 4 x 4 RGB image of four colour bands, and text away from it.
    samples = b"".join(bytes(c) * 4 for c in ([255, 0, 0], [0, 160, 0], [0, 0, 255], [200, 200, 0]))
    image = pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB "
                            b"/BitsPerComponent 8", samples)
    page_pdf(path, b"q 80 0 0 80 100 500 cm /Im0 Do Q BT /F1 18 Tf 100 200 Td (Still here) Tj ET",
             b"/XObject << /Im0 6 0 R >>", {6: image})


TEXT_PAGES = {
    "lines": b"BT /F1 14 Tf 16 TL 72 700 Td (Quick brown fox) Tj T* (jumps over) Tj 0 -20 Td "
             b"[(Ke) 80 (rning) -300 (and) ] TJ 2 Tc (spaced) ' 0 Tc 6 Tw (word spacing here) Tj ET",
    "scaled": b"BT /F1 1 Tf 18 0 0 18 72 600 Tm (Scaled text) Tj 0 -1.5 Td (next line) Tj ET",
}

# (name, content, edit arguments): each moves by whole pixels at 72 dpi. The
# mid-line text starts a quarter point off the pixel grid: a glyph placed on a
# pixel edge falls on either side of it by the last bit of a decimal number.
MOVE_CASES = [
    ("block", b"BT /F1 24 Tf 100 500 Td (Block) Tj 0 -30 Td (Second) Tj ET "
              b"BT /F1 18 Tf 100 200 Td (Stays) Tj ET", ["--move-text", "0", "40", "-100"]),
    ("mid-line", b"BT /F1 24 Tf 100.25 400.25 Td (Left ) Tj /F1 20 Tf (Mid) Tj 60 -30 Td (Below) Tj ET "
                 b"BT /F1 18 Tf 100 200 Td (Stays) Tj ET", ["--move-text", "1", "30", "120"]),
    ("scaled-token", b"BT /F1 1 Tf 20 0 0 20 100 400 Tm (First ) Tj (Moved) Tj ( Last) Tj ET",
     ["--tokens", "--move-text", "1", "0", "150"]),
    ("scaled-delete", b"BT /F1 1 Tf 20 0 0 20 100 400 Tm (Gone ) Tj (Kept) Tj 0 -2 Td (Below) Tj ET",
     ["--tokens", "--delete-text", "0"]),
]


def words(pdf):
    """(xMin, yMin, xMax, yMax, text) of pdftotext -bbox, y up."""
    out = []
    for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>',
                         run(["pdftotext", "-bbox", pdf, "-"])):
        x0, y0, x1, y1 = (float(v) for v in m.groups()[:4])
        out.append((x0, HEIGHT - y1, x1, HEIGHT - y0, html.unescape(m.group(5))))
    return out


def glyphs(tool, pdf):
    """(x0, y0, x1, y1, text) of every glyph of text-blocks."""
    out = []
    for line in run([tool, "text-blocks", pdf, "1"]).splitlines():
        f = line.split(" ", 8)
        if f[0] == "glyph":
            out.append((float(f[3]), float(f[4]), float(f[5]), float(f[6]), f[8] if len(f) > 8 else ""))
    return out


def check_boxes(tool, tmp):
    for name, content in TEXT_PAGES.items():
        pdf = os.path.join(tmp, name + ".pdf")
        page_pdf(pdf, content)
        ours = [g for g in glyphs(tool, pdf) if g[4].strip()]
        for x0, y0, x1, y1, text in words(pdf):
            inside = [g for g in ours if x0 - 0.5 <= (g[0] + g[2]) / 2 <= x1 + 0.5 and y0 <= (g[1] + g[3]) / 2 <= y1]
            if not inside:
                fail("%s: no glyphs in the word %r" % (name, text))
                continue
            u0, u1 = min(g[0] for g in inside), max(g[2] for g in inside)
            if abs(u0 - x0) > 1 or abs(u1 - x1) > 1:
                fail("%s: word %r spans %.2f..%.2f, its glyphs %.2f..%.2f" % (name, text, x0, x1, u0, u1))


def render(pdf, base, renderer="pdftoppm"):
    if renderer == "mutool":
        subprocess.run(["mutool", "draw", "-q", "-r", "72", "-o", base + ".ppm", pdf], check=True)
    else:
        subprocess.run(["pdftoppm", "-r", "72", "-singlefile", pdf, base], check=True)
    return ppmimage.parse_ppm(open(base + ".ppm", "rb").read())


# The moves are checked in each renderer there is: every one draws the moved
# object's pixels the same after a whole-pixel move.
RENDERERS = ["pdftoppm"] + (["mutool"] if shutil.which("mutool") else [])


def pixel_box(box):
    """Pixel columns and rows (top down) that the user-space box touches."""
    x0, y0, x1, y1 = box
    return int(x0) - 1, int(HEIGHT - y1) - 1, int(x1) + 2, int(HEIGHT - y0) + 2


def near_edge(px, py, b, band=2):
    x0, y0, x1, y1 = b
    inside = x0 - band <= px < x1 + band and y0 - band <= py < y1 + band
    deep = x0 + band <= px < x1 - band and y0 + band <= py < y1 - band
    return inside and not deep


def compare_moved(name, before, after, src, dx, dy):
    """after is before with the pixels of src moved by (dx, dy) (pixels, down positive)."""
    width, height, _ = before
    dst = (src[0] + dx, src[1] + dy, src[2] + dx, src[3] + dy)
    bad = 0
    for py in range(height):
        for px in range(width):
            if near_edge(px, py, src) or near_edge(px, py, dst):
                continue
            if dst[0] <= px < dst[2] and dst[1] <= py < dst[3]:
                want = ppmimage.pixel(before, px - dx, py - dy)
            elif src[0] <= px < src[2] and src[1] <= py < src[3]:
                want = (255, 255, 255)
            else:
                want = ppmimage.pixel(before, px, py)
            if ppmimage.pixel(after, px, py) != want:
                bad += 1
    if bad:
        fail("%s: %d pixels differ from the moved picture" % (name, bad))


def check_edits(tool, tmp):
    cases = [("image", None, ["--move-image", "0", "-30", "50"])] + MOVE_CASES
    for name, content, edit in cases:
        pdf, out = os.path.join(tmp, name + ".pdf"), os.path.join(tmp, name + "-out.pdf")
        if content is None:
            image_pdf(pdf)
        else:
            page_pdf(pdf, content)
        try:
            printed = run([tool, "edit", pdf, out, "--page", "1"] + edit)
        except subprocess.CalledProcessError as e:
            fail("%s: edit failed: %s" % (name, e.stderr.strip()))
            continue
        box = [float(v) for v in re.search(r"^box (\S+) (\S+) (\S+) (\S+)", printed, re.M).groups()]
        check = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
        if check.returncode != 0 or "No syntax or stream encoding errors" not in check.stdout:
            fail("%s: qpdf --check: %s %s" % (name, check.stdout.strip(), check.stderr.strip()))
        src = pixel_box(box)
        for renderer in RENDERERS:
            before = render(pdf, os.path.join(tmp, name + "-before-" + renderer), renderer)
            after = render(out, os.path.join(tmp, name + "-after-" + renderer), renderer)
            what = "%s (%s)" % (name, renderer)
            if "--delete-text" in edit:
                # Deleted: blank where it was, the rest unchanged.
                compare_moved(what, before, after, src, 10000, 10000)
            else:
                dx, dy = int(edit[-2]), int(edit[-1])
                compare_moved(what, before, after, src, dx, -dy)


def check_text_edits(tool, tmp):
    """--set-text shows the new text where the old was; --fill-color paints
    the block red and leaves the rest of the page alone."""
    pdf = os.path.join(tmp, "retext.pdf")
    page_pdf(pdf, b"BT /F1 24 Tf 100 500 Td (Old words) Tj ET BT /F1 18 Tf 100 200 Td (Stays) Tj ET")
    for name, edit in (("set-text", ["--set-text", "0", "New words"]), ("fill-color", ["--fill-color", "0", "1", "0", "0"])):
        out = os.path.join(tmp, name + "-out.pdf")
        try:
            printed = run([tool, "edit", pdf, out, "--page", "1"] + edit)
        except subprocess.CalledProcessError as e:
            fail("%s: edit failed: %s" % (name, e.stderr.strip()))
            continue
        check = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
        if check.returncode != 0 or "No syntax or stream encoding errors" not in check.stdout:
            fail("%s: qpdf --check: %s" % (name, check.stdout.strip()))
        texts = [w[4] for w in words(out)]
        want = ["New", "words", "Stays"] if name == "set-text" else ["Old", "words", "Stays"]
        if texts != want:
            fail("%s: the words are %r" % (name, texts))
        if name != "fill-color":
            continue
        box = pixel_box([float(v) for v in re.search(r"^box (\S+) (\S+) (\S+) (\S+)", printed, re.M).groups()])
        before = render(pdf, os.path.join(tmp, name + "-before"))
        after = render(out, os.path.join(tmp, name + "-after"))
        width, height, _ = before
        red = changed = 0
        for py in range(height):
            for px in range(width):
                a, b = ppmimage.pixel(before, px, py), ppmimage.pixel(after, px, py)
                inside = box[0] <= px < box[2] and box[1] <= py < box[3]
                if inside and b[0] > 200 and b[1] < 60 and b[2] < 60:
                    red += 1
                elif not inside and a != b:
                    changed += 1
        if red < 50 or changed:
            fail("%s: %d red pixels in the box, %d changed outside it" % (name, red, changed))


def check_bad_fill_colors(tool, tmp):
    """--fill-color takes three numbers from 0 to 1: anything else is one
    sentence on standard error, exit 2, and no file written (the numbers
    were written as given: 2 0 0 rg, -3 0 0 rg, or a usage dump)."""
    pdf = os.path.join(tmp, "colors.pdf")
    page_pdf(pdf, b"BT /F1 24 Tf 100 500 Td (Old words) Tj ET")
    out = os.path.join(tmp, "colors-out.pdf")
    for numbers in (["nan", "0", "0"], ["1e999", "0", "0"], ["-3", "0", "0"], ["2", "0", "0"], ["0", "1", "0", "0.5"],
                    ["1", "0"], ["r", "g", "b"], ["0", "inf", "0"]):
        if os.path.exists(out):
            os.remove(out)
        r = subprocess.run([tool, "edit", pdf, out, "--page", "1", "--fill-color", "0"] + numbers,
                           capture_output=True, text=True)
        lines = r.stderr.strip().splitlines()
        if r.returncode != 2 or len(lines) != 1 or not lines[0].startswith("tavro-tool: edit --fill-color "):
            fail("fill-color %s: exit %d, %r" % (" ".join(numbers), r.returncode, r.stderr[:200]))
        if os.path.exists(out):
            fail("fill-color %s: a file was written" % " ".join(numbers))


def check_quads(tool, tmp):
    pdf = os.path.join(tmp, "quads.pdf")
    page_pdf(pdf, b"BT /F1 16 Tf 80 500 Td (One line of words) Tj 0 -40 Td (Another line) Tj ET")
    line = [w for w in words(pdf) if abs(w[1] - words(pdf)[0][1]) < 1]
    quads = [l.split() for l in run([tool, "quads", pdf, "1", "70", "495", "400", "515"]).splitlines()]
    if len(quads) != 1:
        fail("quads: %d quadrilaterals over one line" % len(quads))
        return
    q = [float(v) for v in quads[0][1:9]]
    left, right = min(q[0::2]), max(q[0::2])
    if abs(left - line[0][0]) > 1 or abs(right - line[-1][2]) > 1:
        fail("quads: %.2f..%.2f against the words' %.2f..%.2f" % (left, right, line[0][0], line[-1][2]))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    for program in ("pdftoppm", "pdftotext", "qpdf"):
        if shutil.which(program) is None:
            skips.missing_tool(program)
            return 77
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        check_boxes(tool, tmp)
        check_edits(tool, tmp)
        check_text_edits(tool, tmp)
        check_bad_fill_colors(tool, tmp)
        check_quads(tool, tmp)
    print("%d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
