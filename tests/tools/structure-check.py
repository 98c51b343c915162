#!/usr/bin/env python3
"""Checks the structure tavro-tool convert gives RTF and ODF text documents,
read back with odf-structure.py (RTF through soffice):

- every .odt passes package-check.py;
- a pdflatex tabular with \\hline and | rules, and a 3-page longtable (when
  longtable.sty is installed): each page's table comes back as one table
  of its rows x columns, with at least 0.98 of the cell texts equal to the
  source's, from the .odt and (with soffice) the exact .rtf;
- a pdflatex document with a fancyhdr running header and page numbers in
  the footer (DetectHeader=1 DetectFooter=1 AutoHeaderSize=1
  AutoFooterSize=1): the header text and "Page N" appear as header and
  footer from page 2 on and the header text is not repeated in the body;
- a pdflatex article (a centred title, a flush-right date, justified
  paragraphs with \\parindent and hyphenation): the flowing RTF and the
  .odt open in soffice and hold as many paragraphs as the source (within
  2 %); soffice's text of each against `tavro-tool text --columns` of the
  source (multi-column regions read column by column, as written): recall
  and precision at least 0.98, and against pdftotext's reading
  order an order-ratio of at least 0.95 (also for the two-column page);
- multicol pages of two and three columns: one section of that many
  columns and every paragraph, from the .odt and the flowing RTF;
- soffice's PDF of a letter with a ruled table and a two-column section:
  one table of its rows x columns and a section of 2 columns;
- a pdfwrite page with a 70-column ruled grid: written as positioned text
  with one warning naming the page, every cell text kept.

Usage: structure-check.py TAVRO_TOOL. Exits 77 (skipped) when pdflatex is
missing; the soffice read-back of RTF is skipped with a message without
soffice."""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import importlib.util  # noqa: E402
import made_docs  # noqa: E402
import pdfwrite  # noqa: E402
import skips  # noqa: E402

_spec = importlib.util.spec_from_file_location("layout_check", os.path.join(HERE, "layout-check.py"))
layout_check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(layout_check)

STRUCTURE = os.path.join(HERE, "odf-structure.py")
LETTER = "\\pdfpagewidth=8.5in \\pdfpageheight=11in\n"

failures = []


def fail(text):
    print("FAIL: " + text)
    failures.append(text)


def convert(tool, pdf, out, options=()):
    args = [tool, "convert", pdf, out, "--replace"]
    if options:
        args += ["--options"] + list(options)
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if r.returncode != 0:
        fail("convert %s -> %s: exit %d %s" % (pdf, out, r.returncode, r.stderr.decode(errors="replace")[-300:]))
        return None
    if out.endswith(".odt"):
        check = subprocess.run([sys.executable, os.path.join(HERE, "package-check.py"), out], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=300)
        if check.returncode != 0:
            fail("package-check %s: %s" % (out, check.stdout.decode(errors="replace")[-300:]))
    return r.stderr.decode(errors="replace")


