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
  a bordered comb filled in: pdftoppm and mutool draw every cell divider
  across the box, and nothing between the dividers of empty cells
  field-look --font on a widget whose resources are shared with a check
  box: the check box draws as before
  fields-reset brings back the defaults; field-info and field-render work
  a Parent cycle: fields exits 1 with a structure error within limits
  check boxes and radio groups (widgets on two pages, kids with their own
  on states, unison, NoToggleToOff, "Opt" index names, a single-stream N):
  after field-set, qpdf --json shows V and every widget's AS agreeing, each
  AS naming an entry of its N; pdftoppm and mutool show the chosen widgets
  changed and every other widget as in the all-Off file
  combo and list boxes: V and I (stored positions, also with Sort) in
  qpdf --json, pdftotext gives the shown selection, a list scrolled by TI
  shows its selected row; a push button's caption in N, R and D
  field-sign with the RSA, EC and chain test certificates: pdfsig reports
  the signature valid, verify says valid, whole file and the certificate's
  signer, SigFlags 3; a picture shows in the Rect; signing again fails and
  writes nothing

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
import skips  # noqa: E402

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


# ---------------------------------------------------------------- other kinds

SIGN_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "sign")
OFF_LOOK = b"0 0 1 RG 1 w 0.5 0.5 19 19 re S"
ON_LOOK = b"0 0 1 rg 2 2 16 16 re f"
# name: (kids as (rect, page, AS, N states), field entries, value set, expected V, expected AS per kid)
BUTTONS = {
    "cb": ([((20, 540, 40, 560), 1, "Off", ("Off", "Yes")), ((20, 540, 40, 560), 2, "Off", ("Off", "Yes"))],
           "", "on", "/Yes", ["/Yes", "/Yes"]),
    "cbk": ([((60, 540, 80, 560), 1, "Off", ("Off", "A")), ((90, 540, 110, 560), 1, "Off", ("Off", "B"))],
            "", "on", "/A", ["/A", "/Off"]),
    "ropt": ([((20, 500, 40, 520), 1, "Off", ("Off", "0")), ((50, 500, 70, 520), 1, "Off", ("Off", "1"))],
             "/Ff 32768 /Opt [(Left) (Right)]", "Right", "/1", ["/Off", "/1"]),
    "uni": ([((20, 460, 40, 480), 1, "Off", ("Off", "A")), ((50, 460, 70, 480), 1, "Off", ("Off", "A")),
             ((80, 460, 100, 480), 1, "Off", ("Off", "B"))], "/Ff 33587200", "A", "/A", ["/A", "/A", "/Off"]),
    "ntt": ([((20, 420, 40, 440), 1, "X", ("Off", "X")), ((50, 420, 70, 440), 1, "Off", ("Off", "Y"))],
            "/Ff 49152 /V /X", "Y", "/Y", ["/Off", "/Y"]),
}
SINGLE_RECT = (130, 540, 150, 560)
CHOICES = {
    # name: (rect, entries, value set)
    "combo": ((20, 300, 200, 320), "/Ff 131072 /Opt [[(a) (Apple)] [(b) (Banana)] (c)] /DA (/Helv 12 Tf 0 g)", "b"),
    "comboedit": ((20, 270, 200, 290), "/Ff 393216 /Opt [(x)] /DA (/Helv 12 Tf 0 g)", "Free text"),
    "list": ((20, 200, 200, 260), "/Ff 2097152 /Opt [(a) (b) (c) (d)]", "a|c"),
    "sorted": ((220, 200, 380, 260), "/Ff 2621440 /Opt [(c) (a) (b)]", "a|c"),
    "ti": ((20, 120, 200, 160), "/Opt [%s] /TI 0" % " ".join("(o%d)" % i for i in range(20)), "o15"),
}
PUSH_RECT = (220, 120, 380, 150)
SIG_RECT = (220, 20, 380, 100)


