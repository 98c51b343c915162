#!/usr/bin/env python3
"""Checks the text tavro-tool writes into appearances and page content in
scripts other than Latin, a table of scripts (Cyrillic, Greek, Arabic,
Hebrew, CJK, Korean, Devanagari, Thai) by kinds (single-line, multi-line and comb
text fields, an editable combo box, a list box, a free text annotation, a
text watermark, a signature field signed by a signer named in the script,
and page text in Helvetica replaced by edit --set-text with Latin and the
script's text, the Latin kept in Helvetica):

  field-set and annot-add save a file qpdf --check finds clean, in which
  every font the new appearances use is embedded (pdffonts)
  pdftotext reads each text back inside its rectangle (white space and
  bidirectional marks aside), with no "?"
  pdftoppm, mutool draw and tavro-tool render --annots all draw ink inside
  each rectangle, and the ink of ours and of each peer covers much the same
  pixels (a "?" for every character would not)

Usage: scripts-check.py TAVRO_TOOL. Exits 77 (skipped) when qpdf, pdftoppm,
mutool, pdftotext or pdffonts is missing, or when no installed font has the
characters of a script (that row is then skipped alone); without openssl the
signature rows alone are skipped."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77
DPI = 100
S = DPI / 72
PAGE_W, PAGE_H = 500, 400
failures = []

SCRIPTS = {
    "cyrillic": "Привет мир",
    "greek": "Καλημέρα κόσμε",
    "arabic": "مرحبا بالعالم",
    "hebrew": "שלום עולם",
    "cjk": "你好世界",
    "korean": "안녕하세요 세계",
    "devanagari": "नमस्ते दुनिया",
    "thai": "สวัสดีชาวโลก",
}
# One character of each script whose font fc-list is asked for.
PROBE = {"cyrillic": "П", "greek": "Κ", "arabic": "م", "hebrew": "ש", "cjk": "你", "korean": "안", "devanagari": "न", "thai": "ส"}

# Field name: (rect, entries)
FIELDS = {
    "single": ((20, 340, 240, 362), "/FT /Tx"),
    "multi": ((20, 270, 240, 330), "/FT /Tx /Ff 4096"),
    "comb": ((20, 230, 240, 252), "/FT /Tx /Ff 16777216 /MaxLen 16"),
    "combo": ((260, 340, 480, 362), "/FT /Ch /Ff 393216"),
    "list": ((260, 250, 480, 330), "/FT /Ch"),
}
FREE_TEXT = (20, 60, 300, 160)
WATERMARK = (20, 170, 300, 220)
SIGNATURE = (20, 100, 320, 160)
# The page text that edit --set-text replaces, and where it stands.
PAGE_TEXT = (20, 20, 480, 50)


def run(args, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and r.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:800]))
    return r


def fail(what):
    failures.append(what)
    print("FAIL " + what)


def utf16(text):
    return "<FEFF%s>" % text.encode("utf-16-be").hex().upper()


def fixture(path, text):
    objs = {2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            40: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}
    kids = []
    for i, (name, (rect, entries)) in enumerate(FIELDS.items()):
        extra = " /Opt [(Latin) %s]" % utf16(text) if name == "list" else ""
        objs[10 + i] = ("<< %s /T (%s) /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [%d %d %d %d] "
                        "/DA (/Helv 12 Tf 0 g) /MK << /BG [0.9 0.9 1] >>%s >>" %
                        ((entries, name) + rect + (extra,))).encode()
        kids.append(10 + i)
    refs = " ".join("%d 0 R" % k for k in kids)
    objs[1] = ("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%s] /DA (/Helv 0 Tf 0 g) "
               "/DR << /Font << /Helv 40 0 R >> >> >> >>" % refs).encode()
    objs[3] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Annots [%s] >>" % (PAGE_W, PAGE_H, refs)).encode()
    pdfwrite.write(path, objs)


def text_page(path):
    """A page showing one word in Helvetica, for edit --set-text."""
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            3: ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 4 0 R >> >> "
                "/Contents 5 0 R >>" % (PAGE_W, PAGE_H)).encode(),
            4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}
    content = b"BT /F1 18 Tf %d %d Td (Hello) Tj ET" % (PAGE_TEXT[0] + 4, PAGE_TEXT[1] + 10)
    objs[5] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
    pdfwrite.write(path, objs)


def signature_page(path):
    """A page with one empty signature field."""
    objs = {2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            10: ("<< /FT /Sig /T (sig) /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [%d %d %d %d] >>" %
                 SIGNATURE).encode(),
            1: b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>",
            3: ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Annots [10 0 R] >>" % (PAGE_W, PAGE_H)).encode()}
    pdfwrite.write(path, objs)


def signing_file(scratch, key, name, label):
    """A PKCS#12 file (password "pw") whose certificate names name."""
    cert = os.path.join(scratch, label + "-cert.pem")
    p12 = os.path.join(scratch, label + ".p12")
    run(["openssl", "req", "-x509", "-key", key, "-utf8", "-subj", "/CN=%s/O=Example" % name, "-days", "2",
         "-out", cert])
    run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12, "-passout", "pass:pw"])
    return p12


