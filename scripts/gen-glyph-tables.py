#!/usr/bin/env python3
"""Generates varn/dal/GlyphNameTables.cpp, the glyph-name tables of the
document access layer, from Debian package data. Run it by hand when the
tables must change; the generated file is committed and the build needs none
of the packages.

Sources (Debian 12):
  aglfn           /usr/share/aglfn/glyphlist.txt (Adobe Glyph List 2.0) and
                  /usr/share/aglfn/zapfdingbats.txt (ITC Zapf Dingbats list)
  texlive-base    texmf-dist/fonts/map/glyphlist/texglyphlist.txt
  libgs10-common  Resource/Init/gs_{std,mro,wan,pdf,sym,dbt,mex,il1}_e.ps:
                  the encodings of ISO 32000-1 Annex D, as
                  ghostscript writes them (WinAnsiEncoding's filler bullets,
                  which the Annex does not list, are left out)

The packages need not be installed: `apt-get download texlive-base
libgs10-common` and `dpkg-deb -x PACKAGE.deb DIR` give the files; pass DIR
with --root (searched after /).

Usage: scripts/gen-glyph-tables.py [--root DIR]... [--out FILE]
"""

import argparse
import glob
import os
import re
import sys

# The names the Adobe Glyph List maps to two values; glyphlist.txt gives the
# first, these are the second ones.
SECOND_VALUES = {
    "Delta": 0x0394, "fraction": 0x2215, "hyphen": 0x00AD, "macron": 0x02C9, "mu": 0x03BC,
    "Omega": 0x03A9, "periodcentered": 0x2219, "Scedilla": 0xF6C1, "scedilla": 0xF6C2,
    "space": 0x00A0, "Tcedilla": 0x021A, "tcedilla": 0x021B,
}

# Mac OS Roman: MacRomanEncoding without currency (and nbspace, which it
# does not name), plus the characters Mac OS puts where the PDF encoding
# leaves codes empty.
MAC_OS_ADDITIONS = [
    ("Delta", 198), ("Euro", 219), ("Omega", 189), ("apple", 240), ("approxequal", 197),
    ("greaterequal", 179), ("infinity", 176), ("integral", 186), ("lessequal", 178),
    ("lozenge", 215), ("notequal", 173), ("partialdiff", 182), ("pi", 185), ("product", 184),
    ("radical", 195), ("summation", 183),
]

# TeX names the installed list lacks: the blackboard, Fraktur and script
# capitals of the letterlike symbols and the zero-width joiner.
TEX_ADDITIONS = [("Bscript", 0x212C), ("Cbb", 0x2102), ("Cfractur", 0x212D), ("zerojoin", 0x200D)]

CONTROL_NAMES = [
    ("NUL", 0), ("SOH", 1), ("STX", 2), ("ETX", 3), ("EOT", 4), ("ENQ", 5), ("ACK", 6), ("BEL", 7),
    ("BS", 8), ("HT", 9), ("LF", 10), ("VT", 11), ("FF", 12), ("CR", 13), ("SO", 14), ("SI", 15),
    ("DLE", 16), ("DC1", 17), ("DC2", 18), ("DC3", 19), ("DC4", 20), ("NAK", 21), ("SYN", 22),
    ("ETB", 23), ("CAN", 24), ("EM", 25), ("SUB", 26), ("ESC", 27), ("FS", 28), ("GS", 29),
    ("RS", 30), ("US", 31), ("SP", 32), ("IS4", 28), ("IS3", 29), ("IS2", 30), ("IS1", 31),
]

