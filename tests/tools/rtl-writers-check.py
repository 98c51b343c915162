#!/usr/bin/env python3
"""Right-to-left paragraphs through tavro-tool convert (.rtf, .docx, .odt),
on a document soffice sets from an OpenDocument flat text: a Hebrew line
with a Latin word, a Latin line with a Hebrew word, an Arabic line with a
Latin word, a justified Hebrew paragraph of three lines with bold and
Latin words, and a ruled table of Hebrew cells with Latin words.

- The written files: the right-to-left paragraphs (and only they) say so
  (RTF \\rtlpar, WordprocessingML <w:bidi/>, ODF style:writing-mode
  "rl-tb"); right-to-left runs say so too (RTF \\rtlch, <w:rtl/>), Latin
  runs do not; every paragraph holds its text in reading order.
- Read back by soffice into a PDF: each single line shows its words in the
  order the original page shows them, and each right-to-left line ends at
  the original's right edge; the table's cells keep their columns (a table
  whose first cell reads right to left is not turned). Before, the writers put those lines into
  left-to-right paragraphs, where a Latin word in a right-to-left line
  swapped the words on its two sides.

Usage: rtl-writers-check.py TAVRO_TOOL. Exits 77 (skipped) without soffice
or pdftotext."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import made_docs  # noqa: E402
import skips  # noqa: E402

# (direction, text as read, bold part or None); one paragraph each.
PARAGRAPHS = [
    ("rtl", "שלום עולם PDF גרסה שתיים", None),
    ("ltr", "Hello שלום world today", None),
    ("rtl", "مرحبا بالعالم Linux اليوم", None),
    ("rtl", "זוהי פסקה ארוכה בעברית שיש בה מילה מודגשת וגם מילים באנגלית כמו Linux ו PDF כדי שהשורות"
            " יישברו ויהיו יותר משורה אחת בפסקה הזאת שנכתבה לבדיקה של כיוון הכתיבה.", "מילה מודגשת"),
]
SINGLE_LINES = 3  # the first three paragraphs are one line each
# The table's rows, left to right as the page shows them; each cell is one
# line set flush right, a right-to-left paragraph where it holds Hebrew.
CELLS = [["שם", "מחיר PDF"], ["ספר Linux", "7"], ["עט", "3"]]

FODT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="DejaVu Sans" svg:font-family="'DejaVu Sans'"/></office:font-face-decls>
<office:automatic-styles>
%s
<style:style style:name="C" style:family="table-cell"><style:table-cell-properties
 fo:border="0.5pt solid #000000"/></style:style>
<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"
 style:font-weight-complex="bold"/></style:style>
</office:automatic-styles>
<office:body><office:text>
%s
</office:text></office:body></office:document>
"""


def paragraph_style(name, rtl, align, size):
    return ('<style:style style:name="%s" style:family="paragraph"><style:paragraph-properties'
            ' style:writing-mode="%s" fo:text-align="%s" fo:margin-bottom="0.4cm"/><style:text-properties'
            ' style:font-name="DejaVu Sans" fo:font-size="%dpt" style:font-name-complex="DejaVu Sans"'
            ' style:font-size-complex="%dpt"/></style:style>' % (name, "rl-tb" if rtl else "lr-tb", align, size, size))


def source():
    styles = [paragraph_style("R", True, "end", 16), paragraph_style("L", False, "start", 16),
              paragraph_style("J", True, "justify", 14)]
    body = []
    for k, (direction, text, bold) in enumerate(PARAGRAPHS):
        style = "J" if k >= SINGLE_LINES else ("R" if direction == "rtl" else "L")
        if bold:
            text = text.replace(bold, '<text:span text:style-name="B">%s</text:span>' % bold)
        body.append('<text:p text:style-name="%s">%s</text:p>' % (style, text))
    body.append('<table:table><table:table-column table:number-columns-repeated="2"/>')
    for row in CELLS:
        body.append("<table:table-row>%s</table:table-row>" % "".join(
            '<table:table-cell table:style-name="C"><text:p text:style-name="%s">%s</text:p></table:table-cell>'
            % ("R", cell) for cell in row))
    body.append("</table:table>")
    return FODT % ("\n".join(styles), "\n".join(body))


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, **kw)


def words(text):
    return " ".join(text.split())


def is_rtl_text(text):
    return any("\u0590" < c < "\u0700" for c in text)