def plain(text):
    """Text without white space, bidirectional marks and joiners."""
    return re.sub(r"[\s\u200c-\u200f\u202a-\u202e\u2066-\u2069]", "", text)


def text_in(path, rect):
    x0, y0, x1, y1 = rect
    r = run(["pdftotext", "-r", "72", "-x", str(x0), "-y", str(PAGE_H - y1), "-W", str(x1 - x0), "-H", str(y1 - y0),
             path, "-"])
    return r.stdout.decode("utf-8", errors="replace")


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]


def ink_mask(img, rect, limit=110):
    """The pixels inside a rectangle (one pixel in from its edges) darker
    than limit (mean of the channels), as a set of (x, y)."""
    w, h, px = img
    x0, y0, x1, y1 = rect
    box = (int(x0 * S) + 2, int((PAGE_H - y1) * S) + 2, int(x1 * S) - 2, int((PAGE_H - y0) * S) - 2)
    dark = set()
    for y in range(max(box[1], 0), min(box[3], h)):
        for x in range(max(box[0], 0), min(box[2], w)):
            o = (y * w + x) * 3
            if px[o] + px[o + 1] + px[o + 2] < 3 * limit:
                dark.add((x, y))
    return dark


def drawn(path, tool, scratch, tavro):
    out = os.path.join(scratch, "%s-%s.ppm" % (os.path.basename(path)[:-4], tool))
    if tool == "pdftoppm":
        run(["pdftoppm", "-r", str(DPI), "-singlefile", path, out[:-4]])
    elif tool == "mutool":
        run(["mutool", "draw", "-q", "-r", str(DPI), "-o", out, path])
    else:
        png = out[:-4] + ".png"
        run([tavro, "render", path, "-o", png, "--dpi", str(DPI), "--annots"])
        run(["convert", png, "-depth", "8", out])
    return read_ppm(out)


