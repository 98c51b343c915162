#!/usr/bin/env python3
"""Compares a sheet written by tavro-tool convert with pdftotext -layout.

Each pdftotext -layout line is split into cells at runs of two or more
spaces; each row of OURS (csv module, "," or tab by the extension, empty
cells and empty rows left out) is a list of cells too. Rows are paired by
their first cell, in order; of the pairs, those whose cells are all equal
count as equal. Cells are compared after dropping digit-group commas,
moving a trailing minus to the front and closing up "12 %" (the
conversion writes percentages as "12%").

Prints "rows: N/M" (pdftotext rows paired) and "cells-equal: K/N" (pairs
with equal cells) and exits 1 when a ratio is below its limit.

Usage: cells-check.py OURS.csv|OURS.tsv FILE.pdf [--pages A-B] [--min-rows R] [--min-cells C]"""

import csv
import re
import subprocess
import sys

GROUP_COMMA = re.compile(r"(?<=\d),(?=\d{3}(?!\d))")
TRAILING_MINUS = re.compile(r"^(.*\d)-$")
SPACED_PERCENT = re.compile(r"(?<=\d) %$")
RUN = re.compile(r" {2,}")


def tidy(cell):
    cell = SPACED_PERCENT.sub("%", GROUP_COMMA.sub("", cell.strip()))
    m = TRAILING_MINUS.match(cell)
    return "-" + m.group(1) if m else cell


def layout_rows(pdf, pages=None):
    args = ["pdftotext", "-layout", "-enc", "UTF-8"]
    if pages:
        first, _, last = pages.partition("-")
        args += ["-f", first, "-l", last or first]
    text = subprocess.run(args + [pdf, "-"], stdout=subprocess.PIPE, check=True, timeout=300).stdout.decode()
    rows = []
    for line in text.replace("\f", "\n").split("\n"):
        cells = [tidy(c) for c in RUN.split(line.strip()) if c.strip()]
        if cells:
            rows.append(cells)
    return rows


def sheet_rows(path):
    delimiter = "\t" if path.endswith(".tsv") else ","
    with open(path, newline="", encoding="utf-8-sig") as f:
        rows = []
        for row in csv.reader(f, delimiter=delimiter):
            cells = [tidy(c) for c in row if c.strip()]
            if cells:
                rows.append(cells)
    return rows


def compare(ours, theirs):
    """(paired, equal) of theirs' rows against ours, paired by first cell in order."""
    by_first = {}
    for k, row in enumerate(ours):
        by_first.setdefault(row[0], []).append(k)
    used = set()
    paired = equal = 0
    for row in theirs:
        candidates = [k for k in by_first.get(row[0], []) if k not in used]
        if not candidates:
            continue
        # The first unused row with the same cells, else the first unused one.
        k = next((c for c in candidates if ours[c] == row), candidates[0])
        used.add(k)
        paired += 1
        equal += ours[k] == row
    return paired, equal


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    ours, pdf = argv[0], argv[1]
    pages, min_rows, min_cells = None, 0.98, 0.98
    rest = argv[2:]
    while rest:
        if rest[0] == "--pages" and len(rest) > 1:
            pages = rest[1]
        elif rest[0] == "--min-rows" and len(rest) > 1:
            min_rows = float(rest[1])
        elif rest[0] == "--min-cells" and len(rest) > 1:
            min_cells = float(rest[1])
        else:
            print(__doc__)
            return 2
        rest = rest[2:]
    theirs = layout_rows(pdf, pages)
    paired, equal = compare(sheet_rows(ours), theirs)
    print("rows: %d/%d" % (paired, len(theirs)))
    print("cells-equal: %d/%d" % (equal, paired))
    ok = paired >= min_rows * len(theirs) and equal >= min_cells * paired
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
