#!/usr/bin/env python3
"""Writes a one-page PDF whose content stream is the content benchmark's
generated stream: about 20 MB, about a million path operators.

    gen-content-bench-pdf.py OUT.pdf [--plain] [--mb=N]

The stream is Flate-encoded unless --plain is given; --mb=N makes it about
N MB instead of 20 (for profiling on a smaller input).
"""
import sys
import zlib

TARGET = 20 << 20


def content(target: int) -> bytes:
    parts = []
    size = 0
    k = 0
    while size < target:
        line = ("q 1 0 0 1 %d.5 %d.25 cm %d.125 %d.75 m %d.5 %d l 10 20.5 30 40.25 50 %d c h S Q\n"
                % (k % 600, k % 800, k % 97, k % 89, k % 500, k % 700, k % 60))
        parts.append(line)
        size += len(line)
        k += 1
    return "".join(parts).encode("ascii")


def main(argv) -> int:
    args = [a for a in argv[1:] if not a.startswith("--")]
    flags = [a for a in argv[1:] if a.startswith("--")]
    target = TARGET
    for f in flags:
        if f.startswith("--mb=") and f[5:].isdigit() and 0 < int(f[5:]) <= 1024:
            target = int(f[5:]) << 20
        elif f != "--plain":
            sys.stderr.write(__doc__)
            return 2
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 2
    data = content(target)
    if "--plain" in flags:
        stream_dict = b"<< /Length %d >>" % len(data)
    else:
        data = zlib.compress(data, 6)
        stream_dict = b"<< /Length %d /Filter /FlateDecode >>" % len(data)

    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << >> >>",
        stream_dict + b"\nstream\n" + data + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(args[0], "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