# Glyphs of a math extension font (TeX's cmex names for the pieces of large
# delimiters, and the size variants of the delimiters) to Unicode; glyphs
# Unicode has no code for get private-use codes from 0xE000 on.
MATH_EXTENSION_UNICODE = [
    ("bullet", 0x2022), ("fraction", 0x2044),
    ("parenleft", 0x0028), ("parenright", 0x0029), ("bracketleft", 0x005B), ("bracketright", 0x005D),
    ("braceleft", 0x007B), ("braceright", 0x007D), ("angleleft", 0x2329), ("angleright", 0x232A),
    ("floorleft", 0x230A), ("floorright", 0x230B), ("ceilingleft", 0x2308), ("ceilingright", 0x2309),
    ("slash", 0x002F), ("backslash", 0x005C), ("bar", 0x007C), ("bardbl", 0x2016),
    ("radical", 0x221A), ("integral", 0x222B), ("contintegral", 0x222E), ("summation", 0x2211),
    ("product", 0x220F), ("coproduct", 0x2210), ("union", 0x222A), ("intersection", 0x2229),
    ("unionmulti", 0x228E), ("logicaland", 0x2227), ("logicalor", 0x2228), ("circledot", 0x2299),
    ("circleplus", 0x2295), ("circlemultiply", 0x2297), ("unionsq", 0x2294),
    ("arrowup", 0x2191), ("arrowdown", 0x2193), ("arrowdblup", 0x21D1), ("arrowdbldown", 0x21D3),
    ("arrowvertex", 0x23D0), ("parenlefttp", 0x239B), ("parenleftex", 0x239C), ("parenleftbt", 0x239D),
    ("parenrighttp", 0x239E), ("parenrightex", 0x239F), ("parenrightbt", 0x23A0),
    ("bracketlefttp", 0x23A1), ("bracketleftex", 0x23A2), ("bracketleftbt", 0x23A3),
    ("bracketrighttp", 0x23A4), ("bracketrightex", 0x23A5), ("bracketrightbt", 0x23A6),
    ("bracelefttp", 0x23A7), ("braceleftmid", 0x23A8), ("braceleftbt", 0x23A9), ("braceex", 0x23AA),
    ("bracerighttp", 0x23AB), ("bracerightmid", 0x23AC), ("bracerightbt", 0x23AD),
    ("integraltp", 0x2320), ("integralbt", 0x2321), ("integralex", 0x23AE), ("radicalvertex", 0x23B7),
    ("hatwide", 0x0302), ("tildewide", 0x0303), ("circumflex", 0x02C6), ("tilde", 0x02DC),
]
# Private-use glyphs, in code order from 0xE000.
MATH_EXTENSION_PRIVATE = ["arrowvertexdbl", "arrowtp", "arrowbt", "arrowdbltp"]
# Size variants: uniXXXX.altN of these delimiters, four sizes each.
MATH_EXTENSION_VARIANTS = [0x0028, 0x0029, 0x005B, 0x005D, 0x007B, 0x007D, 0x2329, 0x232A,
                           0x230A, 0x230B, 0x2308, 0x2309, 0x002F, 0x005C, 0x221A]


def fail(message):
    sys.exit("gen-glyph-tables: " + message)


def find(roots, pattern):
    for root in roots:
        hits = sorted(glob.glob(os.path.join(root, pattern.lstrip("/"))))
        if hits:
            return hits[-1]
    fail("not found: " + pattern + " (install the package or pass --root)")


def read_list(path):
    """A glyph list: (name, first code point) per line, in file order."""
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, values = line.split(";")[:2]
            first = values.split(",")[0].split()[0]
            code = int(first, 16)
            if code > 0xFFFF:
                continue  # the tables hold 16-bit codes
            out.append((name, code))
    return out


def tokens(path):
    with open(path, encoding="latin-1") as f:
        text = f.read()
    text = re.sub(r"%[^\n]*", "", text)
    return re.findall(r"/[^\s/\[\]{}()<>]+|[^\s/\[\]{}()<>]+", text)


def read_encoding(path, known):
    """The 256 names of a ghostscript encoding file, with the pieces it takes
    from encodings read before (ENC start count getinterval) resolved."""
    toks = tokens(path)
    name = None
    names = []
    i = 0
    while i < len(toks):
        t = toks[i]
        if t.startswith("/") and t.endswith("Encoding") and name is None:
            name = t[1:]
        elif t.startswith("/") and name is not None:
            names.append(t[1:])
        elif t in known and i + 3 < len(toks) and toks[i + 3] == "getinterval":
            start, count = int(toks[i + 1]), int(toks[i + 2])
            names.extend(known[t][start:start + count])
            i += 3
        if len(names) == 256:
            break
        i += 1
    if name is None or len(names) != 256:
        fail("%s: %s names read" % (path, len(names)))
    return name, names


def encoding_entries(names, skip=()):
    """(name, code) for every named code, in code order. A name the encoding
    gives two codes (space in MacRomanEncoding and WinAnsiEncoding, hyphen
    in WinAnsiEncoding) stands twice, so both codes have a name; look-ups by
    name find the first."""
    return [(n, code) for code, n in enumerate(names) if n != ".notdef" and (n, code) not in skip]


