#!/usr/bin/env python3
"""Checks the spreadsheet conversion of tavro-tool (convert to .csv, .tsv
and .rows, and dsv) on PDFs:

- a pdfwrite Courier report of three pages with dot leaders, amounts with
  digit groups, trailing minus signs and codes, and a pdfwrite table of six
  columns over three pages (both always made); with soffice
  installed, a CSV of 400 rows x 8 columns (text, integers, 1,234.50, 12-,
  (12), $12, 12 %, dates, an empty column) turned into a PDF by soffice;
  with pdflatex installed, a longtable of numbers over 3 pages; the corpus;
- no dot leader stays in a cell of the report;
- cells-check.py on the table and the made documents: rows paired and
  cells equal both at least 0.98; the soffice document's cells equal its
  source CSV (after the tidying of cells-check) for at least 0.99 of them;
- every .csv and .tsv parses with the csv module, starts with the UTF-8
  byte-order mark and ends its lines with CR LF; with soffice installed it
  reads back cell for cell from soffice --convert-to csv of itself; its
  words against tavro-tool text of the source: recall and precision at
  least 0.98 (figures known to stay below are in KNOWN with their reason);
- dsv's output is the .tsv without the mark and with LF; the .rows lines
  hold the same cells as the .csv rows;
- a 20,000-line Courier report and a page of 10^5 one-character tokens in
  300 columns convert within 10 s CPU and 500 MB (how the time grows with
  twice the page is printed, not checked: that is the benchmark's);
- an existing OUT is refused without --replace (exit 1, file unchanged);
- --table-layout without a band layout (--layout) is refused with
  operationNotAvailable (exit 1), leaving no file and the old target
  unchanged.

Usage: sheets-check.py TAVRO_TOOL [CORPUS_DIR]. Exits 77 (skipped) without
pdftotext."""

import csv
import importlib.util
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import made_docs  # noqa: E402
import skips  # noqa: E402

_spec = importlib.util.spec_from_file_location("cells_check", os.path.join(HERE, "cells-check.py"))
cells_check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(cells_check)

# Documents whose word figures stay below the limit, with the reason.
KNOWN = {}

failures = []


def fail(message):
    print("FAIL: " + message)
    failures.append(message)


def run(args, timeout=300):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)


# --- fixtures

def report_lines(page):
    lines = []
    for k in range(50):
        n = page * 50 + k
        name = "Item %04d %s" % (n, "." * (8 + k % 5))
        amount = "{:,.2f}".format((n * 7919) % 250000 / 4.0)
        qty = str((n * 37) % 900 + 1) + ("-" if n % 7 == 0 else "")
        lines.append("%-24s    %6s    %12s    C%03d" % (name, qty, amount, n % 97))
    return lines


def courier_report(path, pages=3):
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>"}
    kids = []
    for p in range(pages):
        ops = [b"BT /F1 9 Tf"]
        for k, line in enumerate(report_lines(p)):
            ops.append(b"1 0 0 1 36 %d Tm (%s) Tj" % (760 - 14 * k, line.encode("latin-1")))
        ops.append(b"ET")
        content = 10 + 2 * p
        objects[content] = pdfwrite.stream(b"", b"\n".join(ops))
        objects[content + 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % content)
        kids.append(b"%d 0 R" % (content + 1))
    objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    pdfwrite.write(path, objects)
    return path


# soffice's CSV filter: comma, double quote, UTF-8, from line 1, every
# column as text (so cells keep their written form).
CSV_AS_TEXT = "CSV:44,34,76,1," + "/".join("%d/2" % k for k in range(1, 65))

TABLE_HEAD = ["Name", "Count", "Amount", "Due", "Loss", "Price"]


def table_cells(k):
    return ["E%04d" % k, str(k * 13 % 1000), "{:,.2f}".format(1234.5 + k * 101.25), "%d-" % (k % 50 + 1),
            "(%d)" % (k % 40 + 1), "$%d" % (k % 90 + 10)]


def helvetica_table(path, pages=3, rows=40):
    """A table of six left-aligned columns, one text object per cell."""
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}
    kids = []
    for p in range(pages):
        ops = [b"BT /F1 10 Tf"]
        for r in range(rows + 1):
            cells = TABLE_HEAD if r == 0 else table_cells(p * rows + r)
            for c, text in enumerate(cells):
                ops.append(b"1 0 0 1 %d %d Tm (%s) Tj" % (50 + 85 * c, 740 - 16 * r, text.encode("latin-1")))
        ops.append(b"ET")
        content = 10 + 2 * p
        objects[content] = pdfwrite.stream(b"", b"\n".join(ops))
        objects[content + 1] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % content)
        kids.append(b"%d 0 R" % (content + 1))
    objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    pdfwrite.write(path, objects)
    return path


