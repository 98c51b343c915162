#!/usr/bin/env python3
"""Checks `tavro-tool layout-util lines` against `pdftotext -tsv` on
single-column documents made at test time: LaTeX articles in Latin Modern at
10 and 12 pt with footnotes and inline math (`pdflatex`), and a text document
with headings of several sizes (`soffice --headless --convert-to pdf`). Per
page, the number of clustered lines must equal the number of level-4 lines of
pdftotext within 1 %, and every word must land in the line that holds the
other words of its pdftotext line, a line of its own for each pdftotext line.

Usage: layout-lines-check.py TAVRO_TOOL. Exits 77 (skipped) when pdftotext
or both document makers are missing."""

import collections
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import made_docs  # noqa: E402
import skips  # noqa: E402

WORDS = ("The sorter gathers the words of a page into lines by the vertical centre of each word, "
         "and neighbouring positions closer than the row tolerance are merged into one line. ")


def latex(size):
    body = []
    for k in range(1, 6):
        body.append("\\section{Part %d}" % k)
        if k <= 2:
            body.append(WORDS * 3 + "Inline math such as $x^2 + y_i = \\sqrt{z}$ and $\\sum_{k=1}^n a_k$ "
                        "stays on its line.\\footnote{A footnote of part %d, set smaller.} " % k + WORDS * 2)
        body.append(WORDS * 4)
    return ("\\documentclass[%dpt]{article}\n\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n"
            "\\begin{document}\n%s\n\\end{document}\n" % (size, "\n\n".join(body)))


def fodt():
    paras = []
    for k, size in enumerate((24, 18, 14, 11)):
        paras.append('<text:h text:style-name="H%d" text:outline-level="%d">Heading at %d points</text:h>'
                     % (k, k + 1, size))
        paras.append('<text:p text:style-name="Body">%s</text:p>' % (WORDS * 4))
    styles = "".join('<style:style style:name="H%d" style:family="paragraph"><style:text-properties '
                     'fo:font-size="%dpt" fo:font-weight="bold"/></style:style>' % (k, s)
                     for k, s in enumerate((24, 18, 14, 11)))
    styles += ('<style:style style:name="Body" style:family="paragraph"><style:text-properties fo:font-size="11pt"/>'
               '</style:style>')
    return """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>%s</office:automatic-styles>
 <office:body><office:text>%s</office:text></office:body>
</office:document>
""" % (styles, "\n".join(paras))


def rows_of(extents):
    """pdftotext's lines as rows: pieces of one row side by side (a section
    number and its title) share their vertical extent and become one row.
    None when lines overlap only in part (pieces raised or lowered against
    their row, or columns side by side): the page is no single column."""
    rows = {}
    row = None  # (top, bottom, number)
    for top, bottom, key in sorted(extents):
        # Font boxes of neighbouring rows may overlap a little.
        overlap = min(bottom, row[1]) - max(top, row[0]) if row else 0
        smaller = min(bottom - top, row[1] - row[0]) if row else 0
        if row and overlap >= 0.8 * smaller:
            row = (min(top, row[0]), max(bottom, row[1]), row[2])
        elif row and overlap > 0.3 * smaller:
            return None
        else:
            row = (top, bottom, len(set(rows.values())))
        rows[key] = row[2]
    return rows


def check(tool, name, pdf, folder):
    """Failures of one document."""
    tsv = os.path.join(folder, name + ".tsv")
    subprocess.run(["pdftotext", "-tsv", pdf, tsv], check=True, timeout=120)
    words = collections.defaultdict(list)  # page -> [(line key, centre)]
    lines = collections.defaultdict(set)
    extents = collections.defaultdict(list)  # page -> [(top, bottom, line key)]
    with open(tsv, encoding="utf-8", errors="replace") as f:
        for row in f:
            c = row.rstrip("\n").split("\t")
            if len(c) < 12 or not c[0].isdigit():
                continue
            page, key = int(c[1]), (c[2], c[3], c[4])
            if c[0] == "4":
                lines[page].add(key)
                extents[page].append((float(c[7]), float(c[7]) + float(c[9]), key))
            elif c[0] == "5":
                words[page].append((key, int(float(c[7]) + float(c[9]) / 2)))
    out = subprocess.run([tool, "layout-util", "lines", tsv], stdout=subprocess.PIPE, check=True, timeout=120)
    ours = collections.defaultdict(list)
    for row in out.stdout.decode().splitlines():
        head, tail = row.split(": ")
        ours[int(head.split()[1])].append(int(tail.split()[0]))
    failures = 0
    checked = 0
    for page in sorted(lines):
        rows = rows_of(extents[page])
        if rows is None:
            print("%s page %d: not a single column of lines for pdftotext, left out" % (name, page))
            continue
        checked += 1
        lines[page] = set(rows.values())
        words[page] = [(rows[key], centre) for key, centre in words[page]]
        want, got = len(lines[page]), len(ours[page])
        if abs(got - want) > 0.01 * want:
            print("FAIL %s page %d: %d lines, pdftotext has %d" % (name, page, got, want))
            failures += 1
        # Each word goes to the nearest clustered line (a tie to the smaller).
        placed = collections.defaultdict(set)
        for key, centre in words[page]:
            placed[key].add(min(ours[page], key=lambda v: (abs(v - centre), v)))
        split = [k for k, v in placed.items() if len(v) > 1]
        owners = collections.Counter(next(iter(v)) for v in placed.values() if len(v) == 1)
        shared = [v for v, n in owners.items() if n > 1]
        if split or shared:
            print("FAIL %s page %d: %d pdftotext lines split, %d of our lines shared" %
                  (name, page, len(split), len(shared)))
            failures += 1
        print("%s page %d: %d lines (pdftotext %d), %d words" % (name, page, got, want, len(words[page])))
    return failures, checked


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if shutil.which("pdftotext") is None:
        skips.missing_tool("pdftotext")
        return 77
    tool = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        made = [("article10", made_docs.latex_pdf(folder, "article10", latex(10))),
                ("article12", made_docs.latex_pdf(folder, "article12", latex(12))),
                ("office", made_docs.office_pdf(folder, "office", fodt()))]
        made = [(n, p) for n, p in made if p]
        if not made:
            skips.missing_tool("pdflatex or soffice", "every document")
            return 77
        results = [check(tool, n, p, folder) for n, p in made]
    failures = sum(f for f, _ in results)
    pages = sum(c for _, c in results)
    print("%d documents, %d pages checked, %d failures" % (len(made), pages, failures))
    if pages == 0:
        print("FAIL: no page to compare")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