def unique(entries):
    out, seen = [], set()
    for n, c in entries:
        if n not in seen:
            seen.add(n)
            out.append((n, c))
    return out


def build_tables(roots):
    aglfn = find(roots, "/usr/share/aglfn")
    agl = read_list(os.path.join(aglfn, "glyphlist.txt"))
    zapf_unicode = read_list(os.path.join(aglfn, "zapfdingbats.txt"))
    tex = read_list(find(roots, "/usr/share/texlive/texmf-dist/fonts/map/glyphlist/texglyphlist.txt"))
    init = find(roots, "/usr/share/ghostscript/*/Resource/Init")

    enc = {}
    for f in ["gs_std_e.ps", "gs_il1_e.ps", "gs_mro_e.ps", "gs_wan_e.ps", "gs_pdf_e.ps", "gs_sym_e.ps",
              "gs_dbt_e.ps", "gs_mex_e.ps"]:
        name, names = read_encoding(os.path.join(init, f), enc)
        enc[name] = names

    standard = encoding_entries(enc["StandardEncoding"])
    mac_roman = encoding_entries(enc["MacRomanEncoding"])
    # Annex D lists the bullet once (0x95); ghostscript fills unused codes with it.
    win = enc["WinAnsiEncoding"]
    win_skip = {("bullet", c) for c in range(256) if win[c] == "bullet" and c != 0x95}
    win_ansi = encoding_entries(win, win_skip)
    pdf_doc = encoding_entries(enc["PDFDocEncoding"])
    symbol = encoding_entries(enc["SymbolEncoding"])
    # ghostscript leaves 0x80 to 0x8D of the ZapfDingbats encoding empty;
    # the Annex gives them these glyphs.
    ding = list(enc["DingbatsEncoding"])
    for i, n in enumerate(["a89", "a90", "a93", "a94", "a91", "a92", "a205", "a85", "a206", "a86", "a87", "a88",
                           "a95", "a96"]):
        if ding[0x80 + i] != ".notdef":
            fail("DingbatsEncoding: 0x%02X already named" % (0x80 + i))
        ding[0x80 + i] = n
    dingbats = encoding_entries(ding)
    mac_expert = encoding_entries(enc["MacExpertEncoding"])

    mac_os = [(n, c) for n, c in mac_roman if n not in ("currency", "nbspace")]
    mac_os = unique(mac_os + MAC_OS_ADDITIONS)

    math = list(MATH_EXTENSION_UNICODE)
    private = 0xE000
    for n in MATH_EXTENSION_PRIVATE:
        math.append((n, private))
        private += 1
    for u in MATH_EXTENSION_VARIANTS:
        for k in range(1, 5):
            math.append(("uni%04X.alt%d" % (u, k), private))
            private += 1
    math = unique(math)

    # A second code for each ZapfDingbats glyph. No published table gives
    # them: the codes known for a101, a102 and a110 are set, every other glyph
    # keeps its encoding code.
    zapf_alt_overrides = {"a101": 192, "a102": 194, "a110": 8482}
    zapf_alt = [(n, zapf_alt_overrides.get(n, c)) for n, c in dingbats]

    # The Adobe Glyph List with the second values of its double-mapped names
    # right after the first.
    agl_out = []
    for n, c in agl:
        agl_out.append((n, c))
        if n in SECOND_VALUES:
            agl_out.append((n, SECOND_VALUES[n]))

    zapf_u = unique([("space", 0x0020)] + zapf_unicode)
    tables = [
        ("symbolToPrivate", "Symbol glyph names to 0xF000 plus their Symbol encoding code",
         [(n, 0xF000 + c) for n, c in symbol]),
        ("zapfDingbatsEncoding", "the ZapfDingbats font's built-in encoding", dingbats),
        ("pdfDocEncoding", "PDFDocEncoding", pdf_doc),
        ("mathExtension", "glyphs of a math extension font to Unicode (variants in the private use area)", math),
        ("macOSRoman", "Mac OS Roman", mac_os),
        ("symbolEncoding", "the Symbol font's built-in encoding", symbol),
        ("controlNames", "ASCII control-character names", CONTROL_NAMES),
        ("zapfDingbatsAlternative", "ZapfDingbats glyph names to a second code", zapf_alt),
        ("zapfDingbatsToUnicode", "the ITC Zapf Dingbats glyph list", zapf_u),
        ("texGlyphNames", "glyph names of TeX fonts to Unicode", unique(tex + TEX_ADDITIONS)),
        ("macRomanEncoding", "MacRomanEncoding", mac_roman),
        ("standardEncoding", "StandardEncoding", standard),
        ("macExpertEncoding", "MacExpertEncoding", mac_expert),
        ("winAnsiEncoding", "WinAnsiEncoding", win_ansi),
        ("adobeGlyphList", "the Adobe Glyph List (double-mapped names twice, first value first)", agl_out),
    ]
    return tables


