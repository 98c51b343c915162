#!/usr/bin/env python3
"""Writes the icon documents of the caret and stamp annotations into
data/Annots: Caret-P-N.pdf (the paragraph mark) and Stamp-NAME-N.pdf for
every stamp name. Each is a one-page PDF whose page draws with path
operators only (no fonts, no named resources): the lettering is stroked
from the small line font below.

Run from the repository's top folder: scripts/gen-annot-icons.py
"""
import os
import re
import sys

STAMPS = ["Approved", "AsIs", "Confidential", "Departmental", "Draft", "Experimental", "Expired", "Final",
          "ForComment", "ForPublicRelease", "NotApproved", "NotForPublicRelease", "Sold", "TopSecret",
          "SBApproved", "SBCompleted", "SBConfidential", "SBDraft", "SBFinal", "SBForComment",
          "SBForPublicRelease", "SBInformationOnly", "SBNotApproved", "SBNotForPublicRelease",
          "SBPreliminaryResults", "SBVoid", "SBRejected", "SHAccepted", "SHInitialHere", "SHSignHere",
          "SHWitness"]

# Capital letters on a grid 4 wide and 6 high: strokes of points (x, y).
FONT = {
    "A": [[(0, 0), (2, 6), (4, 0)], [(1, 3), (3, 3)]],
    "B": [[(0, 0), (0, 6), (3, 6), (4, 5), (3, 3), (0, 3)], [(3, 3), (4, 2), (4, 1), (3, 0), (0, 0)]],
    "C": [[(4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0), (3, 0), (4, 1)]],
    "D": [[(0, 0), (0, 6), (2, 6), (4, 4), (4, 2), (2, 0), (0, 0)]],
    "E": [[(4, 6), (0, 6), (0, 0), (4, 0)], [(0, 3), (3, 3)]],
    "F": [[(4, 6), (0, 6), (0, 0)], [(0, 3), (3, 3)]],
    "G": [[(4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0), (3, 0), (4, 1), (4, 3), (2, 3)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(1, 6), (3, 6)], [(2, 6), (2, 0)], [(1, 0), (3, 0)]],
    "J": [[(4, 6), (4, 1), (3, 0), (1, 0), (0, 1)]],
    "K": [[(0, 0), (0, 6)], [(4, 6), (0, 2)], [(1, 3), (4, 0)]],
    "L": [[(0, 6), (0, 0), (4, 0)]],
    "M": [[(0, 0), (0, 6), (2, 3), (4, 6), (4, 0)]],
    "N": [[(0, 0), (0, 6), (4, 0), (4, 6)]],
    "O": [[(1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 1), (3, 0), (1, 0)]],
    "P": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)]],
    "Q": [[(1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 1), (3, 0), (1, 0)], [(2, 2), (4, 0)]],
    "R": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)], [(2, 3), (4, 0)]],
    "S": [[(4, 5), (3, 6), (1, 6), (0, 5), (0, 4), (1, 3), (3, 3), (4, 2), (4, 1), (3, 0), (1, 0), (0, 1)]],
    "T": [[(0, 6), (4, 6)], [(2, 6), (2, 0)]],
    "U": [[(0, 6), (0, 1), (1, 0), (3, 0), (4, 1), (4, 6)]],
    "V": [[(0, 6), (2, 0), (4, 6)]],
    "W": [[(0, 6), (1, 0), (2, 4), (3, 0), (4, 6)]],
    "X": [[(0, 0), (4, 6)], [(0, 6), (4, 0)]],
    "Y": [[(0, 6), (2, 3), (4, 6)], [(2, 3), (2, 0)]],
    "Z": [[(0, 6), (4, 6), (0, 0), (4, 0)]],
}

UNIT = 4.0       # points per grid step
ADVANCE = 6      # grid steps from one letter to the next
SPACE = 4        # grid steps of a space
MARGIN = 14.0    # from the frame to the lettering
LINE_WIDTH = 2.4


