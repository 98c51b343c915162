#!/usr/bin/env python3
"""Checks tavro-tool convert (RTF and ODF text) on PDFs:

- the pdflatex and soffice documents of the layout check (made at test
  time), the corpus, and a pdfwrite page of characters that need escaping
  (braces, backslash, quote, &<>, U+0001, U+000B, tab, U+00E9, U+20AC,
  U+1F600, a lone surrogate from its ToUnicode CMap, a link to
  http://a/{x}" and a javascript: link), and one of a word underlined and
  a word struck through by stroked lines, written with \\ul and \\strike in
  RTF and as underline and line-through text styles in ODF;
- every conversion exits 0 and prints `written OUT BYTES` with the file's
  size; every .odt passes package-check.py (zipfile -t, xmllint on each XML
  part, mimetype first and stored, the manifest lists every entry);
- the words of the RTF (read by a small RTF reader here) and of the ODF
  text (its content.xml) against `tavro-tool text --columns` of the source
  (read as the documents are written: multi-column regions column by
  column, so that a word broken at a line's end joins its own other half)
  with textdiff plain: recall and precision at least 0.98; with soffice
  installed, its --convert-to txt of each output as well (otherwise that
  part is skipped with a message);
- the escape page: the characters `tavro-tool text` reads from it (all
  printable ones) come back from both outputs,
  the RTF holds no control byte other than CR and LF and no javascript:
  field;
- a page of two placed photos: one RTF picture shape per image that
  `pdfimages -list` shows, and in the .odt one PNG part under Pictures/
  and one frame, the picture of the page's graphics (the package passing
  package-check.py); the page's turned word reaches both;
- a page of two stroked paths and two fills as RTF with VectorShapes=1:
  four shapes, read back by soffice; the layout check's tables document
  gives none (its tables draw their rules); with ShapesInFlow=1 as well the
  same four shapes come top to bottom, anchored to their paragraphs, and
  soffice reads them back and draws them (its PDF: the strokes through
  `tavro-tool strokes`, with mutool the fills' corners too) where it draws
  the page-anchored ones, within 3 points (the paragraphs' line heights
  come from the face soffice picks, printed: 2 points off in Liberation
  Sans and in DejaVu Sans in its place);
- the same page with AutoPagePicture=0 PagePictureDefault=1
  SeparatePictures=0: one JPEG picture of the page's drawn content (150
  pixels per inch, over the box of the strokes and fills, green in the
  green fill) behind its text, no shape, read back by soffice as one frame
  the box's size (the docx check does the same for .docx);
- fills with and without holes (a square with a square hole under the
  even-odd rule; the same two squares, turning one way, under the
  non-zero rule, which paints them solid; a letter O of curves) in RTF
  with VectorShapes=1 and in DXF: soffice's PDF of each, drawn by
  pdftoppm, is white at a hole's centre and dark in the band and at the
  solid square's centre (the docx check does the same for .docx);
- three pages with a logo in the running header (DetectHeader=1
  AutoHeaderSize=1): in RTF the logos of pages 2 and 3 are in their
  headers, page 1's in the body; in the .odt each logo is in the picture of
  its page; soffice shows one logo on each page (.rtf, .odt); as page
  pictures (AutoPagePicture=0 PagePictureDefault=1) the same, and with
  HeaderFooterPictures=0 all three on their pages;
- a two-column page with a ruled table in its first column: every word of
  `tavro-tool text` comes back from the RTF, the ODF text and the .docx;
- a two-column page with a rule between the columns, a large initial
  letter and a note at the page's bottom: each format has a section of two
  columns and the note in a frame of its own, RTF and .docx the letter in a
  text box, and soffice shows each on one page;
- a page of numbered steps ("1)" to "3)" each before its text), a short
  note and a lone "4)" at its foot, as RTF, .docx and .odt: soffice's
  pictures of them (pdftotext) show each step on a line of its own, its
  label first; flowing RTF shows the steps (their text may wrap); every
  format keeps the lone label;
- a page whose first line stands 100 points down, as RTF and .odt, with
  and without its pictures: soffice shows that line where the source has
  it, within 3 points;
- an existing OUT is refused without --replace (exit 1, file unchanged) and
  replaced with it; flowing RTF (--options FlowingRtf=1) has no page
  margins.

Usage: convert-check.py TAVRO_TOOL [CORPUS_DIR]. Exits 77 (skipped)
without pdftotext's companions xmllint and python's zipfile (never: both are
part of the base system) only when no document could be made at all."""

import collections
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import made_docs  # noqa: E402
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
import skips  # noqa: E402

_spec = importlib.util.spec_from_file_location("layout_check", os.path.join(HERE, "layout-check.py"))
layout_check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(layout_check)

run = layout_check.run
textdiff = layout_check.textdiff

KNOWN = {}

# --- reading the outputs back

SKIPPED_DESTINATIONS = {"fonttbl", "colortbl", "stylesheet", "info", "bkmkstart", "bkmkend", "pict", "header",
                        "footer"}
CONTROL = re.compile(rb"\\([a-zA-Z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\(.)|([{}])|([^\\{}\r\n]+)|[\r\n]+", re.S)


def rtf_text(data):
    """The text of an RTF document: paragraphs and line breaks as new lines,
    tabs as tabs, Unicode escapes decoded (pairs joined), destinations and
    field instructions left out."""
    out = []
    stack = []
    skip = False
    pending_high = None
    for m in CONTROL.finditer(data):
        word, number, hexa, symbol, brace, text = m.groups()
        if brace == b"{":
            stack.append(skip)
            continue
        if brace == b"}":
            skip = stack.pop() if stack else False
            continue
        if symbol is not None:
            if symbol == b"*":
                skip = True
            elif not skip and symbol in (b"{", b"}", b"\\"):
                out.append(symbol.decode())
            continue
        if hexa is not None:
            if not skip:
                out.append(bytes([int(hexa, 16)]).decode("cp1252", errors="replace"))
            continue
        if word is not None:
            w = word.decode()
            if w in SKIPPED_DESTINATIONS:
                skip = True
            elif skip:
                continue
            elif w == "u":
                code = int(number) & 0xFFFF
                if 0xD800 <= code < 0xDC00:
                    pending_high = code
                elif 0xDC00 <= code < 0xE000 and pending_high is not None:
                    out.append(chr(0x10000 + ((pending_high - 0xD800) << 10) + (code - 0xDC00)))
                    pending_high = None
                else:
                    out.append(chr(code))
                # The fallback character that follows.
                rest = data[m.end():m.end() + 1]
                if rest == b"?":
                    out.append("\0")
            elif w in ("par", "line", "sect", "cell", "row"):
                out.append("\n")
            elif w == "tab":
                out.append("\t")
            continue
        if text is not None and not skip:
            out.append(text.decode("latin-1"))
    joined = "".join(out)
    # Drop the fallback marks and the "?" each stood for.
    return joined.replace("\0?", "")


TEXT_NS = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
OFFICE_NS = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"


def odt_text(path):
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("content.xml"))
    lines = []

    def walk(element, parts):
        if element.text:
            parts.append(element.text)
        for child in element:
            tag = child.tag.split("}")[-1]
            if tag == "s":
                parts.append(" " * int(child.get("{%s}c" % TEXT_NS, "1")))
            elif tag == "tab":
                parts.append("\t")
            elif tag == "line-break":
                parts.append("\n")
            elif tag == "p":
                inner = []
                walk(child, inner)
                lines.append("".join(inner))
            else:
                walk(child, parts)
            if child.tail:
                parts.append(child.tail)

    body = root.find("{%s}body" % OFFICE_NS)
    outer = []
    walk(body, outer)
    return "\n".join(lines) + "\n"