def kinds_fixture(path, all_off):
    """Two pages of buttons, choices, a push button and a signature field;
    all_off: every button Off (the reference look)."""
    objs = {2: b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
            40: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            60: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]", OFF_LOOK),
            61: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]", ON_LOOK)}
    annots = {1: [], 2: []}
    fields = []
    numbers = {}
    n = 100
    for name, (kids, entries, _, _, _) in BUTTONS.items():
        parent = n
        n += 1
        refs = []
        numbers[name] = (parent, [])
        for rect, page, state, states in kids:
            if all_off:
                state = "Off"
            ap = " ".join("/%s %d 0 R" % (s, 60 if s == "Off" else 61) for s in states)
            objs[n] = ("<< /Parent %d 0 R /Type /Annot /Subtype /Widget /F 4 /P %d 0 R /Rect [%d %d %d %d] /AS /%s "
                       "/AP << /N << %s >> >> >>" % ((parent, page + 2) + rect + (state, ap))).encode()
            annots[page].append(n)
            refs.append("%d 0 R" % n)
            numbers[name][1].append(n)
            n += 1
        if all_off:
            entries = entries.replace("/V /X", "")
        objs[parent] = ("<< /FT /Btn /T (%s) %s /Kids [%s] >>" % (name, entries, " ".join(refs))).encode()
        fields.append(parent)
    objs[n] = ("<< /FT /Btn /T (single) /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [%d %d %d %d] /AS /Off "
               "/AP << /N 60 0 R >> >>" % SINGLE_RECT).encode()
    numbers["single"] = (n, [n])
    annots[1].append(n)
    fields.append(n)
    n += 1
    for name, (rect, entries, _) in CHOICES.items():
        objs[n] = ("<< /FT /Ch /T (%s) %s /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [%d %d %d %d] "
                   "/MK << /BC [0] >> >>" % ((name, entries) + rect)).encode()
        numbers[name] = (n, [n])
        annots[1].append(n)
        fields.append(n)
        n += 1
    objs[n] = ("<< /FT /Btn /Ff 65536 /T (push) /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [%d %d %d %d] "
               "/MK << /CA (Old) /BG [0.8] /BC [0] >> >>" % PUSH_RECT).encode()
    numbers["push"] = (n, [n])
    annots[1].append(n)
    fields.append(n)
    n += 1
    objs[n] = ("<< /FT /Sig /T (sig) /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [%d %d %d %d] "
               "/MK << /BC [0 0 1] >> >>" % SIG_RECT).encode()
    numbers["sig"] = (n, [n])
    annots[1].append(n)
    fields.append(n)
    objs[1] = ("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%s] /DA (/Helv 10 Tf 0 g) "
               "/DR << /Font << /Helv 40 0 R >> >> >> >>" % " ".join("%d 0 R" % f for f in fields)).encode()
    for page in (1, 2):
        objs[page + 2] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Annots [%s] >>" % (
            PAGE_W, PAGE_H, " ".join("%d 0 R" % a for a in annots[page]))).encode()
    pdfwrite.write(path, objs)
    return numbers


def qpdf_objects(path):
    import json
    data = json.loads(run(["qpdf", "--json", "--json-key=qpdf", path]).stdout)
    return {int(k[4:].split()[0]): v.get("value", v) for k, v in data["qpdf"][1].items() if k.startswith("obj:")}


def deref(objects, value):
    if isinstance(value, str) and value.endswith(" 0 R"):
        return objects.get(int(value.split()[0]))
    return value


def text_of(value):
    """A qpdf --json string ("u:..." or "b:...") as text."""
    if isinstance(value, str) and value.startswith("u:"):
        return value[2:]
    if isinstance(value, str) and value.startswith("b:"):
        return bytes.fromhex(value[2:]).decode("latin-1")
    return value


def text_at(path, rect, page=1):
    return run(["pdftotext", "-f", str(page), "-l", str(page), "-x", str(rect[0]), "-y", str(PAGE_H - rect[3]),
                "-W", str(rect[2] - rect[0]), "-H", str(rect[3] - rect[1]), "-r", "72", path, "-"]
               ).stdout.decode("utf-8").strip()


def region(img, box):
    w, _, px = img
    x0, y0, x1, y1 = box
    return b"".join(px[(y * w + x0) * 3:(y * w + x1) * 3] for y in range(y0, y1))


