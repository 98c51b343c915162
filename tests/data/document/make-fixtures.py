#!/usr/bin/env python3
"""Makes the file-container fixtures from the sample corpus with qpdf.

Run from this folder: ./make-fixtures.py [CORPUS]. The files are small
variants of reportlab-basic.pdf (classic table) and pdftex-objstm.pdf: qpdf's
object streams, linearized and QDF forms, its encryptions, and damaged copies.
The copies in repair/ show the damage other readers repair; qpdf cannot open
all of them, so they stay out of the folder compared with qpdf as a whole.
"""
import os
import re
import subprocess
import sys

corpus = sys.argv[1] if len(sys.argv) > 1 else "/work/shared/corpus"
base = os.path.join(corpus, "reportlab-basic.pdf")


def qpdf(*args):
    subprocess.run(["qpdf", "--static-id", "--allow-weak-crypto", *args], check=True)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


qpdf(base, "classic.pdf")
qpdf("--object-streams=generate", base, "objstm.pdf")
qpdf("--linearize", base, "linearized.pdf")
qpdf("--qdf", base, "qdf.pdf")
qpdf("--encrypt", "dev", "devowner", "40", "--", base, "rc4-40.pdf")
qpdf("--encrypt", "dev", "devowner", "128", "--use-aes=n", "--", base, "rc4-128.pdf")
qpdf("--encrypt", "dev", "devowner", "128", "--use-aes=y", "--", "--object-streams=generate", base, "aes-128.pdf")
qpdf("--encrypt", "", "devowner", "128", "--use-aes=y", "--", base, "aes-128-empty-user.pdf")
qpdf("--encrypt", "dev", "devowner", "256", "--", base, "aes-256.pdf")

classic = open("classic.pdf", "rb").read()

# startxref names an offset inside an object.
m = re.search(rb"startxref\s+(\d+)", classic)
write("damaged-startxref.pdf", classic[: m.start(1)] + b"100" + classic[m.end(1):])

# A comment line after the header moves every object; the table still has the old offsets.
head = classic.index(b"\n") + 1
shifted = classic[:head] + b"% inserted by an editor\n" + classic[head:]
m = re.search(rb"startxref\s+(\d+)", shifted)
write("damaged-shifted.pdf", shifted[: m.start(1)] + str(int(m.group(1)) + 24).encode() + shifted[m.end(1):])

# The file ends inside its last line: the offset after "startxref" and
# the end mark are lost.
write("damaged-truncated.pdf", classic[: classic.rindex(b"xref")])

# (The table's keyword starts a line: "startxref" holds the word too.)
table = classic.rindex(b"\nxref") + 1

# No cross-reference section at all, but the trailer is left.
t = classic.rindex(b"trailer")
write("damaged-noxref.pdf", classic[:table] + classic[t:])

# Only cross-reference streams and object streams, with the tail lost.
objstm = open("objstm.pdf", "rb").read()
write("damaged-objstm-truncated.pdf", objstm[: objstm.rindex(b"startxref") - 40])

# Repairs other readers make.
os.makedirs("repair", exist_ok=True)

# The trailer dictionary is never closed and a table row is damaged.
t = classic.rindex(b"trailer")
tail = classic[t:]
close = tail.rindex(b">>")
unclosed = classic[:t] + tail[:close].rstrip() + b"\n" + tail[close + 2:].lstrip(b" ")
table = unclosed.rindex(b"\nxref")
row = re.findall(rb"\d{10} 00000 n", unclosed[table:])[5]  # object 5
write("repair/trailer-unclosed.pdf", unclosed[:table] + unclosed[table:].replace(row, row[:-1] + b"x", 1))

# No header: the first line is a binary comment, or blanks.
first = classic.index(b"\n")
write("repair/no-header-comment.pdf", b"%\xe2\xe3\xcf\xd3" + b" " * (first - 5) + classic[first:])
write("repair/no-header-blanks.pdf", b" " * first + classic[first:])

# Mail headers before the file; its offsets count from its own header.
write("repair/header-offset.pdf",
      b"From: gateway@example.org\r\nSubject: report\r\nContent-Type: application/pdf\r\n\r\n" + classic)

# startxref is followed by a word.
m = re.search(rb"startxref\s+(\d+)", classic)
write("repair/startxref-word.pdf", classic[: m.start(1)] + b"none" + classic[m.end(1):])

# Cut off half-way through the data of an uncompressed content stream.
qpdf("--stream-data=uncompress", base, "repair/plain.tmp")
plain = open("repair/plain.tmp", "rb").read()
os.remove("repair/plain.tmp")
m = re.search(rb"9 0 obj\s*<<[^>]*>>\s*stream\r?\n", plain)
end = plain.index(b"endstream", m.end())
write("repair/cut-in-stream.pdf", plain[: m.end() + (end - m.end()) // 2])

# References to objects the file lacks: free rows below Size (7 to 10) and
# numbers beyond it (95 to 99), in dictionaries and arrays at every depth.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import pdfwrite  # noqa: E402
pdfwrite.write("missing-references.pdf", {
    1: b"<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R /Extra 99 0 R >>",
    2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 8 0 R >> "
       b"/XObject << /X1 9 0 R >> /ExtGState 98 0 R >> /Contents 4 0 R /Annots [10 0 R 11 0 R] /Thumb 97 0 R "
       b"/PieceInfo << /A [96 0 R 1 2] >> >>",
    4: pdfwrite.stream(b"", b"BT /F1 12 Tf 10 10 Td (x) Tj ET /X1 Do"),
    11: b"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Popup 95 0 R /P 3 0 R >>",
})