def docx_paragraphs(path):
    """Per body paragraph: its text, whether it is bidi, and its runs as
    (text, rtl)."""
    with zipfile.ZipFile(path) as z:
        xml = z.read("word/document.xml").decode("utf-8")
    out = []
    for p in re.findall(r"<w:p>(.*?)</w:p>", xml, re.S):
        runs = []
        for r in re.findall(r"<w:r>(.*?)</w:r>", p, re.S):
            t = "".join(re.findall(r"<w:t[^>]*>([^<]*)</w:t>", r))
            runs.append((t, "<w:rtl" in r))
        text = words("".join(t for t, _ in runs))
        if text:
            out.append((text, "<w:bidi" in p.split("</w:pPr>")[0], runs))
    return out


def odt_paragraphs(path):
    """Per paragraph: its text and whether its style is rl-tb."""
    with zipfile.ZipFile(path) as z:
        xml = z.read("content.xml").decode("utf-8")
    styles = {}
    for name, body in re.findall(r'<style:style style:name="([^"]+)" style:family="paragraph"(.*?)</style:style>',
                                 xml, re.S):
        styles[name] = 'style:writing-mode="rl-tb"' in body
    out = []
    for name, body in re.findall(r'<text:p text:style-name="([^"]+)">(.*?)</text:p>', xml, re.S):
        text = words(re.sub(r"<[^>]+>", "", body.replace("<text:tab/>", " ").replace("<text:line-break/>", " ")))
        if text:
            out.append((text, styles.get(name, False)))
    return out


def rtf_paragraphs(path):
    """Per paragraph of the body: its text (\\uN? escapes decoded), whether
    it is marked \\rtlpar, and the character direction each word starts
    in."""
    data = open(path, encoding="latin-1").read()
    body = re.sub(r"\{\\bkmk(start|end) [^}]*\}", "", data[data.find("\\pard"):])
    out = []
    for part in re.split(r"\\par(?![a-z])", body):
        rtl = "\\rtlpar" in part
        text, direction, starts = [], None, []
        for m in re.finditer(r"\\u(-?\d+)\?|\\(rtlch|ltrch) ?|\\[a-z]+-?\d* ?|[{}]|([^\\{}]+)", part):
            if m.group(1):
                text.append(chr(int(m.group(1)) % 65536))
            elif m.group(2):
                direction = m.group(2)
            elif m.group(3):
                text.append(m.group(3).replace("\n", ""))
            if (m.group(1) or m.group(3)) and len(text) and direction:
                starts.append(direction)
        line = words("".join(text))
        if line:
            out.append((line, rtl, set(starts)))
    return out


def pdf_lines(pdf):
    """The lines pdftotext finds, each as (left, right, words left to
    right)."""
    r = run(["pdftotext", "-bbox-layout", pdf, "-"])
    out = []
    for m in re.finditer(r'<line xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">(.*?)</line>',
                         r.stdout.decode("utf-8"), re.S):
        ws = re.findall(r'<word xMin="([\d.]+)"[^>]*>([^<]*)</word>', m.group(3))
        ordered = [w for _, w in sorted(ws, key=lambda w: float(w[0]))]
        out.append((float(m.group(1)), float(m.group(2)), ordered))
    return out


def cell_findings(original, lines):
    """Each cell shows its words as the page does, and the cells of a row
    stand in the page's order."""
    def place(ls, cell):
        visual = [w[::-1] if is_rtl_text(w) else w for w in cell.split()]
        for left, right, ws in ls:
            if sorted(ws) == sorted(visual):
                return left, ws
        return None, None
    problems = []
    for row in CELLS:
        lefts = []
        for cell in row:
            at, shown = place(lines, cell)
            _, page = place(original, cell)
            if at is None or shown != page:
                problems.append("cell %r shows %r, the page %r" % (cell, shown, page))
            lefts.append(at)
        if None not in lefts and lefts != sorted(lefts):
            problems.append("the cells of %r are turned" % (row,))
    return problems