def render_page(path, tool, out, page):
    if tool == "pdftoppm":
        run(["pdftoppm", "-r", str(DPI), "-f", str(page), "-l", str(page), "-singlefile", path, out[:-4]])
    else:
        run(["mutool", "draw", "-q", "-r", str(DPI), "-o", out, path, str(page)])
    return read_ppm(out)


def check_other_kinds(tool, tmp, pikepdf):
    src = os.path.join(tmp, "kinds.pdf")
    off = os.path.join(tmp, "kinds-off.pdf")
    out = os.path.join(tmp, "kinds-set.pdf")
    numbers = kinds_fixture(src, False)
    kinds_fixture(off, True)
    args = [tool, "field-set", src, out]
    for name, (_, _, value, _, _) in BUTTONS.items():
        args += [name, value]
    args += ["single", "on"]
    for name, (_, _, value) in CHOICES.items():
        args += [name, value]
    args += ["push", "Press me"]
    run(args)
    chk = run(["qpdf", "--check", out], check=False)
    if chk.returncode != 0 or b"WARNING" in chk.stdout + chk.stderr:
        fail("kinds: qpdf --check: %s" % (chk.stdout + chk.stderr).decode(errors="replace")[:400])
    objects = qpdf_objects(out)

    # V and every AS agree; each AS names an entry of its N.
    chosen = []
    for name, (kids, _, _, want_v, want_as) in BUTTONS.items():
        parent, widgets = numbers[name]
        if objects[parent].get("/V") != want_v:
            fail("%s: V is %r, not %s" % (name, objects[parent].get("/V"), want_v))
        for i, w in enumerate(widgets):
            d = objects[w]
            if d.get("/AS") != want_as[i]:
                fail("%s: kid %d AS %r, not %s" % (name, i, d.get("/AS"), want_as[i]))
            n = deref(objects, deref(objects, d.get("/AP", {})).get("/N"))
            if not isinstance(n, dict) or d.get("/AS") not in n:
                fail("%s: kid %d: AS %r is no entry of N" % (name, i, d.get("/AS")))
            if want_as[i] != "/Off":
                chosen.append((kids[i][0], kids[i][1]))
    single = objects[numbers["single"][0]]
    n = deref(objects, deref(objects, single.get("/AP", {})).get("/N"))
    if single.get("/V") != "/Yes" or single.get("/AS") != "/Yes" or not isinstance(n, dict) or \
            n.get("/Off") != "60 0 R" or "/Yes" not in n:
        fail("single: V %r AS %r N %r" % (single.get("/V"), single.get("/AS"), n))
    chosen.append((SINGLE_RECT, 1))

    # Choice values: V text or array, I stored positions.
    want = {"combo": ("b", None), "comboedit": ("Free text", None), "list": (["a", "c"], [0, 2]),
            "sorted": (["a", "c"], [0, 1]), "ti": (["o15"], [15])}
    for name, (v, i) in want.items():
        d = objects[numbers[name][0]]
        got = d.get("/V")
        got = [text_of(x) for x in got] if isinstance(got, list) else text_of(got)
        if got != v:
            fail("%s: V %r, not %r" % (name, got, v))
        if i is not None and d.get("/I") != i:
            fail("%s: I %r, not %r" % (name, d.get("/I"), i))
    if objects[numbers["ti"][0]].get("/TI") != 15:
        fail("ti: TI %r" % objects[numbers["ti"][0]].get("/TI"))
    push = objects[numbers["push"][0]]
    ap = deref(objects, push.get("/AP", {}))
    if not all(k in ap for k in ("/N", "/R", "/D")):
        fail("push: AP %r" % ap)
    if pikepdf:
        with pikepdf.open(out) as pdf:
            seen = {}
            for page in pdf.pages:
                for annot in page.Annots:
                    field = annot.get("/Parent", annot)
                    seen[str(field.get("/T", ""))] = field
            for name, (_, _, _, want_v, _) in BUTTONS.items():
                if str(seen[name].V) != want_v:
                    fail("pikepdf: %s V %r" % (name, str(seen[name].V)))
            if str(seen["combo"].V) != "b" or [str(x) for x in seen["list"].V] != ["a", "c"]:
                fail("pikepdf: choice values %r %r" % (seen["combo"].V, seen["list"].V))

    # Readers: the chosen widgets changed, every other one as in the all-Off file.
    others = [(k[0], k[1]) for name, (kids, _, _, _, want_as) in BUTTONS.items()
              for k, a in zip(kids, want_as) if a == "/Off"]
    for peer in ("pdftoppm", "mutool"):
        for page in (1, 2):
            ref = render_page(off, peer, os.path.join(tmp, "off-%s-%d.ppm" % (peer, page)), page)
            img = render_page(out, peer, os.path.join(tmp, "set-%s-%d.ppm" % (peer, page)), page)
            for rect, p in chosen:
                if p == page and region(ref, pixel_box(rect)) == region(img, pixel_box(rect)):
                    fail("%s: the chosen widget at %r looks Off" % (peer, rect))
            for rect, p in others:
                if p == page and region(ref, pixel_box(rect)) != region(img, pixel_box(rect)):
                    fail("%s: the widget at %r is not shown Off" % (peer, rect))
    for name, text in (("combo", "Banana"), ("comboedit", "Free text")):
        got = text_at(out, CHOICES[name][0])
        if got != text:
            fail("pdftotext %s: %r" % (name, got))
    if "o15" not in text_at(out, CHOICES["ti"][0]).split():
        fail("pdftotext ti: the selected row is not shown")
    if text_at(out, PUSH_RECT) != "Press me":
        fail("pdftotext push: %r" % text_at(out, PUSH_RECT))
    listing = run([tool, "fields", out]).stdout.decode("utf-8")
    for line in ("cb Btn Yes", "ropt Btn 1", "list Ch [a|c]", "combo Ch b"):
        if line not in listing:
            fail("fields: no line %r" % line)
    info = run([tool, "field-info", out, "list"]).stdout.decode("utf-8")
    if "option 0 * a" not in info or "option 1 - b" not in info or "top-index" not in info:
        fail("field-info list: %s" % info[-300:])
    reset = os.path.join(tmp, "kinds-reset.pdf")
    run([tool, "fields-reset", out, reset, "cb", "list"])
    listing = run([tool, "fields", reset]).stdout.decode("utf-8")
    if "cb Btn -" not in listing or "list Ch -" not in listing:
        fail("fields-reset: %s" % listing)

    check_signing(tool, tmp, out)


