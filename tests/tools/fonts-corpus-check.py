#!/usr/bin/env python3
"""Checks `tavro-tool glyphs` and `tavro-tool fonts --map` against mutool and
poppler on the sample corpus and on fixtures made here:

  * with `mutool create`: an embedded TrueType font, base-14 fonts, and CJK
    fonts (Japanese, Korean, simplified and traditional Chinese) in both
    writing directions, each CJK font on a page of its own;
  * written by this script: a Type 3 font with a ToUnicode map, an Identity-H
    CIDFontType2 with a CIDToGIDMap and W widths, a symbolic TrueType font
    without Encoding, and a Type 0 font whose Encoding is an embedded CMap.

Per page, `glyphs FILE PAGE` must list as many glyphs as `mutool trace`
shows, with the same Unicode text (where mutool knows one), advances within
0.001 where the PDF gives widths (absolute values: mutool gives vertical
advances as positive; the fixtures' widths are the programs' own, as mutool
shows the program's advance) and, for Type 1 fonts, the same glyph names. `glyphs FILE --text` without white space
must equal `pdftotext -raw` without white space. `fonts FILE --map` must give
every font a helper and a file, the standard names their metric-compatible
fonts; under a font configuration with only DejaVu every font maps to DejaVu;
with no fonts at all documents still open and embedded text still gives
glyphs.

All runs of the tool use a generated FONTCONFIG_FILE (chosen font folders,
a private cache). Usage: fonts-corpus-check.py TAVRO_TOOL CORPUS_DIR. Exits
77 (skipped) when mutool, pdftotext or the Liberation fonts are missing; a
missing corpus only leaves the corpus out."""
import html
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77
LIBERATION = "/usr/share/fonts/truetype/liberation2"
URW = "/usr/share/fonts/opentype/urw-base35"
DEJAVU = "/usr/share/fonts/truetype/dejavu"
DROID = "/usr/share/fonts/truetype/droid"
SANS = LIBERATION + "/LiberationSans-Regular.ttf"
SERIF = LIBERATION + "/LiberationSerif-Regular.ttf"
# Files of the corpus the comparisons leave out, with the reason.
CORPUS_SKIP = {
    "encrypted-aes-128-pw-dev.pdf": "needs a password",
    "encrypted-rc4-128-pw-dev.pdf": "needs a password",
}
GLYPH = re.compile(r'<g unicode="([^"]*)" glyph="([^"]*)" x="[^"]*" y="[^"]*" adv="([^"]*)"')
SPAN = re.compile(r'<span font="([^"]*)" wmode="([01])"')

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(args, env=None, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, env=env)
    if check and r.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:500]))
    return r.returncode, r.stdout.decode("utf-8", errors="replace")


def fontconfig(folder, name, dirs):
    """A fontconfig file over the given folders with a cache of its own."""
    path = os.path.join(folder, name + ".conf")
    body = "".join("  <dir>%s</dir>\n" % d for d in dirs if os.path.isdir(d))
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n%s'
                "  <cachedir>%s</cachedir>\n</fontconfig>\n" % (body, os.path.join(folder, name + "-cache")))
    env = dict(os.environ)
    env["FONTCONFIG_FILE"] = path
    return env


# ---------------------------------------------------------------- fixtures

