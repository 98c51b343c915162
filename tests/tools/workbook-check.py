#!/usr/bin/env python3
"""Checks the workbook kinds of tavro-tool convert (.xlsx, .ods, .xls):

- fixtures: the pdfwrite Courier report and six-column table of
  sheets-check.py; with soffice, its CSV of 400 x 8 (numbers, 1,234.50, 12-,
  (12), $12, 12 %, dates) as a PDF; with pdflatex, its longtable (both
  through made_docs, so the documents other checks made are reused);
- .xlsx and .ods pass package-check.py;
- with soffice, every workbook is read back by soffice --convert-to csv (one
  run for all) and equals the .csv of the same pages cell for cell: texts
  exactly, numbers as values (relative 1e-9), dates as their text (the
  rows that hold cells, in order: delimited text has more empty rows
  between pages); its words
  against tavro-tool text: recall and precision at least 0.98;
- types (sheet-cells.py): the soffice sheet's number columns are numbers
  with "#,##0.00", "0%" and currency formats, its dates dates in .xlsx,
  names text;
- limits: 17,000 rows or 300 columns to .xls and 16,385 columns to .xlsx
  fail with outDocCannotFitData naming the first cell beyond (A16385, IW1,
  XFE1), the old target kept; column 703 is AAA; a 300-character cell to
  .xls gives one warning and reads back with its first 255 characters; a
  page of 10^5 tokens in 300 columns stays within 10 s CPU and 500 MB;
- SpreadsheetKind=SpreadsheetApplication and XLSWorkbook fail with
  Morx::msOfficeNotFound, DatabaseTable with Morx::wrongParam, no file and
  no temporary file left.

Usage: workbook-check.py TAVRO_TOOL. Exits 77 (skipped) without pdftotext."""

import csv
import importlib.util
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import made_docs  # noqa: E402
import pdfwrite  # noqa: E402
import skips  # noqa: E402


