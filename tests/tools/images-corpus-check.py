#!/usr/bin/env python3
"""Checks `tavro-tool images` against `pdfimages -list` on the sample corpus,
on qpdf's object-stream rewrite of each file, and on a fixture whose only
image is drawn inside a tiling pattern (which pdfimages does not list, so
neither may the tool).

The tool lists each image XObject the pages use once, as
NUM GEN WIDTHxHEIGHT COLOURSPACE BPC FILTER; pdfimages lists every drawing
of an image, soft masks and explicit masks included. The images and stencil
masks pdfimages lists, each object once, must be exactly the tool's lines.

Usage: images-corpus-check.py TAVRO_TOOL CORPUS_DIR. Exits 77 (skipped) when
the corpus or pdfimages is missing; qpdf's rewrites are left out without qpdf."""
import os
import shutil
import subprocess
import sys
import tempfile

import pdfwrite
from pdfwrite import stream
import skips

SKIP = 77
PASSWORDS = {"encrypted-aes-128-pw-dev.pdf": "dev", "encrypted-rc4-128-pw-dev.pdf": "dev"}


def run(args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if r.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:500]))
    return r.stdout.decode(errors="replace")


def poppler_images(path, password):
    args = ["pdfimages", "-list"] + (["-upw", password] if password else []) + [path]
    rows = set()
    for line in run(args).splitlines()[2:]:
        f = line.split()
        if len(f) < 12 or f[2] not in ("image", "stencil") or not (f[10].isdigit() and f[11].isdigit()):
            continue
        colour = "-" if f[2] == "stencil" else f[5]
        rows.add("%s %s %sx%s %s %s %s" % (f[10], f[11], f[3], f[4], colour, f[7], f[8]))
    return rows


def tool_images(tool, path, password):
    args = [tool, "images"] + (["--password", password] if password else []) + [path]
    return set(line.strip() for line in run(args).splitlines() if line.strip())


def pattern_fixture(path):
    """A page filled with a tiling pattern whose cell draws an image."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Pattern << /P1 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        stream(b"", b"/Pattern cs /P1 scn 0 0 100 100 re f"),
        stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
               b"/Resources << /XObject << /Im1 6 0 R >> >>", b"q 10 0 0 10 0 0 cm /Im1 Do Q"),
        stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
               bytes([255, 0, 0] * 4)),
    ]
    pdfwrite.write(path, objects, binary_mark=False)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, corpus = sys.argv[1], sys.argv[2]
    if not os.path.isdir(corpus):
        skips.input_absent("the sample corpus " + corpus)
        return SKIP
    if not shutil.which("pdfimages"):
        skips.missing_tool("pdfimages")
        return SKIP
    qpdf = shutil.which("qpdf")
    failures = []
    checked = 0
    with tempfile.TemporaryDirectory(prefix="tavro-images-") as work:
        cases = []
        for name in sorted(os.listdir(corpus)):
            if not name.lower().endswith(".pdf"):
                continue
            path = os.path.join(corpus, name)
            password = PASSWORDS.get(name)
            cases.append((name, path, password))
            if qpdf and not password:
                variant = os.path.join(work, "objstm-" + name)
                r = subprocess.run([qpdf, "--object-streams=generate", path, variant],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                if r.returncode in (0, 3):  # 3: written with warnings
                    cases.append(("qpdf --object-streams=generate " + name, variant, None))
        fixture = os.path.join(work, "image-in-pattern.pdf")
        pattern_fixture(fixture)
        cases.append(("image-in-pattern fixture", fixture, None))
        for label, path, password in cases:
            try:
                want = poppler_images(path, password)
                got = tool_images(tool, path, password)
            except (RuntimeError, OSError, subprocess.TimeoutExpired) as e:
                failures.append("%s: %s" % (label, e))
                continue
            checked += 1
            for line in sorted(want - got):
                failures.append("%s: pdfimages lists %s, tavro-tool does not" % (label, line))
            for line in sorted(got - want):
                failures.append("%s: tavro-tool lists %s, pdfimages does not" % (label, line))
    for f in failures:
        print("FAIL " + f)
    print("%d files checked, %d differences" % (checked, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