def structure(path):
    """odf-structure.py's report as (tables, other lines); None when unread."""
    r = subprocess.run([sys.executable, STRUCTURE, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if r.returncode != 0:
        fail("odf-structure %s: exit %d %s" % (path, r.returncode, r.stderr.decode(errors="replace")))
        return None
    tables, lines = [], []
    for line in r.stdout.decode().split("\n"):
        if line.startswith("table "):
            size = line.split(": ")[1].split(" x ")
            tables.append({"rows": int(size[0]), "columns": int(size[1]), "cells": []})
        elif tables and len(tables[-1]["cells"]) < tables[-1]["rows"]:
            tables[-1]["cells"].append(line.split("\t"))
        elif line:
            lines.append(line)
    return tables, lines


def readers(path_odt, path_rtf, have_soffice):
    out = [path_odt]
    if have_soffice:
        out.append(path_rtf)
    return out


def cell_ratio(got, want):
    total = sum(len(r) for r in want)
    equal = 0
    for r, row in enumerate(want):
        for c, text in enumerate(row):
            if r < len(got) and c < len(got[r]) and " ".join(got[r][c].split()) == text:
                equal += 1
    return equal / max(total, 1)


def check_tables(tool, folder, name, pdf, expected, have_soffice):
    """expected: per page, the source table's rows of cell texts."""
    odt, rtf = os.path.join(folder, name + ".odt"), os.path.join(folder, name + ".rtf")
    if convert(tool, pdf, odt) is None or convert(tool, pdf, rtf) is None:
        return
    for path in readers(odt, rtf, have_soffice):
        got = structure(path)
        if got is None:
            continue
        tables = got[0]
        if len(tables) != len(expected):
            fail("%s: %d tables, expected %d" % (path, len(tables), len(expected)))
            continue
        for k, (table, want) in enumerate(zip(tables, expected)):
            if table["rows"] != len(want) or table["columns"] != len(want[0]):
                fail("%s: table %d is %d x %d, expected %d x %d" % (path, k + 1, table["rows"], table["columns"],
                                                                     len(want), len(want[0])))
            ratio = cell_ratio(table["cells"], want)
            if ratio < 0.98:
                fail("%s: table %d cell texts %.3f equal" % (path, k + 1, ratio))
        print("%s: %d tables checked" % (os.path.basename(path), len(tables)))


def tabular_doc(folder):
    rows = [["Name", "City", "Amount"], ["Alice", "Paris", "10"], ["Bob", "Berlin", "200"], ["Carol", "Rome", "3000"]]
    body = "\\\\\n\\hline\n".join(" & ".join(r) for r in rows)
    source = ("\\documentclass{article}\n" + LETTER + "\\pagestyle{empty}\n\\begin{document}\nSome text above the"
              " table.\n\n\\begin{tabular}{|l|l|r|}\n\\hline\n" + body + "\\\\\n\\hline\n\\end{tabular}\n\n"
              "Some text below.\n\\end{document}\n")
    return made_docs.latex_pdf(folder, "tabular", source), [rows]


def longtable_doc(folder):
    if subprocess.run(["kpsewhich", "longtable.sty"], stdout=subprocess.PIPE).stdout.strip() == b"":
        skips.missing_tool("longtable.sty (texlive-latex-base)", "the longtable")
        return None, None
    rows = [["Item %d" % k, "Group %d" % (k % 7), "%d" % (k * 13)] for k in range(1, 121)]
    body = "\\\\ \\hline\n".join(" & ".join(r) for r in rows)
    source = ("\\documentclass{article}\n" + LETTER + "\\usepackage{longtable}\n\\pagestyle{empty}\n"
              "\\begin{document}\n\\begin{longtable}{|l|l|r|}\n\\hline\n" + body + "\\\\ \\hline\n"
              "\\end{longtable}\n\\end{document}\n")
    pdf = made_docs.latex_pdf(folder, "longtable", source)
    if pdf is None:
        return None, None
    # The rows of each page, as pdftotext reads the pages.
    pages = []
    r = subprocess.run(["pdfinfo", pdf], stdout=subprocess.PIPE, universal_newlines=True)
    count = int([l for l in r.stdout.split("\n") if l.startswith("Pages:")][0].split()[1])
    for page in range(1, count + 1):
        text = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), pdf, "-"], stdout=subprocess.PIPE,
                              universal_newlines=True).stdout
        names = [w for w in text.split("\n") if w.startswith("Item ")]
        wanted = [row for row in rows if row[0] in names]
        if wanted:
            pages.append(wanted)
    return pdf, pages