def load(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(HERE, file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


sheets = load("sheets_check", "sheets-check.py")
cells = load("sheet_cells", "sheet-cells.py")
package = load("package_check", "package-check.py")

OPTIONS = ["--options", "DatesAsText=0", "DateOrder=1"]
KINDS = (".xlsx", ".ods", ".xls")
failures = []


def fail(message):
    print("FAIL: " + message)
    failures.append(message)


def run(args, env=None):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600, env=env)


# --- fixtures

def soffice_sheet(folder):
    """The 400 x 8 CSV of sheets-check.py as a PDF by soffice, kept like made_docs' documents."""
    if shutil.which("soffice") is None:
        skips.missing_tool("soffice", "the spreadsheet document")
        return None
    rows = [["Name", "Count", "Amount", "Due", "Loss", "Price", "Share", "Date", ""]]
    for k in range(400):
        rows.append(["Entry %d" % k, str(k * 13 % 1000), "{:,.2f}".format(1234.5 + k * 101.25),
                     "%d-" % (k % 50 + 1), "(%d)" % (k % 40 + 1), "$%d" % (k % 90 + 10), "%d %%" % (k % 100),
                     "%02d/%02d/2024" % (k % 28 + 1, k % 12 + 1), ""])
    source = os.path.join(folder, "sheet.csv")
    with open(source, "w", newline="") as f:
        csv.writer(f).writerows(rows)
    text = open(source).read()
    kept, keep = made_docs._cached("office-csv", text)
    pdf = os.path.join(folder, "sheet.pdf")
    if kept:
        shutil.copyfile(kept, pdf)
        made_docs.say_fonts("the sheet (soffice)", pdf)
        return pdf
    r = subprocess.run(["soffice", "--headless", "--infilter=" + sheets.CSV_AS_TEXT, "--convert-to", "pdf",
                        "--outdir", folder, source], cwd=folder, env=dict(os.environ, HOME=folder),
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    if r.returncode != 0 or not os.path.exists(pdf):
        skips.tool_failed("soffice", "the spreadsheet document", r.stdout.decode(errors="replace"))
        return None
    made_docs._keep(pdf, keep)
    made_docs.say_fonts("the sheet (soffice)", pdf)
    return pdf


def longtable(folder):
    body = "\n".join("%d & %d & %.2f & %d \\\\" % (k, k * 17 % 1000, k * 3.25, k * k % 977) for k in range(150))
    source = ("\\documentclass{article}\\usepackage{longtable}\\pagestyle{empty}\\begin{document}\n"
              "\\begin{longtable}{rrrr}No & Value & Amount & Square\\\\\n" + body +
              "\n\\end{longtable}\\end{document}\n")
    return made_docs.latex_pdf(folder, "longtable", source)


def long_cell(path):
    return sheets.one_page(path, 2000, 200, [b"1 0 0 1 20 100 Tm (" + b"x" * 299 + b"y) Tj"], b"Helvetica")


# --- reading back

def number_of(text):
    """The value of a number as written in a cell, or None."""
    t = text.strip().replace(",", "").replace("$", "").replace("\u00a3", "").replace("\u20ac", "")
    negative = t.startswith("(") and t.endswith(")")
    t = t.strip("()").strip()
    scale = 1.0
    if t.endswith("%"):
        t, scale = t[:-1].strip(), 0.01
    try:
        v = float(t) * scale
    except ValueError:
        return None
    return -v if negative else v


def same_cell(ours, theirs):
    if ours == theirs:
        return True
    a, b = number_of(ours), number_of(theirs)
    return a is not None and b is not None and math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-12)


def read_csv(path):
    with open(path, newline="", encoding="utf-8-sig") as f:
        return sheets.padded(list(csv.reader(f)))


def compare(label, ours, theirs):
    # Delimited text puts the page gap's line ends before the gap rows the
    # sheet has too: the rows holding cells are compared, in order.
    ours = [r for r in ours if any(r)]
    theirs = [r for r in theirs if any(r)]
    width = max([len(r) for r in ours + theirs] + [0])
    ours = [r + [""] * (width - len(r)) for r in ours]
    theirs = [r + [""] * (width - len(r)) for r in theirs]
    if len(ours) != len(theirs):
        fail("%s: %d rows, the .csv has %d" % (label, len(theirs), len(ours)))
        return
    bad = [(r, c) for r in range(len(ours)) for c in range(width) if not same_cell(ours[r][c], theirs[r][c])]
    if bad:
        r, c = bad[0]
        fail("%s: %d cells differ from the .csv, first at row %d column %d: %r vs %r"
             % (label, len(bad), r + 1, c + 1, theirs[r][c], ours[r][c]))


def sheet_cells(path):
    return {ref: (kind, value, code, rot) for ref, kind, value, code, rot in cells.cells_of(path)}


# --- the checks

def convert_all(tool, folder, docs):
    """Each document to .csv and the three workbook kinds; the workbooks for soffice."""
    written = []
    for name, pdf in docs:
        for ext in (".csv",) + KINDS:
            out = os.path.join(folder, name + "-" + ext[1:] + ext)
            r = run([tool, "convert", pdf, out] + OPTIONS)
            if r.returncode != 0 or not r.stdout.decode().startswith("written " + out):
                fail("%s%s: convert exited %d: %s" % (name, ext, r.returncode, r.stderr.decode()[-300:]))
                continue
            if ext in (".xlsx", ".ods"):
                for finding in package.findings_of(out):
                    fail("%s%s: %s" % (name, ext, finding))
            if ext != ".csv":
                written.append((name, ext, out))
    return written


def soffice_read_back(tool, folder, docs, written, extra):
    if shutil.which("soffice") is None:
        skips.missing_tool("soffice", "the workbooks read back")
        return
    out = os.path.join(folder, "back")
    os.makedirs(out, exist_ok=True)
    r = subprocess.run(["soffice", "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                        "--outdir", out] + [p for _, _, p in written + extra], cwd=folder,
                       env=dict(os.environ, HOME=folder), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=300 + 30 * len(written))
    pdfs = dict(docs)
    same = 0
    for name, ext, path in written:
        back = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".csv")
        if r.returncode != 0 or not os.path.exists(back):
            fail("%s%s: soffice cannot read it" % (name, ext))
            continue
        theirs = read_csv(back)
        before = len(failures)
        compare(name + ext, read_csv(os.path.join(folder, name + "-csv.csv")), theirs)
        text = run([tool, "text", pdfs[name]]).stdout.decode(errors="replace")
        recall, precision = sheets.word_figures(sheets.words(" ".join(c for row in theirs for c in row)),
                                                sheets.words(text))
        if recall < 0.98 or precision < 0.98:
            fail("%s%s: words recall %.3f precision %.3f below 0.98" % (name, ext, recall, precision))
        same += len(failures) == before
    print("soffice read back %d of %d workbooks equal to their .csv" % (same, len(written)))
    for _, _, path in extra:
        back = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".csv")
        if not os.path.exists(back) or read_csv(back) != [["x" * 255]]:
            fail("long cell: soffice does not read its first 255 characters")


