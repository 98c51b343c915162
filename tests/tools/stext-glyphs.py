#!/usr/bin/env python3
"""A glyph table of a PDF from the character boxes of mutool draw -F stext,
for replaying pages through the layout analysis without our interpreter.

Usage: stext-glyphs.py FILE OUT.tsv

OUT.tsv has a header line, a line "# page N WIDTH HEIGHT" before each page's
glyphs and one line per character: page, code point (decimal), the quad
(upper left, upper right, lower left, lower right corners, y downward),
the baseline origin, font name and size, colour (#RRGGBB) and the rotation
of the line's direction in degrees (counter-clockwise as seen, 0 upright).
Where mutool gives a ligature's box to its first letter and none to the
others, the box is shared out evenly along the baseline."""

import math
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import skips

HEADER = ["page", "code", "ulx", "uly", "urx", "ury", "llx", "lly", "lrx", "lry", "x", "y", "font", "size",
          "colour", "rotation"]


def rotation_of(direction):
    try:
        dx, dy = (float(v) for v in direction.split())
    except ValueError:
        return 0
    return int(round(math.degrees(math.atan2(-dy, dx)))) % 360


def share_ligatures(chars):
    """chars: dicts with quad (8 floats) and origin; gives runs of zero-width
    letters after a wide one equal parts of its box."""
    i = 0
    while i < len(chars):
        q = chars[i]["quad"]
        j = i + 1
        while j < len(chars) and chars[j]["quad"][0] == chars[j]["quad"][2] and chars[j]["quad"][1] == chars[j]["quad"][3]:
            j += 1
        n = j - i
        if n > 1 and (q[2] != q[0] or q[3] != q[1]):
            ux, uy = (q[2] - q[0]) / n, (q[3] - q[1]) / n
            for k in range(n):
                c = chars[i + k]
                c["quad"] = [q[0] + k * ux, q[1] + k * uy, q[0] + (k + 1) * ux, q[1] + (k + 1) * uy,
                             q[4] + k * ux, q[5] + k * uy, q[4] + (k + 1) * ux, q[5] + (k + 1) * uy]
                c["origin"] = (chars[i]["origin"][0] + k * ux, chars[i]["origin"][1] + k * uy)
        i = j


def number(v):
    return ("%.4f" % v).rstrip("0").rstrip(".") if v != int(v) else str(int(v))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    source, target = sys.argv[1], sys.argv[2]
    if shutil.which("mutool") is None:
        skips.missing_tool("mutool")
        return 77
    r = subprocess.run(["mutool", "draw", "-q", "-F", "stext", "-o", "-", source], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL)
    if r.returncode != 0:
        print("mutool failed on %s" % source)
        return 1
    root = ET.fromstring(r.stdout)
    out = ["\t".join(HEADER)]
    for number_of_page, page in enumerate(root.iter("page"), start=1):
        out.append("# page %d %s %s" % (number_of_page, page.get("width"), page.get("height")))
        for line in page.iter("line"):
            rotation = rotation_of(line.get("dir", "1 0"))
            chars = []
            for font in line.iter("font"):
                for ch in font.iter("char"):
                    text = ch.get("c", "")
                    if not text:
                        continue
                    chars.append({"code": ord(text[0]), "quad": [float(v) for v in ch.get("quad").split()],
                                  "origin": (float(ch.get("x")), float(ch.get("y"))), "font": font.get("name"),
                                  "size": font.get("size"), "colour": ch.get("color", "#000000")})
            share_ligatures(chars)
            for c in chars:
                out.append("\t".join([str(number_of_page), str(c["code"])] + [number(v) for v in c["quad"]] +
                                     [number(c["origin"][0]), number(c["origin"][1]), c["font"], c["size"],
                                      c["colour"], str(rotation)]))
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
