#!/usr/bin/env python3
"""Checks that turned text reaches tavro-tool text (plain, --raw, --tsv),
search and convert.

Two small pdfwrite pages: an upright page with words turned by 0, 30, 90,
180 and 270 degrees between two upright lines, and a page of /Rotate 90
with words at 0, 90, 180 and 270 degrees (pdftotext -raw breaks a
30-degree word there into letters). Per page:

- the words of `tavro-tool text`, of `text --raw` and of the word rows of
  `text --tsv` against those of `pdftotext -raw`: the word multisets equal
  (recall and precision 1), so each turned word reads as one word in its
  own direction, not one letter a line;
- `tavro-tool search` finds each turned word exactly once, and the hit's
  centre lies within 3 pt of the centre of pdftotext -tsv's box of that
  word (when pdftotext gives the word whole);
- on the upright page, the exact-layout RTF of `tavro-tool convert` holds
  every turned word.

Usage: turned-text-check.py TAVRO_TOOL. Exits 77 (skipped) without
pdftotext."""

import collections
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
import skips  # noqa: E402

UPRIGHT = [(72, 720, b"Upright words on the first line"), (72, 100, b"Closing words near the bottom")]
TURNED = {
    "upright": [(30, 100, 500, b"Slanted"), (90, 500, 300, b"Climbing"), (180, 400, 150, b"Upsidedown"),
                (270, 560, 600, b"Descending"), (90, 40, 250, b"Two turned words")],
    "rotate90": [(90, 500, 300, b"Climbing"), (180, 400, 150, b"Upsidedown"), (270, 560, 600, b"Descending")],
}


def page(name):
    content = b""
    for x, y, text in UPRIGHT:
        content += b"BT /F1 12 Tf %d %d Td (%s) Tj ET " % (x, y, text)
    for angle, x, y, text in TURNED[name]:
        c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
        content += b"BT /F1 14 Tf %.4f %.4f %.4f %.4f %d %d Tm (%s) Tj ET " % (c, s, -s, c, x, y, text)
    extra = b"/Rotate 90" if name == "rotate90" else b""
    return {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> >> " + extra + b" >>",
        4: pdfwrite.stream(b"", content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    }


def run(args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if r.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(args[:2]), r.returncode, r.stderr.decode()[-300:]))
    return r.stdout.decode("utf-8", errors="replace")


def tsv_boxes(pdf):
    boxes = {}
    for line in run(["pdftotext", "-tsv", pdf, "-"]).splitlines():
        c = line.split("\t")
        if len(c) == 12 and c[0] == "5":
            left, top, width, height = map(float, c[6:10])
            boxes.setdefault(c[11], []).append((left + width / 2, top + height / 2))
    return boxes


HIT = re.compile(r"^page 1: (\S+) (\S+) (\S+) (\S+)$", re.M)


def check_page(tool, folder, name):
    pdf = os.path.join(folder, name + ".pdf")
    pdfwrite.write(pdf, page(name))
    findings = []
    theirs = collections.Counter(run(["pdftotext", "-raw", pdf, "-"]).split())
    tsv = [c[11] for c in (line.split("\t") for line in run([tool, "text", pdf, "--tsv"]).splitlines())
           if len(c) == 12 and c[0] == "5"]
    for form, words in (("text", run([tool, "text", pdf]).split()), ("--raw", run([tool, "text", pdf, "--raw"]).split()),
                        ("--tsv", tsv)):
        ours = collections.Counter(words)
        if ours != theirs:
            findings.append("%s (%s): words differ: missing %s, extra %s" % (
                name, form, sorted((theirs - ours).elements()), sorted((ours - theirs).elements())))
    boxes = tsv_boxes(pdf)
    for angle, _, _, text in TURNED[name]:
        word = text.decode().split()[0]
        hits = [tuple(map(float, m.groups())) for m in HIT.finditer(run([tool, "search", pdf, word]))]
        if len(hits) != 1:
            findings.append("%s: %d hits of %s (%d degrees)" % (name, len(hits), word, angle))
            continue
        x0, y0, x1, y1 = hits[0]
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        # pdftotext breaks a word at 30 degrees into pieces: no box to
        # compare with.
        if word in boxes and not any(abs(cx - bx) < 3 and abs(cy - by) < 3 for bx, by in boxes.get(word, [])):
            findings.append("%s: the hit of %s (%d degrees) at %.1f %.1f lies on no pdftotext box of it %s" % (
                name, word, angle, cx, cy, boxes.get(word)))
    if name == "upright":
        rtf = os.path.join(folder, name + ".rtf")
        run([tool, "convert", pdf, rtf])
        with open(rtf, "rb") as f:
            data = f.read()
        for angle, _, _, text in TURNED[name]:
            if text not in data:
                findings.append("%s: the RTF lacks %s (%d degrees)" % (name, text.decode(), angle))
    return findings


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not shutil.which("pdftotext"):
        skips.missing_tool("pdftotext")
        return 77
    tool = sys.argv[1]
    findings = []
    with tempfile.TemporaryDirectory() as folder:
        for name in TURNED:
            findings += check_page(tool, folder, name)
    for f in findings:
        print("FAIL: " + f)
    print("turned text: %d findings" % len(findings))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
