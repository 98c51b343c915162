#!/usr/bin/env python3
"""Checks tavro-tool's document fonts and images against poppler and qpdf:

  fonts FILE --document on a file with page, inherited, form, direct and
  appearance-only fonts: each line is a line of fonts' listing, and the
  fonts of that listing it leaves out are the direct font (which has no
  object) and the one only an annotation appearance uses
  add-font --std: pdffonts lists the standard font, not embedded; adding it
  again to the saved file reuses its object
  add-font --system --embed of a .ttf (Liberation), an .otf and a Type 1
  file (.t1 and .pfb, URW base 35), each the only file of a private font
  configuration: pdffonts lists it with its PostScript name, the type
  (TrueType, Type 1C (OT), Type 1) and embedded yes; pdfinfo gives PDF 1.6
  for the OpenType program and keeps 1.4 otherwise; pdftotext finds the
  text shown in it; fonts --document lists it; a path outside the
  configuration is refused and writes nothing
  add-image of gray, RGB (rows padded beyond their samples), CMYK, 1-bit
  and 16-bit samples, one with a soft mask: pdfimages -list gives the size,
  colour, components and bits, and pdfimages extracts the same samples
  (PGM or PPM) for the 8-bit gray and RGB images; a stride shorter than a row
  is refused and writes nothing
  on the corpus (when given), each fonts --document line is a line of
  fonts' listing, and add-font --std writes a file qpdf accepts
  qpdf --check passes on every file written

Usage: docfonts-check.py TAVRO_TOOL [CORPUS]. Exits 77 (skipped) when qpdf, pdffonts,
pdfimages, pdfinfo or pdftotext is missing; a font file that is missing is
skipped with a message."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
import skips  # noqa: E402

SKIP = 77
failures = []
TOOL = None

FONTS = [
    ("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", "LiberationSans", "TrueType", "1.4"),
    ("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "NimbusSans-Regular", "Type 1C (OT)", "1.6"),
    ("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", "NimbusSans-Regular", "Type 1", "1.4"),
    ("/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb", "NimbusSans-Regular", "Type 1", "1.4"),
]


def fail(what):
    failures.append(what)
    print("FAIL " + what)


def run(args, env=None):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def tool(*args, env=None):
    return run([TOOL] + [str(a) for a in args], env=env)


def qpdf_clean(path):
    rc, out, err = run(["qpdf", "--check", path])
    if rc != 0:
        fail("qpdf --check %s: %s%s" % (os.path.basename(path), out[-400:], err[-400:]))


def pdffonts(path):
    """Rows (name, type, emb, object number) of pdffonts."""
    rc, out, err = run(["pdffonts", path])
    lines = out.splitlines()
    if len(lines) < 2:
        return []
    # The columns as the line of dashes under the header marks them.
    spans, start = [], None
    for i, c in enumerate(lines[1] + " "):
        if c == "-" and start is None:
            start = i
        elif c != "-" and start is not None:
            spans.append((start, i))
            start = None
    rows = []
    for line in lines[2:]:
        cells = [line[a:b].strip() for a, b in spans[:-1]] + [line[spans[-1][0]:].strip()]
        ids = cells[6].split()
        rows.append((cells[0], cells[1], cells[3], int(ids[0]) if ids and ids[0].isdigit() else 0))
    return rows


def base_file(path):
    """Two pages: page 1 with its own font, a direct font and a form with a
    font; page 2 inheriting the node's font; an annotation appearance with a
    font of its own."""
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 300] "
           b"/Resources << /Font << /F2 6 0 R >> >> >>",
        3: b"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /D << /Type /Font /Subtype /Type1 "
           b"/BaseFont /Symbol >> >> /XObject << /X 7 0 R >> >> /Contents 8 0 R /Annots [11 0 R] >>",
        4: b"<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>",
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        6: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        7: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F3 10 0 R >> >>",
                           b"BT /F3 10 Tf 5 5 Td (form) Tj ET"),
        8: pdfwrite.stream(b"", b"BT /F1 12 Tf 10 200 Td (one) Tj /D 12 Tf (a) Tj ET /X Do"),
        9: pdfwrite.stream(b"", b"BT /F2 12 Tf 10 200 Td (two) Tj ET"),
        10: b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
        11: b"<< /Type /Annot /Subtype /FreeText /Rect [100 100 200 120] /DA (/F4 10 Tf) /AP << /N 12 0 R >> >>",
        12: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F4 13 0 R >> >>",
                            b"BT /F4 10 Tf 2 5 Td (note) Tj ET"),
        13: b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>",
    }, version=b"1.4")


def document_lines(path):
    rc, out, err = tool("fonts", path, "--document")
    if rc != 0:
        fail("fonts --document %s: exit %d %s" % (os.path.basename(path), rc, err))
    return [tuple(line.split()) for line in out.splitlines()]


def check_document_listing(work, base):
    rc, out, err = tool("fonts", base)
    listed = {(p[0], p[1], p[3]) for p in (line.split() for line in out.splitlines())}
    doc = document_lines(base)
    for line in doc:
        if line not in listed:
            fail("fonts --document line %s is not in fonts' listing" % " ".join(line))
    left = {line for line in listed if line not in set(doc)}
    if left != {("0", "0", "Symbol"), ("13", "0", "Times-Bold")}:
        fail("fonts --document leaves out %s" % sorted(left))
    if len(doc) != len(set(doc)):
        fail("fonts --document lists a font twice: %s" % doc)


def check_standard(work, base):
    out_pdf = os.path.join(work, "std.pdf")
    rc, out, err = tool("add-font", base, out_pdf, "--std", "4")
    if rc != 0:
        fail("add-font --std 4: exit %d %s" % (rc, err))
        return
    number = int(out.split()[1])
    rows = [r for r in pdffonts(out_pdf) if r[3] == number]
    if rows != [("Helvetica", "Type 1", "no", number)]:
        fail("add-font --std 4: pdffonts gives %s" % rows)
    qpdf_clean(out_pdf)
    again = os.path.join(work, "std2.pdf")
    rc, out2, err = tool("add-font", out_pdf, again, "--std", "4", "--page", "0")
    if rc != 0 or int(out2.split()[1]) != number:
        fail("add-font --std 4 on the saved file: %s %s (expected object %d)" % (out2.strip(), err, number))
    if ("%d" % number, "0", "Helvetica") not in document_lines(again):
        fail("fonts --document does not list the registered Helvetica")
    rc, out, err = tool("add-font", base, os.path.join(work, "bad.pdf"), "--std", "14")
    if rc != 1 or os.path.exists(os.path.join(work, "bad.pdf")):
        fail("add-font --std 14: exit %d, or a file was written" % rc)


def font_config(folder):
    conf = os.path.join(folder, "fonts.conf")
    with open(conf, "w") as f:
        f.write('<?xml version="1.0"?>\n<fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n'
                % (os.path.join(folder, "fonts"), os.path.join(folder, "cache")))
    env = dict(os.environ)
    env["FONTCONFIG_FILE"] = conf
    return env


def check_system(work, base):
    tried = 0
    for path, postscript, kind, version in FONTS:
        name = os.path.basename(path)
        if not os.path.exists(path):
            skips.missing_tool(path)
            continue
        tried += 1
        folder = os.path.join(work, "fc-" + name)
        os.makedirs(os.path.join(folder, "fonts"))
        font = os.path.join(folder, "fonts", name)
        shutil.copyfile(path, font)
        env = font_config(folder)
        out_pdf = os.path.join(work, "sys-%s.pdf" % name)
        rc, out, err = tool("add-font", base, out_pdf, "--system", font, "--embed", "--text", "Tavro fonts", env=env)
        if rc != 0:
            fail("add-font --system %s: exit %d %s" % (name, rc, err))
            continue
        number = int(out.split()[1])
        rows = [r for r in pdffonts(out_pdf) if r[3] == number]
        if rows != [(postscript, kind, "yes", number)]:
            fail("add-font --system %s: pdffonts gives %s, expected %s" % (name, rows, (postscript, kind, "yes")))
        qpdf_clean(out_pdf)
        rc, info, err = run(["pdfinfo", out_pdf])
        if "PDF version:    %s" % version not in info.replace("PDF version:     ", "PDF version:    "):
            fail("add-font --system %s: pdfinfo %s, expected PDF %s" % (name, info.split("PDF version:")[-1][:10], version))
        rc, text, err = run(["pdftotext", "-f", "1", "-l", "1", out_pdf, "-"])
        if "Tavro fonts" not in text:
            fail("add-font --system %s: pdftotext finds %r" % (name, text[:80]))
        if ("%d" % number, "0", postscript) not in document_lines(out_pdf):
            fail("add-font --system %s: fonts --document does not list %d" % (name, number))
        # The same file outside the configuration is no installed font.
        elsewhere = os.path.join(work, "elsewhere-" + name)
        shutil.copyfile(path, elsewhere)
        refused = os.path.join(work, "refused-%s.pdf" % name)
        rc, out, err = tool("add-font", base, refused, "--system", elsewhere, env=env)
        if rc != 1 or "ERR_OBJECT_NOT_FOUND" not in err or os.path.exists(refused):
            fail("add-font --system of a file not installed: exit %d %s" % (rc, err.strip()))
    if tried == 0:
        skips.missing_tool("any of %s" % [p for p, _, _, _ in FONTS], "the system fonts")


def image_samples(width, height, components, bits, stride):
    """Deterministic samples, rows stride bytes apart (the padding 0xEE)."""
    row = (width * components * bits + 7) // 8
    data = bytearray()
    for y in range(height):
        data += bytes((x * 7 + y * 13 + 1) % 256 for x in range(row))
        if y + 1 < height:
            data += b"\xee" * (stride - row)
    return bytes(data), row


def pdfimages_rows(path):
    rc, out, err = run(["pdfimages", "-list", path])
    rows = []
    for line in out.splitlines()[2:]:
        p = line.split()
        # page num type width height color comp bpc ...
        rows.append((p[2], int(p[3]), int(p[4]), p[5], int(p[6]), int(p[7])))
    return rows


def check_images(work, base):
    cases = [
        # kind, width, height, bits, components, stride pad, pdfimages colour, compare the extraction
        ("gray", 7, 5, 8, 1, 0, "gray", True),
        ("rgb", 10, 4, 8, 3, 2, "rgb", True),
        ("cmyk", 3, 3, 8, 4, 1, "cmyk", None),
        ("gray", 10, 3, 1, 1, 1, "gray", None),
        ("rgb", 4, 2, 16, 3, 0, "rgb", None),
    ]
    for i, (kind, w, h, bits, comps, pad, colour, fmt) in enumerate(cases):
        row = (w * comps * bits + 7) // 8
        samples, row = image_samples(w, h, comps, bits, row + pad)
        sample_file = os.path.join(work, "samples%d" % i)
        with open(sample_file, "wb") as f:
            f.write(samples)
        out_pdf = os.path.join(work, "image%d.pdf" % i)
        args = ["add-image", base, out_pdf, w, h, row + pad, kind, bits, sample_file]
        mask = i == 1
        if mask:
            mask_file = os.path.join(work, "mask%d" % i)
            with open(mask_file, "wb") as f:
                f.write(bytes(range(0, 250, 10)))  # 5 x 5 at 8 bits
            args += ["--mask", 5, 5, 5, 8, mask_file]
        rc, out, err = tool(*args)
        what = "add-image %s %dx%d %d bits" % (kind, w, h, bits)
        if rc != 0:
            fail("%s: exit %d %s" % (what, rc, err))
            continue
        qpdf_clean(out_pdf)
        rows = pdfimages_rows(out_pdf)
        expected = [("image", w, h, colour, comps, bits)]
        if mask:
            expected.append(("smask", 5, 5, "gray", 1, 8))
        if rows != expected:
            fail("%s: pdfimages -list gives %s, expected %s" % (what, rows, expected))
        if fmt:
            prefix = os.path.join(work, "x%d" % i)
            run(["pdfimages", out_pdf, prefix])
            written = [n for n in ("-000.pgm", "-000.ppm") if os.path.exists(prefix + n)]
            if not written:
                fail("%s: pdfimages wrote no PGM or PPM" % what)
                continue
            with open(prefix + written[0], "rb") as f:
                data = f.read()
            got_w, got_h, raw = ppmimage.parse_ppm(data)
            packed = b"".join(samples[y * (row + pad):y * (row + pad) + row] for y in range(h))
            # A gray image may come out as RGB: each sample three times.
            if data.startswith(b"P6") and comps == 1:
                packed = b"".join(bytes((v, v, v)) for v in packed)
            if (got_w, got_h, raw) != (w, h, packed):
                fail("%s: pdfimages extracts other samples" % what)
    samples, _ = image_samples(4, 4, 3, 8, 12)
    short = os.path.join(work, "short")
    with open(short, "wb") as f:
        f.write(samples)
    refused = os.path.join(work, "refused-image.pdf")
    rc, out, err = tool("add-image", base, refused, 4, 4, 11, "rgb", 8, short)
    if rc != 1 or "ERR_WRONG_PARAM" not in err or os.path.exists(refused):
        fail("add-image with a stride below a row: exit %d %s" % (rc, err.strip()))


def check_corpus(work, corpus):
    """On the corpus: every fonts --document line is a fonts line, and a
    standard font added to each file gives a file qpdf accepts."""
    names = sorted(n for n in os.listdir(corpus) if n.endswith(".pdf")) if corpus and os.path.isdir(corpus) else []
    if not names:
        skips.input_absent("the sample corpus %s" % corpus, "the corpus part")
        return
    for name in names:
        path = os.path.join(corpus, name)
        rc, out, err = tool("fonts", path)
        if rc != 0 and "is protected by a password" in err:
            continue  # a file that needs its password
        listed = {(p[0], p[1], p[3]) for p in (line.split() for line in out.splitlines()) if len(p) >= 4}
        rc, out, err = tool("fonts", path, "--document")
        if rc != 0:
            fail("fonts --document %s: exit %d %s" % (name, rc, err.strip()[:300]))
        for line in out.splitlines():
            if tuple(line.split()) not in listed:
                fail("fonts --document %s: %s is not in fonts' listing" % (name, line))
        out_pdf = os.path.join(work, "corpus-" + name)
        rc, out, err = tool("add-font", path, out_pdf, "--std", "5")
        if rc != 0:
            fail("add-font --std 5 %s: exit %d %s" % (name, rc, err.strip()[:300]))
            continue
        qpdf_clean(out_pdf)


def main():
    global TOOL
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    TOOL = sys.argv[1]
    corpus = sys.argv[2] if len(sys.argv) == 3 else None
    for t in ("qpdf", "pdffonts", "pdfimages", "pdfinfo", "pdftotext"):
        if shutil.which(t) is None:
            skips.missing_tool(t)
            return SKIP
    work = tempfile.mkdtemp(prefix="docfonts-check-")
    try:
        base = os.path.join(work, "base.pdf")
        base_file(base)
        check_document_listing(work, base)
        check_standard(work, base)
        check_system(work, base)
        check_images(work, base)
        check_corpus(work, corpus)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("docfonts check: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