def mutool_fixtures(folder):
    """PDFs made by mutool create; returns their paths."""
    pages = {
        "mutool-latin.pdf": [
            "%%MediaBox 0 0 400 300\n%%Font TT " + SERIF + "\n%%Font HB Helvetica-Bold\n%%Font TR Times-Roman\n"
            "%%Font CO Courier-Oblique\n%%Font SY Symbol\n%%Font ZD ZapfDingbats\n"
            "BT /TT 12 Tf 20 250 Td (Embedded TrueType: caf\\351 \\200 5) Tj ET\n"
            "BT /HB 12 Tf 20 220 Td (Helvetica Bold) Tj ET\n"
            "BT /TR 12 Tf 20 190 Td (Times Roman, \\223quoted\\224) Tj ET\n"
            "BT /CO 12 Tf 20 160 Td (Courier Oblique) Tj ET\n"
            "BT /SY 12 Tf 20 130 Td (abgd) Tj ET\n"
            "BT /ZD 12 Tf 20 100 Td (3456) Tj ET\n",
        ],
        "mutool-cjk.pdf": [
            "%%MediaBox 0 0 400 300\n%%CJKFont JA ja H serif\nBT /JA 12 Tf 20 250 Td <65e5672c8a9e> Tj ET\n",
            "%%MediaBox 0 0 400 300\n%%CJKFont JV ja V sans\nBT /JV 12 Tf 300 280 Td <65e5672c8a9e> Tj ET\n",
            "%%MediaBox 0 0 400 300\n%%CJKFont KO ko H sans\nBT /KO 12 Tf 20 250 Td <d55cad6dc5b4> Tj ET\n",
            "%%MediaBox 0 0 400 300\n%%CJKFont KV ko V serif\nBT /KV 12 Tf 300 280 Td <d55cad6d> Tj ET\n",
            "%%MediaBox 0 0 400 300\n%%CJKFont ZH zh-Hans H sans\nBT /ZH 12 Tf 20 250 Td <4e2d6587> Tj ET\n",
            "%%MediaBox 0 0 400 300\n%%CJKFont ZV zh-Hant V serif\nBT /ZV 12 Tf 300 280 Td <4e2d6587> Tj ET\n",
        ],
    }
    made = []
    for name, contents in pages.items():
        files = []
        for i, text in enumerate(contents):
            page = os.path.join(folder, "%s-%d.txt" % (name, i))
            with open(page, "w") as f:
                f.write(text)
            files.append(page)
        out = os.path.join(folder, name)
        run(["mutool", "create", "-o", out] + files)
        made.append(out)
    return made


def write_pdf(path, objects):
    """Objects numbered from 1 in order; object 1 is the catalog."""
    pdfwrite.write(path, objects)


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def cmap_text(name, body, extra=b""):
    return (b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n" + extra +
            b"/CMapName /" + name + b" def\n/CMapType 2 def\n" + body +
            b"\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n")