def one_page(path, width, height, ops, font=b"Courier"):
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
               3: b"<< /Type /Font /Subtype /Type1 /BaseFont /" + font + b" >>",
               4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 3 0 R >> >> "
                  b"/Contents 5 0 R >>" % (width, height),
               5: pdfwrite.stream(b"", b"\n".join([b"BT /F1 10 Tf"] + ops + [b"ET"]))}
    pdfwrite.write(path, objects)
    return path


def long_report(path, lines):
    height = 12 * lines + 100
    ops = [b"1 0 0 1 36 %d Tm (Item %05d ....    %6d    %10d.%02d    C%03d) Tj"
           % (height - 50 - 12 * k, k, k * 37 % 9000, k * 79 % 250000, k % 100, k % 97) for k in range(lines)]
    return one_page(path, 612, height, ops)


def character_grid(path, rows, columns=300):
    height = 14 * rows + 100
    ops = [b"1 0 0 1 %d %d Tm (%c) Tj" % (20 * c + 20, height - 50 - 14 * r, 97 + (r + c) % 26)
           for r in range(rows) for c in range(columns)]
    return one_page(path, 20 * columns + 40, height, ops, b"Helvetica")


def limited_run(args, cpu_seconds=10):
    """(exit code, CPU seconds, peak RSS in MiB) of args under a CPU limit."""
    import resource

    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (cpu_seconds, cpu_seconds + 1))
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=limit)
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def check_hostile(tool, folder):
    """The 20,000-line report and the page of 10^5 tokens: within 10 s CPU and
    500 MB; how the time grows with twice the page is printed."""
    for name, make, half, whole in (("report", long_report, 10000, 20000),
                                    ("grid", character_grid, 167, 334)):
        cpu = []
        for n in (half, whole):
            pdf = make(os.path.join(folder, "hostile-%s-%d.pdf" % (name, n)), n)
            code, seconds, mib = limited_run([tool, "convert", pdf, pdf + ".csv", "--replace"])
            print("hostile %s %d: exit %d, %.2f s CPU, %.0f MiB" % (name, n, code, seconds, mib))
            if code != 0 or seconds >= 10 or mib >= 500:
                fail("hostile %s %d: exit %d, %.2f s, %.0f MiB" % (name, n, code, seconds, mib))
            cpu.append(seconds)
        # How the time grows is the benchmark's to hold (bench/SheetBench.cpp):
        # CPU seconds on a shared machine vary too much to fail a check on.
        print("hostile %s: twice the page took %.2f times the time" % (name, cpu[1] / max(cpu[0], 0.01)))


def soffice_csv_pdf(folder):
    """The 400 x 8 CSV and its PDF by soffice, or (None, None)."""
    if shutil.which("soffice") is None:
        skips.missing_tool("soffice", "the spreadsheet document")
        return None, None
    rows = [["Name", "Count", "Amount", "Due", "Loss", "Price", "Share", "Date", ""]]
    for k in range(400):
        rows.append(["Entry %d" % k, str(k * 13 % 1000), "{:,.2f}".format(1234.5 + k * 101.25),
                     "%d-" % (k % 50 + 1), "(%d)" % (k % 40 + 1), "$%d" % (k % 90 + 10), "%d %%" % (k % 100),
                     "%02d/%02d/2024" % (k % 28 + 1, k % 12 + 1), ""])
    source = os.path.join(folder, "source.csv")
    with open(source, "w", newline="") as f:
        csv.writer(f).writerows(rows)
    env = dict(os.environ, HOME=folder)
    r = subprocess.run(["soffice", "--headless", "--infilter=" + CSV_AS_TEXT, "--convert-to", "pdf",
                        "--outdir", folder, source], cwd=folder, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=300)
    pdf = os.path.join(folder, "source.pdf")
    if r.returncode != 0 or not os.path.exists(pdf):
        skips.tool_failed("soffice", "the spreadsheet document", r.stdout.decode(errors="replace"))
        return None, None
    made_docs.say_fonts("the sheet (soffice)", pdf)
    return source, pdf