def num(v):
    s = ("%.3f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("", "-0") else s


def caption(name):
    base = name[2:] if name[:2] in ("SB", "SH") else name
    words = re.findall(r"[A-Z][a-z]*", base)
    return " ".join(words).upper()


def lettering(text, x0, y0):
    out = []
    x = x0
    for ch in text:
        if ch == " ":
            x += SPACE * UNIT
            continue
        for stroke in FONT[ch]:
            pts = ["%s %s" % (num(x + px * UNIT), num(y0 + py * UNIT)) for px, py in stroke]
            out.append(pts[0] + " m " + " ".join(p + " l" for p in pts[1:]))
        x += ADVANCE * UNIT
    return out, x - x0 - (ADVANCE - 4) * UNIT


def rounded_rect(x0, y0, x1, y1, r):
    k = 0.5523 * r
    return " ".join([
        "%s %s m" % (num(x0 + r), num(y0)),
        "%s %s l" % (num(x1 - r), num(y0)),
        "%s %s %s %s %s %s c" % (num(x1 - r + k), num(y0), num(x1), num(y0 + r - k), num(x1), num(y0 + r)),
        "%s %s l" % (num(x1), num(y1 - r)),
        "%s %s %s %s %s %s c" % (num(x1), num(y1 - r + k), num(x1 - r + k), num(y1), num(x1 - r), num(y1)),
        "%s %s l" % (num(x0 + r), num(y1)),
        "%s %s %s %s %s %s c" % (num(x0 + r - k), num(y1), num(x0), num(y1 - r + k), num(x0), num(y1 - r)),
        "%s %s l" % (num(x0), num(y0 + r)),
        "%s %s %s %s %s %s c h" % (num(x0), num(y0 + r - k), num(x0 + r - k), num(y0), num(x0 + r), num(y0)),
    ])


def stamp_colour(name):
    base = name[2:] if name[:2] in ("SB", "SH") else name
    if base in ("Approved", "Completed", "Final", "Accepted", "Sold", "ForPublicRelease"):
        return "0.18 0.49 0.2"
    if base in ("Draft", "Experimental", "Preliminary Results", "PreliminaryResults", "ForComment",
                "InformationOnly", "Departmental", "AsIs", "InitialHere", "SignHere", "Witness"):
        return "0.13 0.3 0.63"
    return "0.75 0.1 0.1"


def stamp_page(name):
    text = caption(name)
    strokes, width = lettering(text, 0, 0)
    w = width + 2 * MARGIN
    h = 6 * UNIT + 2 * MARGIN
    ops = ["q", stamp_colour(name) + " RG", "1 J 1 j", "3 w",
           rounded_rect(1.5, 1.5, w - 1.5, h - 1.5, 8) + " S",
           num(LINE_WIDTH) + " w",
           "1 0 0 1 %s %s cm" % (num(MARGIN), num(MARGIN))]
    ops += [s + " S" for s in strokes]
    ops.append("Q")
    return (w, h), "\n".join(ops) + "\n"


def caret_page():
    # The paragraph mark: a filled bowl on the left of two stems.
    w, h = 12.0, 18.0
    k = 0.5523
    r = 3.5
    cx, cy = 5.0, 13.5
    bowl = " ".join([
        "%s %s m" % (num(cx), num(cy + r)),
        "%s %s %s %s %s %s c" % (num(cx - k * r), num(cy + r), num(cx - r), num(cy + k * r), num(cx - r), num(cy)),
        "%s %s %s %s %s %s c" % (num(cx - r), num(cy - k * r), num(cx - k * r), num(cy - r), num(cx), num(cy - r)),
        "h f",
    ])
    stems = "4.6 17 1.4 -17 re f 8.2 0 1.4 17 re f 4.6 15.6 5 1.4 re f"
    return (w, h), "q 0 g\n" + bowl + "\n" + stems + "\nQ\n"


def pdf(size, content):
    w, h = size
    data = content.encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Resources << >> /Contents 4 0 R >>"
         % (num(w), num(h))).encode("ascii"),
        b"<< /Length " + str(len(data)).encode("ascii") + b" >>\nstream\n" + data + b"endstream",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "Annots")
    os.makedirs(folder, exist_ok=True)
    files = {"Caret-P-N.pdf": pdf(*caret_page())}
    for name in STAMPS:
        files["Stamp-%s-N.pdf" % name] = pdf(*stamp_page(name))
    for file, data in files.items():
        with open(os.path.join(folder, file), "wb") as f:
            f.write(data)
    print("wrote %d icon documents" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
