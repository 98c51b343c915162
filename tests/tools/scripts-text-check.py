#!/usr/bin/env python3
"""Checks the text of scripts other than Latin through tavro-tool text,
search and one writer (.docx) against pdftotext, on small PDFs made here,
one per case:

- Hebrew drawn in visual order (left to right) and Arabic in presentation
  forms with a vowel mark (fatha): text and the writers (.docx, .odt) in logical order,
  and Arabic lines that begin (as drawn) with the vowel mark of a word's
  last letter: that mark kept, after its letter; glyphs whose text is
  several characters (a lam-alef ligature, Hebrew letters with their
  points): each glyph's text in its own order (pdftotext reverses it), and
  so an ActualText span's text over the glyphs of right-to-left text;
  searches in reading order, of the base letters and without the mark;
- Thai with vowel and tone marks of zero advance: every mark kept;
- vertical Japanese (Identity-V): columns top to bottom, right to left;
  horizontal scaling leaves the glyph boxes of vertical text as tall and
  scales them across (the drawn page against mutool's);
- a ToUnicode that inherits from Adobe-Korea1-UCS2 (usecmap);
- ToUnicode entries that are empty ("<>") or missing: no stray characters;
- a font whose ToUnicode stream has a bad Flate checksum;
- a Type 3 font whose box is ten ems tall;
- Cyrillic and Greek in a simple font whose Differences name the glyphs
  (uniXXXX and standard names), without a ToUnicode;
- horizontal Chinese, Japanese and Korean text;
- six of one Hangul letter: a word, not a filler run;
- a Devanagari conjunct whose text holds a zero-width joiner: the joiner
  stays inside the word;
- Devanagari as shaping shows it (the i sign drawn before its consonant
  cluster): text and searches in reading order, where pdftotext keeps the
  drawn order; and as a maker that does not shape draws it (in reading
  order), which stays; a glyph whose text holds consonant and sign keeps
  that order;
- Devanagari whose word space is drawn before the words, a vowel sign of
  no advance kerned left of it, and a sign drawn just right of its
  consonant: one space between the words, every sign in its word;
- a Thai sara am shown as two glyphs inside an ActualText span whose text
  runs out before the glyph with the advance: no space inside the word.
And PDFs LibreOffice made (tests/data/scripts, their sources beside
them): Arabic lines with vowel marks on every letter, Arabic whose fatha is
drawn from another face (a monospaced one whose mark has an advance, and
one whose mark of no advance stands at its letter's left edge): the letter
kept and the mark after it; pointed Hebrew
whose points are partly glyphs of their own inside ActualText spans; their
text as written (pdftotext misplaces or loses marks of both); lines of
Latin, Chinese, Japanese, Cyrillic and Korean text in installed fonts,
which the writers give their natural width; and three columns of
Devanagari whose vowel sign of no advance has the next space moved back
past it: each sign with its letter, read column by column.
The words must agree too (runs of white space, line breaks among them,
read as one): no space inside a word, none lost between two.

pdftotext gives logical order for right-to-left text; where it gives
something else than the reading order (vertical columns) the expected text
of the case is the measure. Texts are compared after NFKC normalisation,
with white space and the directional marks pdftotext writes removed.

Usage: scripts-text-check.py TAVRO_TOOL. Exits 77 (skipped) without
pdftotext."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import skips  # noqa: E402


def utf16hex(text):
    return "".join("%04X" % u for u in
                   [int.from_bytes(text.encode("utf-16-be")[i:i + 2], "big")
                    for i in range(0, len(text.encode("utf-16-be")), 2)])


def to_unicode(entries, extra=b""):
    """A ToUnicode CMap: entries (code, text), text None for "<>"."""
    lines = b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + extra
    lines += b"/CMapName /Test-UCS def /CMapType 2 def\n1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
    lines += b"%d beginbfchar\n" % len(entries)
    for code, text in entries:
        lines += b"<%04X> <%s>\n" % (code, utf16hex(text).encode() if text is not None else b"")
    return lines + b"endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n"


def type0_page(runs, unicode_map, widths, vertical=False, to_unicode_stream=None, ordering=b"Identity",
               page_extra=b"", registry=b"Adobe"):
    """A page of Type 0 text: runs (x, y, [cid, ...], operators before), each
    drawn with one Tj of 2-byte codes; widths {cid: width} (others 1000)."""
    content = b"BT /F1 20 Tf\n"
    for x, y, cids, before in runs:
        content += before + b" 1 0 0 1 %g %g Tm <%s> Tj\n" % (x, y, "".join("%04X" % c for c in cids).encode())
    content += b"ET"
    w = b" ".join(b"%d [%d]" % (c, v) for c, v in sorted(widths.items()))
    cmap = to_unicode_stream or pdfwrite.stream(b"", to_unicode(sorted(unicode_map.items())))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> >> " + page_extra + b" >>",
        4: pdfwrite.stream(b"", content),
        5: b"<< /Type /Font /Subtype /Type0 /BaseFont /TestFont /Encoding /Identity-%s "
           b"/DescendantFonts [6 0 R] /ToUnicode 8 0 R >>" % (b"V" if vertical else b"H"),
        6: b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /TestFont /CIDSystemInfo << /Registry (" + registry +
           b") /Ordering (" + ordering + b") /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 /W [" + w + b"] >>",
        7: b"<< /Type /FontDescriptor /FontName /TestFont /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
           b"/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>",
        8: cmap,
    }
    return objects


def cids_of(text, table):
    """CIDs for the characters of text, numbered from 1 in table (text -> cid)."""
    out = []
    for c in text:
        if c not in table:
            table[c] = len(table) + 1
        out.append(table[c])
    return out


def simple_case(lines, zero=""):
    """A page of lines (x, y, text as drawn left to right); the characters of
    zero have no advance."""
    table = {}
    runs = [(x, y, cids_of(t, table), b"") for x, y, t in lines]
    widths = {cid: (0 if c in zero else 600) for c, cid in table.items()}
    return type0_page(runs, {cid: c for c, cid in table.items()}, widths)


HEBREW = "שלום כולם?"
ARABIC = "انواع حَبيبي"
# The same as the glyphs of presentation forms in visual order, the fatha
# before its letter (as shaping lays out right-to-left text).
ARABIC_DRAWN = "\ufef2\ufe92\ufef4\ufe92\u064e\ufea3 \ufec9\ufe8d\ufeee\ufee7\ufe8d"
# Words whose last letters carry vowel marks (damma, fatha): each line's
# first glyph is the mark of the last letter of its left word.
ARABIC_MARKS = ["كَتَبَ الوَلَدُ", "ذَهَبَ"]


def drawn_right_to_left(text):
    """text as shaping draws it left to right: letters in reverse, each
    letter's marks (of no advance) drawn just before it."""
    clusters = []
    for c in text:
        if clusters and unicodedata.combining(c):
            clusters[-1].append(c)
        else:
            clusters.append([c])
    return "".join("".join(cluster[1:]) + cluster[0] for cluster in reversed(clusters))