def latex_longtable(folder):
    if shutil.which("pdflatex") is None:
        skips.missing_tool("pdflatex", "the longtable")
        return None
    body = "\n".join("%d & %d & %.2f & %d \\\\" % (k, k * 17 % 1000, k * 3.25, k * k % 977) for k in range(150))
    source = ("\\documentclass{article}\\usepackage{longtable}\\pagestyle{empty}\\begin{document}\n"
              "\\begin{longtable}{rrrr}No & Value & Amount & Square\\\\\n" + body +
              "\n\\end{longtable}\\end{document}\n")
    with open(os.path.join(folder, "table.tex"), "w") as f:
        f.write(source)
    r = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "table.tex"], cwd=folder,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    pdf = os.path.join(folder, "table.pdf")
    return pdf if r.returncode == 0 and os.path.exists(pdf) else None


# --- reading back

def read_sheet(path):
    raw = open(path, "rb").read()
    delimiter = "\t" if path.endswith(".tsv") else ","
    return raw, list(csv.reader(io.StringIO(raw.decode("utf-8-sig"), newline=""), delimiter=delimiter))


NUMBER_COMMA = re.compile(r"(?<=\d),(?=\d)")


SPACED_PERCENT = re.compile(r"(?<=\d) %")


def words(text):
    return Counter(w for w in SPACED_PERCENT.sub("%", NUMBER_COMMA.sub("", text)).split() if w)


def word_figures(ours, theirs):
    if not ours and not theirs:
        return 1.0, 1.0
    common = sum((ours & theirs).values())
    recall = common / max(1, sum(theirs.values()))
    precision = common / max(1, sum(ours.values()))
    return recall, precision


def check_document(tool, folder, name, pdf, tabular):
    base = os.path.join(folder, name)
    outputs = {}
    for ext in (".csv", ".tsv", ".rows"):
        out = base + ext
        r = run([tool, "convert", pdf, out])
        text = r.stdout.decode(errors="replace")
        if r.returncode != 0 or not text.startswith("written " + out + " "):
            fail("%s%s: convert exited %d: %s %s" % (name, ext, r.returncode, text, r.stderr.decode()[-300:]))
            return
        outputs[ext] = out
    raw, rows = read_sheet(outputs[".csv"])
    tsv_raw, tsv_rows = read_sheet(outputs[".tsv"])
    for label, data in (("csv", raw), ("tsv", tsv_raw)):
        if not data.startswith(b"\xef\xbb\xbf"):
            fail("%s.%s has no byte-order mark" % (name, label))
        if re.search(rb"(?<!\r)\n", data):
            fail("%s.%s has a line feed without CR" % (name, label))
    tidy = lambda table: [[cells_check.tidy(c) for c in row if c] for row in table if any(row)]
    if tidy(rows) != tidy(tsv_rows):
        fail("%s: the .csv and .tsv cells differ" % name)
    # dsv: the .tsv without the mark and with LF.
    r = run([tool, "dsv", pdf])
    if r.returncode != 0 or r.stdout != tsv_raw[3:].replace(b"\r\n", b"\n"):
        fail("%s: dsv's text is not the .tsv's (exit %d)" % (name, r.returncode))
    # .rows: the cells of each non-empty row.
    listed = []
    for line in open(outputs[".rows"], encoding="utf-8").read().splitlines():
        m = re.match(r"^page \d+ row \d+: (.*)$", line)
        if not m:
            fail("%s.rows: bad line %r" % (name, line))
            break
        listed.append([c for c in m.group(1).split(" | ")])
    if tidy(listed) != tidy(rows) and not any("|" in c for row in rows for c in row):
        fail("%s: the .rows cells differ from the .csv rows" % name)
    # Words against tavro-tool text.
    r = run([tool, "text", pdf])
    ours_words = words(" ".join(c for row in rows for c in row))
    recall, precision = word_figures(ours_words, words(r.stdout.decode(errors="replace")))
    print("%s: words recall %.3f precision %.3f" % (name, recall, precision))
    if (recall < 0.98 or precision < 0.98) and name not in KNOWN:
        fail("%s: words recall %.3f precision %.3f below 0.98" % (name, recall, precision))
    if tabular:
        for ext in (".csv", ".tsv"):
            r = run([sys.executable, os.path.join(HERE, "cells-check.py"), outputs[ext], pdf])
            print("%s%s: %s" % (name, ext, r.stdout.decode().replace("\n", " ")))
            if r.returncode != 0:
                fail("%s%s: cells-check below its limits" % (name, ext))
    if shutil.which("soffice"):
        SOFFICE_READS.append((name, outputs[".csv"], rows))
    return rows


# The .csv files soffice reads back, all in one run once every document is
# written (its start-up is most of each read): (name, path, rows).
SOFFICE_READS = []


