#!/usr/bin/env python3
"""Checks that a filled form whose AcroForm says NeedAppearances looks the
same in every reader, a table of scripts (Cyrillic, Greek, Arabic, Hebrew,
CJK, Devanagari), each filled into a text field of a small form that also
holds a combo box showing a Greek option and a check box with no look for
its Off state:

  field-set saves an incremental update that qpdf --check finds clean, in
  which the AcroForm has no NeedAppearances and the check box's N holds an
  Off look; pdftotext reads the text field's and the combo box's values in
  their rectangles; pdftoppm and mutool draw ink there where the unfilled
  form showed none, covering much the same pixels as render --annots (so no
  empty boxes); render --annots draws the saved file as it drew the form
  holding the same value before the save
  a form one of whose widgets cannot be read as a field keeps
  NeedAppearances after field-set, the other field filled
  field-set of the value a field already holds writes the flag back as read;
  a form without the flag keeps the check box's looks as they were

Usage: need-appearances-check.py TAVRO_TOOL. Exits 77 (skipped) when qpdf,
pdftoppm, mutool, pdftotext, convert or fc-list is missing, or when no
installed font has the characters of a script (that row is skipped alone)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
import skips  # noqa: E402

SKIP = 77
DPI = 100
S = DPI / 72
PAGE_W, PAGE_H = 300, 200
failures = []

SCRIPTS = {
    "cyrillic": "Привет мир",
    "greek": "Καλημέρα",
    "arabic": "مرحبا بالعالم",
    "hebrew": "שלום עולם",
    "cjk": "你好世界",
    "devanagari": "नमस्ते दुनिया",
}
PROBE = {"cyrillic": "П", "greek": "Κ", "arabic": "م", "hebrew": "ש", "cjk": "你", "devanagari": "न"}
TEXT_RECT = (20, 140, 280, 170)
COMBO_RECT = (20, 90, 200, 115)
CHECK_RECT = (230, 90, 250, 110)
COMBO_VALUE = "Ελλάδα"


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


def fixture(path, flag=True, value=None, broken=False):
    """The form: a text field (holding value when given, without a look), a
    combo box showing a Greek option (without a look) and a check box whose
    N has its on state only; broken adds a widget given directly among the
    page's annotations, which no field object can stand for."""
    mark = pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources 42 0 R",
                           b"0 g BT /ZaDb 16 Tf 3 4 Td (4) Tj ET")
    v = " /V %s" % utf16(value) if value else ""
    objs = {2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            10: ("<< /FT /Tx /T (name) /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [%d %d %d %d] "
                 "/DA (/Helv 14 Tf 0 g)%s >>" % (TEXT_RECT + (v,))).encode(),
            11: ("<< /FT /Ch /Ff 131072 /T (land) /Type /Annot /Subtype /Widget /F 4 /P 3 0 R "
                 "/Rect [%d %d %d %d] /DA (/Helv 12 Tf 0 g) /Opt [(Latin) %s] /V %s >>" %
                 (COMBO_RECT + (utf16(COMBO_VALUE), utf16(COMBO_VALUE)))).encode(),
            12: ("<< /FT /Btn /T (agree) /V /Off /AS /Off /Type /Annot /Subtype /Widget /F 4 /P 3 0 R "
                 "/Rect [%d %d %d %d] /DA (/ZaDb 0 Tf 0 g) /MK << /BC [0 0 0] >> /AP << /N << /Yes 30 0 R >> >> >>" %
                 CHECK_RECT).encode(),
            30: mark,
            40: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            41: b"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
            42: b"<< /Font << /ZaDb 41 0 R >> >>"}
    annots = "10 0 R 11 0 R 12 0 R"
    if broken:
        annots += " << /Type /Annot /Subtype /Widget /FT /Tx /T (loose) /Rect [20 20 200 40] /DA (/Helv 12 Tf 0 g) >>"
    need = " /NeedAppearances true" if flag else ""
    objs[1] = ("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R] /DA (/Helv 0 Tf 0 g) "
               "/DR << /Font << /Helv 40 0 R /ZaDb 41 0 R >> >>%s >> >>" % need).encode()
    objs[3] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Annots [%s] >>" % (PAGE_W, PAGE_H, annots)).encode()
    pdfwrite.write(path, objs)


