#!/usr/bin/env python3
"""tavro-tool render against pdftoppm on small path fixtures.

usage: render-check.py TAVRO_TOOL

Each fixture is one page of paths (caps, joins, the miter limit, dashes,
clipping with both rules, even-odd fills, fill and stroke, hairlines,
curves under a scaling matrix, a rotated page). Both programs draw it at
150 dpi; `tavro-tool compare` measures ours against pdftoppm's with the
limits below, and the inside of an opaque DeviceRGB fill must be the same
colour in both. Exits 77 (skipped) without pdftoppm.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402

# block means within 32 per channel everywhere and 2 on average, 99.5 % of
# the pixels in range, PSNR 30 dB for pages of fills and strokes.
LIMITS = ["--max-block", "32", "--max-mean-block", "2", "--min-in-range", "99.5", "--min-psnr", "30"]

# pdftoppm draws zero and thin widths as one-pixel lines without
# anti-aliasing, ours are anti-aliased at the minimum stroke width: the
# hairline page is held to the in-range share and the mean only.
HAIRLINE_LIMITS = ["--max-mean-block", "2", "--min-in-range", "99.5"]

CIRCLE = (b"100 0 0 100 0 0 cm 1.5 1 m 1.5 1.276 1.276 1.5 1 1.5 c 0.724 1.5 0.5 1.276 0.5 1 c "
          b"0.5 0.724 0.724 0.5 1 0.5 c 1.276 0.5 1.5 0.724 1.5 1 c")

# Pages are 192 points wide and high (400 pixels). pdftoppm moves stroke
# edges onto pixel boundaries; the cap and dash fixtures put theirs there
# (multiples of 4.8 points, 10 pixels), so both sides draw the same shape.
#
# name, content, page keys, a probe (x, y in points of user space) inside an
# opaque DeviceRGB fill with its colour, or None.
FIXTURES = [
    ("caps", b"0 0 1 RG 9.6 w 0 J 38.4 38.4 m 153.6 38.4 l S 1 J 38.4 86.4 m 153.6 86.4 l S "
             b"2 J 38.4 134.4 m 153.6 134.4 l S", b"", None),
    ("joins", b"0.8 0 0 RG 14 w 0 j 30 30 m 60 170 l 90 30 l S 1 j 110 30 m 140 170 l 170 30 l S "
              b"2 j 30 180 m 100 190 l 170 180 l S", b"", None),
    ("miter", b"10 w 2 M 30 30 m 100 150 l 170 30 l S 20 M 30 100 m 100 190 l 170 100 l S", b"", None),
    ("dashes", b"9.6 w [19.2 9.6] 0 d 19.2 38.4 m 172.8 38.4 l S [19.2 4.8 4.8 4.8] 4.8 d 19.2 96 m 172.8 96 l S "
               b"[] 0 d 19.2 153.6 m 172.8 153.6 l S", b"", None),
    ("clip-nonzero", b"40 40 120 120 re 70 70 60 60 re W n 0 0.6 0 rg 0 0 200 200 re f", b"", (50, 50, (0, 153, 0))),
    ("clip-evenodd", b"40 40 120 120 re 70 70 60 60 re W* n 0 0.6 0 rg 0 0 200 200 re f", b"", (50, 50, (0, 153, 0))),
    ("evenodd", b"1 0.5 0 rg 20 20 160 160 re 60 60 80 80 re f* 0 0 1 rg 90 90 m 110 190 l 130 90 l h f",
     b"", (30, 30, (255, 128, 0))),
    ("fill-stroke", b"1 1 0 rg 0 0 0.5 RG 9.6 w 28.8 28.8 134.4 134.4 re B 48 96 m 144 96 l b", b"",
     (60, 60, (255, 255, 0))),
    ("hairlines", b"0 w 10 10 m 190 190 l S 0.1 w 10 190 m 190 10 l S 0.5 w 100 10 m 100 190 l S", b"", None),
    ("curves", CIRCLE + b" 0.2 0.4 0.8 rg f", b"", (100, 100, (51, 102, 204))),
    ("rotated", b"1 0 0 rg 10 10 60 30 re f 0 0 1 RG 3 w 20 150 m 180 180 l S", b"/Rotate 90", (25, 20, (255, 0, 0))),
]


def fixture(path, content, keys):
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 192 192] /Contents 4 0 R " + keys + b" >>",
        4: pdfwrite.stream(b"", content),
    })


def ppm_pixel(path, x, y):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    width = int(fields[1])
    offset = pos + 1 + (y * width + x) * 3
    return tuple(data[offset:offset + 3])


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    if shutil.which("pdftoppm") is None:
        print("skipped: pdftoppm is not installed")
        return 77
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, content, keys, probe in FIXTURES:
            pdf = os.path.join(tmp, name + ".pdf")
            fixture(pdf, content, keys)
            ours = os.path.join(tmp, name + "-ours.ppm")
            run = subprocess.run([tool, "render", pdf, "-o", ours], capture_output=True, text=True, timeout=60)
            if run.returncode != 0 or run.stderr:
                print(f"FAIL {name}: render exit {run.returncode}: {run.stderr.strip()}")
                failures += 1
                continue
            base = os.path.join(tmp, name + "-ref")
            subprocess.run(["pdftoppm", "-r", "150", "-cropbox", "-hide-annotations", "-singlefile", pdf, base],
                           check=True, timeout=60)
            ref = base + ".ppm"
            limits = HAIRLINE_LIMITS if name == "hairlines" else LIMITS
            cmp = subprocess.run([tool, "compare", ours, ref] + limits, capture_output=True, text=True, timeout=60)
            metrics = " ".join(cmp.stdout.split())
            if cmp.returncode != 0:
                print(f"FAIL {name}: {metrics} {cmp.stderr.strip()}")
                failures += 1
                continue
            if probe is not None:
                ux, uy, colour = probe
                scale = 150 / 72
                if keys == b"/Rotate 90":
                    x, y = round(uy * scale), round(ux * scale)
                else:
                    x, y = round(ux * scale), round((192 - uy) * scale)
                got, want = ppm_pixel(ours, x, y), ppm_pixel(ref, x, y)
                if got != want or got != colour:
                    print(f"FAIL {name}: pixel {x},{y} is {got}, pdftoppm {want}, expected {colour}")
                    failures += 1
                    continue
            print(f"ok {name}: {metrics}")
        # Sizes: ceil(box x dpi / 72) after rotation; one line per page.
        pdf = os.path.join(tmp, "letter.pdf")
        pdfwrite.write(pdf, {
            1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
            3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 4 0 R >>",
            4: pdfwrite.stream(b"", b"0 0 1 rg 0 0 100 100 re f"),
            5: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100.3 50] /Contents 4 0 R >>",
        })
        for args, expected in ((["--dpi", "150"], "page 1: 1650x1275 rgb\npage 2: 209x105 rgb\n"),
                               (["--pages", "2-2", "--dpi", "72", "--model", "gray"], "page 2: 101x50 gray\n")):
            out = os.path.join(tmp, "letter-%d.pam")
            run = subprocess.run([tool, "render", pdf, "-o", out] + args, capture_output=True, text=True, timeout=60)
            if run.returncode != 0 or run.stdout != expected:
                print(f"FAIL sizes {args}: exit {run.returncode}: {run.stdout!r} {run.stderr.strip()}")
                failures += 1
            else:
                print(f"ok sizes {args}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
