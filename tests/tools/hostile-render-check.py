#!/usr/bin/env python3
"""tavro-tool render under CPU and memory limits on content whose work
doubles with each level: a form drawing the next one twice, in the page's
content and in an annotation's appearance (--annots), 28 levels (under the
nesting cap) and 40 levels (past it), painting a wide area or one pixel.
Each render must end within the limits with exit status 0, a "work budget"
warning, and the red square the content paints before the forms.

Usage: hostile-render-check.py TAVRO-TOOL"""
import os
import resource
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402

CPU_SECONDS = 30
MEMORY_BYTES = 1 << 30


def make_pdf(path, levels, leaf, in_annotation):
    first = 100
    forms = b"/Resources << /XObject << /X0 %d 0 R >> >>" % first
    red = b"1 0 0 rg 0 0 20 20 re f /X0 Do"
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    }
    if in_annotation:
        objects[3] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [5 0 R] >>"
        objects[5] = b"<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /AP << /N 6 0 R >> >>"
        objects[6] = pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + forms, red)
    else:
        objects[3] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R " + forms + b" >>"
        objects[4] = pdfwrite.stream(b"", red)
    for i in range(levels):
        n = first + i
        last = i == levels - 1
        entries = b"/Type /XObject /Subtype /Form /BBox [0 0 100 100]"
        if not last:
            entries += b" /Resources << /XObject << /X %d 0 R >> >>" % (n + 1)
        objects[n] = pdfwrite.stream(entries, leaf if last else b"/X Do /X Do")
    pdfwrite.write(path, objects)


def png_pixel(path, x, y):
    """The RGB triple at x, y (top down) of an 8-bit RGB PNG, non-interlaced."""
    data = open(path, "rb").read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[:4], "big"), int.from_bytes(body[4:8], "big")
            if body[8] != 8 or body[9] != 2:
                raise ValueError("not 8-bit RGB")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    prev = bytearray(stride)
    rows = []
    for r in range(height):
        f = raw[r * (stride + 1)]
        line = bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return tuple(rows[y][x * 3:x * 3 + 3])


def limits():
    resource.setrlimit(resource.RLIMIT_CPU, (CPU_SECONDS, CPU_SECONDS))
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_BYTES, MEMORY_BYTES))


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    tool = sys.argv[1]
    failures = []
    failed = set()
    cases = [(28, b"0 0 1 rg 50 50 50 50 re f"), (28, b"0 0 1 rg 60 60 1 1 re f"), (40, b"0 0 1 rg 60 60 1 1 re f")]
    with tempfile.TemporaryDirectory() as tmp:
        for levels, leaf in cases:
            for in_annotation in (False, True):
                name = "%d-%s-%s" % (levels, "wide" if b"50 50" in leaf else "pixel",
                                     "annotation" if in_annotation else "page")
                pdf = os.path.join(tmp, name + ".pdf")
                out = os.path.join(tmp, name + "-%d.png")
                make_pdf(pdf, levels, leaf, in_annotation)
                args = [tool, "render", pdf, "-o", out, "--dpi", "144"] + (["--annots"] if in_annotation else [])
                before = resource.getrusage(resource.RUSAGE_CHILDREN)
                r = subprocess.run(args, capture_output=True, text=True, preexec_fn=limits, timeout=300)
                after = resource.getrusage(resource.RUSAGE_CHILDREN)
                cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
                print("%s: exit %d, %.2f s CPU" % (name, r.returncode, cpu))
                if r.returncode != 0:
                    failures.append("%s: exit %d (%s)" % (name, r.returncode, r.stderr.strip()[-300:]))
                    continue
                # The page's own render warns; an annotation's render keeps
                # its warnings to itself and only has to end.
                if not in_annotation and "work budget" not in r.stderr:
                    failures.append("%s: no work budget warning" % name)
                # (10, 10) from the bottom left at 2 pixels per point.
                if png_pixel(out % 1, 20, 200 - 1 - 20) != (255, 0, 0):
                    failures.append("%s: the red square drawn first is missing" % name)
    for f in failures:
        print(f)
        failed.add(f.split(":")[0])
    print("%d passed, %d failed" % (len(cases) * 2 - len(failed), len(failed)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
