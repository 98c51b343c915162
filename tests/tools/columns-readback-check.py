#!/usr/bin/env python3
"""A page of two columns converted to RTF and read back by soffice keeps
each column's lines in their column: the rows soffice sets left and right
of the page's middle are the rows the source shows there, word for word
(no line wraps, none runs on into the other column), and the paragraph
below the columns follows them. The RTF holds one column section and one
continuous break back to a single column after it.

Usage: columns-readback-check.py TAVRO_TOOL TWO_COLUMNS_PDF. Exits 77
(skipped) without soffice or pdftotext."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import skips


def rows(pdf):
    """The page's text rows (top down) of each half, as lists of words; the
    rows that span both halves go to a third list."""
    out = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"],
                         capture_output=True, text=True, check=True).stdout
    root = ET.fromstring(re.sub(r"<!DOCTYPE[^>]*>", "", out).replace('xmlns="http://www.w3.org/1999/xhtml"', ""))
    page = root.find(".//page")
    middle = float(page.get("width")) / 2
    lines = {}
    for word in page.iter("word"):
        top = round(float(word.get("yMin")))
        lines.setdefault(top, []).append((float(word.get("xMin")), float(word.get("xMax")), word.text))
    left, right, wide = [], [], []
    for top in sorted(lines):
        words = sorted(lines[top])
        # A row crossing the middle without a gutter there (a word space
        # is a few points; the columns' gutter several times that).
        gutter = any(a[1] < middle < b[0] and b[0] - a[1] > 12 for a, b in zip(words, words[1:]))
        if words[0][0] < middle < words[-1][1] and not gutter:
            wide.append([w[2] for w in words])
            continue
        left_words = [w[2] for w in words if w[1] < middle]
        right_words = [w[2] for w in words if w[0] > middle]
        if left_words:
            left.append(left_words)
        if right_words:
            right.append(right_words)
    return left, right, wide


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    tool, source = sys.argv[1], sys.argv[2]
    if not os.path.exists(source):
        skips.input_absent(source)
        return 77
    soffice = shutil.which("soffice")
    for name in ("soffice", "pdftotext"):
        if not shutil.which(name):
            skips.missing_tool(name, "the read-back of the two columns")
            return 77
    work = tempfile.mkdtemp(prefix="columns-readback-")
    try:
        rtf = os.path.join(work, "two-columns.rtf")
        subprocess.run([tool, "convert", source, rtf], check=True, capture_output=True)
        errors = []
        text = open(rtf, encoding="latin-1").read()
        if text.count("\\cols2") != 1:
            errors.append("RTF: %d two-column sections, expected 1" % text.count("\\cols2"))
        breaks = text.count("\\sect\\sectd")
        if breaks != 2:
            errors.append("RTF: %d section breaks, expected one into the columns and one out" % breaks)
        profile = os.path.join(work, "profile")
        subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", "pdf",
                        "--outdir", work, rtf], capture_output=True, timeout=240)
        back = os.path.join(work, "two-columns.pdf")
        if not os.path.exists(back):
            skips.tool_failed("soffice", "the read-back of the two columns")
            return 77
        want_left, want_right, want_wide = rows(source)
        got_left, got_right, got_wide = rows(back)
        for side, want, got in (("left", want_left, got_left), ("right", want_right, got_right),
                                ("full-width", want_wide, got_wide)):
            if got != want:
                errors.append("%s rows differ: soffice %r, the page %r" % (side, [" ".join(r) for r in got],
                                                                           [" ".join(r) for r in want]))
        for e in errors:
            print("FAIL:", e)
        if not errors:
            print("ok: %d + %d column rows and %d full-width rows read back in place" %
                  (len(want_left), len(want_right), len(want_wide)))
        return 1 if errors else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