def check_comb_dividers(tool, tmp):
    """A bordered comb filled in keeps its cell dividers: in pdftoppm and
    mutool each divider's pixel column is dark over the inside of the box,
    and a column half way between two dividers is not."""
    src = os.path.join(tmp, "comb.pdf")
    out = os.path.join(tmp, "comb-filled.pdf")
    rect = (20, 540, 180, 560)  # eight cells of 20
    pdfwrite.write(src, {
        1: b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] /DA (/Helv 0 Tf 0 g) "
           b"/DR << /Font << /Helv 40 0 R >> >> >> >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Annots [10 0 R] >>" % (PAGE_W, PAGE_H)).encode(),
        40: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        10: ("<< /FT /Tx /T (cells) /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [%d %d %d %d] "
             "/DA (/Helv 12 Tf 0 g) /Ff 16777216 /MaxLen 8 /MK << /BC [0 0 0] >> >>" % rect).encode(),
    })
    run([tool, "field-set", src, out, "cells", "ABCD"])
    x0, y0, x1, y1 = rect
    rows = range(int((PAGE_H - y1 + 3) * S), int((PAGE_H - y0 - 3) * S))
    for peer in ("pdftoppm", "mutool"):
        w, _, px = render(out, peer, os.path.join(tmp, "comb-%s.ppm" % peer))

        def dark(col):
            return sum(1 for y in rows if max(px[(y * w + col) * 3:(y * w + col) * 3 + 3]) < 128)

        for i in range(1, 8):
            x = (x0 + 20 * i) * S
            best = max(dark(c) for c in (int(x) - 1, int(x), int(x) + 1))
            if best < len(rows):
                fail("%s: comb divider %d dark in %d of %d rows" % (peer, i, best, len(rows)))
        # The empty cells (5 to 8) have nothing but their dividers.
        for i in range(5, 8):
            mid = int((x0 + 20 * i + 10) * S)
            if dark(mid):
                fail("%s: comb cell %d has ink between its dividers" % (peer, i + 1))


