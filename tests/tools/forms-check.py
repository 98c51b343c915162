#!/usr/bin/env python3
"""Checks tavro-tool's text fields against qpdf, pdftoppm, mutool and
pdftotext (and pikepdf when it is installed):

  field-set of ASCII, Greek, CJK, multi-line, MaxLen, right-aligned, comb
  and quarter-turned text fields: qpdf --check is clean; V is a PDF text
  string, UTF-16BE with its mark exactly when the text needs it; every N
  stream's Resources hold the font its Tf names; fields prints the values;
  pdftoppm and mutool draw ink inside each filled widget's Rect where the
  file had none, and the rest of the page as before; pdftotext over a
  Rect gives the Latin values
  a Password field: no V in the file, ink drawn, no letter of the value in
  pdftotext's text
  field-look --font on a widget whose resources are shared with a check
  box: the check box draws as before
  fields-reset brings back the defaults; field-info and field-render work
  a Parent cycle: fields exits 1 with a structure error within limits

Usage: forms-check.py TAVRO_TOOL. Exits 77 (skipped) when qpdf, pdftoppm,
mutool or pdftotext is missing."""
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402

SKIP = 77
DPI = 100
S = DPI / 72
PAGE_W, PAGE_H = 400, 600
failures = []


def run(args, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and r.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:800]))
    return r


def fail(what):
    failures.append(what)
    print("FAIL " + what)


# name: (rect, extra field entries, value set)
FIELDS = {
    "ascii": ((20, 540, 200, 560), "", "Hello"),
    "greek": ((20, 500, 200, 520), "", "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"),
    "cjk": ((20, 460, 200, 480), "", "\u65e5\u672c\u8a9e"),
    "multi": ((20, 380, 200, 440), "/Ff 4096", "first\nsecond"),
    "maxlen": ((20, 340, 200, 360), "/MaxLen 4", "abcdefgh"),
    "right": ((20, 300, 200, 320), "/Q 2", "Right"),
    "comb": ((20, 260, 200, 280), "/Ff 16777216 /MaxLen 6", "ABCDEF"),
    "turned": ((250, 300, 270, 500), "/MK << /R 90 >>", "Upward"),
    "secret": ((20, 220, 200, 240), "/Ff 8192", "hunter"),
}
LATIN = {"ascii": "Hello", "maxlen": "abcd", "right": "Right"}
CHECK_RECT = (250, 520, 270, 540)


def fixture(path):
    objs = {2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            40: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            41: b"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
            42: b"<< /Font << /ZaDb 41 0 R /Helv 40 0 R >> >>"}
    kids = []
    n = 10
    for name, (rect, extra, _) in FIELDS.items():
        objs[n] = ("<< /FT /Tx /T (%s) /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [%d %d %d %d] "
                   "/DA (/Helv 12 Tf 0 g) %s >>" % ((name,) + rect + (extra,))).encode()
        kids.append(n)
        n += 1
    # A check box and a text field whose streams share one resource dictionary.
    box = pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources 42 0 R",
                          b"0 g BT /ZaDb 16 Tf 2 4 Td (4) Tj ET")
    objs[30] = box
    objs[31] = pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources 42 0 R", b"")
    objs[n] = ("<< /FT /Btn /T (check) /V /Yes /AS /Yes /Type /Annot /Subtype /Widget /F 4 /P 3 0 R "
               "/Rect [%d %d %d %d] /AP << /N << /Yes 30 0 R /Off 31 0 R >> >> >>" % CHECK_RECT).encode()
    kids.append(n)
    n += 1
    objs[n] = (b"<< /FT /Tx /T (shared) /V (Shared) /Type /Annot /Subtype /Widget /F 4 /P 3 0 R "
               b"/Rect [20 180 200 200] /DA (/Helv 12 Tf 0 g) /AP << /N 32 0 R >> >>")
    objs[32] = pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 180 20] /Resources 42 0 R",
                               b"/Tx BMC BT 0 g /Helv 12 Tf 2 5 Td (Shared) Tj ET EMC")
    kids.append(n)
    refs = " ".join("%d 0 R" % k for k in kids)
    objs[1] = ("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%s] /DA (/Helv 0 Tf 0 g) "
               "/DR << /Font << /Helv 40 0 R /ZaDb 41 0 R >> >> >> >>" % refs).encode()
    objs[3] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Annots [%s] >>" % (PAGE_W, PAGE_H, refs)).encode()
    pdfwrite.write(path, objs)
    return {name: 10 + i for i, name in enumerate(FIELDS)}


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]


def render(path, tool, out):
    if tool == "pdftoppm":
        run(["pdftoppm", "-r", str(DPI), "-singlefile", path, out[:-4]])
    else:
        run(["mutool", "draw", "-q", "-r", str(DPI), "-o", out, path])
    return read_ppm(out)


