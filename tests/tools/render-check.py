#!/usr/bin/env python3
"""tavro-tool render against pdftoppm and mutool on small fixtures.

usage: render-check.py TAVRO_TOOL

Each path fixture is one page of paths (caps, joins, the miter limit,
dashes, clipping with both rules, a clip whose W comes before its path,
even-odd fills, fill and stroke,
hairlines, curves under a scaling matrix, a rotated page). Each text
fixture shows the rendering modes 0 to 7 in one font kind (TrueType,
Type 1, CFF, a CID font, Type 3) made from the installed URW, Liberation
and DejaVu fonts, and the damaged forms readers still draw (a bare CFF
under FontFile of a CID font, Differences naming glyphs the program
lacks, a descriptor in place without Type and FontName); pdffonts must
report the kind. Both programs draw every
page at 150 dpi; `tavro-tool compare` measures ours against pdftoppm's
with the limits below, and the inside of an opaque DeviceRGB fill must be
the same colour in both. The text pages are also drawn in gray against
pdftoppm -gray, in CMYK against mutool's, and in RGB against mutool's.
Exits 77 (skipped) without pdftoppm; the mutool and font parts skip
themselves with a message when their tool or font is missing.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
import skips  # noqa: E402

# block means within 32 per channel everywhere and 2 on average, 99.5 % of
# the pixels in range, PSNR 30 dB for pages of fills and strokes.
LIMITS = ["--max-block", "32", "--max-mean-block", "2", "--min-in-range", "99.5", "--min-psnr", "30"]

# pdftoppm draws zero and thin widths as one-pixel lines without
# anti-aliasing, ours are anti-aliased at the minimum stroke width: the
# hairline page is held to the in-range share and the mean only.
HAIRLINE_LIMITS = ["--max-mean-block", "2", "--min-in-range", "99.5"]

# Text pages of the corpus against mutool: the limits of the fills, 24 dB.
TEXT_LIMITS = ["--max-block", "32", "--max-mean-block", "2", "--min-in-range", "99.5", "--min-psnr", "24"]

# The text fixtures are dense small text at many sizes, rotated and
# stretched: there a quarter-pixel difference in where a glyph lands, or in
# a clip edge, moves a 4 x 4 block mean by up to half the ink's contrast,
# and the two peers differ from each other by as much (mutool against
# pdftoppm: block-max 58 to 82, 25.2 to 26.1 dB, 99.56 to 99.78 % in
# range on these pages). They are held to the mean, the in-range share and
# PSNR, with the block maximum bounded where both peers' differences end.
FIXTURE_TEXT_LIMITS = ["--max-block", "135", "--max-mean-block", "2", "--min-in-range", "99.4", "--min-psnr", "23.5"]

# Corpus pages of text compared with mutool under TEXT_LIMITS.
CORPUS_TEXT = ["qdf-pdftex-basic.pdf"]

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
    # W before its path waits for the next painting operator.
    ("clip-before-path", b"W 38.4 38.4 115.2 115.2 re n 0 0.6 0 rg 0 0 200 200 re f", b"", (50, 50, (0, 153, 0))),
    ("clip-waits-for-fill", b"W* 0 0 1 rg 40 40 120 120 re 70 70 60 60 re f 0 0.6 0 rg 0 0 200 200 re f", b"",
     (50, 50, (0, 153, 0))),
    ("evenodd", b"1 0.5 0 rg 20 20 160 160 re 60 60 80 80 re f* 0 0 1 rg 90 90 m 110 190 l 130 90 l h f",
     b"", (30, 30, (255, 128, 0))),
    ("fill-stroke", b"1 1 0 rg 0 0 0.5 RG 9.6 w 28.8 28.8 134.4 134.4 re B 48 96 m 144 96 l b", b"",
     (60, 60, (255, 255, 0))),
    ("hairlines", b"0 w 10 10 m 190 190 l S 0.1 w 10 190 m 190 10 l S 0.5 w 100 10 m 100 190 l S", b"", None),
    ("curves", CIRCLE + b" 0.2 0.4 0.8 rg f", b"", (100, 100, (51, 102, 204))),
    ("rotated", b"1 0 0 rg 10 10 60 30 re f 0 0 1 RG 3 w 20 150 m 180 180 l S", b"/Rotate 90", (25, 20, (255, 0, 0))),
]


# ---- text fixtures

FONT_DIRS = ["/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/dejavu",
             "/usr/share/fonts/type1/urw-base35", "/usr/share/fonts/opentype/urw-base35"]


def font_file(name):
    for d in FONT_DIRS:
        path = os.path.join(d, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                return f.read()
    return None


def type1_program(font):
    """Length1, Length2, Length3 and the bytes of a Type 1 program (its
    encrypted part binary, or hex made binary)."""
    mark = b"currentfile eexec"
    at = font.index(mark) + len(mark)
    while font[at:at + 1] in (b"\r", b"\n", b" "):
        at += 1
    clear, rest = font[:at], font[at:]
    # The trailer: the zeros before cleartomark and what follows.
    end = rest.rfind(b"cleartomark")
    while end > 0 and rest[end - 1:end] in (b"0", b"\r", b"\n", b" "):
        end -= 1
    encrypted, trailer = rest[:end], rest[end:]
    if all(chr(b) in "0123456789abcdefABCDEF\r\n \t" for b in encrypted[:64]):
        encrypted = bytes.fromhex(encrypted.decode("ascii"))
    return len(clear), len(encrypted), len(trailer), clear + encrypted + trailer


def cff_table(otf):
    """The CFF table of an OpenType font."""
    count = int.from_bytes(otf[4:6], "big")
    for i in range(count):
        rec = otf[12 + 16 * i: 28 + 16 * i]
        if rec[:4] == b"CFF ":
            offset, length = int.from_bytes(rec[8:12], "big"), int.from_bytes(rec[12:16], "big")
            return otf[offset:offset + length]
    raise ValueError("no CFF table")


def sfnt(tables):
    """A TrueType file of the tables (tag to bytes), checksums left 0."""
    tags = sorted(tables)
    out = bytearray(struct.pack(">IHHHH", 0x10000, len(tags), 0, 0, 0))
    offset = 12 + 16 * len(tags)
    body = bytearray()
    for tag in tags:
        data = tables[tag]
        out += struct.pack(">4sIII", tag, 0, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return bytes(out + body)


def glyph_zero_font():
    """A symbolic TrueType program of three outlined glyphs (0: a square,
    1: a triangle, 2: a bar) whose only cmap, (3,0) format 4, maps U+F041 to
    U+F043 onto glyphs 0 to 2 by a delta that wraps glyph 0 round to 0."""
    shapes = [[(100, 0), (100, 600), (500, 600), (500, 0)], [(50, 0), (300, 650), (550, 0)],
              [(200, -100), (200, 700), (350, 700), (350, -100)]]
    glyf, loca = b"", [0]
    for pts in shapes:
        xs, ys = [x for x, _ in pts], [y for _, y in pts]
        g = struct.pack(">hhhhhH", 1, min(xs), min(ys), max(xs), max(ys), len(pts) - 1) + struct.pack(">H", 0)
        g += bytes([1] * len(pts))
        g += b"".join(struct.pack(">h", x - px) for x, px in zip(xs, [0] + xs[:-1]))
        g += b"".join(struct.pack(">h", y - py) for y, py in zip(ys, [0] + ys[:-1]))
        glyf += g + b"\0" * (-len(g) % 4)
        loca.append(len(glyf))
    n = len(shapes)
    segs = [(0xF041, 0xF043, (0x10000 - 0xF041) & 0xFFFF), (0xFFFF, 0xFFFF, 1)]
    sub = struct.pack(">HHHHHHH", 4, 16 + 8 * len(segs), 0, 2 * len(segs), 4, 1, 0)
    sub += b"".join(struct.pack(">H", e) for _, e, _ in segs) + b"\0\0"
    sub += b"".join(struct.pack(">H", a) for a, _, _ in segs)
    sub += b"".join(struct.pack(">H", d) for _, _, d in segs) + b"\0\0" * len(segs)
    return sfnt({
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 3, 1000, 0, 0,
                             0, -100, 600, 700, 0, 8, 2, 1, 0),
        b"hhea": struct.pack(">IhhhHhhhhhhhhhhhH", 0x10000, 800, -200, 0, 600, 0, 0, 600, 1, 0, 0,
                             0, 0, 0, 0, 0, n),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x10000, n, 4, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0),
        b"hmtx": b"".join(struct.pack(">Hh", 600, 0) for _ in range(n)),
        b"loca": b"".join(struct.pack(">I", o) for o in loca),
        b"glyf": glyf,
        b"cmap": struct.pack(">HHHHI", 0, 1, 3, 0, 12) + sub,
        b"post": struct.pack(">IIhhIIIII", 0x30000, 0, -100, 50, 0, 0, 0, 0, 0),
    })


DESCRIPTOR = (b"<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [-200 -300 1200 1000] "
              b"/ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 %s >>")

# Simple fonts advance every code by 556 units (their /Widths), so both
# readers place the glyphs alike whatever the program's own widths.
SAMPLE = b"Hamburgefonstiv 0123"


def simple_font(subtype, name, key, program, extra_stream=b""):
    widths = b"[" + b" ".join(b"556" for _ in range(32, 127)) + b"]"
    return {
        10: (b"<< /Type /Font /Subtype /%s /BaseFont /%s /FirstChar 32 /LastChar 126 /Widths %s "
             b"/Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>" % (subtype, name, widths)),
        11: DESCRIPTOR % (name, b"/%s 12 0 R" % key),
        12: pdfwrite.stream(extra_stream, program),
    }


def text_fonts():
    """name, font objects (numbers 10 up), the kind pdffonts reports, the
    text strings to show (bytes of the content); or a reason to skip."""
    kinds = []
    ttf = font_file("LiberationSans-Regular.ttf")
    if ttf:
        kinds.append(("text-truetype", simple_font(b"TrueType", b"LiberationSans", b"FontFile2", ttf,
                                                   b"/Length1 %d" % len(ttf)), "TrueType",
                      b"(" + SAMPLE + b")"))
    t1 = font_file("NimbusSans-Regular.t1")
    if t1:
        l1, l2, l3, program = type1_program(t1)
        kinds.append(("text-type1", simple_font(b"Type1", b"NimbusSans-Regular", b"FontFile", program,
                                                b"/Length1 %d /Length2 %d /Length3 %d" % (l1, l2, l3)),
                      "Type 1", b"(" + SAMPLE + b")"))
    otf = font_file("NimbusSans-Regular.otf")
    if otf:
        kinds.append(("text-cff", simple_font(b"Type1", b"NimbusSans-Regular", b"FontFile3", cff_table(otf),
                                              b"/Subtype /Type1C"), "Type 1C", b"(" + SAMPLE + b")"))
    if otf:
        # A CID font whose bare CFF program lies under FontFile.
        gids = b"".join(b"%04X" % g for g in range(36, 56))
        kinds.append(("text-cid-cff-fontfile", {
            10: (b"<< /Type /Font /Subtype /Type0 /BaseFont /NimbusSans /Encoding /Identity-H "
                 b"/DescendantFonts [13 0 R] >>"),
            13: (b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusSans "
                 b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                 b"/FontDescriptor 11 0 R /DW 600 >>"),
            11: DESCRIPTOR % (b"NimbusSans", b"/FontFile 12 0 R"),
            12: pdfwrite.stream(b"", cff_table(otf)),
        }, "CID Type 0C", b"<" + gids + b">"))
        # Differences naming glyphs the program lacks: those codes draw
        # nothing (.notdef), not the glyph of their number.
        odd = simple_font(b"Type1", b"NimbusSans-Regular", b"FontFile3", cff_table(otf), b"/Subtype /Type1C")
        odd[10] = odd[10].replace(b"/Encoding /WinAnsiEncoding",
                                  b"/Encoding << /Differences [97 /nosuchglyph 130 /another.missing] >>")
        kinds.append(("text-cff-unknown-names", odd, "Type 1C", b"(" + SAMPLE + b" \\202\\202\\202)"))
    dejavu_program = font_file("DejaVuSans.ttf")
    if dejavu_program:
        # A descriptor written in place without Type and FontName (its
        # program DejaVu, its name one a system font stands in for).
        bare = simple_font(b"TrueType", b"LiberationSans", b"FontFile2", dejavu_program,
                           b"/Length1 %d" % len(dejavu_program))
        inline = bare[11].replace(b"/Type /FontDescriptor /FontName /LiberationSans ", b"")
        bare[10] = bare[10].replace(b"/FontDescriptor 11 0 R", b"/FontDescriptor " + inline)
        del bare[11]
        kinds.append(("text-truetype-bare-descriptor", bare, "TrueType", b"(" + SAMPLE + b")"))
    # A symbolic program without Encoding whose (3,0) cmap maps a code to
    # glyph 0, which has an outline: it draws that glyph.
    zero = glyph_zero_font()
    symbolic = simple_font(b"TrueType", b"GlyphZero", b"FontFile2", zero, b"/Length1 %d" % len(zero))
    symbolic[10] = symbolic[10].replace(b"/Encoding /WinAnsiEncoding ", b"")
    symbolic[11] = symbolic[11].replace(b"/Flags 32", b"/Flags 4")
    kinds.append(("text-truetype-symbolic-glyph-zero", symbolic, "TrueType", b"(ABCCBAABC)"))
    dejavu = font_file("DejaVuSans.ttf")
    if dejavu:
        # Glyph indices as CIDs through the identity map.
        gids = b"".join(b"%04X" % g for g in range(36, 56))
        kinds.append(("text-cid", {
            10: (b"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                 b"/DescendantFonts [13 0 R] >>"),
            13: (b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap /Identity "
                 b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                 b"/FontDescriptor 11 0 R /DW 650 >>"),
            11: DESCRIPTOR % (b"DejaVuSans", b"/FontFile2 12 0 R"),
            12: pdfwrite.stream(b"/Length1 %d" % len(dejavu), dejavu),
        }, "CID TrueType", b"<" + gids + b">"))
    # Type 3: a square, a triangle and a ring, 600 units wide.
    procs = {b"sq": b"600 0 0 0 500 500 d1 50 0 400 500 re f",
             b"tr": b"600 0 0 0 550 600 d1 0 0 m 550 0 l 275 600 l h f",
             b"ri": b"600 0 d0 300 300 m 550 300 550 550 300 550 c 50 550 50 300 300 300 c h "
                    b"300 200 m 200 200 200 400 300 400 c 400 400 400 200 300 200 c h f"}
    objects = {10: (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 600] /FontMatrix [0.001 0 0 0.001 0 0] "
                    b"/CharProcs << /sq 20 0 R /tr 21 0 R /ri 22 0 R >> "
                    b"/Encoding << /Type /Encoding /Differences [97 /sq /tr /ri] >> "
                    b"/FirstChar 97 /LastChar 99 /Widths [600 600 600] >>")}
    for i, (name, body) in enumerate(procs.items()):
        objects[20 + i] = pdfwrite.stream(b"", body)
    kinds.append(("text-type3", objects, "Type 3", b"(abcabcabc)"))
    return kinds


# The fill, stroke and band colours of a text page in the target's own
# model, so that the comparisons measure text, not colour conversion.
TEXT_COLOURS = {
    "rgb": (b"0 0.4 0.8 rg", b"0.7 0 0 RG", b"0.9 0.5 0 rg"),
    "gray": (b"0.3 g", b"0.5 G", b"0.6 g"),
    "cmyk": (b"1 0.6 0 0 k", b"0 1 1 0.3 K", b"0 0.5 1 0 k"),
}


def text_content(shown, modes, model):
    """The modes at two sizes (one small enough for glyph bitmaps), the
    clipping modes followed by a fill of a band that only shows through
    the glyphs."""
    fill, stroke, band = TEXT_COLOURS[model]
    out = [fill + b" " + stroke + b" 0.6 w"]
    y = 380
    for mode in modes:
        size = 9 if mode % 2 == 0 else 24
        # Clipping modes clip what follows ET: each string is kept in q and Q.
        out.append(b"q BT /F1 %d Tf %d Tr 20 %d Td %s Tj ET Q" % (size, mode, y, shown))
        if mode >= 4:
            out.append(b"q BT /F1 %d Tf %d Tr 20 %d Td %s Tj ET %s 10 %d 380 30 re f Q"
                       % (size, mode, y - 22, shown, band, y - 30))
            y -= 22
        y -= 36
    # Rotated and stretched text goes through outlines.
    out.append(b"BT /F1 12 Tf 0.966 0.259 -0.259 0.966 250 12 Tm %s Tj 1.3 0 0 1 20 12 Tm %s Tj ET" % (shown, shown))
    return b"\n".join(out)


def text_fixture(path, objects, shown, modes, model):
    body = dict(objects)
    body.update({
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R "
           b"/Resources << /Font << /F1 10 0 R >> >> >>",
        4: pdfwrite.stream(b"", text_content(shown, modes, model)),
    })
    pdfwrite.write(path, body)


def compared(tool, label, ours, ref, limits):
    """1 when `tavro-tool compare` finds ours outside the limits, else 0;
    prints the figures either way."""
    cmp = subprocess.run([tool, "compare", ours, ref] + limits, capture_output=True, text=True, timeout=60)
    metrics = " ".join(cmp.stdout.split())
    if cmp.returncode != 0:
        print(f"FAIL {label}: {metrics} {cmp.stderr.strip()}")
        return 1
    print(f"ok {label}: {metrics}")
    return 0


MUTOOL_ONLY_TEXT = {"text-cff-unknown-names"}


def run_text_checks(tool, tmp):
    """The text pages against pdftoppm (RGB and gray) and mutool (RGB and
    CMYK); returns the number of failures."""
    failures = 0
    mutool = shutil.which("mutool")
    if mutool is None:
        skips.missing_tool("mutool", "the mutool comparisons")
    for name, objects, kind, shown in text_fonts():
        # Type 3 glyphs are not drawn in mode 7 by us (the advance only)
        # but are by pdftoppm: that mode is left to the unit tests.
        modes = range(7) if kind == "Type 3" else range(8)
        pdfs = {}
        for model in TEXT_COLOURS:
            pdfs[model] = os.path.join(tmp, f"{name}-{model}.pdf")
            text_fixture(pdfs[model], objects, shown, modes, model)
        fonts = subprocess.run(["pdffonts", pdfs["rgb"]], capture_output=True, text=True, timeout=60).stdout
        rows = fonts.splitlines()[2:]
        if not rows or not re.search(r"\s" + re.escape(kind) + r"\s", rows[0]):
            print(f"FAIL {name}: pdffonts does not report {kind}: {fonts.strip()}")
            failures += 1
            continue
        # pdftoppm draws a code whose Differences name the program lacks
        # through the program's own encoding; mutool, as ours, draws nothing.
        checks = [] if name in MUTOOL_ONLY_TEXT else [("rgb", ".ppm", "pdftoppm"), ("gray", ".pgm", "pdftoppm")]
        # mutool paints Type 3 glyphs by the rendering mode (stroked in
        # mode 1, shown in mode 3, clipping in modes 4 to 7); their
        # procedures are compared with pdftoppm only.
        if mutool and kind != "Type 3":
            checks += [("rgb", ".ppm", "mutool"), ("cmyk", ".pam", "mutool")]
        for model, ext, peer in checks:
            label = f"{name} {model} {peer}"
            pdf = pdfs[model]
            ours = os.path.join(tmp, f"{name}-{model}-ours{ext}")
            run = subprocess.run([tool, "render", pdf, "-o", ours, "--model", model], capture_output=True, text=True,
                                 timeout=60)
            if run.returncode != 0 or run.stderr:
                print(f"FAIL {label}: render exit {run.returncode}: {run.stderr.strip()}")
                failures += 1
                continue
            if peer == "mutool":
                ref = os.path.join(tmp, f"{name}-{model}-mutool{ext}")
                cmd = [mutool, "draw", "-q", "-r", "150"] + (["-c", "cmyk"] if model == "cmyk" else [])
                subprocess.run(cmd + ["-o", ref, pdf], check=True, timeout=60, capture_output=True)
            else:
                base = os.path.join(tmp, f"{name}-{model}-ref")
                gray = ["-gray"] if model == "gray" else []
                subprocess.run(["pdftoppm", "-r", "150", "-cropbox", "-hide-annotations", "-singlefile"] + gray
                               + [pdf, base], check=True, timeout=60)
                ref = base + ext
            failures += compared(tool, label, ours, ref, FIXTURE_TEXT_LIMITS)
    if mutool:
        data = os.path.join(HERE, "..", "data")
        for name in CORPUS_TEXT:
            pdf = os.path.join(data, name)
            ours = os.path.join(tmp, name + "-ours-%d.ppm")
            ref = os.path.join(tmp, name + "-mutool-%d.ppm")
            run = subprocess.run([tool, "render", pdf, "-o", ours], capture_output=True, text=True, timeout=120)
            subprocess.run([mutool, "draw", "-q", "-r", "150", "-o", ref, pdf], check=True, timeout=120,
                           capture_output=True)
            pages = run.stdout.count("page ")
            if run.returncode != 0 or run.stderr or pages == 0:
                print(f"FAIL {name}: render exit {run.returncode}: {run.stderr.strip()}")
                failures += 1
                continue
            for n in range(1, pages + 1):
                failures += compared(tool, f"{name} page {n} mutool", ours % n, ref % n, TEXT_LIMITS)
    return failures


def fixture(path, content, keys):
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 192 192] /Contents 4 0 R " + keys + b" >>",
        4: pdfwrite.stream(b"", content),
    })


def ppm_pixel(path, x, y):
    with open(path, "rb") as f:
        return ppmimage.pixel(ppmimage.parse_ppm(f.read()), x, y)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    if shutil.which("pdftoppm") is None:
        skips.missing_tool("pdftoppm")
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
        failures += run_text_checks(tool, tmp)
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