def padded(table):
    """The table with every row as wide as the widest and no empty rows at the end."""
    width = max([len(r) for r in table] + [0])
    rows = [row + [""] * (width - len(row)) for row in table]
    while rows and not any(rows[-1]):
        rows.pop()
    return rows


def check_soffice_reads(folder, reads):
    """soffice reads each (name, path, rows) .csv back with the same cells."""
    if not reads:
        return
    out = os.path.join(folder, "back")
    os.makedirs(out, exist_ok=True)
    env = dict(os.environ, HOME=folder)
    r = subprocess.run(["soffice", "--headless", "--infilter=" + CSV_AS_TEXT, "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", out] + [p for _, p, _ in reads],
                       cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=300 + 30 * len(reads))
    same = 0
    for name, path, rows in reads:
        back = os.path.join(out, os.path.basename(path))
        if r.returncode != 0 or not os.path.exists(back):
            fail("%s: soffice cannot read the .csv back" % name)
            continue
        theirs = list(csv.reader(open(back, newline="", encoding="utf-8-sig")))
        if padded(rows) != padded(theirs):
            fail("%s: soffice reads the .csv with other cells" % name)
        else:
            same += 1
    print("soffice read back %d of %d .csv files cell for cell" % (same, len(reads)))


def main(argv):
    if len(argv) < 1:
        print(__doc__)
        return 2
    if shutil.which("pdftotext") is None:
        skips.missing_tool("pdftotext")
        return 77
    tool = argv[0]
    corpus = argv[1] if len(argv) > 1 else ""
    with tempfile.TemporaryDirectory(prefix="sheets-check-") as folder:
        report = courier_report(os.path.join(folder, "report.pdf"))
        rows = check_document(tool, folder, "report", report, False) or []
        if any("." * 3 in c for row in rows for c in row):
            fail("report: a dot leader stayed in a cell")
        table = helvetica_table(os.path.join(folder, "table.pdf"))
        check_document(tool, folder, "table", table, True)
        source, sheet_pdf = soffice_csv_pdf(folder)
        if sheet_pdf:
            rows = check_document(tool, folder, "sheet", sheet_pdf, True)
            want = [[cells_check.tidy(c) for c in row if c.strip()] for row in csv.reader(open(source, newline=""))]
            got = {}
            for row in rows or []:
                cells = [cells_check.tidy(c) for c in row if c.strip()]
                if cells:
                    got.setdefault(cells[0], cells)
            total = sum(len(r) for r in want)
            same = sum(sum(1 for a, b in zip(w, got.get(w[0], [])) if a == b) for w in want)
            print("sheet: %d/%d cells equal the source" % (same, total))
            if same < 0.99 * total:
                fail("sheet: cells equal to the source below 0.99")
        longtable = latex_longtable(folder)
        if longtable:
            check_document(tool, folder, "longtable", longtable, True)
        if corpus and os.path.isdir(corpus):
            for f in sorted(os.listdir(corpus)):
                if f.endswith(".pdf") and not f.startswith("encrypted"):
                    check_document(tool, folder, os.path.splitext(f)[0], os.path.join(corpus, f), False)
        elif corpus:
            skips.input_absent("the sample corpus " + corpus, "the corpus files")
        check_soffice_reads(folder, SOFFICE_READS)
        check_hostile(tool, folder)
        # An existing output is kept without --replace.
        out = os.path.join(folder, "report.csv")
        before = open(out, "rb").read()
        r = run([tool, "convert", report, out, "--pages", "1-1"])
        if r.returncode != 1 or open(out, "rb").read() != before:
            fail("convert onto an existing file without --replace: exit %d" % r.returncode)
        r = run([tool, "convert", report, out, "--pages", "1-1", "--replace"])
        if r.returncode != 0 or open(out, "rb").read() == before:
            fail("convert --replace did not replace the file")
        # The table layout needs the pages' band layout: a clear refusal,
        # no new file and the old target kept.
        kept = open(out, "rb").read()
        for target, extra in ((os.path.join(folder, "table-layout.csv"), []), (out, ["--replace"])):
            r = run([tool, "convert", table, target, "--table-layout"] + extra)
            text = (r.stdout + r.stderr).decode(errors="replace")
            if r.returncode != 1 or "Morx::operationNotAvailable" not in text:
                fail("convert --table-layout: exit %d: %s" % (r.returncode, text.strip()[-200:]))
        if os.path.exists(os.path.join(folder, "table-layout.csv")) or open(out, "rb").read() != kept:
            fail("convert --table-layout left a file or changed the target")
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