def pixel_box(rect):
    """Rect (user space) as whole pixels, inwards by one pixel."""
    x0, y0, x1, y1 = rect
    return (int(x0 * S) + 1, int((PAGE_H - y1) * S) + 1, int(x1 * S) - 1, int((PAGE_H - y0) * S) - 1)


def ink(img, box):
    w, _, px = img
    x0, y0, x1, y1 = box
    count = 0
    for y in range(y0, y1):
        row = px[(y * w + x0) * 3:(y * w + x1) * 3]
        count += sum(1 for i in range(0, len(row), 3) if row[i:i + 3] != b"\xff\xff\xff")
    return count


def differs_outside(a, b, boxes):
    """Pixels that differ between a and b outside every box (outwards by 2)."""
    w, h, pa = a
    _, _, pb = b
    grown = [(x0 - 3, y0 - 3, x1 + 3, y1 + 3) for x0, y0, x1, y1 in boxes]
    out = 0
    for y in range(h):
        r0, r1 = y * w * 3, (y + 1) * w * 3
        if pa[r0:r1] == pb[r0:r1]:
            continue
        for x in range(w):
            i = r0 + x * 3
            if pa[i:i + 3] != pb[i:i + 3] and not any(g[0] <= x < g[2] and g[1] <= y < g[3] for g in grown):
                out += 1
    return out


def show_object(path, num):
    return run(["qpdf", "--show-object=%d" % num, path]).stdout.decode("latin-1")


def value_bytes(obj_text):
    """The raw V of a shown object: ('hex', bytes) or ('literal', text)."""
    m = re.search(r"/V <([0-9a-fA-F]*)>", obj_text)
    if m:
        return bytes.fromhex(m.group(1))
    m = re.search(r"/V \(((?:\\.|[^\\)])*)\)", obj_text)
    return m.group(1).encode("latin-1") if m else None


def ref_of(obj_text, key):
    m = re.search(key + r" (\d+) 0 R", obj_text)
    return int(m.group(1)) if m else None