def catalog(path):
    """The catalog as qpdf shows it, its AcroForm inline."""
    return run(["qpdf", "--show-object=1", path]).stdout.decode("latin-1")


def check_box_states(path):
    """The state names of the check box's N, as qpdf shows its objects."""
    widget = run(["qpdf", "--show-object=12", path]).stdout.decode("latin-1")
    m = re.search(r"/N\s*<<(.*?)>>", widget)
    if not m:
        m = re.search(r"/N\s*(\d+) 0 R", widget)
        if not m:
            return set()
        inner = run(["qpdf", "--show-object=%s" % m.group(1), path]).stdout.decode("latin-1")
        return set(re.findall(r"/(\w+)\s+\d+ 0 R", inner))
    return set(re.findall(r"/(\w+)\s+\d+ 0 R", m.group(1)))


def plain(text):
    """Text without white space, bidirectional marks and joiners."""
    return re.sub(r"[\s\u200c-\u200f\u202a-\u202e\u2066-\u2069]", "", text)


def text_in(path, rect):
    x0, y0, x1, y1 = rect
    r = run(["pdftotext", "-r", "72", "-x", str(x0), "-y", str(PAGE_H - y1), "-W", str(x1 - x0), "-H", str(y1 - y0),
             path, "-"])
    return r.stdout.decode("utf-8", errors="replace")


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
    with open(out, "rb") as f:
        return ppmimage.parse_ppm(f.read())


def ink_mask(img, rect, limit=110):
    """The pixels inside a rectangle (two pixels in from its edges, past any
    border) darker than limit (mean of the channels), as a set of (x, y)."""
    w, h, px = img
    x0, y0, x1, y1 = rect
    box = (int(x0 * S) + 3, int((PAGE_H - y1) * S) + 3, int(x1 * S) - 3, int((PAGE_H - y0) * S) - 3)
    dark = set()
    for y in range(max(box[1], 0), min(box[3], h)):
        for x in range(max(box[0], 0), min(box[2], w)):
            o = (y * w + x) * 3
            if px[o] + px[o + 1] + px[o + 2] < 3 * limit:
                dark.add((x, y))
    return dark


