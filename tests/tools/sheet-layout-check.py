#!/usr/bin/env python3
"""Checks the spreadsheet conversion of tavro-tool by a band layout
(convert OUT.csv --layout FILE) on a pdfwrite page of a small table ruled
by vertical column rules, with one run of text ("East West") that a column
line of the layout, drawn as no rule, crosses in its space:

- with the layout's column lines at the rules, each word lands in the
  column between its lines, and a column of no text between two lines
  stays an empty column of the sheet;
- split 0 keeps the crossing run in one cell, split 1 cuts it at the line,
  split 2 (at least one space at the line) too, split 3 (two spaces) not,
  the run then going to the column most of it lies in;
- a second band lower on the page takes its own column lines;
- the layout's row lines make each band one sheet row: with the table's
  rows in one band its columns become cells of several lines (quoted, the
  line breaks kept), and with CountEmptyLineRows=1 a band holding no text
  between two rows is an empty row;
- the words of every cell are those pdftotext reads from the page (skipped
  without pdftotext);
- a bad layout file is refused with exit 2 and a message naming its line,
  and no output is written.

Usage: sheet-layout-check.py TAVRO_TOOL."""

import csv
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import skips  # noqa: E402

failures = []

# (text, x, y): y from the top of the page (the conversion's page space);
# 10-point Helvetica.
WORDS = [
    ("Region", 72, 100), ("Units", 270, 100), ("Price", 360, 100),
    ("North", 72, 115), ("12", 270, 115), ("3.50", 360, 115),
    ("South", 72, 130), ("7", 270, 130), ("12.00", 360, 130),
    # "East " is 20.01 points wide: the space runs from 160.01 to 162.79.
    ("East West", 140, 145),
    # Below 200 the second band, whose one inner line at 250 leaves these
    # two in one column (the first band's line at 161.5 would part them).
    ("Left", 72, 220), ("Right", 180, 220),
]
RULES = [60, 260, 350, 450]
LINES = [60, 161.5, 260, 350, 450]


def make_pdf(path):
    ops = [b"0 0 0 RG 0.5 w"]
    for x in RULES:
        ops.append(b"%.2f %.2f m %.2f %.2f l S" % (x, 792 - 90, x, 792 - 150))
    ops.append(b"BT /F1 10 Tf")
    for text, x, y in WORDS:
        ops.append(b"1 0 0 1 %.2f %.2f Tm (%s) Tj" % (x, 792 - y, text.encode("latin-1")))
    ops.append(b"ET")
    content = b"\n".join(ops)
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
           b" /Resources << /Font << /F1 5 0 R >> >> >>",
        4: pdfwrite.stream(b"", content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    })


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def rows_of(path):
    with open(path, newline="", encoding="utf-8-sig") as f:
        # (the file's line ends are CR LF, in a cell's kept line breaks too)
        rows = [[cell.replace("\r\n", "\n") for cell in row] for row in csv.reader(f)]
    # Trailing empty cells and empty rows say nothing about the columns.
    out = []
    for row in rows:
        while row and row[-1] == "":
            row.pop()
        if row:
            out.append(row)
    return out


def convert(tool, pdf, out, layout_text=None, folder=None, options=()):
    args = [tool, "convert", pdf, out, "--replace"]
    if options:
        args += ["--options"] + list(options)
    if layout_text is not None:
        layout = os.path.join(folder, "layout.txt")
        with open(layout, "w") as f:
            f.write(layout_text)
        args += ["--layout", layout]
    r = run(args)
    if r.returncode != 0:
        failures.append("convert %s: exit %d: %s" % (layout_text, r.returncode, r.stderr.decode(errors="replace")))
        return None
    return rows_of(out)


def cells_of(path):
    # Every row, empty ones too; a cell's kept line break as a line feed.
    with open(path, newline="", encoding="utf-8-sig") as f:
        return [[cell.replace("\r\n", "\n") for cell in row] for row in csv.reader(f)]


# Each band a row of the table (the rows' baselines at 100, 115, 130, 145;
# their tops 7 points higher), then a band of one line.
ROW_BANDS = (0, 104, 119, 134)


def layout(split, bands=ROW_BANDS):
    lines = " ".join("%g" % x for x in LINES)
    return ("# the rows of the table with its rules, then a band of one line\n" +
            "".join("band %g %s\n" % (y, lines) for y in bands) + "band 200 60 250\nsplit %d\n" % split)


