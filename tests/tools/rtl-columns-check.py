#!/usr/bin/env python3
"""Right-to-left pages through tavro-tool text --columns and convert (.rtf,
.docx, .odt, .pptx, .txt), on documents soffice sets from OpenDocument flat
texts:

- a Hebrew page of two columns (set right to left, the first column on the
  right) and a Latin page of two columns: text --columns reads the first
  column first, the right one on the Hebrew page and the left one on the
  Latin page; the written files hold the first column's lines before the
  second's; the Hebrew page's section says it reads right to left (RTF
  \\rtlsect, WordprocessingML bidi, ODF rl-tb) and the Latin page's does
  not. Read back by soffice (.docx, .odt), the Hebrew page's first column
  stands right of its second, as on the page. (soffice's RTF import does
  not read \\rtlsect: the RTF is checked as written.)
- Arabic words whose vowel mark (a fatha) is drawn in another face (DejaVu
  Sans Condensed) than their letters (DejaVu Sans): each written word stays
  in one run, its mark in the letters' font; read back by soffice (.docx,
  .rtf), each word is one word. Before, the mark was a run of its own in
  its own font, which broke the word's joining in Word and LibreOffice.

Usage: rtl-columns-check.py TAVRO_TOOL. Exits 77 (skipped) without soffice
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

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="DejaVu Sans" svg:font-family="'DejaVu Sans'"/>
<style:font-face style:name="DejaVu Sans Condensed" svg:font-family="'DejaVu Sans Condensed'"/></office:font-face-decls>
"""

COLUMNS = HEAD + """<office:automatic-styles>
<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties fo:text-align="start"
 style:writing-mode="%(mode)s"/><style:text-properties style:font-name="DejaVu Sans" fo:font-size="14pt"
 style:font-name-complex="DejaVu Sans" style:font-size-complex="14pt"/></style:style>
<style:style style:name="Br" style:family="paragraph" style:parent-style-name="P1"><style:paragraph-properties
 fo:break-before="column"/></style:style>
<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm"
 fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" fo:margin-right="2cm" style:writing-mode="%(mode)s">
<style:columns fo:column-count="2" fo:column-gap="1cm"/></style:page-layout-properties></style:page-layout>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
<office:body><office:text>
%(body)s
</office:text></office:body></office:document>
"""

# The lines of each page's two columns, in reading order.
HEBREW_WORDS = ["אחת", "שתיים", "שלוש", "ארבע", "חמש", "שש", "שבע", "שמונה"]
PAGES = {
    "hebrew": ("rl-tb", [["עמודה ראשונה שורה " + w for w in HEBREW_WORDS],
                         ["עמודה שנייה שורה " + w for w in HEBREW_WORDS]]),
    "latin": ("lr-tb", [["first column line %d" % k for k in range(1, 9)],
                        ["second column line %d" % k for k in range(1, 9)]]),
}

MARKS = HEAD + """<office:automatic-styles>
<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties fo:text-align="start"
 style:writing-mode="rl-tb"/><style:text-properties style:font-name="DejaVu Sans" fo:font-size="16pt"
 style:font-name-complex="DejaVu Sans" style:font-size-complex="16pt"/></style:style>
<style:style style:name="M" style:family="text"><style:text-properties style:font-name="DejaVu Sans Condensed"
 style:font-name-complex="DejaVu Sans Condensed"/></style:style>
</office:automatic-styles>
<office:body><office:text>
%s
</office:text></office:body></office:document>
"""
FATHA = "\u064e"
# Each word as written (the fatha in its own face), and as read.
MARK_WORDS = [("ذه<text:span text:style-name=\"M\">َ</text:span>ب", "ذهَب"),
              ("الولد ذه<text:span text:style-name=\"M\">َ</text:span>ب", "ذهَب")]


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, **kw)


def columns_source(name):
    mode, columns = PAGES[name]
    body = []
    for c, lines in enumerate(columns):
        for k, line in enumerate(lines):
            body.append('<text:p text:style-name="%s">%s</text:p>' % ("Br" if c and not k else "P1", line))
    return COLUMNS % {"mode": mode, "body": "\n".join(body)}