# Glyphs whose text is several characters, drawn left to right: a lam-alef
# ligature, and Hebrew letters with their points.
ARABIC_LIGATURES = "لا سلام"
HEBREW_POINTED = "בָּרָא שָׁלוֹם"


def glyph_clusters(text):
    """The glyphs of right-to-left text as drawn left to right, each a
    cluster of a letter and its marks (lam-alef as one), its text in
    reading order."""
    clusters = []
    for c in text:
        if clusters and (unicodedata.combining(c) or (c == "\u0627" and clusters[-1] == ["\u0644"])):
            clusters[-1].append(c)
        else:
            clusters.append([c])
    return ["".join(cluster) for cluster in reversed(clusters)]


THAI = "ที่มีขนาด"
THAI_MARKS = "\u0e35\u0e48"
LATIN = "Upright lines of Latin text keep the page upright and more of them below the columns so that most of the page is upright"


def vertical_case():
    table = {}
    # The left column starts a little higher: columns still read from the right.
    cols = [(400, 700, cids_of("日本語", table)), (370, 706, cids_of("あいう", table))]
    runs = [(x, y, c, b"") for x, y, c in cols]
    objects = type0_page(runs, {cid: c for c, cid in table.items()}, {}, vertical=True)
    objects[6] = objects[6].replace(b"/DW 1000", b"/DW 1000 /DW2 [880 -1000]")
    # Upright lines below keep the page as it is (no turn to make the
    # columns upright): the columns are turned text of their own.
    objects[4] = objects[4].replace(b"ET", b"ET BT /F2 12 Tf 72 400 Td (Upright lines of Latin text keep the page "
                                           b"upright) Tj 0 -20 Td (and more of them below the columns) Tj 0 -20 Td "
                                           b"(so that most of the page is upright) Tj ET")
    objects[3] = objects[3].replace(b"/F1 5 0 R", b"/F1 5 0 R /F2 9 0 R")
    objects[9] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    return objects


