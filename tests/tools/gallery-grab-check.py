#!/usr/bin/env python3
"""Runs tavro-qt gallery under a virtual X server (xvfb-run -a) in both themes
at scales 1 (PNG pictures) and 1.5 (SVG pictures), and checks pixels of the
grab where the style sheets name pictures (the check box's and radio
button's indicators, the combo box's drop-down arrow) and palette colours
(the field, the scroll-bar groove, the progress bar's chunk).

Usage: gallery-grab-check.py TAVRO_QT. Exits 77 (skipped) without xvfb-run."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ppmimage  # noqa: E402
import skips  # noqa: E402

SKIP = 77
GROOVE = {"dark": (77, 77, 77), "light": (224, 224, 224)}
BORDER = (128, 128, 128)  # the indicators' and arrows' grey


def read_png(path):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG."""
    try:
        width, height, channels, data = ppmimage.read_png(path)
    except ValueError as e:
        raise SystemExit(str(e))
    if channels not in (3, 4):
        raise SystemExit("%s: unexpected PNG format" % path)
    stride = width * channels
    rows = [[tuple(data[y * stride + x * channels:y * stride + x * channels + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def count(rows, rect, colour):
    x, y, w, h = rect
    return sum(1 for j in range(y, y + h) for i in range(x, x + w) if rows[j][i] == colour)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    if shutil.which("xvfb-run") is None:
        skips.missing_tool("xvfb-run")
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