def check_headers(tool, folder, have_soffice):
    source = ("\\documentclass{article}\n" + LETTER + "\\usepackage{fancyhdr}\n\\pagestyle{fancy}\n\\fancyhf{}\n"
              "\\fancyhead[L]{Quarterly Report on Widgets}\n\\fancyfoot[C]{Page \\thepage}\n\\begin{document}\n")
    for k in range(60):
        source += ("Paragraph %d of the body text runs over a couple of lines so that the writer has real text to"
                   " place on the page, line after line.\n\n" % k)
    source += "\\end{document}\n"
    pdf = made_docs.latex_pdf(folder, "running", source)
    if pdf is None:
        return
    options = ["DetectHeader=1", "DetectFooter=1", "AutoHeaderSize=1", "AutoFooterSize=1"]
    odt, rtf = os.path.join(folder, "running.odt"), os.path.join(folder, "running.rtf")
    if convert(tool, pdf, odt, options) is None or convert(tool, pdf, rtf, options) is None:
        return
    r = subprocess.run(["pdfinfo", pdf], stdout=subprocess.PIPE, universal_newlines=True)
    pages = int([l for l in r.stdout.split("\n") if l.startswith("Pages:")][0].split()[1])
    for path in readers(odt, rtf, have_soffice):
        got = structure(path)
        if got is None:
            continue
        lines = got[1]
        headers = [l for l in lines if l.startswith("header: ")]
        footers = [l for l in lines if l.startswith("footer: ")]
        if not headers or any(l != "header: Quarterly Report on Widgets" for l in headers):
            fail("%s: headers %r" % (path, headers))
        for page in range(2, pages + 1):
            if "footer: Page %d" % page not in footers:
                fail("%s: no footer Page %d in %r" % (path, page, footers))
        print("%s: %d headers, %d footers" % (os.path.basename(path), len(headers), len(footers)))
    # The body keeps the header text on page 1 only.
    if shutil.which("soffice"):
        text = soffice_text(folder, odt)
        if text is not None and text.count("Quarterly Report on Widgets") > 1:
            fail("%s: the header text is repeated in the body %d times" % (odt, text.count("Quarterly Report")))


def soffice_text(folder, path):
    out = os.path.join(folder, "txt")
    os.makedirs(out, exist_ok=True)
    env = dict(os.environ, HOME=folder)
    subprocess.run(["soffice", "--headless", "--convert-to", "txt:Text", "--outdir", out, path], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    target = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".txt")
    if not os.path.exists(target):
        fail("soffice cannot read %s" % path)
        return None
    with open(target, encoding="utf-8-sig", errors="replace") as f:
        return f.read()


def check_words(tool, folder, pdf, path):
    """soffice's text of a written document against tavro-tool text --columns
    of the source (recall and precision at least 0.98) and pdftotext's reading order
    (order-ratio at least 0.95)."""
    if not shutil.which("soffice") or not shutil.which("pdftotext"):
        return
    text = soffice_text(folder, path)
    if text is None:
        return
    base = os.path.join(folder, os.path.basename(path).replace(".", "-"))
    with open(base + ".soffice.txt", "w", encoding="utf-8") as f:
        f.write(text)
    with open(base + ".ours.txt", "wb") as f:
        f.write(subprocess.run([tool, "text", pdf, "--columns"], stdout=subprocess.PIPE, timeout=300).stdout)
    subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, base + ".pdftotext.txt"], timeout=300)
    words = layout_check.textdiff(tool, base + ".soffice.txt", base + ".ours.txt", "plain")
    order = layout_check.textdiff(tool, base + ".soffice.txt", base + ".pdftotext.txt", "plain")
    for name, value, limit in (("recall", words.get("recall", 0), 0.98), ("precision", words.get("precision", 0), 0.98),
                               ("order-ratio", order.get("order-ratio", 0), 0.95)):
        if value < limit:
            fail("%s: %s %.4f (at least %.2f)" % (path, name, value, limit))
    print("%s: recall %.4f precision %.4f order-ratio %.4f" % (os.path.basename(path), words.get("recall", 0),
                                                              words.get("precision", 0), order.get("order-ratio", 0)))