def usecmap_case():
    # Hangul syllables by their Adobe-Korea1 CIDs (0CE0 U+D55C, 043E U+AC00);
    # the map's own entry is for another code.
    cmap = pdfwrite.stream(b"", to_unicode([(0x0001, "A")], extra=b"/Adobe-Korea1-UCS2 usecmap\n"))
    # The font's own collection has no map of its own: only the ToUnicode's
    # parent tells the text.
    objects = type0_page([(72, 700, [0x0CE0, 0x043E], b"")], {}, {}, to_unicode_stream=cmap, ordering=b"Korea1",
                         registry=b"Unidocs")
    return objects


def empty_entry_case():
    # Codes 0x50 and 0x3B2 have no text: an empty entry and no entry.
    table = {}
    cids = cids_of("ab", table) + [0x50] + cids_of("cd", table) + [0x3B2]
    entries = [(cid, c) for c, cid in table.items()] + [(0x50, None)]
    cmap = pdfwrite.stream(b"", to_unicode(entries))
    return type0_page([(72, 700, cids, b"")], {}, {}, to_unicode_stream=cmap)


def bad_checksum_case():
    table = {}
    cids = cids_of("开票通知单", table)
    data = zlib.compress(to_unicode(sorted((cid, c) for c, cid in table.items())))
    data = data[:-1] + bytes([data[-1] ^ 0x5A])  # the Adler-32 no longer matches
    cmap = pdfwrite.stream(b"/Filter /FlateDecode", data)
    return type0_page([(72, 700, cids, b"")], {}, {}, to_unicode_stream=cmap)


def type3_case():
    # A font box of 1000 units under a matrix of 1/92: ten ems of box for
    # glyphs one em wide, y flipped (as some converters write them), on a
    # page far lower than the box.
    procs = {}
    names = []
    for k, c in enumerate("集油器"):
        names.append(b"/g%d" % k)
        procs[10 + k] = pdfwrite.stream(b"", b"92 0 4 -70 88 14 d1 4 -70 84 84 re f")
    diffs = b"[1 " + b" ".join(names) + b"]"
    cmap = to_unicode([(k + 1, c) for k, c in enumerate("集油器")]).replace(b"<0000> <FFFF>", b"<00> <FF>")
    cmap = re.sub(rb"<00(..)> <", lambda m: b"<" + m.group(1) + b"> <", cmap)
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> >> >>",
        4: pdfwrite.stream(b"", b"BT /F1 20 Tf 10 20 Td <010203> Tj ET"),
        5: b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.0108696 0 0 -0.0108696 0 0] "
           b"/CharProcs << " + b" ".join(n + b" %d 0 R" % (10 + k) for k, n in enumerate(names)) +
           b" >> /Encoding << /Type /Encoding /Differences " + diffs + b" >> /FirstChar 1 /LastChar 3 "
           b"/Widths [92 92 92] /ToUnicode 6 0 R >>",
        6: pdfwrite.stream(b"", cmap),
    }
    objects.update(procs)
    return objects