# --- the escape page

ESCAPES = [("brace", "{"), ("close", "}"), ("backslash", "\\"), ("quote", '"'), ("amp", "&<>"),
           ("ctl", "\x01"), ("vt", "\x0b"), ("tab", "\t"), ("e", "\u00e9"), ("euro", "\u20ac"),
           ("smile", "\U0001F600")]


def escape_page(folder):
    """A page whose simple font maps codes 1.. through its ToUnicode CMap to
    the characters of ESCAPES (and one to a lone surrogate), with two link
    annotations."""
    entries = []
    codes = []
    # Codes from 0xA1 on, which have glyphs in the font's built-in encoding.
    for k, (_, text) in enumerate(ESCAPES, 0xA1):
        units = text.encode("utf-16-be").hex().upper()
        entries.append("<%02X> <%s>" % (k, units))
        codes.append(k)
    lone = 0xA1 + len(ESCAPES)
    entries.append("<%02X> <D800>" % lone)
    codes.append(lone)
    cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Escapes def\n"
            "1 begincodespacerange <00> <FF> endcodespacerange\n"
            "1 beginbfrange <20> <7E> <0020> endbfrange\n"
            "%d beginbfchar\n%s\nendbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n"
            % (len(entries), "\n".join(entries))).encode()
    shown = b"".join(b"<%02X> Tj (  ) Tj " % c for c in codes)
    content = (b"BT /F1 14 Tf 72 700 Td (Escapes: ) Tj " + shown + b"ET\n"
               b"BT /F1 14 Tf 72 650 Td (first link here) Tj ET\n"
               b"BT /F1 14 Tf 72 600 Td (second link here) Tj ET\n")
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> >> /Annots [7 0 R 8 0 R] >>",
        4: pdfwrite.stream(b"", content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
        6: pdfwrite.stream(b"", cmap),
        7: b"<< /Type /Annot /Subtype /Link /Rect [70 645 250 665] /Border [0 0 0] "
           b"/A << /S /URI /URI (http://a/{x}\") >> >>",
        8: b"<< /Type /Annot /Subtype /Link /Rect [70 595 250 615] /Border [0 0 0] "
           b"/A << /S /URI /URI (javascript:alert\\(1\\)) >> >>",
    }
    path = os.path.join(folder, "escapes.pdf")
    with open(path, "wb") as f:
        f.write(pdfwrite.document(objects))
    return path


def helvetica_page(path, content):
    """A one-page letter-size file of content drawn with F1, Helvetica."""
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
           b" /Resources << /Font << /F1 5 0 R >> >> >>",
        4: pdfwrite.stream(b"", content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    })
    return path


def decoration_page(folder):
    """A page with one word underlined and one struck through by stroked
    lines, and one word with a line far below it."""
    content = (b"BT /F1 14 Tf 72 700 Td (underlined) Tj ET 0.7 w 73 698 m 136 698 l S\n"
               b"BT /F1 14 Tf 72 650 Td (struck) Tj ET 73 654 m 108 654 l S\n"
               b"BT /F1 14 Tf 72 600 Td (plain) Tj ET 73 570 m 100 570 l S\n")
    return helvetica_page(os.path.join(folder, "decorations.pdf"), content)


def check_decorations(tool, folder):
    """Findings of the decoration page: the underline and the strike-through
    reach both outputs, only on their words."""
    pdf = decoration_page(folder)
    findings = []
    rtf_path = os.path.join(folder, "decorations.rtf")
    odt_path = os.path.join(folder, "decorations.odt")
    convert(tool, pdf, rtf_path)
    convert(tool, pdf, odt_path)
    with open(rtf_path, "rb") as f:
        raw = f.read()
    for word, control in ((b"underlined", b"\\ul "), (b"struck", b"{\\strike ")):
        at = raw.find(word)
        if at < 0 or raw.rfind(control, 0, at) < raw.rfind(b"\\nosupersub", 0, at):
            findings.append("RTF: %s is not written with %s" % (word.decode(), control.decode().strip()))
    at = raw.find(b"plain")
    if at < 0 or raw.rfind(b"\\ul ", 0, at) > raw.rfind(b"\\nosupersub", 0, at):
        findings.append("RTF: a line far below a word underlines it")
    with zipfile.ZipFile(odt_path) as z:
        content = z.read("content.xml").decode()
    for attribute in ("style:text-underline-style=\"solid\"", "style:text-line-through-style=\"solid\""):
        if attribute not in content:
            findings.append("ODT: no text style with %s" % attribute)
    return findings


def check_escapes(rtf_path, odt_path, reference_path):
    """Findings of the escape page's two outputs: each character that
    `tavro-tool text` gives must come back from both."""
    findings = []
    with open(reference_path, encoding="utf-8") as f:
        reference = f.read()
    with open(rtf_path, "rb") as f:
        raw = f.read()
    bad = sorted({b for b in raw if b < 32 and b not in (10, 13)})
    if bad:
        findings.append("control bytes in the RTF: %s" % bad)
    if b"javascript" in raw.lower():
        findings.append("a javascript: target reached the RTF")
    if b'HYPERLINK "http://a/\\{x\\}"' not in raw:
        findings.append("the http link is not a field with its braces escaped")
    for name, text in (("rtf", rtf_text(raw)), ("odt", odt_text(odt_path))):
        for label, chars in ESCAPES:
            printable = "".join(c for c in chars if c.isprintable() or c == "\t")
            if printable and printable in reference and printable not in text:
                findings.append("%s: %s (%r) is missing" % (name, label, printable))
    return findings


# --- one document

def convert(tool, pdf, out, extra=()):
    r = subprocess.run([tool, "convert", pdf, out] + list(extra), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=600)
    if r.returncode != 0:
        raise RuntimeError("convert %s failed (%d): %s" % (os.path.basename(out), r.returncode,
                                                           r.stderr.decode(errors="replace")[-400:]))
    line = r.stdout.decode().strip()
    if line != "written %s %d" % (out, os.path.getsize(out)):
        raise RuntimeError("convert printed %r" % line)
    return r.stderr.decode(errors="replace")


def soffice_convert(soffice, folder, kind, outdir, path):
    """soffice's --convert-to KIND of path into outdir, with its profile in
    folder; what it made is for the caller to look for."""
    subprocess.run([soffice, "--headless", "--convert-to", kind, "--outdir", outdir, path],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=folder),
                   timeout=300)


def soffice_texts(folder, paths, tag="one"):
    """soffice's UTF-8 text of each path, all read by one soffice run (its
    start-up is most of a conversion's time): path -> text file, or None for
    a path soffice could not read. An empty dict without soffice."""
    soffice = shutil.which("soffice")
    if soffice is None or not paths:
        return {}
    outdir = os.path.join(folder, "soffice-out-" + tag)
    os.makedirs(outdir, exist_ok=True)
    subprocess.run([soffice, "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir", outdir] + list(paths),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300 + 30 * len(paths))
    texts = {}
    for path in paths:
        txt = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".txt")
        if not os.path.exists(txt):
            texts[path] = None
            continue
        # soffice starts its UTF-8 text with a byte order mark, which would
        # glue onto the first word.
        with open(txt, encoding="utf-8-sig", errors="replace") as f:
            text = f.read()
        with open(txt, "w", encoding="utf-8") as f:
            f.write(text)
        texts[path] = txt
    return texts