class TrueTypeMetrics:
    """Advances (in thousandths of an em) and the Windows Unicode cmap of a
    TrueType program, enough to give the script's fonts true widths."""

    def __init__(self, data):
        self.data = data
        tables = {}
        for i in range(struct.unpack(">H", data[4:6])[0]):
            tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            tables[tag] = (offset, length)
        head, hhea, hmtx, cmap = (tables[t][0] for t in (b"head", b"hhea", b"hmtx", b"cmap"))
        self.upem = struct.unpack(">H", data[head + 18:head + 20])[0]
        metrics = struct.unpack(">H", data[hhea + 34:hhea + 36])[0]
        self.advances = [struct.unpack(">H", data[hmtx + 4 * i:hmtx + 4 * i + 2])[0] for i in range(metrics)]
        self.segments = []
        for i in range(struct.unpack(">H", data[cmap + 2:cmap + 4])[0]):
            platform, encoding, offset = struct.unpack(">HHI", data[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
            sub = cmap + offset
            if (platform, encoding) == (3, 1) and struct.unpack(">H", data[sub:sub + 2])[0] == 4:
                self.sub = sub
                n = struct.unpack(">H", data[sub + 6:sub + 8])[0] // 2
                field = lambda k, j: struct.unpack(">H", data[sub + 14 + 2 * n * k + 2 * (k > 0) + 2 * j:][:2])[0]
                self.segments = [(field(1, j), field(0, j), field(2, j), field(3, j), sub + 16 + 6 * n + 2 * j)
                                 for j in range(n)]

    def glyph(self, c):
        for start, end, delta, range_offset, at in self.segments:
            if start <= c <= end:
                if range_offset == 0:
                    return (c + delta) & 0xFFFF
                g = struct.unpack(">H", self.data[at + range_offset + 2 * (c - start):][:2])[0]
                return (g + delta) & 0xFFFF if g else 0
        return 0

    def width(self, glyph):
        a = self.advances[min(glyph, len(self.advances) - 1)]
        return int(round(a * 1000.0 / self.upem))


def script_fixture(path):
    """Type 3, Identity-H CIDFontType2 with a CIDToGIDMap, symbolic TrueType,
    embedded-CMap Type 0: one page each."""
    with open(SANS, "rb") as f:
        sans = f.read()
    metrics = TrueTypeMetrics(sans)
    gid = metrics.glyph
    width = lambda c: metrics.width(gid(ord(c)))
    # Pages 3 4 5 6 (objects), contents 7 8 9 10.
    objects = [None] * 30
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[1] = b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"
    for i, font in enumerate([b"<< /T3 11 0 R >>", b"<< /CI 14 0 R >>", b"<< /SY 20 0 R >>", b"<< /EC 23 0 R >>"]):
        objects[2 + i] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /Font " + font +
                          b" >> /Contents %d 0 R >>" % (7 + i))
    objects[6] = stream(b"", b"BT /T3 24 Tf 20 100 Td (abcab) Tj [(c) -200 (a)] TJ ET")
    # CIDs 1 to 5 show "Hello" through the map; code <0003> is unmapped in W (DW).
    objects[7] = stream(b"", b"BT /CI 20 Tf 20 100 Td <00010002000300030004> Tj ET")
    objects[8] = stream(b"", b"BT /SY 20 Tf 20 100 Td (Symbolic 123) Tj ET")
    objects[9] = stream(b"", b"BT /EC 20 Tf 20 100 Td (Embedded CMap) Tj ET")
    # Type 3: three glyphs, FontMatrix 0.001, ToUnicode a b c -> x y z.
    objects[10] = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                   b"/CharProcs << /a 12 0 R /b 12 0 R /c 13 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b /c] >> "
                   b"/FirstChar 97 /LastChar 99 /Widths [500 600 700] /ToUnicode 29 0 R >>")
    objects[11] = stream(b"", b"500 0 0 0 400 700 d1 0 0 400 700 re f")
    objects[12] = stream(b"", b"700 0 d0 0 0 m 600 0 l 300 700 l f")
    # Identity-H CIDFontType2, embedded Liberation Sans, CIDToGIDMap for H e l o;
    # CID 3 takes DW.
    gids = [0] + [gid(ord(c)) for c in "Helo"]
    cid_map = b"".join(bytes([g >> 8, g & 0xFF]) for g in gids)
    objects[13] = (b"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+LiberationSans /Encoding /Identity-H "
                   b"/DescendantFonts [15 0 R] /ToUnicode 19 0 R >>")
    objects[14] = (b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+LiberationSans /CIDSystemInfo "
                   b"<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 16 0 R "
                   b"/W [1 [%d %d] 4 [%d]] /DW %d /CIDToGIDMap 18 0 R >>"
                   % (width("H"), width("e"), width("o"), width("l")))
    objects[15] = (b"<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 4 /FontBBox [-203 -303 1050 910] "
                   b"/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 17 0 R >>")
    objects[16] = stream(b"/Length1 %d" % len(sans), sans)
    objects[17] = stream(b"", cid_map)
    objects[18] = stream(b"", cmap_text(b"Adobe-Identity-UCS", b"1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                                        b"4 beginbfchar\n<0001> <0048>\n<0002> <0065>\n<0003> <006C>\n<0004> <006F>\n"
                                        b"endbfchar"))
    # Symbolic TrueType without Encoding.
    widths = b" ".join(b"%d" % width(chr(c)) for c in range(32, 127))
    objects[19] = (b"<< /Type /Font /Subtype /TrueType /BaseFont /BCDEFG+LiberationSans /FirstChar 32 /LastChar 126 "
                   b"/Widths [" + widths + b"] /FontDescriptor 21 0 R >>")
    objects[20] = (b"<< /Type /FontDescriptor /FontName /BCDEFG+LiberationSans /Flags 4 /FontBBox [-203 -303 1050 910] "
                   b"/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 17 0 R >>")
    objects[21] = b"<< >>"
    # Type 0 with an embedded one-byte CMap: codes 20..7E to CIDs 3..97 (the
    # glyphs of Liberation Sans in standard Macintosh order).
    objects[22] = (b"<< /Type /Font /Subtype /Type0 /BaseFont /CDEFGH+LiberationSans /Encoding 25 0 R "
                   b"/DescendantFonts [24 0 R] /ToUnicode 26 0 R >>")
    objects[23] = (b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /CDEFGH+LiberationSans /CIDSystemInfo "
                   b"<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 28 0 R "
                   b"/W [3 [" + b" ".join(b"%d" % metrics.width(g) for g in range(3, 98)) + b"]] "
                   b"/CIDToGIDMap /Identity >>")
    objects[24] = stream(b"/Type /CMap /CMapName /OneByte /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                         b"/Supplement 0 >>",
                         cmap_text(b"OneByte", b"1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
                                   b"1 begincidrange\n<20> <7E> 3\nendcidrange",
                                   b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"))
    objects[25] = stream(b"", cmap_text(b"OneByte-UCS", b"1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
                                        b"1 beginbfrange\n<20> <7E> <0020>\nendbfrange"))
    objects[26] = b"<< >>"
    objects[27] = (b"<< /Type /FontDescriptor /FontName /CDEFGH+LiberationSans /Flags 32 /FontBBox [-203 -303 1050 910] "
                   b"/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 17 0 R >>")
    objects[28] = stream(b"", cmap_text(b"T3-UCS", b"1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
                                        b"1 beginbfrange\n<61> <63> <0078>\nendbfrange"))
    objects[29] = b"<< >>"
    write_pdf(path, objects)


# ---------------------------------------------------------------- comparisons

def page_count(path):
    _, out = run(["mutool", "info", path], check=False)
    m = re.search(r"Pages: (\d+)", out)
    return int(m.group(1)) if m else 0


def font_kinds(tool, path, env):
    """Object number -> font subtype, from fonts --map."""
    _, out = run([tool, "fonts", path, "--map"], env=env, check=False)
    kinds = {}
    for line in out.splitlines():
        f = line.split()
        if len(f) >= 3 and f[0].isdigit():
            kinds[f[0]] = f[2]
    return kinds


def mutool_glyphs(path, page):
    _, out = run(["mutool", "trace", path, str(page)])
    glyphs = []
    vertical = False
    for line in out.splitlines():
        s = SPAN.search(line)
        if s:
            vertical = s.group(2) == "1"
            continue
        g = GLYPH.search(line)
        if not g:
            continue
        unicode, glyph, adv = html.unescape(g.group(1)), g.group(2), float(g.group(3))
        if glyph == "-1" and glyphs:
            glyphs[-1]["unicode"] += unicode  # further characters of one glyph
            continue
        glyphs.append({"unicode": unicode, "glyph": glyph, "adv": adv, "vertical": vertical})
    return glyphs


def gives_widths(path, number, cache):
    """Whether the font object gives its widths (Widths, or W of its descendant)."""
    if number not in cache:
        _, font = run(["mutool", "show", path, number], check=False)
        given = "/Widths" in font
        m = re.search(r"/DescendantFonts\s*\[\s*(\d+)\s+\d+\s+R", font)
        if m:
            _, descendant = run(["mutool", "show", path, m.group(1)], check=False)
            given = re.search(r"/W\s*\[", descendant) is not None
        cache[number] = given
    return cache[number]


def tool_glyphs(tool, path, page, env):
    rc, out = run([tool, "glyphs", path, str(page)], env=env, check=False)
    glyphs = []
    for line in out.splitlines():
        f = line.split()
        if len(f) != 7:
            continue
        text = "" if f[4] == "-" else "".join(chr(int(u[2:], 16)) for u in f[4].split(","))
        glyphs.append({"font": f[0], "unicode": text, "name": f[5], "adv": float(f[6])})
    return rc, glyphs


def no_space(s):
    return re.sub(r"\s+", "", s)


def compare_file(tool, path, env, label):
    kinds = font_kinds(tool, path, env)
    widths = {}
    for page in range(1, page_count(path) + 1):
        where = "%s page %d" % (label, page)
        theirs = mutool_glyphs(path, page)
        rc, ours = tool_glyphs(tool, path, page, env)
        if rc != 0:
            fail("%s: glyphs exit %d" % (where, rc))
        if len(theirs) != len(ours):
            fail("%s: %d glyphs, mutool trace shows %d" % (where, len(ours), len(theirs)))
            continue
        for i, (t, o) in enumerate(zip(theirs, ours)):
            if t["unicode"] and t["unicode"] != "\ufffd" and t["unicode"] != o["unicode"]:
                fail("%s glyph %d: Unicode %r, mutool %r" % (where, i, o["unicode"], t["unicode"]))
            if gives_widths(path, o["font"], widths) and abs(abs(t["adv"]) - abs(o["adv"])) > 0.001 + 5e-5:
                fail("%s glyph %d: advance %s, mutool %s" % (where, i, o["adv"], t["adv"]))
            if kinds.get(o["font"]) in ("Type1", "MMType1") and o["name"] != t["glyph"]:
                fail("%s glyph %d: glyph name %s, mutool %s" % (where, i, o["name"], t["glyph"]))
        _, text = run([tool, "glyphs", path, str(page), "--text"], env=env, check=False)
        _, raw = run(["pdftotext", "-raw", "-f", str(page), "-l", str(page), path, "-"])
        if no_space(text) != no_space(raw):
            fail("%s: text %r, pdftotext %r" % (where, no_space(text)[:80], no_space(raw)[:80]))


def map_lines(tool, path, env):
    rc, out = run([tool, "fonts", path, "--map"], env=env, check=False)
    return rc, [line for line in out.splitlines() if line.strip()]


def check_map(tool, path, env, label):
    rc, lines = map_lines(tool, path, env)
    if rc != 0:
        fail("%s: fonts --map exit %d" % (label, rc))
    for line in lines:
        if " helper=failed" in line:
            fail("%s: %s" % (label, line))
        m = re.search(r" file=(\S+)", line)
        if not m or not os.path.isfile(m.group(1)):
            fail("%s: no mapped file: %s" % (label, line))
    return lines


def check_standard_names(tool, path, env):
    """The standard fonts of the Latin fixture map to metric-compatible files."""
    expected = {
        "Helvetica-Bold": ("LiberationSans-Bold", "NimbusSans-Bold"),
        "Times-Roman": ("LiberationSerif-Regular", "NimbusRoman-Regular"),
        "Courier-Oblique": ("LiberationMono-Italic", "NimbusMonoPS-Italic"),
        "Symbol": ("StandardSymbolsPS",),
        "ZapfDingbats": ("D050000L",),
    }
    _, lines = map_lines(tool, path, env)
    seen = set()
    for line in lines:
        f = line.split()
        if len(f) < 4 or f[3] not in expected:
            continue
        seen.add(f[3])
        m = re.search(r" file=(\S+)", line)
        base = os.path.splitext(os.path.basename(m.group(1)))[0] if m else ""
        if base not in expected[f[3]]:
            fail("standard font %s maps to %s" % (f[3], base))
    for name in expected:
        if name not in seen:
            fail("standard font %s not listed by fonts --map" % name)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, corpus = sys.argv[1], sys.argv[2]
    for program in ("mutool", "pdftotext"):
        if shutil.which(program) is None:
            skips.missing_tool(program)
            return SKIP
    if not os.path.isfile(SANS) or not os.path.isfile(SERIF):
        skips.missing_tool("the Liberation fonts (fonts-liberation2)")
        return SKIP
    folder = tempfile.mkdtemp(prefix="tavro-fonts-")
    try:
        env = fontconfig(folder, "fonts", [LIBERATION, URW, DEJAVU, DROID])
        fixtures = mutool_fixtures(folder)
        script = os.path.join(folder, "script-fonts.pdf")
        script_fixture(script)
        fixtures.append(script)

        files = [(p, os.path.basename(p)) for p in fixtures]
        if os.path.isdir(corpus):
            for name in sorted(os.listdir(corpus)):
                if name.endswith(".pdf") and name not in CORPUS_SKIP:
                    files.append((os.path.join(corpus, name), name))
        else:
            skips.input_absent("the sample corpus " + corpus, "the corpus files (the fixtures are checked)")
        for path, label in files:
            compare_file(tool, path, env, label)
            check_map(tool, path, env, label)
        check_standard_names(tool, fixtures[0], env)

        # Only DejaVu installed: every font maps to a DejaVu file.
        if os.path.isdir(DEJAVU):
            only = fontconfig(folder, "dejavu", [DEJAVU])
            for path, label in files:
                for line in check_map(tool, path, only, label + " (DejaVu only)"):
                    m = re.search(r" file=(\S+)", line)
                    if m and not m.group(1).startswith(DEJAVU + "/"):
                        fail("%s (DejaVu only): %s" % (label, line))

        # No fonts at all: the documents open, the embedded TrueType text still
        # gives its glyphs, every other font fails on its own.
        none = fontconfig(folder, "none", [])
        rc, ours = tool_glyphs(tool, script, 2, none)
        if rc != 0 or len(ours) != 5 or "".join(g["unicode"] for g in ours) != "Hello":
            fail("no fonts: embedded Type 0 text gives %r (exit %d)" % ([g["unicode"] for g in ours], rc))
        rc, ours = tool_glyphs(tool, fixtures[0], 1, none)
        embedded = [g for g in ours if g["unicode"] and g["adv"] > 0]
        if rc != 1 or not embedded or "".join(g["unicode"] for g in ours)[:8] != "Embedded":
            fail("no fonts: the embedded TrueType text gives %r (exit %d, expected 1)"
                 % ("".join(g["unicode"] for g in ours)[:20], rc))
        for path, label in files:
            code, _ = run([tool, "fonts", path], env=none, check=False)
            if code != 0:
                fail("no fonts: %s does not open (exit %d)" % (label, code))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("fonts checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
