"""Writes small PDF files for the fixtures and the tool checks.

    import pdfwrite
    data = pdfwrite.document([b"<< /Type /Catalog /Pages 2 0 R >>", ...])
    pdfwrite.write("out.pdf", {1: catalog, 2: pages, 20: info}, trailer=b"/Root 1 0 R /Info 20 0 R")

Object bodies go in, a file comes out: the header, each object as
"N 0 obj ... endobj" in ascending number order, a classic cross-reference
table, the trailer (with /Size first) and startxref. Scripts outside this
folder put it on their path first:

    sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
"""

BINARY_MARK = b"%\xe2\xe3\xcf\xd3\n"


def stream_object(dictionary, data):
    """A stream body from a complete dictionary (bytes, with its own /Length) and its data."""
    return dictionary + b"\nstream\n" + data + b"\nendstream"


def stream(entries, data):
    """A stream body whose dictionary is "<< entries /Length n >>"."""
    return stream_object(b"<< " + entries + b" /Length %d >>" % len(data), data)


def _body(body):
    return body.encode("latin-1") if isinstance(body, str) else body


def document(objects, trailer=b"/Root 1 0 R", version=b"1.7", binary_mark=True):
    """The bytes of a PDF file.

    objects: a list or tuple of bodies, numbered from 1, or a dict from object
    number to body. A body is bytes, or str written as Latin-1. Every number
    below the highest one that has no body gets a free entry.
    trailer: the trailer's entries after /Size.
    version: the header's version ("1.7").
    binary_mark: a comment line of bytes above 127 after the header.
    """
    numbered = dict(objects) if isinstance(objects, dict) else dict(enumerate(objects, 1))
    if not numbered:
        raise ValueError("a PDF needs at least one object")
    if min(numbered) < 1:
        raise ValueError("object numbers start at 1")
    out = bytearray(b"%PDF-" + _body(version) + b"\n")
    if binary_mark:
        out += BINARY_MARK
    offsets = {}
    for num in sorted(numbered):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + _body(numbered[num]) + b"\nendobj\n"
    size = max(numbered) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += b"%010d 00000 n \n" % offsets[num] if num in offsets else b"0000000000 00000 f \n"
    out += b"trailer\n<< /Size %d " % size + _body(trailer) + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def write(path, objects, **options):
    """Writes document(objects, **options) to path."""
    with open(path, "wb") as f:
        f.write(document(objects, **options))
