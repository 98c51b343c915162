#!/usr/bin/env python3
"""Checks that the conversion options of tavro-tool convert --options change
what their writers produce, one case a line: each converts a small
pdfwrite document with the option's default and with the option set, and
compares a probe of both outputs with what each should give.

Fixtures: two Courier pages of names and amounts ("(34)", "1,234.50",
"(5.25)", "(1,200)", a name with e-acute) with a line gap that leaves an
empty row; a page with a 600 x 600 pixel image drawn one inch square and a filled
rectangle; four pages of one line each; a paragraph of four lines.

- NoEmptyRows (.csv, .xlsx): the empty row inside the page goes, the page
  gap stays and the next page starts the saved row higher;
- TransposeSheet (.csv, .xlsx): the cell of row R, column C goes to row C,
  column R, nothing else;
- SingleWorksheet=0 (.xlsx, .ods): each page its own worksheet from its
  row 1, the package sound (package-check.py), also past the three parts
  a default workbook has;
- FitColumnWidths=0 (.xlsx): the fitted widths of the used columns are not
  written;
- ParenthesizedNegatives=0 (.xlsx): numbers in parentheses stay negative
  values but lose the "_);(...)" formats;
- TextFileEncoding (.txt): the default is UTF-8 with its byte-order mark;
  0 ASCII with "?", 1 the narrow system text, 3 and 4 UTF-16 LE / BE with
  their marks, all holding the same text; 9 is refused (wrongParam, exit
  1, no file); a negative HeaderSize or FooterSize is refused as a bad
  option (exit 2, no file);
- DownsampleImages=0 (.docx): the picture keeps its 600 pixels instead of
  the 150 of 150 dpi;
- AnchorImagesToParagraphs=1 (.rtf): the picture and the filled rectangle
  are anchored to the paragraph instead of the page;
- on a paragraph of a full line, a short one, a full one ending in a word
  broken with its hyphen and a short last one (.rtf): by default the short
  line keeps its break and the hyphen goes; LineBreakDetection=0 and
  ReflowMode=2 keep no break; KeepHyphens=1 keeps the hyphen with its
  line's break;
- TextOnly=1 (.docx, .rtf): the picture and the filled rectangle are left
  out, the text stays.

Usage: convert-options-check.py TAVRO_TOOL."""

import csv
import importlib.util
import io
import os
import re
import xml.etree.ElementTree as ET
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402

_spec = importlib.util.spec_from_file_location("sheet_cells", os.path.join(HERE, "sheet-cells.py"))
sheet_cells = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(sheet_cells)

failures = []


def fail(message):
    print("FAIL: " + message)
    failures.append(message)


# --- fixtures

def text_page(lines):
    ops = [b"BT /F1 10 Tf"] + [b"1 0 0 1 %d %d Tm (%s) Tj" % line for line in lines] + [b"ET"]
    return pdfwrite.stream(b"", b"\n".join(ops))


def sheet_pdf(path):
    first = [(72, 700, b"Name"), (200, 700, b"Amount"), (72, 686, b"Alpha"), (200, 686, b"(34)"),
             (72, 620, b"Beta"), (200, 620, b"1,234.50"), (72, 606, b"Caf\351"), (200, 606, b"(5.25)")]
    second = [(72, 700, b"Gamma"), (200, 700, b"7"), (72, 640, b"Delta"), (200, 640, b"(1,200)")]
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
            b"/Contents %d 0 R >>")
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
        4: page % 5, 5: text_page(first), 6: page % 7, 7: text_page(second)})
    return path


def pages_pdf(path, count=4):
    """count pages of one line each, "Page N" and N."""
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Kids [%s] /Count %d >>"
                  % (b" ".join(b"%d 0 R" % (10 + 2 * k) for k in range(count)), count),
               3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}
    for k in range(count):
        objects[10 + 2 * k] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                               b">> >> /Contents %d 0 R >>" % (11 + 2 * k))
        objects[11 + 2 * k] = text_page([(72, 700, b"Page"), (200, 700, b"%d" % (k + 1))])
    pdfwrite.write(path, objects)
    return path


def paragraph_pdf(path):
    """A paragraph of four lines: a full one, one ending 30 points short, a
    full one ending in a word broken with a hyphen, and a last one of half
    their width."""
    lines = [(72, 700, b"A paragraph of several lines in a fixed-pitch type, each of its lines full"),
             (72, 688, b"but this one, which ends some thirty points short of them"),
             (72, 676, b"and the third line reaches the right edge just as the first with a hyphen-"),
             (72, 664, b"ated word, and the last line of the paragraph.")]
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
           b"/Contents 5 0 R >>",
        5: text_page(lines)})
    return path


