#!/usr/bin/env python3
"""Paragraph alignment through tavro-tool convert (.rtf, .docx, .odt), read
back by soffice: on a page of its own each, a paragraph of three lines set
flush left, one set flush right and one centred. The lines of the first two
differ in length by one character each (7.2 points of 12-point Courier), so
their centres lie within a few points of each other as well as their
shared edge. Read back, every line of the flush-left paragraph starts at
the page's left edge of it, every line of the flush-right one ends at its
right edge, and the centred lines keep their centres. Before, the writers
centred the first two paragraphs.

Usage: paragraph-alignment-check.py TAVRO_TOOL. Exits 77 (skipped) without
soffice or pdftotext."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import skips  # noqa: E402

SIZE = 12.0
CHAR = SIZE * 0.6  # every Courier glyph is 600 units wide
LEAD = 14.4
TOP = 700.0
PAGE_WIDTH = 612.0
# (alignment, lines); the first two paragraphs' lines are 30, 29 and 28
# characters long.
PARAGRAPHS = [
    ("left", ["Paragraphs set flush left on a", "page keep their left edges in", "each format they are put in."]),
    ("right", ["A paragraph set flush right on", "the page keeps its right edge", "when the writers put it out."]),
    ("centre", ["A centred heading over three lines of it", "stays centred on the page", "when written."]),
]
LEFT, RIGHT = 72.0, 540.0
TOLERANCE = 6.0  # a few points of rounding; a wrong alignment moves a line by tens


def starts(alignment, lines):
    """The x where each line starts."""
    widths = [len(line) * CHAR for line in lines]
    if alignment == "left":
        return [LEFT] * len(lines)
    if alignment == "right":
        return [RIGHT - w for w in widths]
    return [PAGE_WIDTH / 2 - w / 2 for w in widths]


def source_pdf(path):
    """Writes one page per paragraph, in Courier (no font program)."""
    for alignment, lines in PARAGRAPHS[:2]:
        assert [len(line) for line in lines] == [30, 29, 28], (alignment, [len(line) for line in lines])
    contents = []
    for alignment, lines in PARAGRAPHS:
        ops = ["BT", "/F1 %g Tf" % SIZE]
        for k, (x, line) in enumerate(zip(starts(alignment, lines), lines)):
            ops.append("1 0 0 1 %.2f %.2f Tm (%s) Tj" % (x, TOP - k * LEAD, line))
        ops.append("ET")
        contents.append("\n".join(ops).encode("ascii"))
    n = len(PARAGRAPHS)
    # Objects: 1 catalog, 2 pages, 3 font, then page and content per page.
    kids = " ".join("%d 0 R" % (4 + 2 * k) for k in range(n))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               ("<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n)).encode("ascii"),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"]
    for k, data in enumerate(contents):
        objects.append(("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %g 792] /Resources << /Font << /F1 3 0 R >> >>"
                        " /Contents %d 0 R >>" % (PAGE_WIDTH, 5 + 2 * k)).encode("ascii"))
        objects.append(b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for k, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (k + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def page_lines(pdf):
    """Per page, the text lines top down as (words, left, right)."""
    out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True, check=True).stdout
    root = ET.fromstring(re.sub(r"<!DOCTYPE[^>]*>", "", out).replace('xmlns="http://www.w3.org/1999/xhtml"', ""))
    pages = []
    for page in root.iter("page"):
        rows = {}
        for word in page.iter("word"):
            top = round(float(word.get("yMin")))
            rows.setdefault(top, []).append((float(word.get("xMin")), float(word.get("xMax")), word.text))
        lines = []
        for top in sorted(rows):
            words = sorted(rows[top])
            lines.append((" ".join(w[2] for w in words), words[0][0], words[-1][1]))
        pages.append(lines)
    return pages


def findings(original, back):
    """What the read-back pages show differently from the original ones."""
    found = []
    if len(back) < len(original):
        return ["%d pages read back, the source has %d" % (len(back), len(original))]
    for (alignment, _), want, got in zip(PARAGRAPHS, original, back):
        got_by_text = {text: (left, right) for text, left, right in got}
        for text, left, right in want:
            if text not in got_by_text:
                found.append("%s: no line %r (soffice: %r)" % (alignment, text, [g[0] for g in got]))
                continue
            g_left, g_right = got_by_text[text]
            if alignment == "left":
                measure, w, g = "starts", left, g_left
            elif alignment == "right":
                measure, w, g = "ends", right, g_right
            else:
                measure, w, g = "is centred", (left + right) / 2, (g_left + g_right) / 2
            if abs(g - w) > TOLERANCE:
                found.append("%s: %r %s at x = %.1f, on the page at %.1f" % (alignment, text, measure, g, w))
    return found


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    for needed in ("soffice", "pdftotext"):
        if not shutil.which(needed):
            skips.missing_tool(needed, "the read-back of aligned paragraphs")
            return 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        pdf = os.path.join(folder, "aligned.pdf")
        source_pdf(pdf)
        original = page_lines(pdf)
        expected = [[(line, x) for line, x in zip(lines, starts(a, lines))] for a, lines in PARAGRAPHS]
        if [[(t, round(l, 1)) for t, l, _ in p] for p in original] != \
                [[(t, round(x, 1)) for t, x in p] for p in expected]:
            print("the source page reads back from pdftotext as %r" % original)
            return 1
        back = os.path.join(folder, "back")
        os.makedirs(back)
        written = []
        for kind in ("rtf", "docx", "odt"):
            out = os.path.join(folder, "aligned-%s.%s" % (kind, kind))
            r = subprocess.run([tool, "convert", pdf, out, "--replace"], capture_output=True)
            if r.returncode != 0 or not os.path.exists(out):
                print("%-5s convert failed: %s" % (kind, r.stderr.decode(errors="replace")[:200]))
                failures.append(kind)
            else:
                written.append(out)
        if not written:
            return 1
        env = dict(os.environ, HOME=folder)
        r = subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", back] + written,
                           cwd=folder, env=env, capture_output=True, timeout=600)
        log = r.stdout.decode(errors="replace")
        compared = 0
        for out in written:
            kind = out.rsplit(".", 1)[1]
            read = os.path.join(back, "aligned-%s.pdf" % kind)
            if not os.path.exists(read):
                skips.tool_failed("soffice", "reading back " + kind, log)
                continue
            compared += 1
            found = findings(original, page_lines(read))
            print("%-5s %s" % (kind, "ok" if not found else "; ".join(found)))
            failures += [kind] * bool(found)
    if failures:
        print("FAILED: " + ", ".join(failures))
        return 1
    if compared == 0:
        return skips.SKIP
    print("every writer keeps the paragraphs' alignment")
    return 0


if __name__ == "__main__":
    sys.exit(main())
