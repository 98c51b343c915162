#!/usr/bin/env python3
"""Checks `tavro-tool fonts` against `pdffonts` and `tavro-tool images`
against `pdfimages -list` on fixtures written here, one per rule:

  * images only in an annotation's normal appearance, one of them in a form
    the appearance draws, after an image of the page itself: the tool lists
    them in the order pdfimages does;
  * annotations flagged Hidden or NoView: their images are not listed, their
    fonts are;
  * a direct XObject entry (a dictionary, so no image at all): neither lists it;
  * resources named in another order than the content draws them, a form
    drawing a name only the page's resources hold, an image never drawn: the
    tool lists the images in drawing order, as pdfimages does;
  * an appearance stream drawing a name only its page's resources hold: it
    is found there, as pdfimages finds it;
  * a soft mask's group drawing an image, and a Type 3 glyph drawing one:
    the group's image is listed where the graphics state is set, the
    glyph's is not (as pdfimages);
  * a direct font dictionary: pdffonts gives it no object number, the tool
    prints 0 0;
  * a simple font with a FontFile3 of Subtype OpenType, a Type 0 font whose
    descendant has a FontFile3 of Subtype CIDFontType0C, a TrueType font with
    a FontFile2 and a Type 1 font with a FontFile: all embedded; standard
    fonts without a program are not.

Fonts are compared on object number, generation, name and embedded; images
on number, generation, size, colour, bits and encoding, each object once in
the order of its first listing.

Usage: listings-check.py TAVRO_TOOL [PDF|DIR ...]. Files given (the PDF files
below a folder) are compared too, on both listings; one poppler cannot list
is left out. Exits 77 (skipped) when pdffonts or pdfimages is missing."""
import os
import shutil
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
from pdfwrite import stream  # noqa: E402
import skips  # noqa: E402

SKIP = 77
DESCRIPTOR = (b"<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
              b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 %s >>")


def run(args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if r.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:500]))
    return r.stdout.decode(errors="replace")


def image(entries, data):
    return stream(b"/Type /XObject /Subtype /Image " + entries, data)


def annotation_images(path):
    """Page image 20; the annotation's appearance draws form 7 (image 9 and
    fonts, one of them direct), then image 8."""
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im0 20 0 R >> >> "
           b"/Contents 4 0 R /Annots [5 0 R] >>",
        4: stream(b"", b"q 10 0 0 10 50 50 cm /Im0 Do Q"),
        5: b"<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /AP << /N 6 0 R >> >>",
        6: stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Fm 7 0 R /Im1 8 0 R >> >>",
                  b"/Fm Do q 10 0 0 10 0 0 cm /Im1 Do Q"),
        7: stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Im2 9 0 R >> "
                  b"/Font << /AF 10 0 R /AD << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> >> >>",
                  b"q 20 0 0 20 0 0 cm /Im2 Do Q BT /AF 10 Tf (x) Tj /AD 10 Tf (y) Tj ET"),
        8: image(b"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", bytes([255, 0, 0] * 4)),
        9: image(b"/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", b"\x00\x40\x80\xff"),
        10: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >>",
        20: image(b"/Width 3 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode",
                  zlib.compress(b"\x00" * 3)),
    })


def flagged_annotation(flags):
    """A maker of a page whose only annotation, of the given F flags, draws an
    image and a font: pdfimages leaves out Hidden and NoView ones, pdffonts
    lists their fonts all the same."""
    def make(path):
        pdfwrite.write(path, {
            1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>",
            4: stream(b"", b""),
            5: b"<< /Type /Annot /Subtype /Square /F %d /Rect [0 0 100 100] /AP << /N 6 0 R >> >>" % flags,
            6: stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Im1 7 0 R >> "
                      b"/Font << /F 8 0 R >> >>", b"q 10 0 0 10 0 0 cm /Im1 Do Q BT /F 9 Tf (a) Tj ET"),
            7: image(b"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", bytes([255, 0, 0] * 4)),
            8: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        })
    return make


def direct_image(path):
    """A direct XObject entry beside an indirect image."""
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /D << /Type /XObject "
           b"/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 12 >> "
           b"/Im 5 0 R >> >> /Contents 4 0 R >>",
        4: stream(b"", b"q 10 0 0 10 0 0 cm /D Do Q q 10 0 0 10 20 20 cm /Im Do Q"),
        5: image(b"/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", b"\x80"),
    })