def image_pdf(path, size=600):
    samples = bytes(v for y in range(size) for x in range(size) for v in (x * 255 // size, y * 255 // size, 128))
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
           b"/XObject << /Im1 6 0 R >> >> /Contents 5 0 R >>",
        5: pdfwrite.stream(b"", b"BT /F1 12 Tf 1 0 0 1 72 720 Tm (Picture below) Tj ET "
                                b"q 72 0 0 72 72 600 cm /Im1 Do Q 0 0 1 rg 300 600 100 50 re f"),
        6: pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                           b"/BitsPerComponent 8 /Filter /FlateDecode" % (size, size), zlib.compress(samples))})
    return path


# --- probes of an output

def csv_rows(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return [row for row in csv.reader(f)]


def cells(path):
    """{(row, column): text or value} of the first sheet."""
    out = {}
    for ref, kind, value, code, _rotation in sheet_cells.cells_of(path):
        letters = ref.rstrip("0123456789")
        out[(int(ref[len(letters):]), sheet_cells.column_number(letters))] = (
            float(value) if kind == "number" else value, code)
    return out


def values(path):
    return {place: value for place, (value, _code) in cells(path).items()}


def numbers(path):
    """{(row, column): (value, format)} of the number cells."""
    return {place: cell for place, cell in cells(path).items() if isinstance(cell[0], float)}


def column_widths(path):
    with zipfile.ZipFile(path) as z:
        sheet = z.read("xl/worksheets/sheet1.xml").decode()
    return {int(a): w for a, w in re.findall(r'<col min="(\d+)" max="\d+" width="(\d+)"', sheet)}


def jpeg_width(path):
    with zipfile.ZipFile(path) as z:
        names = [n for n in z.namelist() if n.startswith("word/media/") and n.endswith(".jpeg")]
        if len(names) != 1:
            return "pictures: %r" % names
        data = z.read(names[0])
    k = 2
    while k + 9 < len(data):
        marker, length = data[k + 1], struct.unpack(">H", data[k + 2:k + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            return struct.unpack(">H", data[k + 7:k + 9])[0]
        k += 2 + length
    return "no frame header"


def worksheets(path):
    """[(sheet name, [texts of its cells in order])] of an .xlsx or .ods."""
    with zipfile.ZipFile(path) as z:
        if path.endswith(".ods"):
            ns = {"table": sheet_cells.ODF["table"], "text": sheet_cells.ODF["text"]}
            root = ET.fromstring(z.read("content.xml"))
            return [(t.get("{%s}name" % ns["table"]), ["".join(p.itertext()) for p in t.iter("{%s}p" % ns["text"])])
                    for t in root.iter("{%s}table" % ns["table"])]
        main = sheet_cells.MAIN
        strings = []
        if "xl/sharedStrings.xml" in z.namelist():
            strings = ["".join(si.itertext()) for si in ET.fromstring(z.read("xl/sharedStrings.xml")).iter(main + "si")]
        relationships = {r.get("Id"): r.get("Target")
                         for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))}
        out = []
        for sheet in ET.fromstring(z.read("xl/workbook.xml")).iter(main + "sheet"):
            part = ET.fromstring(z.read("xl/" + relationships[sheet.get(
                "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id")]))
            texts = []
            for c in part.iter(main + "c"):
                v = c.find(main + "v").text
                texts.append("%s=%s" % (c.get("r"), strings[int(v)] if c.get("t") == "s" else "%g" % float(v)))
            out.append((sheet.get("name"), texts))
        return out


def sound_worksheets(path):
    """The worksheets, or the findings of package-check.py."""
    r = subprocess.run([sys.executable, os.path.join(HERE, "package-check.py"), path], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=120)
    return worksheets(path) if r.returncode == 0 else r.stdout.decode()


def line_ends(path):
    """The flowing paragraph's line breaks, and whether its broken word kept
    its hyphen."""
    text = raw(path).decode("latin-1")
    return {"breaks": text.count("\\line"), "hyphen": "hyphen-" in text}


def anchors(path):
    """How the shapes and pictures of an .rtf are anchored vertically: {"page": N, "para": N}."""
    with open(path, "rb") as f:
        found = re.findall(rb"\\shpby(page|para)", f.read())
    return {kind.decode(): found.count(kind) for kind in set(found)}


def pictures_and_text(path):
    """The pictures and shapes of a .docx or .rtf, and whether its text is there."""
    if path.endswith(".docx"):
        with zipfile.ZipFile(path) as z:
            body = z.read("word/document.xml").decode("utf-8")
            media = len([n for n in z.namelist() if n.startswith("word/media/")])
        return {"pictures": media + body.count("<w:drawing>") + body.count("<v:shape"),
                "text": "Picture below" in body}
    with open(path, "rb") as f:
        data = f.read()
    return {"pictures": data.count(b"{\\pict") + data.count(b"{\\shp"), "text": b"Picture below" in data}


def raw(path):
    with open(path, "rb") as f:
        return f.read()


# --- expectations

SHEET = [["Name", "Amount"], ["Alpha", "(34)"], ["Beta", "1234.50"], ["Caf\u00e9", "(5.25)"],
         ["Gamma", "7"], ["Delta", "(1200)"]]


def rows_with(rows, gaps):
    """SHEET with empty rows: gaps maps an index of SHEET to the empty rows before it."""
    out = []
    for k, row in enumerate(rows):
        out += [[]] * gaps.get(k, 0) + [row]
    return out


def transposed(grid):
    return {(c, r): v for (r, c), v in grid.items()}


TEXT = "Name    Amount"
CASES = [
    # option, output, probe, default's probe (or a test of it), the option's probe (or a test against the default)
    ("NoEmptyRows=1", ".csv", csv_rows, rows_with(SHEET, {2: 1, 4: 2}), rows_with(SHEET, {4: 2})),
    ("NoEmptyRows=1", ".xlsx", values, None,
     lambda got, default: got == {((r - 1 if r > 3 else r), c): v for (r, c), v in default.items()}),
    ("TransposeSheet=1", ".csv", csv_rows, rows_with(SHEET, {2: 1, 4: 2}),
     [["Name", "Alpha", "", "Beta", "Caf\u00e9", "", "Gamma", "Delta"],
      ["Amount", "(34)", "", "1234.50", "(5.25)", "", "7", "(1200)"]]),
    ("TransposeSheet=1", ".xlsx", values, None, lambda got, default: got == transposed(default)),
    ("SingleWorksheet=0", ".xlsx", sound_worksheets,
     [("Sheet1", ["A1=Name", "B1=Amount", "A2=Alpha", "B2=-34", "A4=Beta", "B4=1234.5", "A5=Caf\u00e9", "B5=-5.25",
                  "A7=Gamma", "B7=7", "A8=Delta", "B8=-1200"]), ("Sheet2", []), ("Sheet3", [])],
     [("Sheet1", ["A1=Name", "B1=Amount", "A2=Alpha", "B2=-34", "A4=Beta", "B4=1234.5", "A5=Caf\u00e9", "B5=-5.25"]),
      ("Sheet2", ["A1=Gamma", "B1=7", "A2=Delta", "B2=-1200"]), ("Sheet3", [])]),
    ("SingleWorksheet=0", ".ods", sound_worksheets,
     [("Sheet1", ["Name", "Amount", "Alpha", "-34", "Beta", "1234.5", "Caf\u00e9", "-5.25", "Gamma", "7", "Delta",
                  "-1200"])],
     [("Sheet1", ["Name", "Amount", "Alpha", "-34", "Beta", "1234.5", "Caf\u00e9", "-5.25"]),
      ("Sheet2", ["Gamma", "7", "Delta", "-1200"])]),
    ("SingleWorksheet=0", ".xlsx pages", sound_worksheets, lambda got: [n for n, _ in got] == ["Sheet1", "Sheet2", "Sheet3"],
     [("Sheet%d" % k, ["A1=Page", "B1=%d" % k]) for k in range(1, 5)]),
    ("FitColumnWidths=0", ".xlsx", column_widths, lambda widths: 2 in widths,
     lambda got, default: 2 not in got),
    ("ParenthesizedNegatives=0", ".xlsx", numbers,
     {(2, 2): (-34, "0_);(0)"), (4, 2): (1234.5, "#,##0.00"), (5, 2): (-5.25, "0.00_);(0.00)"), (7, 2): (7, "0"),
      (8, 2): (-1200, "#,##0_);(#,##0)")},
     {(2, 2): (-34, "0"), (4, 2): (1234.5, "#,##0.00"), (5, 2): (-5.25, "0.00"), (7, 2): (7, "0"),
      (8, 2): (-1200, "#,##0")}),
    ("TextFileEncoding=0", ".txt", raw, lambda b: b.startswith(b"\xef\xbb\xbf" + TEXT.encode()),
     lambda got, default: got == default[3:].decode("utf-8").replace("\u00e9", "?").encode("ascii")),
    ("TextFileEncoding=1", ".txt", raw, None,
     lambda got, default: got == default[3:].decode("utf-8").encode("latin-1") and b"Caf\xe9" in got),
    ("TextFileEncoding=3", ".txt", raw, None,
     lambda got, default: got == b"\xff\xfe" + default[3:].decode("utf-8").encode("utf-16-le")),
    ("TextFileEncoding=4", ".txt", raw, None,
     lambda got, default: got == b"\xfe\xff" + default[3:].decode("utf-8").encode("utf-16-be")),
    ("DownsampleImages=0", ".docx", jpeg_width, 150, 600),
    ("AnchorImagesToParagraphs=1", ".rtf", anchors, {"page": 2}, {"para": 2}),
    ("LineBreakDetection=0", ".rtf paragraph", line_ends, {"breaks": 1, "hyphen": False},
     {"breaks": 0, "hyphen": False}),
    ("ReflowMode=2", ".rtf paragraph", line_ends, None, {"breaks": 0, "hyphen": False}),
    ("KeepHyphens=1", ".rtf paragraph", line_ends, None, {"breaks": 2, "hyphen": True}),
    ("TextOnly=1", ".docx", pictures_and_text, lambda got: got["pictures"] > 0 and got["text"],
     {"pictures": 0, "text": True}),
    ("TextOnly=1", ".rtf", pictures_and_text, lambda got: got["pictures"] > 0 and got["text"],
     {"pictures": 0, "text": True}),
]


def convert(tool, pdf, out, options):
    if os.path.exists(out):
        os.remove(out)
    args = [tool, "convert", pdf, out] + (["--options", options] if options else [])
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def meets(want, got, default=None):
    if callable(want):
        return want(got) if default is None else want(got, default)
    return got == want


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        sheet = sheet_pdf(os.path.join(folder, "sheet.pdf"))
        image = image_pdf(os.path.join(folder, "image.pdf"))
        pages = pages_pdf(os.path.join(folder, "pages.pdf"))
        paragraph = paragraph_pdf(os.path.join(folder, "paragraph.pdf"))
        for option, kind, probe, want_default, want_set in CASES:
            pdf = (image if kind in (".docx", ".rtf") else pages if kind.endswith(" pages")
                   else paragraph if kind.endswith(" paragraph") else sheet)
            kind = kind.split()[0]
            name = option.split("=")[0]
            results = []
            for options in ("", option):
                out = os.path.join(folder, (name if options else "default") + kind)
                r = convert(tool, pdf, out, options)
                if r.returncode != 0:
                    fail("%s %s: exit %d: %s" % (option or "default", kind, r.returncode, r.stderr.decode()))
                    break
                results.append(probe(out))
            if len(results) != 2:
                continue
            default, changed = results
            print("%s %s: default %.300r, set %.300r" % (option, kind, default, changed))
            if want_default is not None and not meets(want_default, default):
                fail("%s %s: the default gives %r" % (option, kind, default))
            if not meets(want_set, changed, default if callable(want_set) else None):
                fail("%s %s: the option gives %r" % (option, kind, changed))
            if default == changed:
                fail("%s %s: the option changes nothing" % (option, kind))
        # A value no encoding has is refused before any file exists.
        out = os.path.join(folder, "bad.txt")
        r = convert(tool, sheet, out, "TextFileEncoding=9")
        if r.returncode != 1 or b"wrongParam" not in r.stderr or os.path.exists(out):
            fail("TextFileEncoding=9: exit %d, %r, file %s" % (r.returncode, r.stderr, os.path.exists(out)))
        # A band size the options refuse is a bad option, not a failure of the document.
        for option in ("HeaderSize=-0.5", "FooterSize=-1"):
            r = convert(tool, sheet, out, option)
            if (r.returncode != 2 or ("unknown option or value: " + option).encode() not in r.stderr
                    or os.path.exists(out)):
                fail("%s: exit %d, %r, file %s" % (option, r.returncode, r.stderr, os.path.exists(out)))
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
