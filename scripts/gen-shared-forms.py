#!/usr/bin/env python3
"""Writes the shared-forms case: one page drawing the first of N forms, every
form drawing text, filling with one of 15 tiling patterns, drawing a small
image and then the next form. The page, the forms and the patterns all use one
indirect resources dictionary that names every form, pattern, the font and the
image.

With --rich, the kind of file a drawing program writes: every form is a
transparency group, sets one of N graphics states (each a soft mask whose
group is a form) and shows text in one of 20 TrueType fonts, and each pattern
draws a form. With --direct (rich as well), the page, each form and each
pattern hold a direct resources dictionary of their own, whose Font, XObject,
Pattern and ExtGState maps are the shared indirect ones.

    gen-shared-forms.py [--rich | --direct] N OUT.pdf
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tools"))
import pdfwrite  # noqa: E402

PATTERNS = 15


FONTS = 20


def shared_forms(n, rich=False, direct=False):
    """The bytes of the case with n forms."""
    rich = rich or direct
    font, image, resources, content = 4, 5, 6, 7
    first_pattern = 8
    first_form = first_pattern + PATTERNS
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources %d 0 R /Contents %d 0 R >>"
        % (resources, content),
        font: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        image: pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                               b"/BitsPerComponent 8", b"\x00\x80\xc0\xff"),
        content: pdfwrite.stream(b"", b"/Fm0 Do"),
    }
    first_state = first_form + n
    first_font = first_state + n
    names = b" ".join(b"/Fm%d %d 0 R" % (i, first_form + i) for i in range(n))
    patterns = b" ".join(b"/P%d %d 0 R" % (i, first_pattern + i) for i in range(PATTERNS))
    fonts = b"/F1 %d 0 R" % font
    states = b""
    if rich:
        fonts += b" " + b" ".join(b"/T%d %d 0 R" % (i, first_font + i) for i in range(FONTS))
        states = b" /ExtGState << " + b" ".join(b"/GS%d %d 0 R" % (i, first_state + i) for i in range(n)) + b" >>"
        widths = b"[" + b" ".join(b"500" for _ in range(95)) + b"]"
        for i in range(FONTS):
            objects[first_font + i] = (b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial%s /FirstChar 32 "
                                       b"/LastChar 126 /Widths %s /Encoding /WinAnsiEncoding >>"
                                       % (b",Bold" if i % 2 else b"", widths))
        for i in range(n):
            objects[first_state + i] = (b"<< /Type /ExtGState /ca 0.9 /SMask << /S /Luminosity /G %d 0 R >> >>"
                                        % (first_form + (i + 1) % n))
    xobjects = b"<< /Im0 %d 0 R " % image + names + b" >>"
    value = b"%d 0 R" % resources
    if direct:
        maps = first_font + FONTS
        objects[maps] = b"<< " + fonts + b" >>"
        objects[maps + 1] = xobjects
        objects[maps + 2] = b"<< " + patterns + b" >>"
        objects[maps + 3] = states[len(b" /ExtGState "):]
        value = b"<< /Font %d 0 R /XObject %d 0 R /Pattern %d 0 R /ExtGState %d 0 R >>" % (maps, maps + 1, maps + 2,
                                                                                          maps + 3)
        objects[resources] = value  # not used
        objects[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + value +
                      b" /Contents %d 0 R >>" % content)
    else:
        objects[resources] = (b"<< /Font << " + fonts + b" >> /XObject " + xobjects + b" /Pattern << " + patterns +
                              b" >>" + states + b" >>")
    for i in range(PATTERNS):
        draw = b"0 0 %d 4 re f" % (i % 8 + 1)
        if rich:
            draw += b" /Fm%d Do" % (i * n // PATTERNS)
        objects[first_pattern + i] = pdfwrite.stream(
            b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 "
            b"/Resources " + value, draw)
    for i in range(n):
        text = b"/T%d" % (i % FONTS) if rich else b"/F1"
        body = (b"BT %s 8 Tf 10 %d Td (Form %d) Tj ET /Pattern cs /P%d scn 0 0 20 10 re f "
                b"q 4 0 0 4 30 0 cm /Im0 Do Q" % (text, i % 700 + 20, i, i % PATTERNS))
        if rich:
            body = b"q /GS%d gs " % i + body + b" Q"
        if i + 1 < n:
            body += b" q 1 0 0 1 0.5 0.5 cm /Fm%d Do Q" % (i + 1)
        group = b" /Group << /S /Transparency /CS /DeviceRGB >>" if rich else b""
        objects[first_form + i] = pdfwrite.stream(
            b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources " + value + group, body)
    return pdfwrite.document(objects)


def main():
    args = sys.argv[1:]
    rich = args[:1] == ["--rich"]
    direct = args[:1] == ["--direct"]
    if rich or direct:
        args = args[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    with open(args[1], "wb") as out:
        out.write(shared_forms(int(args[0]), rich, direct))


if __name__ == "__main__":
    main()