def written_text(kind, path):
    """The body text of a written file, paragraphs apart by new lines."""
    if kind == "docx":
        with zipfile.ZipFile(path) as z:
            xml = z.read("word/document.xml").decode("utf-8")
        return "\n".join("".join(re.findall(r"<w:t[^>]*>([^<]*)</w:t>", p)) for p in re.findall(r"<w:p>.*?</w:p>", xml, re.S))
    if kind == "odt":
        with zipfile.ZipFile(path) as z:
            xml = z.read("content.xml").decode("utf-8")
        return "\n".join(re.sub(r"<[^>]+>", "", p) for p in re.findall(r"<text:p[ >].*?</text:p>", xml, re.S))
    if kind == "txt":
        return open(path, encoding="utf-8-sig").read()
    if kind == "pptx":
        with zipfile.ZipFile(path) as z:
            xml = z.read("ppt/slides/slide1.xml").decode("utf-8")
        return "\n".join("".join(re.findall(r"<a:t>([^<]*)</a:t>", p)) for p in re.findall(r"<a:p>.*?</a:p>", xml, re.S))
    data = open(path, encoding="latin-1").read()
    data = re.sub(r"\{\\bkmk(start|end) [^}]*\}", "", data[data.find("\\pard"):])
    data = re.sub(r"\\par(?![a-z])", "\n", data)
    data = re.sub(r"\\u(-?\d+)\?", lambda m: chr(int(m.group(1)) % 65536), data)
    data = re.sub(r"\\(tab|line)(?![a-z])", " ", data)
    return re.sub(r"\\[a-z]+-?\d* ?|[{}]", "", data)


def section_marked(kind, path):
    """Whether the written file has a right-to-left section."""
    if kind == "docx":
        with zipfile.ZipFile(path) as z:
            xml = z.read("word/document.xml").decode("utf-8")
        return any("<w:bidi" in s for s in re.findall(r"<w:sectPr>.*?</w:sectPr>", xml, re.S))
    if kind == "odt":
        with zipfile.ZipFile(path) as z:
            xml = z.read("content.xml").decode("utf-8")
        return bool(re.search(r'style:family="section">\s*<style:section-properties[^>]*style:writing-mode="rl-tb"', xml))
    return "\\rtlsect" in open(path, encoding="latin-1").read()


def squeeze(text):
    return " ".join(text.split())


def word_places(pdf, words):
    """For each word, the mean left edge of its places in the PDF (None
    where it stands nowhere); pdftotext's right-to-left words read either
    way."""
    r = run(["pdftotext", "-bbox", pdf, "-"])
    places = {}
    for x, w in re.findall(r'<word xMin="([\d.]+)"[^>]*>([^<]*)</word>', r.stdout.decode("utf-8")):
        places.setdefault(w, []).append(float(x))
        places.setdefault(w[::-1], []).append(float(x))
    return [sum(places[w]) / len(places[w]) if w in places else None for w in words]


def check_columns(tool, folder, name, pdf):
    mode, columns = PAGES[name]
    problems = []
    first, second = columns
    r = run([tool, "text", pdf, "--columns"])
    text = [squeeze(l) for l in r.stdout.decode("utf-8").splitlines() if l.strip()]
    if text[:len(first) + len(second)] != first + second:
        problems.append("text --columns reads %r" % text[:3])
    written = {}
    for kind in ("rtf", "docx", "odt", "pptx", "txt"):
        out = os.path.join(folder, "%s-%s.%s" % (name, kind, kind))
        r = run([tool, "convert", pdf, out, "--replace"])
        if r.returncode != 0 or not os.path.exists(out):
            problems.append("%s: convert: %s" % (kind, r.stderr.decode(errors="replace")[:200]))
            continue
        written[kind] = out
        body = squeeze(written_text(kind, out))
        at = [body.find(line) for line in (first[0], first[-1], second[0], second[-1])]
        if -1 in at or at != sorted(at):
            problems.append("%s: the columns' lines stand at %r" % (kind, at))
        if kind in ("rtf", "docx", "odt") and section_marked(kind, out) != (mode == "rl-tb"):
            problems.append("%s: section %s right to left" % (kind, "marked" if mode != "rl-tb" else "not marked"))
    return problems, written