def drawing_order(path):
    """Resources in another order than the content draws them: the page draws
    form Fm (image C, then A of the page, then P, which only the page's
    resources name), then B, then A again; Unused is never drawn."""
    def gray(width):
        return image(b"/Width %d /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8" % width, b"\x80" * width)
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /A 5 0 R /B 6 0 R "
           b"/Unused 9 0 R /Fm 7 0 R /P 10 0 R >> >> /Contents 4 0 R >>",
        4: stream(b"", b"q 10 0 0 10 0 0 cm /Fm Do Q q 10 0 0 10 20 20 cm /B Do Q /A Do"),
        5: gray(1),
        6: gray(2),
        7: stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /C 8 0 R >> >>",
                  b"/C Do /A Do /P Do"),
        8: gray(3),
        9: gray(4),
        10: gray(5),
    })


def appearance_with_page_names(path):
    """An annotation's appearance stream without resources draws image A,
    which only its page's resources name; the page draws B."""
    def gray(width):
        return image(b"/Width %d /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8" % width, b"\x80" * width)
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /A 7 0 R /B 8 0 R >> >> "
           b"/Contents 4 0 R /Annots [5 0 R] >>",
        4: stream(b"", b"/B Do"),
        5: b"<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /AP << /N 6 0 R >> >>",
        6: stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100]", b"q 10 0 0 10 0 0 cm /A Do Q"),
        7: gray(1),
        8: gray(2),
    })


def soft_mask_and_glyph(path):
    """A graphics state whose soft mask's group draws image 8, set before a
    Type 3 glyph that draws image 7: pdfimages lists the group's image, not
    the glyph's."""
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /T 5 0 R >> "
           b"/ExtGState << /G 9 0 R /Plain << /CA 0.5 >> >> >> /Contents 4 0 R >>",
        4: stream(b"", b"/Plain gs /G gs BT /T 12 Tf 10 10 Td (a) Tj ET"),
        5: b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
           b"/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
           b"/LastChar 97 /Widths [1000] /Resources << /XObject << /I 7 0 R >> >> >>",
        6: stream(b"", b"1000 0 d0 q 1000 0 0 1000 0 0 cm /I Do Q"),
        7: image(b"/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", b"\x80\x80"),
        8: image(b"/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", b"\x80\x80\x80"),
        9: b"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 10 0 R >> >>",
        10: stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >> "
                   b"/Resources << /XObject << /M 8 0 R >> >>", b"q 200 0 0 200 0 0 cm /M Do Q"),
    })


def fonts(path):
    """A direct font, FontFile3 OpenType and CIDFontType0C, FontFile2, FontFile, standard fonts."""
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << "
           b"/FD << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /OT 10 0 R /CC 13 0 R /TT 18 0 R "
           b"/T1 21 0 R /CO 16 0 R >> >> /Contents 4 0 R >>",
        4: stream(b"", b"BT /FD 12 Tf 10 10 Td (a) Tj /OT 12 Tf (b) Tj /CC 12 Tf <0001> Tj /TT 12 Tf (c) Tj "
                  b"/T1 12 Tf (d) Tj /CO 12 Tf (e) Tj ET"),
        10: b"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+OTSans /FontDescriptor 11 0 R >>",
        11: DESCRIPTOR % (b"ABCDEF+OTSans", 32, b"/FontFile3 12 0 R"),
        12: stream(b"/Subtype /OpenType", b"OTTO\x00\x00"),
        13: b"<< /Type /Font /Subtype /Type0 /BaseFont /BCDEFG+CIDSans /Encoding /Identity-H /DescendantFonts [14 0 R] >>",
        14: b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /BCDEFG+CIDSans /CIDSystemInfo << /Registry (Adobe) "
            b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor 15 0 R >>",
        15: DESCRIPTOR % (b"BCDEFG+CIDSans", 4, b"/FontFile3 17 0 R"),
        16: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        17: stream(b"/Subtype /CIDFontType0C", b"\x01\x00\x04\x02"),
        18: b"<< /Type /Font /Subtype /TrueType /BaseFont /CDEFGH+TTSans /FontDescriptor 19 0 R >>",
        19: DESCRIPTOR % (b"CDEFGH+TTSans", 32, b"/FontFile2 20 0 R"),
        20: stream(b"", b"\x00\x01\x00\x00"),
        21: b"<< /Type /Font /Subtype /Type1 /BaseFont /DEFGHI+T1Sans /FontDescriptor 22 0 R >>",
        22: DESCRIPTOR % (b"DEFGHI+T1Sans", 32, b"/FontFile 23 0 R"),
        23: stream(b"/Length1 2 /Length2 0 /Length3 0", b"%!"),
    })