def near(a, b, b_ink):
    """Whether two dark masks cover much the same pixels: a one-pixel shift
    or another smoothing is allowed, other glyphs (or empty boxes) are not."""
    if not a or not b:
        return False
    grown = {(x + dx, y + dy) for (x, y) in b_ink for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    outside = sum(1 for p in a if p not in grown)
    return outside <= 0.1 * len(a) and 0.6 <= len(a) / len(b) <= 1.6


def check_script(script, text, scratch, tavro):
    base = os.path.join(scratch, script + "-form.pdf")
    fixture(base)
    before = os.path.join(scratch, script + "-before.pdf")
    fixture(before, value=text)
    out = os.path.join(scratch, script + "-filled.pdf")
    run([tavro, "field-set", base, out, "name", text])
    r = run(["qpdf", "--check", out], check=False)
    if r.returncode != 0 or b"WARNING" in r.stdout + r.stderr:
        fail("%s: qpdf --check: %s" % (script, (r.stdout + r.stderr).decode(errors="replace")[-300:]))
    with open(base, "rb") as f, open(out, "rb") as g:
        if not g.read().startswith(f.read()):
            fail("%s: the save is not an update of the file" % script)
    if "/NeedAppearances" in catalog(out):
        fail("%s: the saved AcroForm still has NeedAppearances" % script)
    states = check_box_states(out)
    if states != {"Off", "Yes"}:
        fail("%s: the check box's N holds %s, not Off and Yes" % (script, sorted(states)))
    for what, rect, value in (("text field", TEXT_RECT, text), ("combo box", COMBO_RECT, COMBO_VALUE)):
        got = text_in(out, rect)
        if "?" in got or plain(value) not in plain(got):
            fail("%s %s: pdftotext reads %r, not %r" % (script, what, got.strip(), value))
    unfilled = drawn(base, "pdftoppm", scratch, tavro)
    images = {tool: drawn(out, tool, scratch, tavro) for tool in ("pdftoppm", "mutool", "tavro")}
    if ink_mask(unfilled, TEXT_RECT):
        fail("%s: pdftoppm draws ink in the unfilled text field" % script)
    for what, rect in (("text field", TEXT_RECT), ("combo box", COMBO_RECT)):
        ours = ink_mask(images["tavro"], rect)
        if not ours:
            fail("%s %s: render --annots draws no text" % (script, what))
            continue
        for peer in ("pdftoppm", "mutool"):
            mask = ink_mask(images[peer], rect)
            if not near(ours, mask, ink_mask(images[peer], rect, 200)):
                fail("%s %s: ours (%d dark pixels) and %s (%d) draw different text" %
                     (script, what, len(ours), peer, len(mask)))
    # What the window showed while the flag stood is what it shows now.
    shown = ink_mask(drawn(before, "tavro", scratch, tavro), TEXT_RECT)
    if shown != ink_mask(images["tavro"], TEXT_RECT):
        fail("%s: render --annots draws the text field otherwise after the save" % script)


def check_kept(scratch, tavro):
    # A widget no field object stands for: its look is not ours, so readers
    # still have to build it.
    broken = os.path.join(scratch, "broken.pdf")
    fixture(broken, broken=True)
    out = os.path.join(scratch, "broken-filled.pdf")
    run([tavro, "field-set", broken, out, "name", SCRIPTS["cyrillic"]])
    if "/NeedAppearances true" not in catalog(out):
        fail("a form with an unreadable widget lost NeedAppearances")
    if "name Tx " + SCRIPTS["cyrillic"] not in run([tavro, "fields", out]).stdout.decode("utf-8"):
        fail("a form with an unreadable widget: the field was not filled")
    # The value the field holds: nothing changes, the flag stays.
    held = os.path.join(scratch, "held.pdf")
    fixture(held, value=SCRIPTS["greek"])
    out = os.path.join(scratch, "held-saved.pdf")
    run([tavro, "field-set", held, out, "name", SCRIPTS["greek"]])
    if "/NeedAppearances true" not in catalog(out) or check_box_states(out) != {"Yes"}:
        fail("field-set of the value held changed the form")
    # Without the flag the other widgets keep their looks.
    plain_form = os.path.join(scratch, "plain.pdf")
    fixture(plain_form, flag=False)
    out = os.path.join(scratch, "plain-filled.pdf")
    run([tavro, "field-set", plain_form, out, "name", SCRIPTS["greek"]])
    if check_box_states(out) != {"Yes"}:
        fail("a form without NeedAppearances: the check box's looks changed")


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    tavro = argv[1]
    for tool in ("qpdf", "pdftoppm", "mutool", "pdftotext", "convert", "fc-list"):
        if shutil.which(tool) is None:
            skips.missing_tool(tool)
            return SKIP
    ran = 0
    with tempfile.TemporaryDirectory() as scratch:
        check_kept(scratch, tavro)
        for script, text in SCRIPTS.items():
            if not run(["fc-list", ":charset=%x" % ord(PROBE[script]), "file"]).stdout.strip():
                # install-deps.sh installs a font for every script here.
                skips.missing_tool("a font for " + script, script)
                continue
            ran += 1
            check_script(script, text, scratch, tavro)
    if ran == 0:
        return SKIP
    print("%d scripts, %d failures" % (ran, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
