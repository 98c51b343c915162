#!/usr/bin/env python3
"""Prints the structure of an ODF text document (or of an RTF document read
through soffice --headless --convert-to odt):

  table T: R x C         per table, its rows and grid columns
  section: columns N     per section with columns
  paragraphs: N          non-empty paragraphs and headings outside tables
  header: TEXT           per master page with a header, its text
  footer: TEXT           likewise for footers

and after each table line the cell texts of that table as TSV (one line
per row; covered cells are empty).

Usage: odf-structure.py FILE.odt|FILE.rtf. Exit 1 when the file cannot be
read; 77 when an RTF is given and soffice is missing."""

import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
import skips

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
}


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def text_of(element):
    """The text of an element with spaces, tabs and line breaks written out."""
    out = []

    def walk(e):
        if e.text:
            out.append(e.text)
        for child in e:
            if child.tag == q("text", "s"):
                out.append(" " * int(child.get(q("text", "c"), "1")))
            elif child.tag == q("text", "tab"):
                out.append("\t")
            elif child.tag == q("text", "line-break"):
                out.append(" ")
            elif child.tag in (q("text", "note"),):
                pass
            else:
                walk(child)
            if child.tail:
                out.append(child.tail)

    walk(element)
    return "".join(out)


def cell_text(cell):
    return " ".join(" ".join(text_of(p).split()) for p in cell.iter() if p.tag in (q("text", "p"), q("text", "h"))).strip()


def table_rows(table):
    rows = []
    for row in table.iter(q("table", "table-row")):
        cells = []
        for cell in row:
            repeat = int(cell.get(q("table", "number-columns-repeated"), "1"))
            if cell.tag == q("table", "table-cell"):
                cells.extend([cell_text(cell)] * min(repeat, 1024))
            elif cell.tag == q("table", "covered-table-cell"):
                cells.extend([""] * min(repeat, 1024))
        rows.append(cells)
    return rows


def table_columns(table):
    n = 0
    for column in table.iter(q("table", "table-column")):
        n += int(column.get(q("table", "number-columns-repeated"), "1"))
    return n


def section_columns(content):
    counts = {}
    for style in content.iter(q("style", "style")):
        if style.get(q("style", "family")) != "section":
            continue
        for columns in style.iter(q("style", "columns")):
            counts[style.get(q("style", "name"))] = int(columns.get(q("fo", "column-count"), "1"))
    found = []
    for section in content.iter(q("text", "section")):
        n = counts.get(section.get(q("text", "style-name")), 1)
        if n > 1:
            found.append(n)
    return found


def paragraphs(body):
    """Non-empty paragraphs and headings outside tables."""
    count = 0

    def walk(e):
        nonlocal count
        for child in e:
            if child.tag == q("table", "table"):
                continue
            if child.tag in (q("text", "p"), q("text", "h")):
                if text_of(child).strip():
                    count += 1
                continue
            walk(child)

    walk(body)
    return count


def describe(odt):
    with zipfile.ZipFile(odt) as z:
        content = ET.fromstring(z.read("content.xml"))
        styles = ET.fromstring(z.read("styles.xml")) if "styles.xml" in z.namelist() else None
    lines = []
    body = content.find(q("office", "body"))
    tables = [t for t in body.iter(q("table", "table"))] if body is not None else []
    for k, table in enumerate(tables, 1):
        rows = table_rows(table)
        lines.append("table %d: %d x %d" % (k, len(rows), table_columns(table)))
        for row in rows:
            lines.append("\t".join(row))
    for n in section_columns(content):
        lines.append("section: columns %d" % n)
    lines.append("paragraphs: %d" % (paragraphs(body) if body is not None else 0))
    if styles is not None:
        for kind in ("header", "footer"):
            for master in styles.iter(q("style", "master-page")):
                for part in master.iter(q("style", kind)):
                    text = " ".join(text_of(part).split())
                    if text:
                        lines.append("%s: %s" % (kind, text))
    return lines


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path = sys.argv[1]
    try:
        if path.lower().endswith(".rtf"):
            soffice = shutil.which("soffice")
            if not soffice:
                skips.missing_tool("soffice", "reading RTF")
                return 77
            with tempfile.TemporaryDirectory() as folder:
                profile = "file://" + os.path.join(folder, "profile")
                subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to", "odt",
                                "--outdir", folder, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=300, check=False)
                odt = os.path.join(folder, os.path.splitext(os.path.basename(path))[0] + ".odt")
                if not os.path.exists(odt):
                    print("soffice could not read %s" % path, file=sys.stderr)
                    return 1
                lines = describe(odt)
        else:
            lines = describe(path)
    except (OSError, zipfile.BadZipFile, KeyError, ET.ParseError) as e:
        print("cannot read %s: %s" % (path, e), file=sys.stderr)
        return 1
    for line in lines:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