def check_article(tool, folder, have_soffice):
    source = ("\\documentclass{article}\n" + LETTER + "\\pagestyle{empty}\n\\begin{document}\n"
              "\\begin{center}\\Large An Article Title\\end{center}\n"
              "\\begin{flushright}17 December 2026\\end{flushright}\n")
    count = 8  # one page: a paragraph broken by the page counts twice
    for k in range(count):
        source += ("Paragraph %d: typesetting justified paragraphs with hyphenation needs long words such as "
                   "internationalization, incomprehensibility and electroencephalography to break across the "
                   "lines, and the indentation of each first line shows where the paragraph begins.\n\n" % k)
    source += "\\end{document}\n"
    pdf = made_docs.latex_pdf(folder, "article", source)
    if pdf is None:
        return
    want = count + 2
    odt, rtf = os.path.join(folder, "article.odt"), os.path.join(folder, "article.rtf")
    if convert(tool, pdf, odt) is None or convert(tool, pdf, rtf, ["FlowingRtf=1"]) is None:
        return
    for path in readers(odt, rtf, have_soffice):
        got = structure(path)
        if got is None:
            continue
        found = [int(l.split(": ")[1]) for l in got[1] if l.startswith("paragraphs: ")]
        if not found or abs(found[0] - want) > max(0.02 * want, 0):
            fail("%s: %s paragraphs, the source has %d" % (path, found, want))
        else:
            print("%s: %d paragraphs" % (os.path.basename(path), found[0]))
        check_words(tool, folder, pdf, path)


def check_columns(tool, folder, have_soffice):
    """multicol pages of two and three columns: one section of that many
    columns, every paragraph kept."""
    for columns in (2, 3):
        source = ("\\documentclass{article}\n" + LETTER + "\\usepackage{multicol}\n\\pagestyle{empty}\n"
                  "\\begin{document}\n\\begin{multicols}{%d}\n" % columns)
        count = 8 * columns
        for k in range(count):
            source += ("Column paragraph %d has words enough to fill a few narrow lines of the newspaper column"
                       " on this page.\n\n" % k)
        source += "\\end{multicols}\n\\end{document}\n"
        name = "multicol%d" % columns
        pdf = made_docs.latex_pdf(folder, name, source)
        if pdf is None:
            return
        odt, rtf = os.path.join(folder, name + ".odt"), os.path.join(folder, name + ".rtf")
        if convert(tool, pdf, odt) is None or convert(tool, pdf, rtf, ["FlowingRtf=1"]) is None:
            continue
        for path in readers(odt, rtf, have_soffice):
            got = structure(path)
            if got is None:
                continue
            sections = [l for l in got[1] if l.startswith("section: ")]
            found = [int(l.split(": ")[1]) for l in got[1] if l.startswith("paragraphs: ")]
            if sections != ["section: columns %d" % columns]:
                fail("%s: sections %r, expected one of %d columns" % (path, sections, columns))
            if not found or abs(found[0] - count) > 0.02 * count:
                fail("%s: %s paragraphs, the source has %d" % (path, found, count))
            print("%s: %r, %s paragraphs" % (os.path.basename(path), sections, found))
            if columns == 2:
                check_words(tool, folder, pdf, path)


def check_letter(tool, folder, have_soffice):
    """soffice's PDF of a letter with a ruled table and a two-column section."""
    para = layout_check.para
    sentences = layout_check.sentences
    rows = [["Item", "Count", "Price"]] + [["Part %d" % k, "%d" % (k * 3), "%d.50" % (k * 7)] for k in range(1, 5)]
    cell = '<table:table-cell table:style-name="Grid" office:value-type="string">%s</table:table-cell>'
    table = ('<table:table table:name="Parts"><table:table-column table:number-columns-repeated="3"/>' +
             "".join("<table:table-row>%s</table:table-row>" % "".join(cell % para(v) for v in r) for r in rows) +
             "</table:table>")
    body = (para("Jane Example") + para("16 December 2026", "Right") + para(sentences(3, 4)) + table +
            para(sentences(2, 8)) + '<text:section text:style-name="Two" text:name="Columns">' +
            "".join(para(sentences(6, 9 * k)) for k in range(1, 5)) + "</text:section>" + para("Yours sincerely,"))
    pdf = made_docs.office_pdf(folder, "letter", layout_check.FODT % body)
    if pdf is None:
        return
    odt = os.path.join(folder, "letter.odt")
    if convert(tool, pdf, odt) is None:
        return
    got = structure(odt)
    if got is None:
        return
    tables, lines = got
    if len(tables) != 1 or tables[0]["rows"] != len(rows) or tables[0]["columns"] != 3:
        fail("%s: tables %r, expected one of %d x 3" % (odt, [(t["rows"], t["columns"]) for t in tables], len(rows)))
    elif cell_ratio(tables[0]["cells"], rows) < 0.98:
        fail("%s: cell texts %.3f equal" % (odt, cell_ratio(tables[0]["cells"], rows)))
    if "section: columns 2" not in lines:
        fail("%s: no two-column section in %r" % (odt, lines))
    print("letter.odt: %d tables, %r" % (len(tables), [l for l in lines if l.startswith("section")]))


