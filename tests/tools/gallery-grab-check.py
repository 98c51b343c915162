#!/usr/bin/env python3
"""Runs tavro-qt gallery under a virtual X server (xvfb-run -a) in both themes
at scales 1 (PNG pictures) and 1.5 (SVG pictures), and checks pixels of the
grab where the style sheets name pictures (the check box's and radio
button's indicators, the combo box's drop-down arrow) and palette colours
(the field, the scroll-bar groove, the progress bar's chunk).

Usage: gallery-grab-check.py TAVRO_QT. Exits 77 (skipped) without xvfb-run."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
GROOVE = {"dark": (77, 77, 77), "light": (224, 224, 224)}
BORDER = (128, 128, 128)  # the indicators' and arrows' grey


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s: not a PNG" % path)
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise SystemExit("%s: unexpected PNG format" % path)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        f, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                cur[i] = (cur[i] + a) & 255
            elif f == 2:
                cur[i] = (cur[i] + b) & 255
            elif f == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(cur[x * channels:x * channels + 3]) for x in range(width)])
        prev = cur
    return width, height, rows


def count(rows, rect, colour):
    x, y, w, h = rect
    return sum(1 for j in range(y, y + h) for i in range(x, x + w) if rows[j][i] == colour)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    if shutil.which("xvfb-run") is None:
        print("skipped: xvfb-run is missing")
        return SKIP
    failures = 0
    for theme in ("dark", "light"):
        for scale in ("1", "1.5"):
            with tempfile.TemporaryDirectory() as tmp:
                os.makedirs(os.path.join(tmp, "runtime"), mode=0o700)
                out = os.path.join(tmp, "gallery.png")
                env = dict(os.environ, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"),
                           HOME=tmp)
                run = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.argv[1], "gallery",
                                      "--theme", theme, "--scale", scale, "-o", out],
                                     env=env, timeout=120, capture_output=True, text=True, check=False)
                where = "%s at %s" % (theme, scale)
                if run.returncode != 0:
                    print("%s: tavro-qt ended with %d: %s" % (where, run.returncode, run.stderr))
                    failures += 1
                    continue
                rects = {}
                for line in run.stdout.splitlines():
                    name, numbers = line.split(": ")
                    rects[name] = tuple(int(v) for v in numbers.split())
                _, _, rows = read_png(out)
                checks = [
                    ("check box indicator border", count(rows, rects["CheckBox"], BORDER) >= 10),
                    ("check box indicator face", count(rows, rects["CheckBox"], (255, 255, 255)) >= 10),
                    ("radio button indicator", count(rows, rects["RadioButton"], BORDER) >= 10),
                    ("combo box drop-down arrow", count(rows, rects["ComboBox"], BORDER) >= 5),
                    ("line edit field", count(rows, rects["LineEdit"], (255, 255, 255)) >= 100),
                    ("scroll-bar groove", count(rows, rects["ScrollBarVertical"], GROOVE[theme]) >= 50),
                    ("progress chunk", count(rows, rects["ProgressBar"], (0, 164, 212)) >= 100),
                ]
                for what, ok in checks:
                    if not ok:
                        print("%s: %s not as expected" % (where, what))
                        failures += 1
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
