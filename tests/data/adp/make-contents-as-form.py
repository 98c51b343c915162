#!/usr/bin/env python3
# Makes contents-as-form.pdf, the fixture of the walk through two classes:
# one page whose Contents stream (4 0 obj) is also the Form XObject Fm0 of the
# page's own Resources. The form's Resources alone name the font 5 0 obj, so
# only a walk that visits 4 0 obj as a form as well as a content stream
# reaches the font.
# Run from anywhere: python3 tests/data/adp/make-contents-as-form.py
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from pdfwrite import document, stream  # noqa: E402

content = b"BT /F1 12 Tf 20 100 Td (Hello) Tj ET"
objects = {
    1: b"<< /Type /Catalog /Pages 2 0 R >>",
    2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
       b" /Resources << /XObject << /Fm0 4 0 R >> >> >>",
    4: stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >>", content),
    5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
}
with open(os.path.join(HERE, "contents-as-form.pdf"), "wb") as f:
    f.write(document(objects))