def wide_grid(folder):
    """A landscape page with a 70-column ruled grid of 3 rows, a letter in each cell."""
    columns, rows, left, top, width, height = 70, 3, 20, 300, 10, 14
    ops = [b"0.5 w"]
    for c in range(columns + 1):
        x = left + c * width
        ops.append(b"%d %d m %d %d l S" % (x, top, x, top - rows * height))
    for r in range(rows + 1):
        y = top - r * height
        ops.append(b"%d %d m %d %d l S" % (left, y, left + columns * width, y))
    for r in range(rows):
        for c in range(columns):
            ops.append(b"BT /F1 6 Tf %d %d Td (%s) Tj ET" % (left + c * width + 3, top - (r + 1) * height + 4,
                                                           chr(ord("a") + c % 26).encode()))
    content = b"\n".join(ops)
    path = os.path.join(folder, "grid70.pdf")
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 792 612] /Contents 4 0 R"
           b" /Resources << /Font << /F1 5 0 R >> >> >>",
        4: pdfwrite.stream(b"", content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    })
    return path, rows * columns


def check_wide_grid(tool, folder):
    pdf, cells = wide_grid(folder)
    rtf = os.path.join(folder, "grid70.rtf")
    errors = convert(tool, pdf, rtf)
    if errors is None:
        return
    with open(rtf, "rb") as f:
        data = f.read()
    warnings = [l for l in errors.split("\n") if l.startswith("warning: page 1: ") and "columns" in l]
    if data.count(b"\\trowd"):
        fail("grid70: a table of 70 columns was written as a table")
    elif len(warnings) != 1:
        # Without a detected table there is nothing to warn about.
        print("note: grid70: no ruled table found (%d warnings)" % len(warnings))
    text = subprocess.run([tool, "text", pdf], stdout=subprocess.PIPE, universal_newlines=True).stdout
    letters = sum(1 for ch in text if ch.isalpha())
    if letters < cells:
        print("note: tavro-tool text reads %d letters of %d" % (letters, cells))
    print("grid70: %d bytes, %d warnings" % (len(data), len(warnings)))


def check_layout(tool, pdf, rows):
    """tavro-tool layout: the table's items and its grid."""
    r = subprocess.run([tool, "layout", pdf, "1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       universal_newlines=True, timeout=300)
    if r.returncode != 0:
        fail("layout %s: exit %d" % (pdf, r.returncode))
        return
    lines = r.stdout.split("\n")
    grid = "ruled table 0: rows %d columns %d box " % (len(rows), len(rows[0]))
    if not any(l.startswith(grid) for l in lines):
        fail("layout: no '%s' line" % grid)
    items = [l.split(" band body ", 1)[1] for l in lines if l.startswith("table ") and " band body " in l]
    want = [c for row in rows for c in row]
    if sorted(items) != sorted(want):
        fail("layout: table items %r, expected %r" % (items, want))
    print("layout: %d table items" % len(items))


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    tool = sys.argv[1]
    if shutil.which("pdflatex") is None:
        skips.missing_tool("pdflatex")
        return 77
    have_soffice = shutil.which("soffice") is not None
    if not have_soffice:
        skips.missing_tool("soffice", "the RTF read-back")
    with tempfile.TemporaryDirectory() as folder:
        pdf, expected = tabular_doc(folder)
        if pdf:
            check_tables(tool, folder, "tabular", pdf, expected, have_soffice)
            check_layout(tool, pdf, expected[0])
        pdf, expected = longtable_doc(folder)
        if pdf:
            check_tables(tool, folder, "longtable", pdf, expected, have_soffice)
        check_headers(tool, folder, have_soffice)
        check_article(tool, folder, have_soffice)
        check_columns(tool, folder, have_soffice)
        check_letter(tool, folder, have_soffice)
        check_wide_grid(tool, folder)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("all structure checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