def near(a, b, b_ink):
    """Whether two dark masks cover much the same pixels: a one-pixel shift
    or the peers' different smoothing is allowed, other glyphs are not.
    b_ink is all of b's ink, lighter pixels too: poppler draws the thin
    stems of a hinted font (the Korean ones) lighter than dark."""
    if not a or not b:
        return False
    grown = {(x + dx, y + dy) for (x, y) in b_ink for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    outside = sum(1 for p in a if p not in grown)
    return outside <= 0.1 * len(a) and 0.6 <= len(a) / len(b) <= 1.6


def check_file(label, path, rects, text, scratch, tavro, parts=None):
    """parts: pieces of text each read back on its own (default: the whole
    text); pdftotext may put a Latin word after right-to-left text whose
    paragraph it takes as right to left."""
    r = run(["qpdf", "--check", path], check=False)
    if r.returncode != 0:
        fail("%s: qpdf --check: %s" % (label, r.stdout.decode(errors="replace")[-300:]))
    fonts = run(["pdffonts", path]).stdout.decode(errors="replace").splitlines()[2:]
    for line in fonts:
        if "CID TrueType" in line and " no " in line[60:]:
            fail("%s: a fallback font is not embedded: %s" % (label, line))
    images = {tool: drawn(path, tool, scratch, tavro) for tool in ("pdftoppm", "mutool", "tavro")}
    for kind, rect in rects.items():
        got = text_in(path, rect)
        if "?" in got or any(plain(part) not in plain(got) for part in (parts or [text])):
            fail("%s %s: pdftotext reads %r, not %r" % (label, kind, got.strip(), text))
        masks = {tool: ink_mask(img, rect) for tool, img in images.items()}
        inks = {tool: ink_mask(img, rect, 200) for tool, img in images.items()}
        for tool, mask in masks.items():
            if not mask:
                fail("%s %s: %s draws no text" % (label, kind, tool))
        for peer in ("pdftoppm", "mutool"):
            if masks["tavro"] and masks[peer] and not near(masks["tavro"], masks[peer], inks[peer]):
                fail("%s %s: ours (%d dark pixels) and %s (%d) draw different text" %
                     (label, kind, len(masks["tavro"]), peer, len(masks[peer])))


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    tavro = argv[1]
    for tool in ("qpdf", "pdftoppm", "mutool", "pdftotext", "pdffonts", "convert", "fc-list"):
        if shutil.which(tool) is None:
            skips.missing_tool(tool)
            return SKIP
    ran = 0
    with tempfile.TemporaryDirectory() as scratch:
        key = os.path.join(scratch, "key.pem")
        can_sign = shutil.which("openssl") is not None
        if can_sign:
            run(["openssl", "ecparam", "-genkey", "-name", "prime256v1", "-noout", "-out", key])
        else:
            skips.missing_tool("openssl", "signature fields")
        unsigned = os.path.join(scratch, "signature.pdf")
        signature_page(unsigned)
        for script, text in SCRIPTS.items():
            probe = run(["fc-list", ":charset=%x" % ord(PROBE[script]), "file"]).stdout.strip()
            if not probe:
                # install-deps.sh installs a font for every script here.
                skips.missing_tool("a font for " + script, script)
                continue
            ran += 1
            base = os.path.join(scratch, script + "-form.pdf")
            fixture(base, text)
            form = os.path.join(scratch, script + "-filled.pdf")
            args = [tavro, "field-set", base, form]
            for name in FIELDS:
                args += [name, text]
            run(args)
            check_file(script + " form", form, {k: v[0] for k, v in FIELDS.items()}, text, scratch, tavro)
            annot = os.path.join(scratch, script + "-freetext.pdf")
            run([tavro, "annot-add", base, annot, "--page", "1", "--type", "FreeText", "--rect"] +
                [str(v) for v in FREE_TEXT] + ["--contents", text, "--da", "/Helv 14 Tf 0 0 1 rg", "--full"])
            check_file(script + " free text", annot, {"free text": FREE_TEXT}, text, scratch, tavro)
            mark = os.path.join(scratch, script + "-watermark.pdf")
            run([tavro, "annot-add", base, mark, "--page", "1", "--type", "Watermark", "--rect"] +
                [str(v) for v in WATERMARK] + ["--text", text, "--font", "Helvetica", "--size", "20", "--full"])
            check_file(script + " watermark", mark, {"watermark": WATERMARK}, text, scratch, tavro)
            if can_sign:
                signed = os.path.join(scratch, script + "-signed.pdf")
                run([tavro, "field-sign", unsigned, signed, "sig", "--p12", signing_file(scratch, key, text, script),
                     "--p12-password", "pw"])
                check_file(script + " signature", signed, {"signature": SIGNATURE}, text, scratch, tavro)
            page = os.path.join(scratch, script + "-page.pdf")
            text_page(page)
            edited = os.path.join(scratch, script + "-edited.pdf")
            run([tavro, "edit", page, edited, "--page", "1", "--set-text", "0", "Ok " + text])
            check_file(script, edited, {"page text": PAGE_TEXT}, "Ok " + text, scratch, tavro, ["Ok", text])
            fonts = run(["pdffonts", edited]).stdout.decode(errors="replace")
            if "Helvetica" not in fonts:
                fail("%s page text: the Latin is no longer shown in Helvetica: %s" % (script, fonts))
    if ran == 0:
        return SKIP
    print("%d passed, %d failed" % (ran - len({f.split()[0] for f in failures}), len({f.split()[0] for f in failures})))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