def main(argv):
    if len(argv) < 1:
        print(__doc__)
        return 2
    tool = argv[0]
    with tempfile.TemporaryDirectory() as folder:
        pdf = os.path.join(folder, "ruled.pdf")
        make_pdf(pdf)
        out = os.path.join(folder, "out.csv")

        head = [["Region", "", "Units", "Price"], ["North", "", "12", "3.50"], ["South", "", "7", "12.00"]]
        lower = [["Left Right"]]
        cases = [
            (0, head + [["East West"]] + lower),
            (1, head + [["East", "West"]] + lower),
            (2, head + [["East", "West"]] + lower),
            # Not cut, the run goes to the column most of it lies in.
            (3, head + [["", "East West"]] + lower),
        ]
        for split, expected in cases:
            got = convert(tool, pdf, out, layout(split), folder)
            if got is not None and got != expected:
                failures.append("split %d: %s, expected %s" % (split, got, expected))
            print("split %d: %s" % (split, got))

        # The table's rows in one band: one sheet row of cells of several
        # lines; the split-0 run goes to the first column.
        merged = [["Region\nNorth\nSouth\nEast West", "", "Units\n12\n7", "Price\n3.50\n12.00"], ["Left Right"]]
        got = convert(tool, pdf, out, layout(0, bands=(0,)), folder)
        if got is not None and got != merged:
            failures.append("one band: %s, expected %s" % (got, merged))
        print("one band: %s" % got)
        # An empty band between the table and the lower band: no row
        # unless counted.
        for count, gap in (("0", 0), ("1", 1)):
            got = convert(tool, pdf, out, layout(1, bands=ROW_BANDS + (160,)), folder,
                          ("CountEmptyLineRows=" + count,))
            if got is None:
                continue
            rows = cells_of(out)
            while rows and not any(rows[-1]):
                rows.pop()
            # The East West row, then the empty rows, then the lower band.
            tail = [r for r in rows[-(gap + 2):]]
            if [c for c in tail[0] if c] != ["East", "West"] or any(any(r) for r in tail[1:-1]) or \
                    [c for c in tail[-1] if c] != ["Left Right"] or len(rows) != 5 + gap:
                failures.append("CountEmptyLineRows=%s: %s" % (count, rows))
            print("CountEmptyLineRows=%s: %s" % (count, rows))

        # The plain conversion, for comparison.
        print("plain: %s" % convert(tool, pdf, out))

        # The words of the cells are the page's words.
        if shutil.which("pdftotext"):
            text = subprocess.run(["pdftotext", "-layout", pdf, "-"], stdout=subprocess.PIPE, check=True,
                                  timeout=60).stdout.decode()
            theirs = sorted(text.split())
            got = convert(tool, pdf, out, layout(1), folder) or []
            ours = sorted(w for row in got for cell in row for w in cell.split())
            if ours != theirs:
                failures.append("words: %s against pdftotext %s" % (ours, theirs))
        else:
            skips.missing_tool("pdftotext", "the words against pdftotext")

        # Bad layout files: a clear refusal, no output.
        bad_out = os.path.join(folder, "bad.csv")
        for text, needle in (("band 0 100 50\n", "layout line 1"), ("split 9\n", "layout line 1"),
                             ("band 0 60\nband x 70\n", "layout line 2"), ("# nothing\n", "no band"),
                             ("table 1 100 100 5 30-10\nband 0 60\n", "layout line 1")):
            layout_path = os.path.join(folder, "bad.txt")
            with open(layout_path, "w") as f:
                f.write(text)
            r = run([tool, "convert", pdf, bad_out, "--layout", layout_path])
            message = r.stderr.decode(errors="replace")
            if r.returncode != 2 or needle not in message or os.path.exists(bad_out):
                failures.append("bad layout %r: exit %d: %s" % (text, r.returncode, message.strip()))
        r = run([tool, "convert", pdf, bad_out, "--layout", os.path.join(folder, "missing.txt")])
        if r.returncode != 2 or os.path.exists(bad_out):
            failures.append("missing layout file: exit %d" % r.returncode)
    if failures:
        for f in failures:
            print("FAIL: " + f)
        print("%d failure(s)" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
