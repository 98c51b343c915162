#!/usr/bin/env python3
"""Writes the icon documents of sticky notes and file attachments into
data/Annots: Text-NAME-N.pdf for Comment, Help, Insert, Key, NewParagraph,
Note, Paragraph, Check, Checkmark, Circle, Cross, CrossHairs, RightArrow,
RightPointer, Star, UpArrow and UpLeftArrow (with R and D for Note, whose
rollover is drawn bolder and whose down state is pressed in), and
FileAttachment-NAME-N.pdf for PushPin, Graph, Paperclip and Tag.

Each is a one-page PDF whose media box is the icon's box and whose content
uses path operators only: a white fill colour ("1 g") and a black stroke,
then closed outlines painted by "h" followed by "S", so that a coloured
annotation fills them with its colour, and open strokes ("S" alone) that
keep the stroke colour. A closed outline comes back to its first point
before "h": colouring turns "h S" into a fill and stroke without the "h",
and the stroke then still runs all round.

Run from the repository's top folder: scripts/gen-note-icons.py
"""
import math
import os
import sys

K = 0.5523  # the Bezier circle constant


def num(v):
    s = ("%.3f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("", "-0") else s


def poly(points, closed=True):
    out = ["%s %s m" % (num(points[0][0]), num(points[0][1]))]
    out += ["%s %s l" % (num(x), num(y)) for x, y in points[1:]]
    if closed and tuple(points[-1]) != tuple(points[0]):
        out.append("%s %s l" % (num(points[0][0]), num(points[0][1])))
    out.append("h S" if closed else "S")
    return " ".join(out)


def circle(cx, cy, r):
    k = r * K
    pts = [
        "%s %s m" % (num(cx + r), num(cy)),
        "%s %s %s %s %s %s c" % (num(cx + r), num(cy + k), num(cx + k), num(cy + r), num(cx), num(cy + r)),
        "%s %s %s %s %s %s c" % (num(cx - k), num(cy + r), num(cx - r), num(cy + k), num(cx - r), num(cy)),
        "%s %s %s %s %s %s c" % (num(cx - r), num(cy - k), num(cx - k), num(cy - r), num(cx), num(cy - r)),
        "%s %s %s %s %s %s c" % (num(cx + k), num(cy - r), num(cx + r), num(cy - k), num(cx + r), num(cy)),
    ]
    return " ".join(pts) + " h S"


def note(width=1.0, inset=0.0):
    a, b = 2 + inset, 18 - inset
    return [
        "%s w" % num(width),
        poly([(a, a), (b, a), (b, b - 5), (b - 5, b), (a, b)]),
        poly([(b - 5, b), (b - 5, b - 5), (b, b - 5)]),
        poly([(a + 3, b - 8), (b - 3, b - 8)], False),
        poly([(a + 3, b - 11), (b - 3, b - 11)], False),
        poly([(a + 3, b - 14), (b - 6, b - 14)], False),
    ]


def comment():
    return ["1 w", poly([(2, 6), (2, 18), (18, 18), (18, 6), (9, 6), (5, 2), (6, 6)]),
            poly([(5, 14), (15, 14)], False), poly([(5, 10), (13, 10)], False)]


def help_icon():
    return ["1 w", circle(10, 10, 8),
            "7 12 m 7 15 13 15 13 12 c 13 10 10 10 10 8 c 10 7 l S",
            poly([(9.3, 4.3), (10.7, 4.3), (10.7, 5.7), (9.3, 5.7)])]


def insert():
    return ["1 w", poly([(2, 3), (10, 17), (18, 3), (14, 3), (10, 10), (6, 3)])]


def key():
    return ["1 w", circle(6, 14, 4), circle(6, 14, 1.5),
            poly([(8.5, 11), (17, 2.5), (18.5, 4), (17, 5.5), (16, 4.5), (15, 5.5), (16, 6.5), (10, 12.5)])]


def new_paragraph():
    return ["1 w", poly([(4, 10), (10, 18), (16, 10)]),
            poly([(4, 2), (4, 8), (7, 2), (7, 8)], False),
            poly([(10, 2), (10, 8), (13, 8), (14, 7), (14, 6), (13, 5), (10, 5)], False)]


def paragraph():
    return ["1 w", "11 18 m 7 18 l 4 18 3 15 3 13 c 3 10 5 9 7 9 c 9 9 l 9 2 l 11 2 l 11 18 l h S",
            poly([(13, 2), (13, 18), (15, 18), (15, 2)])]


def check():
    return ["1 w", poly([(2.5, 10), (5, 12.5), (8, 8.5), (15.5, 17), (18, 14.5), (8, 3.5)])]


def checkmark():
    return ["1 w", poly([(2, 2), (18, 2), (18, 18), (2, 18)]),
            poly([(5, 10), (8, 6), (15, 15)], False)]


def circle_icon():
    return ["1 w", circle(10, 10, 8), circle(10, 10, 3)]


def cross():
    return ["1 w", poly([(4, 2), (10, 8), (16, 2), (18, 4), (12, 10), (18, 16), (16, 18), (10, 12), (4, 18),
                         (2, 16), (8, 10), (2, 4)])]


def cross_hairs():
    return ["1 w", circle(10, 10, 6), circle(10, 10, 1.5),
            poly([(10, 1), (10, 5)], False), poly([(10, 15), (10, 19)], False),
            poly([(1, 10), (5, 10)], False), poly([(15, 10), (19, 10)], False)]


def right_arrow():
    return ["1 w", poly([(2, 7), (11, 7), (11, 3), (18, 10), (11, 17), (11, 13), (2, 13)])]


def right_pointer():
    return ["1 w", poly([(3, 3), (18, 10), (3, 17), (7, 10)])]


def star():
    points = []
    for i in range(10):
        r = 9 if i % 2 == 0 else 3.7
        a = math.pi / 2 + i * math.pi / 5
        points.append((10 + r * math.cos(a), 9.5 + r * math.sin(a)))
    return ["1 w", poly(points)]


def up_arrow():
    return ["1 w", poly([(7, 2), (13, 2), (13, 11), (17, 11), (10, 18), (3, 11), (7, 11)])]


def up_left_arrow():
    return ["1 w", poly([(2, 18), (2, 9), (5, 12), (14, 3), (17, 6), (8, 15), (11, 18)])]


def push_pin():
    return ["1 w", circle(12, 13, 5), poly([(8.5, 9.5), (2, 2)], False),
            poly([(10, 9), (16, 15), (17, 14), (11, 8)])]


def graph():
    return ["1 w", poly([(2, 2), (18, 2), (18, 18), (2, 18)]),
            poly([(5, 4), (7, 4), (7, 10), (5, 10)]), poly([(9, 4), (11, 4), (11, 15), (9, 15)]),
            poly([(13, 4), (15, 4), (15, 12), (13, 12)])]


def paperclip():
    return ["1 w", "13 5 m 13 15 l 13 19 7 19 7 15 c 7 3 l 7 0 11 0 11 3 c 11 14 l 10 14 l 10 3 l "
            "10 1.5 8 1.5 8 3 c 8 15 l 8 17.5 12 17.5 12 15 c 12 5 l 13 5 l h S"]


def tag():
    return ["1 w", poly([(2, 10), (8, 16), (18, 16), (18, 4), (8, 4)]), circle(7, 10, 1.5)]


def document(ops, box=(0, 0, 20, 20)):
    content = ("0 G 1 g 1 J 1 j\n" + "\n".join(ops) + "\n").encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        ("<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Resources << >> /Contents 4 0 R >>"
         % " ".join(num(v) for v in box)).encode("ascii"),
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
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


ICONS = {
    "Text-Comment-N.pdf": comment(),
    "Text-Help-N.pdf": help_icon(),
    "Text-Insert-N.pdf": insert(),
    "Text-Key-N.pdf": key(),
    "Text-NewParagraph-N.pdf": new_paragraph(),
    "Text-Note-N.pdf": note(),
    "Text-Note-R.pdf": note(width=1.6),
    "Text-Note-D.pdf": note(inset=1),
    "Text-Paragraph-N.pdf": paragraph(),
    "Text-Check-N.pdf": check(),
    "Text-Checkmark-N.pdf": checkmark(),
    "Text-Circle-N.pdf": circle_icon(),
    "Text-Cross-N.pdf": cross(),
    "Text-CrossHairs-N.pdf": cross_hairs(),
    "Text-RightArrow-N.pdf": right_arrow(),
    "Text-RightPointer-N.pdf": right_pointer(),
    "Text-Star-N.pdf": star(),
    "Text-UpArrow-N.pdf": up_arrow(),
    "Text-UpLeftArrow-N.pdf": up_left_arrow(),
    "FileAttachment-PushPin-N.pdf": push_pin(),
    "FileAttachment-Graph-N.pdf": graph(),
    "FileAttachment-Paperclip-N.pdf": paperclip(),
    "FileAttachment-Tag-N.pdf": tag(),
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "Annots")
    os.makedirs(folder, exist_ok=True)
    for name, ops in ICONS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(document(ops))
    return 0


if __name__ == "__main__":
    sys.exit(main())