def check_written(kind, path):
    problems = []
    if kind == "docx":
        paragraphs = docx_paragraphs(path)
    elif kind == "odt":
        paragraphs = odt_paragraphs(path)
    else:
        paragraphs = rtf_paragraphs(path)
    cells = paragraphs[len(PARAGRAPHS):]
    paragraphs = paragraphs[:len(PARAGRAPHS)]
    if [p[0] for p in paragraphs] != [words(t) for _, t, _ in PARAGRAPHS]:
        return ["paragraphs %r, expected %r" % ([p[0] for p in paragraphs], [words(t) for _, t, _ in PARAGRAPHS])]
    if kind == "rtf":
        # Each Hebrew cell is a right-to-left paragraph of the table.
        marked = len(re.findall(r"\\intbl\\rtlpar", open(path, encoding="latin-1").read()))
        if marked != sum(is_rtl_text(c) for row in CELLS for c in row):
            problems.append("%d right-to-left cell paragraphs" % marked)
    else:
        expected = [(words(c), is_rtl_text(c)) for row in CELLS for c in row]
        if [(p[0], p[1]) for p in cells] != expected:
            problems.append("cells %r, expected %r" % ([(p[0], p[1]) for p in cells], expected))
    for got, (direction, _, _) in zip(paragraphs, PARAGRAPHS):
        if got[1] != (direction == "rtl"):
            problems.append("paragraph %r marked %s" % (got[0][:20], "rtl" if got[1] else "ltr"))
        if kind == "docx" and direction == "rtl":
            for text, rtl in got[2]:
                latin = bool(re.search(r"[A-Za-z]", text))
                if text.strip() and rtl == latin:
                    problems.append("run %r %s" % (text, "marked rtl" if rtl else "not marked rtl"))
        if kind == "rtf" and direction == "rtl" and got[2] != {"rtlch", "ltrch"}:
            problems.append("paragraph %r runs %r" % (got[0][:20], sorted(got[2])))
    return problems


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    for needed in ("soffice", "pdftotext"):
        if not shutil.which(needed):
            skips.missing_tool(needed)
            return 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        pdf = made_docs.office_pdf(folder, "rtl", source())
        if pdf is None:
            return 77
        original = pdf_lines(pdf)
        if len(original) < SINGLE_LINES + 2:
            print("the made document has %d lines" % len(original))
            return 1
        back = os.path.join(folder, "back")
        os.makedirs(back)
        # Every writer first, then one office start reads all three back.
        problems = {}
        written = []
        for kind in ("rtf", "docx", "odt"):
            out = os.path.join(folder, "rtl-%s.%s" % (kind, kind))
            r = run([tool, "convert", pdf, out, "--replace"])
            if r.returncode != 0 or not os.path.exists(out):
                problems[kind] = ["convert: %s" % r.stderr.decode(errors="replace")[:200]]
            else:
                problems[kind] = check_written(kind, out)
                written.append(out)
        log = ""
        if written:
            env = dict(os.environ, HOME=folder)
            r = run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", back] + written, cwd=folder, env=env)
            log = r.stdout.decode(errors="replace")
        for kind in ("rtf", "docx", "odt"):
            found = problems[kind]
            read = os.path.join(back, "rtl-%s.pdf" % kind)
            if not any(out.endswith("." + kind) for out in written):
                pass
            elif not os.path.exists(read):
                skips.tool_failed("soffice", "reading back " + kind, log)
            else:
                lines = pdf_lines(read)
                for k in range(SINGLE_LINES):
                    if k >= len(lines) or lines[k][2] != original[k][2]:
                        found.append("line %d shows %r, the page %r" % (k + 1, lines[k][2] if k < len(lines)
                                                                        else None, original[k][2]))
                    elif PARAGRAPHS[k][0] == "rtl" and abs(lines[k][1] - original[k][1]) > 4:
                        found.append("line %d ends at %.1f, the page's at %.1f" % (k + 1, lines[k][1],
                                                                              original[k][1]))
                # The justified paragraph: its lines end at the right.
                cell_words = {w[::-1] if is_rtl_text(w) else w for row in CELLS for c in row for w in c.split()}
                for left, right, ws in lines[SINGLE_LINES:]:
                    if not set(ws) & cell_words and abs(right - original[SINGLE_LINES][1]) > 4:
                        found.append("justified line %r ends at %.1f" % (" ".join(ws)[:20], right))
                found += cell_findings(original, lines)
            print("%-5s %s" % (kind, "ok" if not found else "; ".join(found)))
            failures += [kind] * bool(found)
    if failures:
        print("FAILED: " + ", ".join(failures))
        return 1
    print("all writers agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
