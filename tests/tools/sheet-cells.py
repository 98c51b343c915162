#!/usr/bin/env python3
"""The filled cells of a sheet written by tavro-tool convert, one line each:

    REF<TAB>TYPE<TAB>VALUE<TAB>FORMAT[<TAB>rot=DEGREES]

TYPE is number, date or text; VALUE the number (repr), the date
(YYYY-MM-DD) or the text (backslash, tab and line feed escaped); FORMAT the
cell's number-format code ("General" when it has none; ODF data styles are
given in the same notation: "#,##0.00", "0%", "$#,##0"); a rotation other
than 0 follows. Reads .xlsx (first sheet), .ods (first table), .xls (BIFF2,
by its own small record reader) and .csv (every cell text, numbers as
number); rows and columns from 1.

Usage: sheet-cells.py OUT.xlsx|OUT.ods|OUT.xls|OUT.csv"""

import csv
import datetime
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
ODF = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "number": "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0",
}


def column_letters(n):
    s = ""
    while n > 0:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def column_number(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n


def is_date_code(code):
    bare = re.sub(r'"[^"]*"|\[[^\]]*\]', "", code).lower()
    return bool(re.search(r"[dy]", bare)) or ("m" in bare and "0" not in bare and "#" not in bare)


def serial_date(v):
    return (datetime.date(1899, 12, 30) + datetime.timedelta(days=int(v))).isoformat()


def typed(value, code):
    """(TYPE, VALUE) of a number cell with its format code."""
    if is_date_code(code):
        return "date", serial_date(value)
    return "number", repr(float(value))


# --- .xlsx

def xlsx_cells(path):
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        strings = []
        if "xl/sharedStrings.xml" in names:
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")).iter(MAIN + "si"):
                strings.append("".join(t.text or "" for t in si.iter(MAIN + "t")))
        codes = {0: "General"}
        xfs = []
        if "xl/styles.xml" in names:
            styles = ET.fromstring(z.read("xl/styles.xml"))
            for f in styles.iter(MAIN + "numFmt"):
                codes[int(f.get("numFmtId"))] = f.get("formatCode")
            cell_xfs = styles.find(MAIN + "cellXfs")
            for xf in (cell_xfs if cell_xfs is not None else []):
                al = xf.find(MAIN + "alignment")
                xfs.append((int(xf.get("numFmtId", "0")), int(al.get("textRotation", "0")) if al is not None else 0))
        sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
        for c in sheet.iter(MAIN + "c"):
            ref = c.get("r")
            v = c.find(MAIN + "v")
            fmt, rot = xfs[int(c.get("s"))] if c.get("s") is not None and int(c.get("s")) < len(xfs) else (0, 0)
            code = codes.get(fmt, "General")
            if c.get("t") == "s":
                yield ref, "text", strings[int(v.text)], code, rot
            elif v is not None:
                kind, value = typed(float(v.text), code)
                yield ref, kind, value, code, rot


# --- .ods

def q(prefix, name):
    return "{%s}%s" % (ODF[prefix], name)


def ods_code(style):
    """The format code of an ODF data style (its first, positive, section)."""
    tag = style.tag.split("}")[1]
    parts = []
    for child in style:
        name = child.tag.split("}")[1]
        if name == "currency-symbol":
            parts.append(child.text or "")
        elif name == "number":
            dec = int(child.get(q("number", "decimal-places"), "0"))
            mini = int(child.get(q("number", "min-integer-digits"), "0"))
            grouped = child.get(q("number", "grouping")) == "true"
            whole = ("#,##" + "0" * max(mini, 1)) if grouped else "0" * max(mini, 1)
            parts.append(whole + ("." + "0" * dec if dec else ""))
        elif name == "text" and tag == "percentage-style" and (child.text or "") == "%":
            parts.append("%")
    return "".join(parts) or "General"


def ods_cells(path):
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("content.xml"))
    data_styles, cell_styles = {}, {}
    for auto in root.iter(q("office", "automatic-styles")):
        for st in auto:
            name = st.get(q("style", "name"))
            if st.tag in (q("number", "number-style"), q("number", "percentage-style"), q("number", "currency-style"),
                          q("number", "date-style")):
                data_styles[name] = "dd/mm/yyyy" if st.tag == q("number", "date-style") else ods_code(st)
            elif st.tag == q("style", "style"):
                cell_styles[name] = st.get(q("style", "data-style-name"))
    table = next(root.iter(q("table", "table")))
    r = 0
    for row in table.iter(q("table", "table-row")):
        r += 1
        c = 0
        for cell in row:
            if cell.tag not in (q("table", "table-cell"), q("table", "covered-table-cell")):
                continue
            repeat = int(cell.get(q("table", "number-columns-repeated"), "1"))
            c += 1
            kind = cell.get(q("office", "value-type"))
            if kind:
                ref = column_letters(c) + str(r)
                code = data_styles.get(cell_styles.get(cell.get(q("table", "style-name"))), "General")
                if kind == "string":
                    text = "\n".join("".join(p.itertext()) for p in cell.iter(q("text", "p")))
                    yield ref, "text", text, code, 0
                elif kind == "date":
                    yield ref, "date", cell.get(q("office", "date-value"))[:10], code, 0
                else:
                    yield ref, "number", repr(float(cell.get(q("office", "value")))), code, 0
            c += repeat - 1


# --- .xls (BIFF2)

def xls_cells(path):
    data = open(path, "rb").read()
    formats, xfs, ixfe = [], [], None
    at = 0
    while at + 4 <= len(data):
        rid, n = struct.unpack_from("<HH", data, at)
        body = data[at + 4:at + 4 + n]
        at += 4 + n
        if rid == 0x001E:
            formats.append(body[1:1 + body[0]].decode("cp1252"))
        elif rid == 0x0043:
            xfs.append(body[2] & 0x3F)
        elif rid == 0x0044:
            ixfe = struct.unpack_from("<H", body)[0]
        elif rid in (0x0003, 0x0004):
            row, col = struct.unpack_from("<HH", body)
            xf = body[4] & 0x3F
            if xf == 63 and ixfe is not None:
                xf = ixfe
            fmt = xfs[xf] if xf < len(xfs) else body[5] & 0x3F
            code = formats[fmt] if fmt < len(formats) else "General"
            ref = column_letters(col + 1) + str(row + 1)
            if rid == 0x0003:
                kind, value = typed(struct.unpack_from("<d", body, 7)[0], code)
                yield ref, kind, value, code, 0
            else:
                yield ref, "text", body[8:8 + body[7]].decode("cp1252"), code, 0
        elif rid == 0x000A:
            break


# --- .csv

def csv_cells(path):
    with open(path, newline="", encoding="utf-8-sig") as f:
        for r, row in enumerate(csv.reader(f), 1):
            for c, text in enumerate(row, 1):
                if not text:
                    continue
                ref = column_letters(c) + str(r)
                try:
                    yield ref, "number", repr(float(text)), "General", 0
                except ValueError:
                    yield ref, "text", text, "General", 0


def cells_of(path):
    if path.endswith(".xlsx"):
        return xlsx_cells(path)
    if path.endswith(".ods"):
        return ods_cells(path)
    if path.endswith(".xls"):
        return xls_cells(path)
    if path.endswith(".csv"):
        return csv_cells(path)
    raise ValueError("not a sheet: " + path)


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main(argv):
    if len(argv) != 1:
        print(__doc__)
        return 2
    for ref, kind, value, code, rot in cells_of(argv[0]):
        line = "%s\t%s\t%s\t%s" % (ref, kind, escape(value), code)
        print(line + ("\trot=%d" % rot if rot else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