def check_types(folder):
    path = os.path.join(folder, "sheet-xlsx.xlsx")
    if not os.path.exists(path):
        return
    got = sheet_cells(path)
    want = {"B": ("number", "0"), "C": ("number", "#,##0.00"), "E": ("number", "0_);(0)"), "G": ("number", "0%"),
            "H": ("date", None), "A": ("text", None), "D": ("text", None)}
    for column, (kind, code) in want.items():
        for row in (3, 200, 401):
            cell = got.get("%s%d" % (column, row))
            if not cell or cell[0] != kind or (code and cell[2] != code):
                fail("sheet.xlsx %s%d: %r, wanted %s %s" % (column, row, cell, kind, code or ""))
    price = got.get("F3")
    if not price or price[0] != "number" or "$" not in price[2]:
        fail("sheet.xlsx F3: %r, wanted a number in a currency format" % (price,))
    for ext in (".ods", ".xls"):
        other = sheet_cells(os.path.join(folder, "sheet-" + ext[1:] + ext))
        for ref in ("C3", "G3", "F3"):
            if other.get(ref, ("",))[0] != "number":
                fail("sheet%s %s: %r, wanted a number" % (ext, ref, other.get(ref)))
    print("sheet: number, percentage, currency, date and text cells typed")


def check_limits(tool, folder):
    cases = (("rows", lambda p: sheets.character_grid(p, 17000, 2), ".xls", "A16385"),
             ("columns", lambda p: sheets.character_grid(p, 3, 300), ".xls", "IW1"),
             ("wide", lambda p: sheets.character_grid(p, 1, 16385), ".xlsx", "XFE1"))
    for name, make, ext, ref in cases:
        pdf = make(os.path.join(folder, "limit-%s.pdf" % name))
        out = os.path.join(folder, "limit-%s%s" % (name, ext))
        with open(out, "wb") as f:
            f.write(b"old target")
        r = run([tool, "convert", pdf, out, "--replace"])
        err = r.stderr.decode()
        if r.returncode != 1 or "outDocCannotFitData" not in err or ref not in err:
            fail("limit %s%s: exit %d, %s" % (name, ext, r.returncode, err[-300:]))
        if open(out, "rb").read() != b"old target":
            fail("limit %s%s: the old target was changed" % (name, ext))
        leftovers = [f for f in os.listdir(folder) if f.startswith("limit-%s%s" % (name, ext)) and f != os.path.basename(out)]
        if leftovers:
            fail("limit %s%s: files left beside it: %s" % (name, ext, leftovers))
    pdf = sheets.character_grid(os.path.join(folder, "aaa.pdf"), 1, 703)
    out = os.path.join(folder, "aaa.xlsx")
    r = run([tool, "convert", pdf, out])
    got = sheet_cells(out) if r.returncode == 0 else {}
    if "AAA1" not in got or "AAB1" in got:
        fail("column 703 is not AAA: exit %d, %d cells" % (r.returncode, len(got)))