def soffice_text(folder, path):
    return soffice_texts(folder, [path]).get(path)


def soffice_results(tool, folder, pending):
    """The soffice recall and precision of each pending (name, kind, out,
    ours) written document, one soffice run per kind: name -> results."""
    results = {}
    for kind in ("rtf", "odt"):
        items = [p for p in pending if p[1] == kind]
        texts = soffice_texts(folder, [out for _, _, out, _ in items], kind)
        for name, _, out, ours in items:
            office = texts.get(out)
            if not office:
                continue
            diff = textdiff(tool, office, ours, "plain")
            if "recall" in diff:
                results.setdefault(name, []).extend([(kind + "-soffice-recall", diff["recall"], 0.98),
                                                     (kind + "-soffice-precision", diff["precision"], 0.98)])
    return results


def check(tool, folder, name, pdf):
    base = os.path.join(folder, name)
    run([tool, "text", pdf, "--columns"], base + ".ours.txt")
    results = []
    findings = []
    pending = []
    for kind in ("rtf", "odt"):
        out = base + "." + kind
        convert(tool, pdf, out)
        if kind == "odt":
            pc = subprocess.run([sys.executable, os.path.join(HERE, "package-check.py"), out],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
            if pc.returncode != 0:
                findings.append("package-check: " + pc.stdout.decode(errors="replace").strip())
            text = odt_text(out)
        else:
            with open(out, "rb") as f:
                text = rtf_text(f.read())
        with open(out + ".words.txt", "w", encoding="utf-8") as f:
            f.write(text)
        diff = textdiff(tool, out + ".words.txt", base + ".ours.txt", "plain")
        if "recall" in diff:
            results += [(kind + "-recall", diff["recall"], 0.98), (kind + "-precision", diff["precision"], 0.98)]
        pending.append((name, kind, out, base + ".ours.txt"))
    return results, findings, pending


def check_options(tool, folder, pdf):
    findings = []
    out = os.path.join(folder, "replace.rtf")
    with open(out, "wb") as f:
        f.write(b"old")
    r = subprocess.run([tool, "convert", pdf, out], capture_output=True, timeout=300)
    with open(out, "rb") as f:
        kept = f.read()
    if r.returncode != 1 or kept != b"old":
        findings.append("an existing OUT was not refused (exit %d)" % r.returncode)
    convert(tool, pdf, out, ["--replace", "--pages", "1-1"])
    with open(out, "rb") as f:
        if not f.read().startswith(b"{\\rtf1"):
            findings.append("--replace did not replace OUT")
    flowing = os.path.join(folder, "flowing.rtf")
    convert(tool, pdf, flowing, ["--options", "FlowingRtf=1"])
    with open(flowing, "rb") as f:
        if b"\\marglsxn" in f.read():
            findings.append("flowing RTF has page margins")
    return findings


def fill_rule_page(folder, name, path):
    """A line of text and one black fill below it, a box 200 points wide
    around (300, 350)."""
    content = b"BT /F1 12 Tf 72 740 Td (A ring below.) Tj ET 0 0 0 rg " + path
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> >> >>",
        4: pdfwrite.stream(b"", content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    }
    out = os.path.join(folder, name + ".pdf")
    pdfwrite.write(out, objects)
    return out


def o_path(cx, cy, rx, ry, clockwise):
    """An ellipse of four curves, started at its right."""
    k = 0.5523
    s = 1 if clockwise else -1
    return (b"%g %g m %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c h " % (
        cx + rx, cy,
        cx + rx, cy - s * k * ry, cx + k * rx, cy - s * ry, cx, cy - s * ry,
        cx - k * rx, cy - s * ry, cx - rx, cy - s * k * ry, cx - rx, cy,
        cx - rx, cy + s * k * ry, cx - k * rx, cy + s * ry, cx, cy + s * ry,
        cx + k * rx, cy + s * ry, cx + rx, cy + s * k * ry, cx + rx, cy))


# Fills with and without a hole at their centre (300, 350): (name, path,
# hole).
RINGS = [
    ("ring-even-odd", b"200 250 m 400 250 l 400 450 l 200 450 l h 250 300 m 350 300 l 350 400 l 250 400 l h f*", True),
    ("ring-non-zero", b"200 250 m 400 250 l 400 450 l 200 450 l h 250 300 m 350 300 l 350 400 l 250 400 l h f", False),
    ("letter-o", o_path(300, 350, 100, 100, False) + o_path(300, 350, 50, 70, True) + b"f", True),
]


def ring_findings(tool, folder, kind):
    """The fills of RINGS converted into KIND (docx and rtf with
    VectorShapes=1, dxf) as soffice prints them: the dark pixels below the
    text line frame the fill, whose band is dark and whose centre is white
    where the PDF has a hole and dark where it has none."""
    soffice, pdftoppm = shutil.which("soffice"), shutil.which("pdftoppm")
    outs = []
    findings = []
    for name, path, hole in RINGS:
        pdf = fill_rule_page(folder, name, path)
        out = os.path.join(folder, name + "." + kind)
        try:
            convert(tool, pdf, out, [] if kind == "dxf" else ["--options", "VectorShapes=1"])
        except RuntimeError as e:
            findings.append("%s: %s" % (name, e))
            continue
        if kind == "docx":
            with zipfile.ZipFile(out) as z:
                document = z.read("word/document.xml").decode("utf-8")
            if document.count("fillcolor=") != 1:
                findings.append("%s: %d VML shapes for one fill" % (name, document.count("fillcolor=")))
        outs.append((name, out, hole))
    if soffice is None or pdftoppm is None:
        skips.missing_tool("soffice" if soffice is None else "pdftoppm", "the %s rings as soffice prints them" % kind)
        return findings
    for name, out, hole in outs:
        outdir = os.path.join(folder, "ring-" + kind)
        soffice_convert(soffice, folder, "pdf", outdir, out)
        printed = os.path.join(outdir, name + ".pdf")
        if not os.path.exists(printed):
            findings.append("soffice did not print %s" % os.path.basename(out))
            continue
        picture = os.path.join(folder, "%s-%s" % (name, kind))
        subprocess.run([pdftoppm, "-r", "36", "-f", "1", "-l", "1", "-singlefile", printed, picture], check=True,
                       timeout=300)
        image = ppmimage.read_ppm(picture + ".ppm")
        width, height, _ = image
        # The drawing exchange file has no text: all of its page counts.
        top = 0 if kind == "dxf" else height // 5
        dark = [(x, y) for y in range(top, height) for x in range(width)
                if sum(ppmimage.pixel(image, x, y)) < 3 * 128]
        if not dark:
            findings.append("%s: soffice prints no fill" % name)
            continue
        x0, x1 = min(x for x, _ in dark), max(x for x, _ in dark)
        y0, y1 = min(y for _, y in dark), max(y for _, y in dark)
        cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
        centre = sum(ppmimage.pixel(image, cx, cy))
        if hole and centre < 3 * 200:
            findings.append("%s: the hole is filled: the centre pixel is %s" % (name, ppmimage.pixel(image, cx, cy)))
        if not hole and centre >= 3 * 128:
            findings.append("%s: a hole where the PDF has none: the centre pixel is %s" %
                            (name, ppmimage.pixel(image, cx, cy)))
        band = (x0 + (x1 - x0) // 10, cy)
        if sum(ppmimage.pixel(image, *band)) >= 3 * 128:
            findings.append("%s: the band is not painted at %s" % (name, band))
    return findings


def picture_page(folder):
    """A page with two photos (JPEG through cjpeg when installed, else raw
    RGB samples), a line of text and a word turned by 90 degrees."""
    w, h = 64, 48
    pixels = bytes(v for y in range(h) for x in range(w) for v in (x * 4 % 256, y * 5 % 256, (x * y) % 256))
    data, entries = pixels, b""
    cjpeg = shutil.which("cjpeg")
    if cjpeg:
        ppm = os.path.join(folder, "photo.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + pixels)
        r = subprocess.run([cjpeg, "-quality", "90", ppm], stdout=subprocess.PIPE, timeout=60)
        if r.returncode == 0 and r.stdout.startswith(b"\xff\xd8"):
            data, entries = r.stdout, b" /Filter /DCTDecode"
    image = pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                            b"/BitsPerComponent 8" % (w, h) + entries, data)
    content = (b"q 160 0 0 120 72 560 cm /Im1 Do Q q 120 0 0 90 300 560 cm /Im1 Do Q "
               b"BT /F1 12 Tf 72 500 Td (Pictures above this line of text.) Tj ET "
               b"BT /F1 14 Tf 0 1 -1 0 500 200 Tm (Sideways) Tj ET")
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>",
        4: pdfwrite.stream(b"", content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        6: image,
    }
    path = os.path.join(folder, "pictures.pdf")
    pdfwrite.write(path, objects)
    return path


def check_pictures(tool, folder):
    """The RTF's pictures open in soffice, one per picture pdfimages lists,
    and the turned word reaches soffice's text."""
    pdf = picture_page(folder)
    rtf = os.path.join(folder, "pictures.rtf")
    convert(tool, pdf, rtf)
    with open(rtf, "rb") as f:
        data = f.read()
    findings = []
    pdfimages = shutil.which("pdfimages")
    listed = None
    if pdfimages:
        r = subprocess.run([pdfimages, "-list", pdf], stdout=subprocess.PIPE, timeout=60)
        listed = len([line for line in r.stdout.decode().splitlines()[2:] if line.strip()])
    else:
        skips.missing_tool("pdfimages", "the picture count against it")
    shapes = data.count(b"{\\sv 75}")
    pictures = listed is not None
    if pictures and shapes != listed:
        findings.append("%d picture shapes for %d images" % (shapes, listed))
    turned = b"Sideways" in data
    if not turned:
        findings.append("the turned word does not reach the RTF")
    # The ODF text package holds the same pictures as parts of its own.
    own_odt = os.path.join(folder, "pictures.odt")
    convert(tool, pdf, own_odt)
    pc = subprocess.run([sys.executable, os.path.join(HERE, "package-check.py"), own_odt],
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    if pc.returncode != 0:
        findings.append("package-check of pictures.odt: " + pc.stdout.decode(errors="replace").strip())
    with zipfile.ZipFile(own_odt) as z:
        parts = [n for n in z.namelist() if n.startswith("Pictures/")]
        own_content = z.read("content.xml").decode("utf-8", errors="replace")
    frames = own_content.count("<draw:image")
    # The page's graphics are one PNG picture of the page there.
    pngs = [n for n in parts if n.endswith(".png")]
    if len(parts) != 1 or len(pngs) != 1 or frames != 1:
        findings.append("the .odt has %d picture parts (%d PNG) and %d frames, not one PNG picture of the page"
                        % (len(parts), len(pngs), frames))
    if "Sideways" not in odt_text(own_odt):
        findings.append("the turned word does not reach the .odt")
    soffice = shutil.which("soffice")
    if soffice is None:
        return findings
    outdir = os.path.join(folder, "pictures-odt")
    os.makedirs(outdir, exist_ok=True)
    subprocess.run([soffice, "--headless", "--convert-to", "odt", "--outdir", outdir, rtf],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    odt = os.path.join(outdir, "pictures.odt")
    if not os.path.exists(odt):
        return findings + ["soffice did not open the RTF"]
    with zipfile.ZipFile(odt) as z:
        content = z.read("content.xml").decode("utf-8", errors="replace")
    images = content.count("<draw:image")
    if pictures and images != listed:
        findings.append("soffice sees %d pictures for %d images" % (images, listed))
    txt = soffice_text(folder, rtf)
    text = ""
    if txt:
        with open(txt, encoding="utf-8") as f:
            text = f.read()
    if turned and "Sideways" not in text and "Sideways" not in content:
        findings.append("the turned word is not in soffice's text")
    if "Pictures above" not in text:
        findings.append("the text of the picture page is missing")
    return findings

def vector_page(folder):
    """A page of text, two stroked paths (one of three joined segments) and
    two filled triangles."""
    content = (b"BT /F1 12 Tf 72 700 Td (Lines and fills below.) Tj ET "
               b"1 0 0 RG 2 w 72 600 m 200 600 l 200 500 l 300 500 l S "
               b"0 0 1 RG 1 w 72 450 m 300 400 l S "
               b"0 0.6 0 rg 350 600 m 450 600 l 400 520 l h f "
               b"0.9 0.6 0 rg 350 450 m 450 450 l 400 370 l h f")
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> >> >>",
        4: pdfwrite.stream(b"", content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    }
    path = os.path.join(folder, "vectors.pdf")
    pdfwrite.write(path, objects)
    return path


def vector_shape_findings(tool, folder):
    """RTF with VectorShapes=1: the vector page's two stroked paths and two
    fills as four shapes, which soffice reads back; the ruled tables of the
    layout check's tables document draw their own borders, so none of its
    rules becomes a shape."""
    findings = []
    pdf = vector_page(folder)
    out = os.path.join(folder, "vectors.rtf")
    convert(tool, pdf, out, ["--options", "VectorShapes=1"])
    with open(out, "rb") as f:
        data = f.read()
    if data.count(b"{\\shp ") != 4:
        findings.append("%d RTF shapes for 2 stroked paths and 2 fills" % data.count(b"{\\shp "))
    flow = os.path.join(folder, "vectors-flow.rtf")
    convert(tool, pdf, flow, ["--options", "VectorShapes=1", "ShapesInFlow=1"])
    with open(flow, "rb") as f:
        tops = [int(t) for t in re.findall(rb"\\shptop(-?\d+)", f.read())]
    if len(tops) != 4 or tops != sorted(tops):
        findings.append("ShapesInFlow=1: shape tops %s, not 4 from top to bottom" % tops)
    tables = os.path.join(folder, "tables.pdf")
    if os.path.exists(tables):
        out = os.path.join(folder, "tables-shapes.rtf")
        convert(tool, tables, out, ["--options", "VectorShapes=1"])
        with open(out, "rb") as f:
            shapes = f.read().count(b"{\\shp ")
        if shapes:
            findings.append("%d RTF shapes on the tables document, whose rules the tables draw" % shapes)
    soffice = shutil.which("soffice")
    if soffice is None:
        return findings
    outdir = os.path.join(folder, "vectors-odt")
    os.makedirs(outdir, exist_ok=True)
    soffice_convert(soffice, folder, "odt", outdir, os.path.join(folder, "vectors.rtf"))
    soffice_convert(soffice, folder, "odt", outdir, flow)
    for name in ("vectors", "vectors-flow"):
        odt = os.path.join(outdir, name + ".odt")
        if not os.path.exists(odt):
            findings.append("soffice did not open %s.rtf" % name)
            continue
        with zipfile.ZipFile(odt) as z:
            content = z.read("content.xml").decode("utf-8", errors="replace")
        shapes = content.count("<draw:custom-shape") + content.count("<draw:line ")
        if shapes != 4:
            findings.append("soffice reads %d shapes from %s.rtf, not 4" % (shapes, name))
    # In flow the shapes stand by their paragraphs: soffice must draw them
    # where it draws the page-anchored ones, within 3 points.
    drawn = {}
    for name in ("vectors", "vectors-flow"):
        rtf = os.path.join(folder, name + ".rtf")
        soffice_convert(soffice, folder, "pdf", outdir, rtf)
        pdf_out = os.path.join(outdir, name + ".pdf")
        if not os.path.exists(pdf_out):
            findings.append("soffice did not print %s.rtf" % name)
            continue
        drawn[name] = drawn_shape_points(tool, pdf_out)
        made_docs.say_fonts(name + " (rtf through soffice)", pdf_out)
    if len(drawn) == 2:
        page, flow_points = drawn["vectors"], drawn["vectors-flow"]
        if len(page) != len(flow_points) or not page:
            findings.append("soffice draws %d shape points from vectors-flow.rtf, %d from vectors.rtf" %
                            (len(flow_points), len(page)))
        else:
            worst = max(max(abs(a[0] - b[0]), abs(a[1] - b[1])) for a, b in zip(page, flow_points))
            # The paragraphs' line heights come from the face soffice picks
            # (printed above); the shapes follow their paragraphs.
            print("vectors-flow.rtf: the shapes stand at most %.2f pt from the page-anchored ones (3 allowed)" % worst)
            if worst > 3:
                findings.append("soffice draws the shapes of vectors-flow.rtf up to %.2f pt away from those of "
                                "vectors.rtf" % worst)
    return findings


def drawn_shape_points(tool, pdf):
    """The end points of the strokes (tavro-tool strokes) and, with mutool,
    the corners of the fills on the first page of a PDF, page points from
    the top-left corner, rounded to whole points and sorted."""
    points = []
    r = subprocess.run([tool, "strokes", pdf, "1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=300)
    for line in r.stdout.decode(errors="replace").splitlines():
        f = line.split()
        if f and f[0] == "stroke":
            points += [(float(f[1]), float(f[2])), (float(f[3]), float(f[4]))]
    mutool = shutil.which("mutool")
    if mutool:
        r = subprocess.run([mutool, "trace", pdf, "1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=300)
        inside = False
        height = 792.0
        for line in r.stdout.decode(errors="replace").splitlines():
            m = re.search(r'<page [^>]*mediabox="[-\d.]+ [-\d.]+ [-\d.]+ ([-\d.]+)"', line)
            if m:
                height = float(m.group(1))
            if "<fill_path" in line:
                inside = True
            elif "</fill_path" in line:
                inside = False
            elif inside:
                m = re.search(r'<(?:moveto|lineto) x="([-\d.]+)" y="([-\d.]+)"', line)
                if m:
                    points.append((float(m.group(1)), height - float(m.group(2))))
    return sorted((round(x), round(y)) for x, y in points)


def page_picture_findings(tool, folder, kind):
    """AutoPagePicture=0 PagePictureDefault=1 SeparatePictures=0 (with
    VectorShapes=1, which the picture overrides): the vector page as one
    JPEG picture behind its text, no shape (a page of text alone gets none;
    on pages 2 and 3 of the logo pages, whose running header is found, it
    stands in the header); the picture (djpeg) is the page's drawn content
    (the box of its strokes and fills) at 150 pixels per inch, placed over
    that box, green inside the green fill; the text stands outside it;
    soffice reads the text back and, from RTF, one frame the size of the
    box."""
    findings = []
    pdf = vector_page(folder)
    out = os.path.join(folder, "page-picture." + kind)
    convert(tool, pdf, out, ["--options", "AutoPagePicture=0", "PagePictureDefault=1", "SeparatePictures=0",
                             "VectorShapes=1"])
    if kind == "docx":
        with zipfile.ZipFile(out) as z:
            document = z.read("word/document.xml").decode("utf-8")
            media = [n for n in z.namelist() if n.startswith("word/media/")]
            jpegs = [z.read(n) for n in media]
        if document.count("<v:polyline ") + document.count("fillcolor="):
            findings.append("VML shapes beside the page's picture")
        text = document
        m = re.search(r"margin-left:([\d.]+)pt;margin-top:([\d.]+)pt;width:([\d.]+)pt;height:([\d.]+)pt", document)
        box = None
        if m:
            x, y, bw, bh = map(float, m.groups())
            box = (x, y, x + bw, y + bh)
    else:
        with open(out, "rb") as f:
            data = f.read()
        jpegs = [bytes.fromhex(re.sub(rb"\s", b"", m).decode())
                 for m in re.findall(rb"\\jpegblip\s*([0-9a-f\s]+)}", data)]
        if data.count(b"{\\shp "):
            findings.append("%d RTF shapes beside the page's picture" % data.count(b"{\\shp "))
        text = data.decode("latin-1")
        m = re.search(rb"\\shpleft(-?\d+)\\shptop(-?\d+)\\shpright(-?\d+)\\shpbottom(-?\d+)", data)
        box = tuple(int(v) / 20.0 for v in m.groups()) if m else None
    if len(jpegs) != 1:
        return findings + ["%d pictures, not one for the page" % len(jpegs)]
    # A page of text alone gets none.
    text_only = os.path.join(folder, "text-only.pdf")
    pdfwrite.write(text_only, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> >> >>",
        4: pdfwrite.stream(b"", b"BT /F1 12 Tf 72 700 Td (Only words here.) Tj ET"),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    })
    plain = os.path.join(folder, "text-only." + kind)
    convert(tool, text_only, plain, ["--options", "AutoPagePicture=0", "PagePictureDefault=1"])
    if kind == "docx":
        with zipfile.ZipFile(plain) as z:
            if any(n.startswith("word/media/") for n in z.namelist()):
                findings.append("a page of text alone gets a picture")
    else:
        with open(plain, "rb") as f:
            if b"jpegblip" in f.read():
                findings.append("a page of text alone gets a picture")
    if "Lines and fills below." not in text:
        findings.append("the page's text is not written as text")
    # Three pages with a running header: the pictures of pages 2 and 3
    # stand in their headers; with HeaderFooterPictures=0 on their pages.
    for in_bands, want in ((True, (3, 2)), (False, (3, 0))):
        logo = os.path.join(folder, "page-picture-logo%d.%s" % (in_bands, kind))
        convert(tool, logo_page(folder), logo, ["--options", "DetectHeader=1", "AutoHeaderSize=1", "AutoPagePicture=0",
                                                "PagePictureDefault=1", "HeaderFooterPictures=%d" % in_bands])
        if kind == "docx":
            with zipfile.ZipFile(logo) as z:
                total = len([n for n in z.namelist() if n.startswith("word/media/")])
                inHeaders = sum(z.read(n).decode("utf-8").count("media/") for n in z.namelist()
                                if re.match(r"word/_rels/header\d+\.xml\.rels$", n))
            pc = subprocess.run([sys.executable, os.path.join(HERE, "package-check.py"), logo], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=300)
            if pc.returncode != 0:
                findings.append("package-check: " + pc.stdout.decode(errors="replace").strip())
        else:
            with open(logo, "rb") as f:
                data = f.read()
            total = data.count(b"jpegblip")
            inHeaders = sum(g.split(b"\\par}")[0].count(b"jpegblip") for g in data.split(b"{\\header\\pard")[1:])
        if (total, inHeaders) != want:
            findings.append("HeaderFooterPictures=%d: %d page pictures, %d in headers, not %d and %d"
                            % ((in_bands, total, inHeaders) + want))
    djpeg = shutil.which("djpeg")
    if djpeg:
        r = subprocess.run([djpeg, "-pnm"], input=jpegs[0], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=300)
        head = r.stdout.split(b"\n", 3)
        if r.returncode != 0 or len(head) < 4 or head[0] != b"P6":
            return findings + ["the page's picture does not decode"]
        w, h = map(int, head[1].split())
        pixels = head[3]
        # The strokes (half their width beyond their ends) and fills span
        # x 71..450 and y 191..422 from the page's top.
        want = (71, 191, 450, 422)
        if box is None or max(abs(a - b) for a, b in zip(box, want)) > 1.5:
            findings.append("the page's picture stands at %s, not over the drawn content %s" % (box, want))
        elif abs(w - (box[2] - box[0]) * 150 / 72) > 2 or abs(h - (box[3] - box[1]) * 150 / 72) > 2:
            findings.append("the page's picture is %dx%d pixels, not its box at 150 pixels per inch" % (w, h))
        else:
            def at(x, y):
                i = (int((y - box[1]) * 150 / 72) * w + int((x - box[0]) * 150 / 72)) * 3
                return tuple(pixels[i:i + 3])
            if 88 > box[1]:
                findings.append("the page's picture reaches the text")
            g = at(400, 210)
            if not (g[1] > 120 and g[0] < 60 and g[2] < 60):
                findings.append("the green fill's place in the page's picture is %s" % (g,))
    else:
        skips.missing_tool("djpeg", "the page picture's pixels")
    soffice = shutil.which("soffice")
    if soffice is None:
        return findings
    outdir = os.path.join(folder, "page-picture-" + kind)
    soffice_convert(soffice, folder, "odt", outdir, out)
    odt = os.path.join(outdir, "page-picture.odt")
    if not os.path.exists(odt):
        return findings + ["soffice did not open page-picture.%s" % kind]
    with zipfile.ZipFile(odt) as z:
        content = z.read("content.xml").decode("utf-8", errors="replace")
    if "Lines and fills below." not in content:
        findings.append("soffice does not read the text of page-picture.%s" % kind)
    frames = re.findall(r'<draw:frame[^>]*svg:width="([\d.]+)in" svg:height="([\d.]+)in"', content)
    if kind == "rtf" and box is not None and (
            len(frames) != 1 or abs(float(frames[0][0]) * 72 - (box[2] - box[0])) > 1.5
            or abs(float(frames[0][1]) * 72 - (box[3] - box[1])) > 1.5):
        findings.append("soffice reads the frames %s from page-picture.rtf, not one of the picture's box" % frames)
    if content.count("<draw:image") != 1:
        findings.append("soffice reads %d pictures from page-picture.%s" % (content.count("<draw:image"), kind))
    return findings


def logo_page(folder):
    """Three pages, each with a logo and a running header line at the top
    and two lines of body text."""
    w, h = 32, 16
    pixels = bytes(v for y in range(h) for x in range(w) for v in (x * 8 % 256, y * 16 % 256, 90))
    image = pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                            b"/BitsPerComponent 8" % (w, h), pixels)
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        6: image,
    }
    kids = []
    for p in range(3):
        n = 10 + 2 * p
        content = (b"q 60 0 0 30 72 750 cm /Im1 Do Q BT /F1 9 Tf 150 765 Td (Running head of the report) Tj ET "
                   b"BT /F1 12 Tf 72 600 Td (Body text of page %d goes here.) Tj ET "
                   b"BT /F1 12 Tf 72 400 Td (More words on the page.) Tj ET" % (p + 1))
        objects[n] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R /Resources "
                      b"<< /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>" % (n + 1))
        objects[n + 1] = pdfwrite.stream(b"", content)
        kids.append(b"%d 0 R" % n)
    objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count 3 >>"
    path = os.path.join(folder, "logo.pdf")
    pdfwrite.write(path, objects)
    return path


def header_picture_findings(tool, folder, kind):
    """The logo of pages 2 and 3 goes into their header (page 1 keeps its
    logo in the body); soffice shows one logo on each of the three pages."""
    pdf = logo_page(folder)
    out = os.path.join(folder, "logo." + kind)
    convert(tool, pdf, out, ["--options", "DetectHeader=1", "AutoHeaderSize=1"])
    findings = []
    if kind == "rtf":
        with open(out, "rb") as f:
            data = f.read()
        groups = [g for g in data.split(b"{\\header\\pard")[1:]]
        in_headers = sum(g.split(b"\\par}")[0].count(b"{\\sv 75}") for g in groups)
        body, header = data.count(b"{\\sv 75}") - in_headers, in_headers
    else:
        pc = subprocess.run([sys.executable, os.path.join(HERE, "package-check.py"), out],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        if pc.returncode != 0:
            findings.append("package-check of logo.%s: %s" % (kind, pc.stdout.decode(errors="replace").strip()))
        with zipfile.ZipFile(out) as z:
            names = z.namelist()
            if kind == "odt":
                body = z.read("content.xml").count(b"<draw:image")
                header = z.read("styles.xml").count(b"<draw:image")
            else:
                body = z.read("word/document.xml").count(b"<v:imagedata")
                header = sum(z.read(n).count(b"<v:imagedata") for n in names
                             if re.match(r"word/header\d+\.xml$", n))
    # The ODF text package shows each page's logo in the picture of its page.
    want = (3, 0) if kind == "odt" else (1, 2)
    if (body, header) != want:
        findings.append("logo.%s: %d pictures in the body and %d in headers, not %d and %d"
                        % ((kind, body, header) + want))
    soffice, pdfimages = shutil.which("soffice"), shutil.which("pdfimages")
    if soffice is None or pdfimages is None:
        skips.missing_tool("soffice" if soffice is None else "pdfimages", "the header pictures read back")
        return findings
    outdir = os.path.join(folder, "logo-" + kind)
    os.makedirs(outdir, exist_ok=True)
    soffice_convert(soffice, folder, "pdf", outdir, out)
    back = os.path.join(outdir, "logo.pdf")
    if not os.path.exists(back):
        return findings + ["soffice did not open logo.%s" % kind]
    made_docs.say_fonts("logo.%s (through soffice)" % kind, back)
    r = subprocess.run([pdfimages, "-list", back], stdout=subprocess.PIPE, timeout=60)
    pages = [line.split()[0] for line in r.stdout.decode().splitlines()[2:] if line.strip()]
    if pages != ["1", "2", "3"]:
        findings.append("soffice shows the pictures of logo.%s on pages %s, not one on each of 1, 2, 3"
                        % (kind, pages))
    return findings


# --- a ruled table in a column

COLUMN_WORDS = ("amber birch cedar delta ember fjord grove heron iris juniper kestrel larch maple nectar opal pine "
                "quartz raven sage thorn umber violet willow yarrow zephyr").split()


def column_table_page(folder):
    """Two columns of 44 lines; lines 14 to 22 of the first column give way
    to a ruled table of 4 rows x 3 cells."""
    ops = []
    skip_from, skip_to = 14, 23
    for c, left in enumerate((72, 324)):
        for r in range(44):
            if c == 0 and skip_from <= r < skip_to:
                continue
            line = " ".join("%s%d%d" % (COLUMN_WORDS[(r + k + 7 * c) % len(COLUMN_WORDS)], c, r) for k in range(4))
            ops.append(b"BT /F1 10 Tf %d %d Td (%s) Tj ET" % (left, 740 - r * 14, line.encode()))
    top, height, xs = 740 - skip_from * 14 + 6, 26, (72, 144, 216, 288)
    ops.append(b"0.8 w")
    for i in range(5):
        ops.append(b"72 %d m 288 %d l S" % (top - i * height, top - i * height))
    for x in xs:
        ops.append(b"%d %d m %d %d l S" % (x, top, x, top - 4 * height))
    for i in range(4):
        for j in range(3):
            ops.append(b"BT /F1 9 Tf %d %d Td (cell%s%d) Tj ET" % (xs[j] + 4, top - (i + 1) * height + 9,
                                                                 COLUMN_WORDS[j * 5 + i].encode(), i))
    return helvetica_page(os.path.join(folder, "columntable.pdf"), b"\n".join(ops))


def docx_words(path):
    """The text of a .docx body: its w:t texts, tabs and breaks as spaces."""
    ns = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("word/document.xml"))
    parts = []
    for e in root.iter():
        if e.tag == ns + "t":
            parts.append(e.text or "")
        elif e.tag in (ns + "tab", ns + "br", ns + "p"):
            parts.append(" ")
    return "".join(parts)


def check_column_table(tool, folder):
    pdf = column_table_page(folder)
    want = collections.Counter(run([tool, "text", pdf]).decode("utf-8", errors="replace").split())
    findings = []
    for kind, reader in (("rtf", lambda p: rtf_text(open(p, "rb").read())), ("odt", odt_text),
                         ("docx", docx_words)):
        out = os.path.join(folder, "columntable." + kind)
        run([tool, "convert", pdf, out, "--replace"])
        missing = want - collections.Counter(reader(out).split())
        if missing:
            findings.append("%s lacks %d words: %s" % (kind, sum(missing.values()), sorted(missing)[:10]))
    print("columntable: %d words, %d findings" % (sum(want.values()), len(findings)))
    return findings


# --- a page of two columns

def column_page(folder):
    """Two columns of four paragraphs each (lines of 10-point Helvetica, the
    first of each paragraph indented), a vertical rule between them, a
    40-point initial "T" beside the first column's first lines, and a note
    in the page's bottom zone."""
    ops = []
    k = 0
    for c, left in enumerate((72, 324)):
        y = 720
        for p in range(4):
            for r in range(6):
                n = 4 if r < 5 else 2
                words = " ".join(COLUMN_WORDS[(k + i) % len(COLUMN_WORDS)] for i in range(n))
                k += n
                x = left + (12 if r == 0 else 0) + (30 if c == 0 and p == 0 and r < 3 else 0)
                ops.append(b"BT /F1 10 Tf %d %d Td (%s) Tj ET" % (x, y, words.encode()))
                y -= 13
            y -= 10
    ops.append(b"BT /F1 40 Tf 72 684 Td (T) Tj ET")
    ops.append(b"0.5 w 306 730 m 306 380 l S")
    ops.append(b"BT /F1 8 Tf 72 8 Td (page foot note) Tj ET")
    return helvetica_page(os.path.join(folder, "columnpage.pdf"), b"\n".join(ops))


def column_page_findings(path, kind):
    """What the written column page lacks: two columns, the note in a frame
    of its own on the page, the initial letter in a text box."""
    findings = []
    w = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
    if kind == "docx":
        with zipfile.ZipFile(path) as z:
            root = ET.fromstring(z.read("word/document.xml"))
        if not any(cols.get(w + "num") == "2" for cols in root.iter(w + "cols")):
            findings.append("no section of two columns")
        framed = ["".join(t.text or "" for t in p.iter(w + "t")) for p in root.iter(w + "p")
                  if p.find(w + "pPr/" + w + "framePr") is not None]
        if "page foot note" not in framed:
            findings.append("the note is not a frame of its own: %r" % framed)
        boxes = ["".join(t.text or "" for t in b.iter(w + "t")) for b in root.iter(w + "txbxContent")]
        if boxes != ["T"]:
            findings.append("the text boxes hold %r, not the letter" % boxes)
    elif kind == "odt":
        ns = {"text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
              "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
              "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
              "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"}
        with zipfile.ZipFile(path) as z:
            root = ET.fromstring(z.read("content.xml"))
        counts = [c.get("{%s}column-count" % ns["fo"]) for c in root.iter("{%s}columns" % ns["style"])]
        if "2" not in counts:
            findings.append("no section style of two columns: %r" % counts)
        if not root.findall(".//text:section", ns):
            findings.append("no section")
        framed = ["".join(f.itertext()) for f in root.iter("{%s}frame" % ns["draw"])]
        if not any("page foot note" in f for f in framed):
            findings.append("the note is not in a frame: %r" % framed)
    else:
        raw = open(path, "rb").read().decode("latin-1")
        if "\\cols2" not in raw:
            findings.append("no section of two columns")
        frame = raw.rfind("\\pvpg", 0, raw.find("page foot note"))
        if frame < 0 or "\\par" in raw[frame:raw.find("page foot note")]:
            findings.append("the note is not a frame of its own")
        shape = raw.find("{\\shp ")
        if shape < 0 or raw.find("T{\\par}", shape) < 0:
            findings.append("the initial letter is not a text box")
    return findings


def check_column_page(tool, folder):
    """The column page in the three formats; soffice (when installed) shows
    each on one page."""
    pdf = column_page(folder)
    findings = []
    outs = []
    for kind in ("rtf", "odt", "docx"):
        out = os.path.join(folder, "columnpage." + kind)
        convert(tool, pdf, out, ["--replace"])
        findings += ["%s: %s" % (kind, f) for f in column_page_findings(out, kind)]
        outs.append(out)
    soffice = shutil.which("soffice")
    if soffice and shutil.which("pdfinfo") is None:
        skips.missing_tool("pdfinfo", "the page count of soffice's pictures of the column page")
    elif soffice:
        for out in outs:
            outdir = os.path.join(folder, "columnpage-" + out.rsplit(".", 1)[1])
            soffice_convert(soffice, folder, "pdf", outdir, out)
            made = os.path.join(outdir, "columnpage.pdf")
            if not os.path.exists(made):
                findings.append("soffice could not read %s" % os.path.basename(out))
                continue
            info = subprocess.run(["pdfinfo", made], stdout=subprocess.PIPE).stdout.decode(errors="replace")
            pages = re.search(r"^Pages:\s+(\d+)", info, re.M)
            if not pages or pages.group(1) != "1":
                findings.append("%s: soffice shows %s pages, not 1" % (os.path.basename(out),
                                                                     pages.group(1) if pages else "no"))
    print("columnpage: %d findings" % len(findings))
    return findings


STEPS = ["Open the lid of the box and take out the manual.",
         "Read the first chapter before switching the device on.",
         "Press the power button for three seconds."]


def numbered_page(folder):
    ops = [b"BT /F1 10 Tf"]
    ops.append(b"1 0 0 1 72 700 Tm (A short list of numbered steps follows this paragraph, which runs) Tj")
    ops.append(b"1 0 0 1 72 686 Tm (across the width of the text before the list begins below it.) Tj")
    for k, step in enumerate(STEPS):
        ops.append(b"1 0 0 1 72 %d Tm (%d\\)) Tj 1 0 0 1 90 %d Tm (%s) Tj" % (660 - 14 * k, k + 1, 660 - 14 * k,
                                                                             step.encode()))
    ops.append(b"1 0 0 1 72 540 Tm (4\\)) Tj ET")
    return helvetica_page(os.path.join(folder, "numbered.pdf"), b"\n".join(ops))


def check_numbered_list(tool, folder):
    """What soffice shows of the numbered page in each format."""
    soffice = shutil.which("soffice")
    if soffice is None:
        return []
    if shutil.which("pdftotext") is None:
        skips.missing_tool("pdftotext", "the text soffice shows of the numbered page")
        return []
    pdf = numbered_page(folder)
    findings = []
    for kind, extra in (("rtf", []), ("docx", []), ("odt", []), ("rtf", ["--options", "FlowingRtf=1"])):
        tag = kind + ("-flowing" if extra else "")
        out = os.path.join(folder, "numbered-%s.%s" % (tag, kind))
        convert(tool, pdf, out, extra)
        outdir = os.path.join(folder, "numbered-" + tag)
        soffice_convert(soffice, folder, "pdf", outdir, out)
        made = os.path.join(outdir, os.path.basename(out).rsplit(".", 1)[0] + ".pdf")
        if not os.path.exists(made):
            findings.append("soffice could not read %s" % os.path.basename(out))
            continue
        shown = subprocess.run(["pdftotext", "-layout", made, "-"], stdout=subprocess.PIPE).stdout.decode()
        lines = [" ".join(line.split()) for line in shown.splitlines() if line.strip()]
        # (Flowing RTF lets a step's text wrap at the page's narrower
        # flow.)
        joined = " ".join(lines)
        for k, step in enumerate(STEPS):
            if "%d) %s" % (k + 1, step) not in (joined if extra else lines):
                findings.append("%s: no line \"%d) %s\" in %r" % (tag, k + 1, step, lines))
        if "4)" not in (joined.split() if extra else lines):
            findings.append("%s: the lone label is lost" % tag)
    print("numbered page: %d findings" % len(findings))
    return findings


def check_first_line_height(tool, folder):
    """A page whose first line stands 100 points below the top (a title at
    18 points, then body lines) as RTF and .odt, with its pictures and with
    NoPictures=1: soffice shows the title's words at the source's height,
    within 3 points (the faces soffice picks are metric copies of
    Helvetica)."""
    soffice, pdftotext = shutil.which("soffice"), shutil.which("pdftotext")
    if soffice is None:
        return []
    if pdftotext is None:
        skips.missing_tool("pdftotext", "the height of the first line soffice shows")
        return []
    ops = b"BT /F1 18 Tf 1 0 0 1 72 692 Tm (Quarterly summary) Tj /F1 11 Tf"
    for k in range(4):
        ops += b" 1 0 0 1 72 %d Tm (Body line %d of the page under its title.) Tj" % (660 - 14 * k, k + 1)
    pdf = helvetica_page(os.path.join(folder, "firstline.pdf"), ops + b" ET")

    def title_centre(path):
        words = subprocess.run([pdftotext, "-bbox", path, "-"], stdout=subprocess.PIPE).stdout.decode()
        m = re.search(r'yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">Quarterly<', words)
        return None if m is None else (float(m.group(1)) + float(m.group(2))) / 2

    source = title_centre(pdf)
    if source is None:
        return ["pdftotext finds no title in the source"]
    findings = []
    for kind in ("rtf", "odt"):
        for extra in ([], ["NoPictures=1"]):
            tag = kind + ("-nopictures" if extra else "")
            out = os.path.join(folder, "firstline-%s.%s" % (tag, kind))
            convert(tool, pdf, out, ["--options"] + extra if extra else [])
            outdir = os.path.join(folder, "firstline-" + tag)
            soffice_convert(soffice, folder, "pdf", outdir, out)
            made = os.path.join(outdir, os.path.basename(out).rsplit(".", 1)[0] + ".pdf")
            shown = title_centre(made) if os.path.exists(made) else None
            if shown is None:
                findings.append("%s: soffice shows no title" % tag)
            elif abs(shown - source) > 3.0:
                findings.append("%s: the title stands at %.1f pt, the source's at %.1f pt" % (tag, shown, source))
    print("first line: %d findings" % len(findings))
    return findings


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    tool = os.path.abspath(sys.argv[1])
    corpus = sys.argv[2] if len(sys.argv) == 3 else None
    if shutil.which("soffice") is None:
        skips.missing_tool("soffice", "the outputs read back through soffice")
    failures = checked = 0
    with tempfile.TemporaryDirectory() as folder:
        documents = []
        for name, maker, source, kind in layout_check.FIXTURES:
            pdf = (made_docs.latex_pdf(folder, name, source()) if maker == "latex"
                   else made_docs.office_pdf(folder, name, source()))
            if pdf is not None:
                documents.append((name, pdf))
        if corpus and os.path.isdir(corpus):
            for f in sorted(os.listdir(corpus)):
                if f.endswith(".pdf") and "encrypted" not in f:
                    documents.append((f[:-4], os.path.join(corpus, f)))
        elif corpus:
            skips.input_absent("the sample corpus " + corpus, "the corpus files")
        escapes = escape_page(folder)
        documents.append(("escapes", escapes))
        # The documents are written first; soffice then reads all of one kind
        # in one run.
        written = []
        pending = []
        for name, pdf in documents:
            checked += 1
            try:
                results, findings, waiting = check(tool, folder, name, pdf)
            except (RuntimeError, KeyError, zipfile.BadZipFile, ET.ParseError, subprocess.TimeoutExpired) as e:
                print("FAIL %s: %s" % (name, e))
                failures += 1
                continue
            for f in findings:
                print("FAIL %s: %s" % (name, f))
            failures += len(findings)
            written.append((name, results))
            pending += waiting
        office = soffice_results(tool, folder, pending)
        for name, results in written:
            failures += layout_check.report(name, "doc", results + office.get(name, []), KNOWN)
        for f in check_decorations(tool, folder):
            print("FAIL decorations: %s" % f)
            failures += 1
        for f in check_escapes(os.path.join(folder, "escapes.rtf"), os.path.join(folder, "escapes.odt"),
                               os.path.join(folder, "escapes.ours.txt")):
            print("FAIL escapes: %s" % f)
            failures += 1
        for f in check_pictures(tool, folder):
            print("FAIL pictures: %s" % f)
            failures += 1
        for f in vector_shape_findings(tool, folder):
            print("FAIL vector shapes: %s" % f)
            failures += 1
        for f in page_picture_findings(tool, folder, "rtf"):
            print("FAIL page picture: %s" % f)
            failures += 1
        for kind in ("rtf", "dxf"):
            for f in ring_findings(tool, folder, kind):
                print("FAIL ring %s: %s" % (kind, f))
                failures += 1
        for kind in ("rtf", "odt"):
            for f in header_picture_findings(tool, folder, kind):
                print("FAIL header pictures: %s" % f)
                failures += 1
        for f in check_column_table(tool, folder):
            print("FAIL column table: %s" % f)
            failures += 1
        for f in check_column_page(tool, folder):
            print("FAIL column page: %s" % f)
            failures += 1
        for f in check_numbered_list(tool, folder):
            print("FAIL numbered page: %s" % f)
            failures += 1
        for f in check_first_line_height(tool, folder):
            print("FAIL first line: %s" % f)
            failures += 1
        for f in check_options(tool, folder, escapes):
            print("FAIL options: %s" % f)
            failures += 1
    print("%d documents, %d failures" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
