#!/usr/bin/env python3
"""Generates varn/dal/helpers/StandardMetricsTable.inc, the metrics of the
fourteen standard PDF fonts (advance widths by glyph name, font box, ascender,
descender, cap and x height), from font metrics files. Run it by hand when the
table must change; the generated file is committed and the build needs none
of the files.

Sources (Debian 12):
  texlive-fonts-recommended  texmf-dist/fonts/afm/adobe/*/p{tm,hv,cr}*8a.afm,
                             psyr.afm, pzdr.afm: Adobe's metrics of the
                             standard fonts (widths, box, ascender, descender)
  fonts-urw-base35           /usr/share/fonts/type1/urw-base35/*.afm: the
                             metric-compatible URW designs, for the widths of
                             the Latin Extended-A letters and the few symbols
                             the Adobe files above do not list

The Latin fonts share one sorted list of glyph names and their widths are
kept once per distinct set; Courier's are all 600 and not stored.

Usage: scripts/gen-standard-metrics.py [--adobe DIR] [--urw DIR] [--glyphlist FILE] [--out FILE]
"""

import argparse
import os
import re

ADOBE = "/usr/share/texlive/texmf-dist/fonts/afm/adobe"
URW = "/usr/share/fonts/type1/urw-base35"
GLYPHLIST = "/usr/share/texlive/texmf-dist/fonts/map/glyphlist/glyphlist.txt"

# PDF name, Adobe file, URW file, design file stem (OpenType and Type 1 folders).
FONTS = [
    ("Times-Roman", "times/ptmr8a", "NimbusRoman-Regular"),
    ("Times-Bold", "times/ptmb8a", "NimbusRoman-Bold"),
    ("Times-Italic", "times/ptmri8a", "NimbusRoman-Italic"),
    ("Times-BoldItalic", "times/ptmbi8a", "NimbusRoman-BoldItalic"),
    ("Helvetica", "helvetic/phvr8a", "NimbusSans-Regular"),
    ("Helvetica-Bold", "helvetic/phvb8a", "NimbusSans-Bold"),
    ("Helvetica-Oblique", "helvetic/phvro8a", "NimbusSans-Italic"),
    ("Helvetica-BoldOblique", "helvetic/phvbo8a", "NimbusSans-BoldItalic"),
    ("Courier", "courier/pcrr8a", "NimbusMonoPS-Regular"),
    ("Courier-Bold", "courier/pcrb8a", "NimbusMonoPS-Bold"),
    ("Courier-Oblique", "courier/pcrro8a", "NimbusMonoPS-Italic"),
    ("Courier-BoldOblique", "courier/pcrbo8a", "NimbusMonoPS-BoldItalic"),
    ("Symbol", "symbol/psyr", "StandardSymbolsPS"),
    ("ZapfDingbats", "zapfding/pzdr", "D050000L"),
]

# Symbols beyond Latin Extended-A that the later Latin metrics list.
EXTRA_LATIN = ["Euro", "Delta", "lozenge", "notequal", "lessequal", "greaterequal", "partialdiff", "summation",
               "radical", "Scommaaccent", "scommaaccent"]


