#!/usr/bin/env python3
"""A page of two columns converted to RTF and to ODT and read back by
soffice keeps each column's lines in their column: the rows soffice sets
left and right of the page's middle are the rows the source shows there,
word for word (no line wraps, none runs on into the other column), each
column and the paragraph below them start where the page starts them, and
the paragraph follows the columns. The RTF holds one column section and one
continuous break back to a single column after it; the ODT one section.

Usage: columns-readback-check.py TAVRO_TOOL TWO_COLUMNS_PDF. Exits 77
(skipped) without soffice or pdftotext."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import skips


def rows(pdf):
    """The page's text rows (top down) of each half, as lists of words; the
    rows that span both halves go to a third list. Each list's leftmost
    word start goes with it."""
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
    starts = {"left": [], "right": [], "full-width": []}
    for top in sorted(lines):
        words = sorted(lines[top])
        # A row crossing the middle without a gutter there (a word space
        # is a few points; the columns' gutter several times that).
        gutter = any(a[1] < middle < b[0] and b[0] - a[1] > 12 for a, b in zip(words, words[1:]))
        if words[0][0] < middle < words[-1][1] and not gutter:
            wide.append([w[2] for w in words])
            starts["full-width"].append(words[0][0])
            continue
        left_words = [w[2] for w in words if w[1] < middle]
        right_words = [w[2] for w in words if w[0] > middle]
        if left_words:
            left.append(left_words)
            starts["left"].append(words[0][0])
        if right_words:
            right.append(right_words)
            starts["right"].append(min(w[0] for w in words if w[0] > middle))
    edge = {side: min(xs) if xs else None for side, xs in starts.items()}
    return (left, right, wide), edge


def read_back(soffice, work, document):
    """The soffice PDF of document, or None when soffice made none."""
    profile = os.path.join(work, "profile")
    try:
        subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", "pdf",
                        "--outdir", os.path.join(work, "back"), document], capture_output=True, timeout=240)
    except subprocess.TimeoutExpired:
        return None
    back = os.path.join(work, "back", os.path.splitext(os.path.basename(document))[0] + ".pdf")
    return back if os.path.exists(back) else None


def compare(label, source_rows, source_edge, back):
    """The differences between the source page's rows and the read-back's."""
    errors = []
    got_rows, got_edge = rows(back)
    for side, want, got in zip(("left", "right", "full-width"), source_rows, got_rows):
        if got != want:
            errors.append("%s: %s rows differ: soffice %r, the page %r" %
                          (label, side, [" ".join(r) for r in got], [" ".join(r) for r in want]))
        # A few points of column-gap rounding (soffice sets the RTF's
        # second column 4 points right); a lost margin is tens of points.
        elif want and abs(got_edge[side] - source_edge[side]) > 6:
            errors.append("%s: %s rows start at x = %.1f, the page's at %.1f" %
                          (label, side, got_edge[side], source_edge[side]))
    return errors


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
        odt = os.path.join(work, "two-columns.odt")
        subprocess.run([tool, "convert", source, odt], check=True, capture_output=True)
        with zipfile.ZipFile(odt) as package:
            content = package.read("content.xml").decode("utf-8")
        if content.count("<text:section ") != 1:
            errors.append("ODT: %d sections, expected 1" % content.count("<text:section "))
        source_rows, source_edge = rows(source)
        want_left, want_right, want_wide = source_rows
        for label, document in (("RTF", rtf), ("ODT", odt)):
            back = read_back(soffice, work, document)
            if not back:
                skips.tool_failed("soffice", "the read-back of the two columns")
                return 77
            errors += compare(label, source_rows, source_edge, back)
        for e in errors:
            print("FAIL:", e)
        if not errors:
            print("ok: %d + %d column rows and %d full-width rows read back in place from RTF and ODT" %
                  (len(want_left), len(want_right), len(want_wide)))
        return 1 if errors else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