def check_hostile(tool, folder):
    """A page of 10^5 one-character tokens in 300 columns to each workbook
    kind: within 10 s CPU and 500 MB (.xls refuses its 257th column)."""
    pdf = sheets.character_grid(os.path.join(folder, "hostile-grid.pdf"), 334)
    for ext, code in ((".xlsx", 0), (".ods", 0), (".xls", 1)):
        out = os.path.join(folder, "hostile-grid" + ext)
        got, seconds, mib = sheets.limited_run([tool, "convert", pdf, out, "--replace"])
        print("hostile grid%s: exit %d, %.2f s CPU, %.0f MiB" % (ext, got, seconds, mib))
        if got != code or seconds >= 10 or mib >= 500:
            fail("hostile grid%s: exit %d, %.2f s, %.0f MiB" % (ext, got, seconds, mib))


def check_long_cell(tool, folder, reads):
    pdf = long_cell(os.path.join(folder, "long.pdf"))
    out = os.path.join(folder, "long-cell.xls")
    r = run([tool, "convert", pdf, out])
    warnings = [l for l in r.stderr.decode().splitlines() if l.startswith("warning:")]
    if r.returncode != 0 or len(warnings) != 1 or "A1" not in warnings[0] or ".xlsx" not in warnings[0]:
        fail("long cell: exit %d, warnings %r" % (r.returncode, warnings))
    texts = [c[1] for c in sheet_cells(out).values()] if r.returncode == 0 else []
    if texts != ["x" * 255]:
        fail("long cell: %r" % [t[:20] + "...%d" % len(t) for t in texts])
    reads.append(("long", ".xls", out))


def check_refused(tool, folder):
    temp = os.path.join(folder, "tmp")
    os.makedirs(temp)
    env = dict(os.environ, TMPDIR=temp)
    pdf = os.path.join(folder, "table-refused.pdf")
    sheets.helvetica_table(pdf, pages=1, rows=5)
    for kind, code in (("SpreadsheetApplication", "Morx::msOfficeNotFound"), ("XLSWorkbook", "Morx::msOfficeNotFound"),
                       ("DatabaseTable", "Morx::wrongParam")):
        out = os.path.join(folder, "refused-%s.xls" % kind)
        r = run([tool, "convert", pdf, out, "--options", "SpreadsheetKind=" + kind], env=env)
        if r.returncode != 1 or code not in r.stderr.decode():
            fail("%s: exit %d, %s" % (kind, r.returncode, r.stderr.decode()[-200:]))
        if os.path.exists(out) or [f for f in os.listdir(folder) if f.startswith("refused-")]:
            fail("%s: a file was left" % kind)
        if os.listdir(temp):
            fail("%s: temporary files left: %s" % (kind, os.listdir(temp)))


def main(argv):
    if len(argv) != 1:
        print(__doc__)
        return 2
    if shutil.which("pdftotext") is None:
        skips.missing_tool("pdftotext")
        return 77
    tool = argv[0]
    with tempfile.TemporaryDirectory(prefix="workbook-check-") as folder:
        docs = [("report", sheets.courier_report(os.path.join(folder, "report.pdf"))),
                ("table", sheets.helvetica_table(os.path.join(folder, "table.pdf")))]
        for name, maker in (("sheet", soffice_sheet), ("longtable", longtable)):
            pdf = maker(folder)
            if pdf:
                docs.append((name, pdf))
        written = convert_all(tool, folder, docs)
        check_types(folder)
        check_limits(tool, folder)
        check_hostile(tool, folder)
        extra = []
        check_long_cell(tool, folder, extra)
        check_refused(tool, folder)
        soffice_read_back(tool, folder, docs, written, extra)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