def check_stream_fonts(path, num, name):
    """The widget's N stream names in Tf only fonts its Resources hold."""
    widget = show_object(path, num)
    n = ref_of(widget, r"/N")
    if n is None:
        fail("%s: no N stream" % name)
        return
    data = run(["qpdf", "--show-object=%d" % n, "--filtered-stream-data", path]).stdout.decode("latin-1")
    dictionary = show_object(path, n)
    used = set(re.findall(r"/([A-Za-z0-9]+) [0-9.]+ Tf", data))
    if not used:
        fail("%s: the N stream has no Tf" % name)
    res = re.search(r"/Resources (\d+) 0 R", dictionary)
    res_text = show_object(path, int(res.group(1))) if res else dictionary
    for font in used:
        if not re.search(r"/Font << [^>]*/%s \d+ 0 R" % font, res_text) and not re.search(
                r"/Font (\d+) 0 R", res_text):
            fail("%s: the N stream names /%s, which its Resources lack" % (name, font))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    for t in ("qpdf", "pdftoppm", "mutool", "pdftotext"):
        if not shutil.which(t):
            print("skipped: %s missing" % t)
            return SKIP
    try:
        import pikepdf
    except ImportError:
        pikepdf = None
    tmp = tempfile.mkdtemp(prefix="forms-check-")
    try:
        src = os.path.join(tmp, "form.pdf")
        out = os.path.join(tmp, "filled.pdf")
        numbers = fixture(src)
        args = [tool, "field-set", src, out]
        for name, (_, _, value) in FIELDS.items():
            args += [name, value]
        run(args)
        chk = run(["qpdf", "--check", out], check=False)
        if chk.returncode != 0 or b"WARNING" in chk.stdout + chk.stderr:
            fail("qpdf --check: %s" % (chk.stdout + chk.stderr).decode(errors="replace")[:400])
        # The file grew by an update: the original bytes come first.
        with open(src, "rb") as f, open(out, "rb") as g:
            if not g.read().startswith(f.read()):
                fail("field-set did not save incrementally")

        # Values: PDFDocEncoding when it suffices, else UTF-16BE with its mark.
        for name, (_, _, value) in FIELDS.items():
            expected = value[:4] if name == "maxlen" else value
            raw = value_bytes(show_object(out, numbers[name]))
            if name == "secret":
                if raw is not None:
                    fail("secret: V is in the file")
                continue
            if raw is None:
                fail("%s: no V" % name)
                continue
            needs_utf16 = any(ord(c) > 126 for c in expected)
            if raw.startswith(b"\xfe\xff") != needs_utf16:
                fail("%s: V %r is not in the form its text needs" % (name, raw[:12]))
            if needs_utf16 and raw[2:].decode("utf-16-be") != expected:
                fail("%s: V reads %r" % (name, raw[2:].decode("utf-16-be", "replace")))
            check_stream_fonts(out, numbers[name], name)
        if pikepdf:
            with pikepdf.open(out) as pdf:
                for annot in pdf.pages[0].Annots:
                    name = str(annot.get("/T", ""))
                    if name in FIELDS and name != "secret":
                        expected = FIELDS[name][2][:4] if name == "maxlen" else FIELDS[name][2]
                        if str(annot.V) != expected:
                            fail("pikepdf: %s reads %r" % (name, str(annot.V)))
        listing = run([tool, "fields", out]).stdout.decode("utf-8")
        for name in LATIN:
            if "%s Tx %s" % (name, LATIN[name]) not in listing:
                fail("fields: no line for %s %s" % (name, LATIN[name]))
        if "secret Tx hunter" in listing:
            fail("fields shows the password")

        # Other readers draw the values where the file drew nothing.
        boxes = [pixel_box(r) for r, _, _ in FIELDS.values()]
        for peer in ("pdftoppm", "mutool"):
            before = render(src, peer, os.path.join(tmp, "before-%s.ppm" % peer))
            after = render(out, peer, os.path.join(tmp, "after-%s.ppm" % peer))
            for name, (rect, _, _) in FIELDS.items():
                box = pixel_box(rect)
                if ink(before, box) != 0:
                    fail("%s: %s drew ink before" % (peer, name))
                if ink(after, box) == 0:
                    fail("%s: %s draws nothing" % (peer, name))
            outside = differs_outside(before, after, boxes)
            if outside:
                fail("%s: %d pixels changed outside the widgets" % (peer, outside))
        for name, text in LATIN.items():
            rect = FIELDS[name][0]
            got = run(["pdftotext", "-x", str(rect[0]), "-y", str(PAGE_H - rect[3]), "-W", str(rect[2] - rect[0]),
                       "-H", str(rect[3] - rect[1]), "-r", "72", out, "-"]).stdout.decode("utf-8")
            if got.strip() != text:
                fail("pdftotext %s: %r" % (name, got.strip()))
        rect = FIELDS["secret"][0]
        got = run(["pdftotext", "-x", str(rect[0]), "-y", str(PAGE_H - rect[3]), "-W", str(rect[2] - rect[0]),
                   "-H", str(rect[3] - rect[1]), "-r", "72", out, "-"]).stdout.decode("utf-8")
        if any(c in got for c in "hunter"):
            fail("pdftotext shows letters of the password: %r" % got)

        # A new font on a widget whose resources a check box shares.
        looked = os.path.join(tmp, "looked.pdf")
        run([tool, "field-look", out, looked, "shared", "--font", "Courier"])
        run(["qpdf", "--check", looked])
        for peer in ("pdftoppm", "mutool"):
            a = render(out, peer, os.path.join(tmp, "a-%s.ppm" % peer))
            b = render(looked, peer, os.path.join(tmp, "b-%s.ppm" % peer))
            outside = differs_outside(a, b, [pixel_box((20, 180, 200, 200))])
            if outside:
                fail("%s: field-look changed %d pixels outside its widget" % (peer, outside))
            if ink(b, pixel_box(CHECK_RECT)) == 0:
                fail("%s: the check box lost its mark" % peer)
        info = run([tool, "field-info", looked, "shared"]).stdout.decode()
        if "da-font Cour" not in info or "kind 3 text" not in info:
            fail("field-info: %s" % info[:300])

        # Reset: the defaults (none here) come back.
        reset = os.path.join(tmp, "reset.pdf")
        run([tool, "fields-reset", out, reset, "ascii"])
        if "ascii Tx -" not in run([tool, "fields", reset]).stdout.decode():
            fail("fields-reset left a value in ascii")
        png = os.path.join(tmp, "ascii.png")
        run([tool, "field-render", out, "ascii", "-o", png, "--dpi", "144"])
        if not os.path.getsize(png):
            fail("field-render wrote nothing")

        # A Parent chain that leads back: a structure error, quickly.
        loop = os.path.join(tmp, "loop.pdf")
        pdfwrite.write(loop, {
            1: b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>",
            2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [11 0 R] >>",
            10: b"<< /T (a) /Kids [11 0 R] /Parent 11 0 R >>",
            11: b"<< /FT /Tx /T (b) /Parent 10 0 R /Kids [10 0 R] /Type /Annot /Subtype /Widget /Rect [0 0 10 10] >>",
        })

        # CPU time capped, memory measured (an address-space cap would stop
        # a sanitizer build before it starts).
        def limits():
            resource.setrlimit(resource.RLIMIT_CPU, (20, 20))
        p = subprocess.Popen([tool, "fields", loop], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             preexec_fn=limits)
        _, status, usage = os.wait4(p.pid, 0)
        err = p.stderr.read()
        code = os.waitstatus_to_exitcode(status)
        if code != 1 or b"ERR_PDF_STRUCTURE" not in err:
            fail("fields on a Parent cycle: exit %d, %r" % (code, err[:300]))
        if usage.ru_maxrss > 1 << 20:  # kilobytes: 1 GiB
            fail("fields on a Parent cycle used %d kB" % usage.ru_maxrss)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