def read_afm(path):
    head, widths = {}, {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith("C "):
                m = re.search(r"WX (\S+) ; N (\S+)", line)
                if m:
                    widths[m.group(2)] = int(round(float(m.group(1))))
                continue
            parts = line.split()
            if len(parts) >= 2 and parts[0] in ("FontBBox", "Ascender", "Descender", "CapHeight", "XHeight"):
                head[parts[0]] = [int(round(float(v))) for v in parts[1:]]
    return head, widths


def read_glyphlist(path):
    out = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith("#") or ";" not in line:
                continue
            name, values = line.strip().split(";")
            out[name] = [int(v, 16) for v in values.split()]
    return out


def c_names(names):
    lines, cur = [], "   "
    for n in names:
        item = ' "%s",' % n
        if len(cur) + len(item) > 118:
            lines.append(cur)
            cur = "   "
        cur += item
    lines.append(cur)
    return "\n".join(lines)


def name_width(names):
    return max(len(n) for n in names) + 1


def c_numbers(values):
    lines, cur = [], "   "
    for v in values:
        item = " %d," % v
        if len(cur) + len(item) > 118:
            lines.append(cur)
            cur = "   "
        cur += item
    lines.append(cur)
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--adobe", default=ADOBE)
    ap.add_argument("--urw", default=URW)
    ap.add_argument("--glyphlist", default=GLYPHLIST)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--out", default=os.path.join(root, "varn/dal/helpers/StandardMetricsTable.inc"))
    args = ap.parse_args()
    agl = read_glyphlist(args.glyphlist)

    fonts = []
    for pdf, adobe, urw in FONTS:
        head, widths = read_afm(os.path.join(args.adobe, adobe + ".afm"))
        _, uwidths = read_afm(os.path.join(args.urw, urw + ".afm"))
        fonts.append((pdf, urw, head, widths, uwidths))

    # The Latin names: Adobe's, the Latin Extended-A letters and the extras
    # (all of which the URW files have).
    latin = set()
    for pdf, urw, head, widths, uwidths in fonts[:12]:
        if not pdf.startswith("Courier"):  # Courier's files list a few glyphs of their own
            latin |= set(widths)
        for n in uwidths:
            v = agl.get(n)
            if (v is not None and len(v) == 1 and 0x100 <= v[0] <= 0x17F) or n in EXTRA_LATIN:
                latin.add(n)
    latin.discard(".notdef")
    latin = sorted(latin)

    sets, set_of = [], []
    for i, (pdf, urw, head, widths, uwidths) in enumerate(fonts[:12]):
        row = []
        for n in latin:
            w = widths.get(n, uwidths.get(n, 0))
            row.append(w)
        if pdf.startswith("Courier"):
            assert all(w == 600 for w in row if w), pdf
            set_of.append(-1)
            continue
        if row in sets:
            set_of.append(sets.index(row))
        else:
            sets.append(row)
            set_of.append(len(sets) - 1)
    missing = [(pdf, n) for i, (pdf, *_rest) in enumerate(fonts[:12]) if set_of[i] >= 0
               for n, w in zip(latin, sets[set_of[i]]) if w == 0]
    assert not missing, missing[:10]

    def own(widths, uwidths):
        merged = dict(uwidths)
        merged.update(widths)
        merged.pop(".notdef", None)
        names = sorted(merged)
        return names, [merged[n] for n in names]

    sym_names, sym_widths = own(fonts[12][3], fonts[12][4])
    ding_names, ding_widths = own(fonts[13][3], fonts[13][4])

    out = []
    out.append("// Generated by scripts/gen-standard-metrics.py from the Adobe metrics of the standard")
    out.append("// fonts (texlive-fonts-recommended) and the URW base 35 metrics; do not edit by hand.")
    out.append("// Included by StandardMetrics.cpp inside namespace StandardMetricsData.")
    out.append("")
    out.append("// Sorted by byte value; each name NUL-padded in a row of its own, so the")
    out.append("// lists hold no pointers (nothing for the loader to relocate).")
    out.append("constexpr char latinNames[%d][%d] = {\n%s\n};" % (len(latin), name_width(latin), c_names(latin)))
    out.append("constexpr std::uint16_t latinWidths[%d][%d] = {" % (len(sets), len(latin)))
    for row in sets:
        out.append("    {\n%s\n    }," % c_numbers(row))
    out.append("};")
    out.append("constexpr char symbolNames[%d][%d] = {\n%s\n};"
               % (len(sym_names), name_width(sym_names), c_names(sym_names)))
    out.append("constexpr std::uint16_t symbolWidths[%d] = {\n%s\n};" % (len(sym_widths), c_numbers(sym_widths)))
    out.append("constexpr char dingbatNames[%d][%d] = {\n%s\n};"
               % (len(ding_names), name_width(ding_names), c_names(ding_names)))
    out.append("constexpr std::uint16_t dingbatWidths[%d] = {\n%s\n};" % (len(ding_widths), c_numbers(ding_widths)))
    out.append("")
    out.append("// name, design file, width set (-1: fixed 600, -2: Symbol's, -3: ZapfDingbats'),")
    out.append("// font box, ascender, descender, cap height, x height")
    out.append("const Font fonts[kStandardFontCount] = {")
    for i, (pdf, urw, head, widths, uwidths) in enumerate(fonts):
        ws = set_of[i] if i < 12 else (-2 if i == 12 else -3)
        box = head["FontBBox"]
        asc = head.get("Ascender", [box[3]])[0]
        desc = head.get("Descender", [box[1]])[0]
        cap = head.get("CapHeight", [0])[0]
        xh = head.get("XHeight", [0])[0]
        out.append('    {"%s", "%s", %d, {%d, %d, %d, %d}, %d, %d, %d, %d},'
                   % (pdf, urw, ws, box[0], box[1], box[2], box[3], asc, desc, cap, xh))
    out.append("};")
    with open(args.out, "w") as f:
        f.write("\n".join(out) + "\n")
    print("%s: %d Latin names, %d width sets, %d Symbol, %d ZapfDingbats" %
          (args.out, len(latin), len(sets), len(sym_names), len(ding_names)))


if __name__ == "__main__":
    main()