def check_marks(tool, folder, pdf):
    problems = []
    written = {}
    words = sorted({read for _, read in MARK_WORDS})
    for kind in ("rtf", "docx", "odt", "pptx"):
        out = os.path.join(folder, "marks-%s.%s" % (kind, kind))
        r = run([tool, "convert", pdf, out, "--replace"])
        if r.returncode != 0 or not os.path.exists(out):
            problems.append("%s: convert: %s" % (kind, r.stderr.decode(errors="replace")[:200]))
            continue
        written[kind] = out
        if kind == "rtf":
            data = open(out, encoding="latin-1").read()
            pieces = [w for w in words if "".join("\\u%d?" % ord(c) for c in w) not in data]
        elif kind == "docx":
            with zipfile.ZipFile(out) as z:
                xml = z.read("word/document.xml").decode("utf-8")
            runs = re.findall(r"<w:t[^>]*>([^<]*)</w:t>", xml)
            pieces = [w for w in words if not any(w in t for t in runs)]
            if "DejaVu Sans Condensed" in xml:
                problems.append("docx: a run in the mark's face")
        elif kind == "pptx":
            with zipfile.ZipFile(out) as z:
                xml = z.read("ppt/slides/slide1.xml").decode("utf-8")
            runs = re.findall(r"<a:t>([^<]*)</a:t>", xml)
            pieces = [w for w in words if not any(w in t for t in runs)]
        else:
            with zipfile.ZipFile(out) as z:
                xml = z.read("content.xml").decode("utf-8")
            pieces = [w for w in words if w not in xml]
        if pieces:
            problems.append("%s: the words %r are split into runs" % (kind, pieces))
    return problems, written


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
        pdfs = {}
        for name in PAGES:
            pdfs[name] = made_docs.office_pdf(folder, name, columns_source(name))
        pdfs["marks"] = made_docs.office_pdf(folder, "marks", MARKS % "\n".join(
            '<text:p text:style-name="P1">%s</text:p>' % w for w, _ in MARK_WORDS))
        if None in pdfs.values():
            return 77
        # The page as made: the Hebrew page's first column on the right.
        # (Each column's lines hold a word of their own: first, second.)
        mode, columns = PAGES["hebrew"]
        marks = [columns[0][0].split()[1], columns[1][0].split()[1]]
        right, left = word_places(pdfs["hebrew"], marks)
        if right is None or left is None or right <= left:
            print("the made Hebrew page has its columns at %r, %r" % (right, left))
            return 1
        back = os.path.join(folder, "back")
        os.makedirs(back)
        results = {}
        to_read = []
        for name in PAGES:
            problems, written = check_columns(tool, folder, name, pdfs[name])
            results[name] = problems
            to_read += [written[k] for k in ("docx", "odt") if k in written and name == "hebrew"]
        problems, written = check_marks(tool, folder, pdfs["marks"])
        results["marks"] = problems
        to_read += [written[k] for k in ("docx", "rtf") if k in written]
        env = dict(os.environ, HOME=folder)
        r = run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", back] + to_read, cwd=folder, env=env)
        log = r.stdout.decode(errors="replace")
        for path in to_read:
            read = os.path.join(back, os.path.splitext(os.path.basename(path))[0] + ".pdf")
            if not os.path.exists(read):
                skips.tool_failed("soffice", "reading back " + os.path.basename(path), log)
                continue
            if os.path.basename(path).startswith("hebrew"):
                first, second = word_places(read, marks)
                if first is None or second is None or first <= second:
                    results["hebrew"].append("%s read back: the first column at %r, the second at %r"
                                             % (os.path.basename(path), first, second))
            else:
                # Each word of the marks document is one word as shown
                # (its mark left out: pdftotext misplaces marks).
                shown = run(["pdftotext", read, "-"]).stdout.decode("utf-8")
                shown = re.sub("[\u200e\u200f\u202a-\u202e" + FATHA + "]", "", shown).split()
                for _, word in MARK_WORDS:
                    word = word.replace(FATHA, "")
                    if word not in shown and word[::-1] not in shown:
                        results["marks"].append("%s read back: %r is no word of %r" % (os.path.basename(path), word,
                                                                                        shown))
        for name, found in results.items():
            print("%-7s %s" % (name, "ok" if not found else "; ".join(found)))
            failures += [name] * bool(found)
    if failures:
        print("FAILED: " + ", ".join(failures))
        return 1
    print("all writers agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