def layout(entries):
    """The entry array: .notdef, then one group per first byte (in byte
    order, each after a separator), then the terminator; and the index."""
    groups = {}
    for n, c in entries:
        if n == ".notdef":
            continue
        groups.setdefault(n[0], []).append((n, c))
    rows = [(".notdef", 0)] + groups.pop(".", [])  # names beginning with "." share its group
    index = [-1] * 256
    index[ord(".")] = 0
    for first in sorted(groups, key=ord):
        rows.append((None, 1))
        b = ord(first)
        if 32 <= b <= 127:
            index[b] = len(rows)
        rows.extend(groups[first])
    rows.append((None, 0))
    return rows, index


def c_string(name):
    if not re.fullmatch(r"[\x21-\x7e]+", name) or '"' in name or "\\" in name:
        fail("unusual glyph name: %r" % name)
    return '"' + name + '\\0"'


def emit(tables, out):
    """Each table: a block of its NUL-terminated names, the entries with
    their names as offsets into it (no pointers, so no load-time
    relocations), and the index."""
    lines = [
        "// Generated by scripts/gen-glyph-tables.py from Debian's aglfn, texlive-base and",
        "// libgs10-common data; do not edit by hand.",
        '#include "varn/dal/GlyphNameMap.h"',
        "",
        "namespace Corvane::Varn::DAL::Helpers {",
        "",
        "namespace {",
        "",
        "using E = GlyphNameMap::Entry;",
        "constexpr std::uint32_t S = GlyphNameMap::noName;",
    ]
    for ident, comment, entries in tables:
        rows, index = layout(entries)
        offsets = {}
        blob = []
        size = 0
        for n, _ in rows:
            if n and n not in offsets:
                offsets[n] = size
                blob.append(n)
                size += len(n) + 1
        lines.append("")
        lines.append("// %s: %d named entries" % (comment, sum(1 for n, _ in rows if n)))
        lines.append("constexpr char %sNames[] =" % ident)
        line = "   "
        for n in blob:
            piece = " " + c_string(n)
            if len(line) + len(piece) > 110:
                lines.append(line)
                line = "   "
            line += piece
        lines.append(line + ";")
        lines.append("constexpr E %sEntries[] = {" % ident)
        chunk = []
        for n, c in rows:
            chunk.append("{%s, %d}" % (str(offsets[n]) if n else "S", c))
            if len(chunk) == 8:
                lines.append("    " + ", ".join(chunk) + ",")
                chunk = []
        if chunk:
            lines.append("    " + ", ".join(chunk) + ",")
        lines.append("};")
        lines.append("constexpr std::int32_t %sIndex[256] = {" % ident)
        for row in range(0, 256, 16):
            lines.append("    " + ", ".join(str(v) for v in index[row:row + 16]) + ",")
        lines.append("};")
    lines.append("")
    lines.append("}  // namespace")
    lines.append("")
    for ident, _, _ in tables:
        lines.append("const GlyphNameMap GlyphNameMap::%s{%sNames, %sEntries, %sIndex};" % (ident, ident, ident, ident))
    lines.append("")
    lines.append("}  // namespace Corvane::Varn::DAL::Helpers")
    with open(out, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", action="append", default=[])
    parser.add_argument("--out", default=os.path.join(here, "..", "varn", "dal", "GlyphNameTables.cpp"))
    args = parser.parse_args()
    tables = build_tables(["/"] + args.root)
    emit(tables, args.out)
    for ident, _, entries in tables:
        print("%-24s %5d named entries" % (ident, 1 + sum(1 for n, _ in entries if n != ".notdef")))


if __name__ == "__main__":
    main()
