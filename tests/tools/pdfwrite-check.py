#!/usr/bin/env python3
"""Checks the PDF writer of the fixture scripts (pdfwrite.py): every row of
the cross-reference table points at its object (or is free), startxref points
at the table, /Size counts the table's rows, streams carry their data's
length, and qpdf --check passes the files without warnings when qpdf is
installed. Files with gaps in the numbering, text bodies, both header forms
and trailer entries after /Size are covered. Also checks that bad object
tables are refused.

Usage: pdfwrite-check.py"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pdfwrite


def layout_problems(label, data, numbers, version):
    problems = []
    header = b"%PDF-" + version + b"\n"
    if not data.startswith(header):
        problems.append("%s: header %r" % (label, data[:12]))
    m = re.search(rb"startxref\n(\d+)\n%%EOF\n\Z", data)
    if not m:
        return problems + ["%s: no startxref at the end" % label]
    xref = int(m.group(1))
    table = re.match(rb"xref\n0 (\d+)\n((?:\d{10} \d{5} [fn] \n)*)trailer\n<< /Size (\d+) ", data[xref:])
    if not table:
        return problems + ["%s: startxref %d does not point at a table" % (label, xref)]
    rows = re.findall(rb"(\d{10}) (\d{5}) ([fn]) \n", table.group(2))
    size = max(numbers) + 1
    if int(table.group(1)) != size or int(table.group(3)) != size or len(rows) != size:
        problems.append("%s: %s rows, /Size %s, %d listed; want %d" % (label, table.group(1), table.group(3),
                                                                      len(rows), size))
    if rows and rows[0] != (b"0000000000", b"65535", b"f"):
        problems.append("%s: row 0 is %r" % (label, rows[0]))
    for num, (offset, gen, kind) in enumerate(rows[1:], 1):
        if num in numbers:
            at = int(offset)
            if kind != b"n" or not data.startswith(b"%d 0 obj\n" % num, at):
                problems.append("%s: row %d (%s %s) does not point at its object" % (label, num, offset, kind))
        elif kind != b"f":
            problems.append("%s: row %d of a missing object is in use" % (label, num))
    for m in re.finditer(rb"/Length (\d+) >>\nstream\n", data):
        end = m.end() + int(m.group(1))
        if not data.startswith(b"\nendstream", end):
            problems.append("%s: stream at %d is not %s bytes long" % (label, m.start(), m.group(1).decode()))
    return problems


def qpdf_problems(label, data, work):
    if not shutil.which("qpdf"):
        return []
    path = os.path.join(work, "check.pdf")
    with open(path, "wb") as f:
        f.write(data)
    r = subprocess.run(["qpdf", "--check", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if r.returncode != 0:  # 3 would be a repair with warnings
        return ["%s: qpdf --check exit %d: %s" % (label, r.returncode, r.stdout.decode(errors="replace")[-300:])]
    return []


def main():
    content = b"0 0 1 rg 10 10 80 80 re f"
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>"
    cases = [
        ("listed", [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
                    pdfwrite.stream(b"", content)], {}),
        ("numbered with gaps", {1: b"<< /Type /Catalog /Pages 2 0 R >>",
                                2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 3: page,
                                4: pdfwrite.stream(b"/Filter /ASCIIHexDecode", content.hex().encode() + b">"),
                                9: "<< /Title (Caf\xe9) >>"},
         dict(trailer=b"/Root 1 0 R /Info 9 0 R", version=b"1.4")),
        ("plain header", [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
                          pdfwrite.stream_object(b"<< /Length %d >>" % len(content), content)],
         dict(binary_mark=False, version="1.3")),
    ]
    problems = []
    with tempfile.TemporaryDirectory(prefix="tavro-pdfwrite-") as work:
        for label, objects, options in cases:
            data = pdfwrite.document(objects, **options)
            numbers = set(objects) if isinstance(objects, dict) else set(range(1, len(objects) + 1))
            version = options.get("version", b"1.7")
            problems += layout_problems(label, data, numbers, version if isinstance(version, bytes) else
                                        version.encode())
            if options.get("binary_mark", True) != data.startswith(pdfwrite.BINARY_MARK, data.index(b"\n") + 1):
                problems.append("%s: binary mark line wrong" % label)
            problems += qpdf_problems(label, data, work)
        path = os.path.join(work, "written.pdf")
        pdfwrite.write(path, cases[1][1], **cases[1][2])
        with open(path, "rb") as f:
            if f.read() != pdfwrite.document(cases[1][1], **cases[1][2]):
                problems.append("write: the file differs from document()")
    for bad in ([], {}, {0: b"null"}, {-1: b"null", 1: b"null"}):
        try:
            pdfwrite.document(bad)
            problems.append("objects %r were accepted" % (bad,))
        except ValueError:
            pass
    for p in problems:
        print(p)
    print("%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
