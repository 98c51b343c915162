#!/usr/bin/env python3
"""render --annots of a sticky note (and of a square and a widget with
NoRotate) on a turned page against pdftoppm and mutool draw.

A note stays upright on a page with /Rotate: it pivots about the upper-left
corner of its Rect (NoRotate, which a Text annotation always has), so its
icon lies in the upright box hanging from that corner's place on the turned
page. For each turn (0, 90, 180, 270), each flags value (0 and NoZoom +
NoRotate) and a note without and with an appearance stream, the centre of
the ink each program draws lies within 3 pt of that box's centre; mutool
turns a note without NoRotate with its page, so it is compared only where
the flag is set (the two peers agree there). A square and a check box
with NoRotate and an appearance stream turn in the same way.

Usage: note-rotate-check.py TAVRO_TOOL. Exits 77 (skipped) when pdftoppm
or mutool is missing."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
import skips  # noqa: E402

DPI = 144
S = DPI / 72
W, H = 300, 200
RECT = (200, 150, 220, 170)
TOLERANCE = 3  # pt
failures = []

AP_DATA = b"1 0 0 rg 2 2 16 16 re f"


SUBTYPES = {
    "note": "/Subtype /Text /Contents (n) /Name /Comment",
    # Any annotation with NoRotate turns so, a widget too.
    "square": "/Subtype /Square",
    "widget": "/Subtype /Widget /FT /Btn /Ff 65536 /T (b)",
}


def make(path, turn, flags, with_ap, kind="note"):
    annot = ("<< /Type /Annot %s /Rect [%d %d %d %d] /F %d /C [1 0 0]" % ((SUBTYPES[kind],) + RECT + (flags,)))
    objects = {1: "<< /Type /Catalog /Pages 2 0 R >>", 2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Rotate %d /Annots [4 0 R] /Resources << >> >>"
                  % (W, H, turn)}
    if with_ap:
        annot += " /AP << /N 5 0 R >>"
        objects[5] = pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]", AP_DATA)
    objects[4] = annot + " >>"
    pdfwrite.write(path, objects)


def to_pixel(turn, x, y):
    """Default user space to pixels of the page drawn turned clockwise."""
    if turn == 0:
        return x * S, (H - y) * S
    if turn == 90:
        return y * S, x * S
    if turn == 180:
        return (W - x) * S, y * S
    return (H - y) * S, (W - x) * S


def ink_centre(path):
    width, height, raw = ppmimage.read_ppm(path)
    xs, ys = [], []
    for y in range(height):
        row = raw[y * width * 3:(y + 1) * width * 3]
        for x in range(width):
            if row[3 * x:3 * x + 3] != b"\xff\xff\xff":
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return (min(xs) + max(xs) + 1) / 2, (min(ys) + max(ys) + 1) / 2


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    if skips.need_tools(["pdftoppm", "mutool"]):
        return skips.SKIP
    with tempfile.TemporaryDirectory() as tmp:
        cases = [("note", with_ap, flags) for with_ap in (False, True) for flags in (0, 24)]
        cases += [(kind, True, 20) for kind in ("square", "widget")]
        for kind, with_ap, flags in cases:
            for turn in (0, 90, 180, 270):
                name = "%s-%s-f%d-r%d" % (kind, "ap" if with_ap else "icon", flags, turn)
                src = os.path.join(tmp, name + ".pdf")
                make(src, turn, flags, with_ap, kind)
                px, py = to_pixel(turn, RECT[0], RECT[3])
                expected = (px + (RECT[2] - RECT[0]) * S / 2, py + (RECT[3] - RECT[1]) * S / 2)
                ours = os.path.join(tmp, name + "-ours.ppm")
                run = subprocess.run([tool, "render", src, "-o", ours, "--dpi", str(DPI), "--annots"],
                                     capture_output=True, text=True)
                if run.returncode != 0:
                    failures.append("%s: render failed: %s" % (name, run.stderr.strip()))
                    continue
                drawn = {"ours": ours}
                poppler = os.path.join(tmp, name + "-pdftoppm")
                subprocess.run(["pdftoppm", "-r", str(DPI), "-singlefile", src, poppler], check=True,
                               capture_output=True)
                drawn["pdftoppm"] = poppler + ".ppm"
                if flags & 16:
                    mu = os.path.join(tmp, name + "-mutool.ppm")
                    subprocess.run(["mutool", "draw", "-q", "-r", str(DPI), "-o", mu, src], check=True,
                                   capture_output=True)
                    drawn["mutool"] = mu
                for who, path in drawn.items():
                    c = ink_centre(path)
                    if c is None:
                        failures.append("%s: %s draws nothing" % (name, who))
                        continue
                    dx, dy = (c[0] - expected[0]) / S, (c[1] - expected[1]) / S
                    ok = abs(dx) <= TOLERANCE and abs(dy) <= TOLERANCE
                    print("%-22s %-8s ink centre off by %6.2f %6.2f pt %s" % (name, who, dx, dy,
                                                                             "" if ok else "FAIL"))
                    if not ok:
                        failures.append("%s: %s draws it %.2f, %.2f pt from its upright place"
                                        % (name, who, dx, dy))
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
