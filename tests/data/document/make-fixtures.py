#!/usr/bin/env python3
"""Makes the file-container fixtures from the sample corpus with qpdf.

Run from this folder: ./make-fixtures.py [CORPUS]. The files are small
variants of reportlab-basic.pdf (classic table) and pdftex-objstm.pdf: qpdf's
object streams, linearized and QDF forms, its encryptions, and damaged copies.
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

# The table, the trailer and everything after it are lost.
write("damaged-truncated.pdf", classic[: classic.rindex(b"xref")])

# No cross-reference section at all, but the trailer is left.
x = classic.rindex(b"xref")
t = classic.rindex(b"trailer")
write("damaged-noxref.pdf", classic[:x] + classic[t:])

# Only cross-reference streams and object streams, with the tail lost.
objstm = open("objstm.pdf", "rb").read()
write("damaged-objstm-truncated.pdf", objstm[: objstm.rindex(b"startxref") - 40])