def named_glyphs_case(text, names):
    """A page of one line of text in a simple font (Helvetica, not embedded)
    whose Differences give each character above ASCII a code from 128 and
    the glyph name names(character); no ToUnicode."""
    codes = {}
    shown = bytearray()
    for c in text:
        if ord(c) < 128:
            shown.append(ord(c))
            continue
        codes.setdefault(c, 128 + len(codes))
        shown.append(codes[c])
    diffs = b" ".join(b"%d /%s" % (code, names(c).encode()) for c, code in sorted(codes.items(), key=lambda kv: kv[1]))
    return {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> >> >>",
        4: pdfwrite.stream(b"", b"BT /F1 20 Tf 72 700 Td <%s> Tj ET" % bytes(shown).hex().encode()),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 255 /Widths [" +
           b" ".join([b"600"] * 224) + b"] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
           b"/Differences [" + diffs + b"] >> >>",
    }


def clusters_case(clusters, advance=None):
    """A page of Type 0 text, one code per cluster (its text in the ToUnicode),
    each advance wide when given (a space 250), else 1000."""
    widths = {k + 1: (250 if c == " " else advance) for k, c in enumerate(clusters)} if advance else {}
    return type0_page([(72, 700, list(range(1, len(clusters) + 1)), b"")],
                      {k + 1: c for k, c in enumerate(clusters)}, widths)


CYRILLIC = "Привет, мир! Ёжик"
GREEK = "Καλημέρα κόσμε"
GREEK_NAMES = {"Κ": "Kappa", "α": "alpha", "λ": "lambda", "η": "eta", "ρ": "rho", "κ": "kappa", "σ": "sigma",
               "ε": "epsilon", "ό": "omicrontonos", "έ": "epsilontonos"}
CJK = "中文测试，日本語のテキスト。한국어"
HANGUL_RUN = "ㅋㅋㅋㅋㅋㅋ 좋아요"
DEVANAGARI_ZWJ = ["क्\u200d", "ष", " ", "क"]
# स्थित कहिए as shaped glyphs, left to right (स्थ one glyph).
DEVANAGARI_SHAPED = ["ि", "स्थ", "त", " ", "क", "ि", "ह", "ए"]
DEVANAGARI_READ = "किताब कि"

def devanagari_space_first_case():
    """नमस्ते दुनिया as LibreOffice draws it: the word space shown first, at
    its own place, then the words, the sign े of no advance a little left of
    that space (kerned), and ु drawn half a point low just right of its
    consonant, before the rest of its word."""
    table = {}
    zero = "\u094d\u0947\u0941\u093f"
    space = cids_of(" ", table)
    first = cids_of("नमस्ते", table)
    da, u, rest = cids_of("द", table), cids_of("ु", table), cids_of("निया", table)
    # न म स त: 12 points each, so त ends (and े stands) at 120.
    runs = [(120.2, 700, space, b""), (72, 700, first, b""), (132.2, 700, da, b""),
            (145.5, 699.5, u, b""), (144.2, 700, rest, b"")]
    widths = {cid: (0 if c in zero else 600) for c, cid in table.items()}
    return type0_page(runs, {cid: c for c, cid in table.items()}, widths)


def thai_actual_text_case():
    """น้ำใจ with the sara am shown as two glyphs inside an ActualText span
    that gives the tone mark and the vowel once: the span's last code, the
    one with an advance, gets no text of its own."""
    table = {}
    na, tone, nikhahit, aa = cids_of("น", table), cids_of("\u0e49", table), [90], [91]
    rest = cids_of("ใจ", table)
    span = b"/Span << /ActualText <FEFF0E490E33> >> BDC"
    runs = [(72, 700, na, b""), (84, 700, tone + nikhahit + aa, span), (96, 700, rest, b"EMC")]
    mapping = {cid: c for c, cid in table.items()}
    mapping[91] = "\u0e32"
    widths = {cid: 600 for cid in mapping}
    widths.update({tone[0]: 0, 90: 0})
    return type0_page(runs, mapping, widths)


def hebrew_actual_text_case():
    """בָּרָא drawn left to right as a maker that shapes it does: alef, the
    qamats then the resh, then an ActualText span giving the bet with its
    points over two glyphs, a point of no advance and the letter."""
    table = {}
    alef, qamats, resh = cids_of("א", table), cids_of("\u05b8", table), cids_of("ר", table)
    point, bet = [90], [91]
    span = b"/Span << /ActualText <FEFF05D105BC05B8> >> BDC"
    runs = [(72, 700, alef + qamats + resh, b""), (96, 700, point + bet, span), (108, 710, [], b"EMC")]
    mapping = {cid: c for c, cid in table.items()}
    mapping.update({90: "\u05bc", 91: "\u05d1"})
    widths = {cid: 600 for cid in mapping}
    widths.update({qamats[0]: 0, 90: 0})
    return type0_page(runs, mapping, widths)


# name: (objects, expected text, searches {word: hits}, compare with pdftotext)
CASES = {
    "hebrew": (simple_case([(72, 700, HEBREW[::-1])]), HEBREW,
               {"שלום": 1, "כולם": 1, "שלום כולם": 1, "םולש": 0}, True),
    "arabic": (simple_case([(72, 700, ARABIC_DRAWN)], zero="\u064e"), ARABIC,
               {"انواع": 1, "حبيبي": 1, "حَبيبي": 1, "اعونا": 0}, True),
    "arabic-marks": (simple_case([(72, 700 - 30 * k, drawn_right_to_left(t)) for k, t in enumerate(ARABIC_MARKS)],
                                 zero="\u064e\u064f"), "\n".join(ARABIC_MARKS),
                     {"الولد": 1, "الوَلَدُ": 1, "ذهب": 1}, True),
    "arabic-ligature": (clusters_case(glyph_clusters(ARABIC_LIGATURES), 600), ARABIC_LIGATURES,
                        {"لا": 2, "سلام": 1, "ال": 0}, False),
    "hebrew-points": (clusters_case(glyph_clusters(HEBREW_POINTED), 600), HEBREW_POINTED,
                      {"שלום": 1, "ברא": 1}, False),
    "hebrew-actual-text": (hebrew_actual_text_case(), "בָּרָא", {"ברא": 1}, False),
    "thai": (simple_case([(72, 700, THAI)], zero=THAI_MARKS), THAI, {"ที่มีขนาด": 1, "ขนาด": 1}, True),
    "vertical": (vertical_case(), "日本語\nあいう\n" + LATIN, {"日本語": 1, "あいう": 1, "日あ": 0}, False),
    "usecmap": (usecmap_case(), "한가", {"한가": 1}, True),
    # (the glyph of no text between b and c leaves an em of gap: a word gap)
    "empty-entries": (empty_entry_case(), "ab cd", {"ab": 1, "cd": 1}, True),
    "bad-checksum": (bad_checksum_case(), "开票通知单", {"通知": 1}, True),
    "type3-box": (type3_case(), "集油器", {"油": 1}, True),
    "cyrillic": (named_glyphs_case(CYRILLIC, lambda c: "uni%04X" % ord(c)), CYRILLIC,
                 {"мир": 1, "Ёжик": 1, "ёжик": 1}, True),
    "greek": (named_glyphs_case(GREEK, lambda c: GREEK_NAMES.get(c, "uni%04X" % ord(c))), GREEK,
              {"Καλημέρα": 1, "κόσ": 1}, True),
    "cjk": (simple_case([(72, 700, CJK)]), CJK, {"测试": 1, "テキスト": 1, "한국어": 1}, True),
    "hangul-run": (simple_case([(72, 700, HANGUL_RUN)]), HANGUL_RUN, {"ㅋㅋㅋ": 4, "좋아요": 1}, True),
    "devanagari-zwj": (clusters_case(DEVANAGARI_ZWJ), "".join(DEVANAGARI_ZWJ), {"क्\u200dष": 1}, True),
    "devanagari-shaped": (clusters_case(DEVANAGARI_SHAPED), "स्थित कहिए", {"स्थित": 1, "कहिए": 1, "िस्थ": 0}, False),
    "devanagari-read": (simple_case([(72, 700, DEVANAGARI_READ)]), DEVANAGARI_READ, {"किताब": 1}, True),
    # A glyph whose text is क and ि together keeps its text's order.
    "devanagari-ligature": (clusters_case(["ि", "ह", " ", "कि", "त"]), "हि कित", {"कित": 1}, False),
    "devanagari-space-first": (devanagari_space_first_case(), "नमस्ते दुनिया", {"नमस्ते": 1, "दुनिया": 1}, True),
    "thai-actual-text": (thai_actual_text_case(), "น้ำใจ", {"น้ำใจ": 1}, True),
}

MARKS = re.compile("[\u200e\u200f\u202a-\u202e\u2066-\u2069\\s\f]")
DIRECTIONAL = re.compile("[\u200e\u200f\u202a-\u202e\u2066-\u2069]")


# PDFs LibreOffice made of the .fodt beside them (tests/data/scripts): their
# text, and a search with its hits.
PRODUCED = {
    "libreoffice-arabic-marks": ("كَتَبَ الوَلَدُ\nبِسْمِ اللَّهِ الرَّحْمَٰنِ\nذَهَبَ", "ذَهَبَ", 1),
    # A fatha from DejaVu Sans Mono (an advance of 0.6 em) drawn on its
    # letter: the letter stays, the mark after it.
    "libreoffice-arabic-mono-mark": ("كتَب الولد\nذهَب", "كتَب", 1),
    # A fatha of no advance drawn exactly at its letter's left edge (and, on
    # the second line, just left of it): after that letter, not the one
    # before it.
    "libreoffice-arabic-edge-mark": ("كتَب الولد\nذهَب", "كتَب", 1),
    # (searches read the letters: the first word begins with them too)
    "libreoffice-hebrew-points": ("בְּרֵאשִׁית בָּרָא\nשָׁלוֹם", "בָּרָא", 2),
    # (from the .txt beside it: its fonts are installed here)
    "libreoffice-cjk-lines": ("Hello world in Latin text line.\n中文文本测试，这是一个句子。日本語のテキストです。\n"
                              "Привет мир, это строка текста.\n한국어 텍스트 줄입니다.", "测试", 1),
    # Japanese broken between two characters of a word: the search joins
    # the line's end to the next line's start.
    "libreoffice-japanese-wrapped": ("漏電遮断機構と検知機\n構を一つの箱内に収めたもの", "検知機構を", 1),
}



def devanagari_column(number):
    """The lines of one column of libreoffice-devanagari-columns."""
    return ["%d. हिन्दी भाषा में यह एक लंबा" % number] + \
        ["अनुच्छेद है जो कई पंक्तियों में फैला", "हुआ है। हिन्दी भाषा में यह एक लंबा"] * 2 + \
        ["अनुच्छेद है जो कई पंक्तियों में फैला", "हुआ है।"]


# Three columns of Devanagari (read column by column): each है's sign of no
# advance drawn at its consonant's right edge, the space after it moved back
# a little past the sign.
PRODUCED["libreoffice-devanagari-columns"] = (
    "\n".join(line for n in (1, 4, 7) for line in devanagari_column(n)), "है", 18)

# Those read with their columns apart (as copy-as-text reads them).
IN_COLUMNS = {"libreoffice-devanagari-columns"}

# Those whose fonts are installed: the writers give their characters their
# natural width (no squeezing character scale).
NATURAL_WIDTH = {"libreoffice-cjk-lines"}


def norm(text):
    return MARKS.sub("", unicodedata.normalize("NFKC", text))


def words(text):
    """The words of text: split at white space (a line break as good as a
    space), after NFKC normalisation and without directional marks."""
    return DIRECTIONAL.sub("", unicodedata.normalize("NFKC", text)).split()


def run(cmd):
    return subprocess.run(cmd, capture_output=True, timeout=120)


def docx_text(path):
    with zipfile.ZipFile(path) as z:
        xml = z.read("word/document.xml").decode("utf-8")
    return "".join(re.findall(r"<w:t(?: [^>]*)?>([^<]*)</w:t>", xml))


def odt_text(path):
    with zipfile.ZipFile(path) as z:
        xml = z.read("content.xml").decode("utf-8")
    body = xml[xml.find("<office:body"):]
    return re.sub(r"<[^>]+>", "", body)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    if not shutil.which("pdftotext"):
        skips.missing_tool("pdftotext")
        return 77
    failures = []
    only = sys.argv[2:]
    with tempfile.TemporaryDirectory() as folder:
        for name, (objects, expected, searches, peer) in CASES.items():
            if only and name not in only:
                continue
            pdf = os.path.join(folder, name + ".pdf")
            pdfwrite.write(pdf, objects)
            ours = run([tool, "text", pdf]).stdout.decode("utf-8", "replace")
            theirs = run(["pdftotext", pdf, "-"]).stdout.decode("utf-8", "replace")
            problems = []
            if norm(ours) != norm(expected):
                problems.append("text %r, expected %r" % (ours.strip(), expected))
            elif words(ours) != words(expected):
                problems.append("words %r, expected %r" % (ours.strip(), expected))
            if peer and norm(theirs) != norm(ours):
                problems.append("text %r, pdftotext %r" % (ours.strip(), theirs.strip()))
            if name == "vertical":
                # Columns right to left, each top to bottom, one a line.
                lines = [norm(line) for line in ours.split("\n") if norm(line)][:2]
                if lines != ["日本語", "あいう"]:
                    problems.append("vertical lines %r" % lines)
            for word, count in searches.items():
                out = run([tool, "search", pdf, word]).stdout.decode()
                m = re.search(r"hits: (\d+)", out)
                if not m or int(m.group(1)) != count:
                    problems.append("search %r: %s, expected %d" % (word, m.group(1) if m else out, count))
            docx = os.path.join(folder, name + ".docx")
            r = run([tool, "convert", pdf, docx, "--replace"])
            if r.returncode != 0 or not os.path.exists(docx):
                problems.append("docx: %s" % r.stderr.decode(errors="replace")[:200])
            elif norm(docx_text(docx)) != norm(expected):
                problems.append("docx %r, expected %r" % (docx_text(docx), expected))
            if name in ("hebrew", "arabic"):
                # The ODF text writer too: it turned the right-to-left runs of
                # presentation forms apart.
                odt = os.path.join(folder, name + ".odt")
                r = run([tool, "convert", pdf, odt, "--replace"])
                if r.returncode != 0 or not os.path.exists(odt) or norm(odt_text(odt)) != norm(expected):
                    problems.append("odt %r, expected %r" % (odt_text(odt) if os.path.exists(odt) else "", expected))
            print("%-14s %s" % (name, "ok" if not problems else "; ".join(problems)))
            failures += [name] * bool(problems)
    data = os.path.join(HERE, "..", "data", "scripts")
    with tempfile.TemporaryDirectory() as folder:
        for name, (expected, word, count) in PRODUCED.items():
            if only and name not in only:
                continue
            pdf = os.path.join(data, name + ".pdf")
            ours = run([tool, "text", pdf] + ["--columns"] * (name in IN_COLUMNS)).stdout.decode("utf-8", "replace")
            problems = []
            if norm(ours) != norm(expected):
                problems.append("text %r, expected %r" % (ours.strip(), expected))
            elif words(ours) != words(expected):
                problems.append("words %r, expected %r" % (ours.strip(), expected))
            out = run([tool, "search", pdf, word]).stdout.decode()
            m = re.search(r"hits: (\d+)", out)
            if not m or int(m.group(1)) != count:
                problems.append("search %r: %s, expected %d" % (word, m.group(1) if m else out, count))
            # The writers: the text as written, and its marks where the font
            # puts them (a mark drawn above or below its letter is no
            # superscript or subscript).
            docx = os.path.join(folder, name + ".docx")
            rtf = os.path.join(folder, name + ".rtf")
            if run([tool, "convert", pdf, docx, "--replace"]).returncode != 0 or \
                    run([tool, "convert", pdf, rtf, "--replace"]).returncode != 0:
                problems.append("docx or rtf not written")
            else:
                if norm(docx_text(docx)) != norm(expected):
                    problems.append("docx %r, expected %r" % (docx_text(docx), expected))
                with zipfile.ZipFile(docx) as z:
                    if "w:vertAlign" in z.read("word/document.xml").decode("utf-8"):
                        problems.append("docx: marks raised or lowered as scripts")
                with open(rtf, encoding="latin-1") as f:
                    rtf_text = f.read()
                if re.search(r"\\(super|sub)(?![a-z])", rtf_text):
                    problems.append("rtf: marks raised or lowered as scripts")
                if name in NATURAL_WIDTH:
                    with zipfile.ZipFile(docx) as z:
                        xml = z.read("word/document.xml").decode("utf-8")
                    scales = set(re.findall(r"\\charscalex(\d+)", rtf_text)) | \
                        set(re.findall(r'<w:w w:val="(\d+)"', xml))
                    if scales - {"100"}:
                        problems.append("character scales %s, expected 100" % sorted(scales))
            print("%-14s %s" % (name, "ok" if not problems else "; ".join(problems)))
            failures += [name] * bool(problems)
    if failures:
        print("FAILED: " + ", ".join(failures))
        return 1
    print("all %d cases agree" % (len(CASES) + len(PRODUCED)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
