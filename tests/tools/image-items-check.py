#!/usr/bin/env python3
"""Checks that placed images become picture items of tavro-tool convert:

- the pictures page of the convert check (two placements of one photo, a
  line of text, a turned word): the exact-layout RTF holds one picture
  shape per image pdfimages -list lists, and the text;
- an inline image gives a picture shape too;
- a 60000 x 60000 one-bit image of 1 KB of Flate data, run under a memory
  limit of 2 GB and 60 s of CPU time: the conversion succeeds with the
  page's text, warns that the picture is too large and writes no picture.

Usage: image-items-check.py TAVRO_TOOL. Exits 77 (skipped) without
pdfimages."""

import importlib.util
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import skips  # noqa: E402

_spec = importlib.util.spec_from_file_location("convert_check", os.path.join(HERE, "convert-check.py"))
convert_check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(convert_check)

SHAPE = b"{\\sv 75}"


def limits():
    resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
    resource.setrlimit(resource.RLIMIT_CPU, (60, 60))


def convert(tool, pdf, out):
    r = subprocess.run([tool, "convert", pdf, out, "--replace"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       preexec_fn=limits, timeout=300)
    data = b""
    if os.path.exists(out):
        with open(out, "rb") as f:
            data = f.read()
    return r.returncode, r.stderr.decode(errors="replace"), data


def one_page(folder, name, content, xobjects=b""):
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> /XObject << " + xobjects + b" >> >> >>",
        4: pdfwrite.stream(b"", content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    }
    return objects


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    pdfimages = shutil.which("pdfimages")
    if not pdfimages:
        skips.missing_tool("pdfimages")
        return 77
    tool = sys.argv[1]
    findings = []
    with tempfile.TemporaryDirectory() as folder:
        pdf = convert_check.picture_page(folder)
        listed = subprocess.run([pdfimages, "-list", pdf], stdout=subprocess.PIPE, timeout=60).stdout.decode()
        listed = len([line for line in listed.splitlines()[2:] if line.strip()])
        rc, err, data = convert(tool, pdf, os.path.join(folder, "pictures.rtf"))
        if rc != 0 or data.count(SHAPE) != listed or b"Pictures above" not in data:
            findings.append("pictures page: exit %d, %d picture shapes for %d images %s" % (
                rc, data.count(SHAPE), listed, err.strip()))

        inline = one_page(folder, "inline", b"q 100 0 0 50 72 600 cm BI /W 16 /H 8 /CS /RGB /BPC 8 ID " +
                          bytes((x * 16) % 256 for x in range(16 * 8 * 3)) + b" EI Q "
                          b"BT /F1 12 Tf 72 500 Td (An inline picture above) Tj ET")
        path = os.path.join(folder, "inline.pdf")
        pdfwrite.write(path, inline)
        rc, err, data = convert(tool, path, os.path.join(folder, "inline.rtf"))
        if rc != 0 or data.count(SHAPE) != 1:
            findings.append("inline image: exit %d, %d picture shapes %s" % (rc, data.count(SHAPE), err.strip()))

        huge = one_page(folder, "huge", b"q 300 0 0 300 72 400 cm /Im1 Do Q "
                        b"BT /F1 12 Tf 72 300 Td (Huge picture above) Tj ET", b"/Im1 6 0 R")
        huge[6] = pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width 60000 /Height 60000 /ColorSpace "
                                  b"/DeviceGray /BitsPerComponent 1 /Filter /FlateDecode",
                                  zlib.compress(bytes(1 << 20), 9))
        path = os.path.join(folder, "huge.pdf")
        pdfwrite.write(path, huge)
        rc, err, data = convert(tool, path, os.path.join(folder, "huge.rtf"))
        if rc != 0 or b"Huge picture above" not in data or SHAPE in data or "too large" not in err:
            findings.append("huge image: exit %d, text %s, picture %s, warning %r" % (
                rc, b"Huge picture above" in data, SHAPE in data, err.strip()[-200:]))
    for f in findings:
        print("FAIL: " + f)
    print("image items: %d findings" % len(findings))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