def once(rows):
    seen, out = set(), []
    for row in rows:
        key = row.split()[:2]
        if tuple(key) not in seen:
            seen.add(tuple(key))
            out.append(row)
    return out


def poppler_images(path):
    rows = []
    for line in run(["pdfimages", "-list", path]).splitlines()[2:]:
        f = line.split()
        if len(f) < 12 or f[2] not in ("image", "stencil") or not (f[10].isdigit() and f[11].isdigit()):
            continue
        colour = "-" if f[2] == "stencil" else f[5]
        rows.append("%s %s %sx%s %s %s %s" % (f[10], f[11], f[3], f[4], colour, f[7], f[8]))
    return once(rows)


def poppler_fonts(path):
    rows = []
    for line in run(["pdffonts", path]).splitlines()[2:]:
        f = line.split()
        if len(f) < 6:
            continue
        # name type... encoding emb sub uni NUM GEN, or [none] for a direct font
        if f[-1] == "[none]":
            num, gen, emb = "0", "0", f[-4]
        else:
            num, gen, emb = f[-2], f[-1], f[-5]
        rows.append("%s %s %s emb=%s" % (num, gen, f[0], emb))
    return rows


def tool_lines(tool, command, path):
    return [line.strip() for line in run([tool, command, path]).splitlines() if line.strip()]


def tool_fonts(tool, path):
    rows = []
    for line in tool_lines(tool, "fonts", path):
        f = line.split()
        rows.append("%s %s %s %s" % (f[0], f[1], f[3], f[4]))
    return rows


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    given = []
    for arg in sys.argv[2:]:
        if os.path.isdir(arg):
            for folder, _, names in sorted(os.walk(arg)):
                given += [os.path.join(folder, n) for n in sorted(names) if n.endswith(".pdf")]
        else:
            given.append(arg)
    for program in ("pdffonts", "pdfimages"):
        if shutil.which(program) is None:
            skips.missing_tool(program)
            return SKIP
    failures = []
    with tempfile.TemporaryDirectory(prefix="tavro-listings-") as work:
        # Each fixture with the listings it must give; both are compared on all.
        cases = [("annotation-images", annotation_images, ("images", "fonts")),
                 ("hidden-annotation", flagged_annotation(2), ("fonts",)),
                 ("noview-annotation", flagged_annotation(32), ("fonts",)),
                 ("printed-annotation", flagged_annotation(4), ("images", "fonts")),
                 ("direct-image", direct_image, ("images",)),
                 ("drawing-order", drawing_order, ("images",)),
                 ("soft-mask-and-glyph", soft_mask_and_glyph, ("images", "fonts")),
                 ("appearance-with-page-names", appearance_with_page_names, ("images",)),
                 ("fonts", fonts, ("fonts",))]
        listings = {"images": (poppler_images, lambda p: tool_lines(tool, "images", p)),
                    "fonts": (poppler_fonts, lambda p: tool_fonts(tool, p))}
        for name, make, nonempty in cases:
            path = os.path.join(work, name + ".pdf")
            make(path)
            for command, (theirs, ours) in listings.items():
                try:
                    want, got = theirs(path), ours(path)
                except (RuntimeError, OSError, subprocess.TimeoutExpired) as e:
                    failures.append("%s: %s" % (name, e))
                    continue
                if command in nonempty and not want:
                    failures.append("%s: the poppler tool lists no %s" % (name, command))
                if want != got:
                    failures.append("%s: %s gives %r, poppler %r" % (name, command, got, want))
        for path in given:
            for command, (theirs, ours) in listings.items():
                try:
                    want = theirs(path)
                except (RuntimeError, OSError, subprocess.TimeoutExpired):
                    continue  # poppler cannot list it
                try:
                    got = ours(path)
                except (RuntimeError, OSError, subprocess.TimeoutExpired) as e:
                    failures.append("%s: %s" % (path, e))
                    continue
                if want != got:
                    failures.append("%s: %s gives %r, poppler %r" % (path, command, got, want))
    for f in failures:
        print("FAIL " + f)
    print("%d fixtures and %d files checked, %d differences" % (len(cases), len(given), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