def check_signing(tool, tmp, src):
    if not shutil.which("pdfsig"):
        skips.missing_tool("pdfsig", "signing")
        return
    trust = os.path.join(tmp, "trust")
    os.makedirs(trust, exist_ok=True)
    shutil.copy(os.path.join(SIGN_DATA, "root.pem"), trust)
    shutil.copy(os.path.join(SIGN_DATA, "rsa-cert.pem"), trust)
    if shutil.which("openssl"):
        with open(os.path.join(trust, "ec.pem"), "wb") as f:
            f.write(run(["openssl", "pkcs12", "-in", os.path.join(SIGN_DATA, "ec.p12"), "-passin", "pass:ec-pass",
                         "-nokeys", "-clcerts"]).stdout)
    picture = os.path.join(tmp, "picture.png")
    run([tool, "field-render", src, "push", "-o", picture, "--dpi", "72"])
    cases = [("rsa.p12", "rsa-pass", "Tavro RSA Signer", False), ("ec.p12", "ec-pass", "Tavro EC Signer", False),
             ("chain.p12", "chain-pass", "Tavro Chain Signer", True)]
    plain_ink = None
    for p12, password, signer, with_picture in cases:
        signed = os.path.join(tmp, "signed-" + p12 + ".pdf")
        args = [tool, "field-sign", src, signed, "sig", "--p12", os.path.join(SIGN_DATA, p12),
                "--p12-password", password]
        if with_picture:
            args += ["--picture", picture]
        run(args)
        chk = run(["qpdf", "--check", signed], check=False)
        if chk.returncode != 0 or b"WARNING" in chk.stdout + chk.stderr:
            fail("%s: qpdf --check: %s" % (p12, (chk.stdout + chk.stderr).decode(errors="replace")[:300]))
        sig = run(["pdfsig", signed], check=False).stdout.decode("utf-8", "replace")
        if "sig" not in sig or "Signature is Valid." not in sig:
            fail("%s: pdfsig: %s" % (p12, sig[:400]))
        verify = run([tool, "verify", "--trusted", trust + "/", signed], check=False).stdout.decode("utf-8")
        if ("sig: valid; digest matches; certificate trusted; covers the whole file; signer: %s" % signer) not in verify:
            fail("%s: verify: %s" % (p12, verify))
        objects = qpdf_objects(signed)
        form = deref(objects, objects[1].get("/AcroForm"))
        if form.get("/SigFlags") != 3:
            fail("%s: SigFlags %r" % (p12, form.get("/SigFlags")))
        img = render_page(signed, "pdftoppm", os.path.join(tmp, "signed.ppm"), 1)
        if plain_ink is None:
            plain_ink = ink(img, pixel_box(SIG_RECT))
        if with_picture:
            field = next(v for v in objects.values() if isinstance(v, dict) and text_of(v.get("/T")) == "sig")
            n = int(deref(objects, field.get("/AP"))["/N"].split()[0])
            data = run(["qpdf", "--show-object=%d" % n, "--filtered-stream-data", signed]).stdout
            if b"/Im0 Do" not in data:
                fail("%s: the N stream does not draw Im0" % p12)
            # The picture adds ink to the frame alone.
            if ink(img, pixel_box(SIG_RECT)) < plain_ink + 1000:
                fail("%s: the picture does not show" % p12)
            again = os.path.join(tmp, "again.pdf")
            r = run([tool, "field-sign", signed, again, "sig", "--p12", os.path.join(SIGN_DATA, p12),
                     "--p12-password", password], check=False)
            if r.returncode == 0 or os.path.exists(again):
                fail("a second field-sign on the signed field did not fail cleanly")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    for t in ("qpdf", "pdftoppm", "mutool", "pdftotext"):
        if not shutil.which(t):
            skips.missing_tool(t)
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

        check_comb_dividers(tool, tmp)
        check_other_kinds(tool, tmp, pikepdf)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
