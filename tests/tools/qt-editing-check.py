#!/usr/bin/env python3
"""Checks the editing services of tavro-qt against qpdf and poppler:

  annot-add of every kind on an upright, a Rotate 90 and a UserUnit 2 page:
  qpdf --check passes; each /Rect (qpdf --json) is the inverse page matrix
  of the input within 0.01 (the text-fitted kinds lie inside it, and their
  QuadPoints cover the words pdftotext -bbox finds there); pdftoppm paints
  inside each Rect; pdfimages -list shows the image watermark with an smask
  for an RGBA PNG; pdffonts lists the text watermark's font embedded
  stamp 31 and -1, alignment 8 (data "8") and a NaN angle exit 1; 1e300 is
  taken
  annots: a Popup and a note, a watermark, past the end and an empty page
  in the three lookups; groups: two watermarks named alike on pages 2 and 5
  attachments: the rows' names equal pdfdetach -list; exported bytes equal
  pdfdetach -save; an export over an existing file replaces it, one that
  fails under RLIMIT_FSIZE leaves it byte-identical; "../../x" is copied as
  x, mode 0600, inside the private folder, and gone after exit
  certs: a store of two PKCS#12 files lists both by SHA-1 thumbprint;
  --check of a removed one prints false

Usage: qt-editing-check.py TAVRO_QT. Exits 77 (skipped) when qpdf or a
poppler tool is missing."""
import json
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
import skips  # noqa: E402

SKIP = 77
failures = []


def fail(what):
    failures.append(what)
    print("FAIL " + what)


def run(args, **kw):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run(args, capture_output=True, text=True, env=env, **kw)


def png(path, width, height, mode, pixel):
    """A PNG of colour type 0 (grey, "L") or 6 (RGBA) from pixel(x, y)."""
    colour = {"L": 0, "RGBA": 6}[mode]
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def text_page(path, entries=b"", pages=1, annots=b""):
    content = b"BT /F1 24 Tf 1 0 0 1 72 700 Tm (Hello annotations) Tj ET"
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               4: pdfwrite.stream(b"", content),
               5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    kids = []
    for i in range(pages):
        n = 10 + i
        kids.append(b"%d 0 R" % n)
        objects[n] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + entries +
                      b" /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R " + (annots if i == 0 else b"") + b">>")
    objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    pdfwrite.write(path, objects)


def user_rect(rect, rotate, unit):
    """The page-space rectangle x y w h in PDF user space (crop 612 x 792)."""
    x, y, w, h = rect
    corners = [(x, y), (x + w, y + h)]
    if rotate == 0:
        pts = [(X / unit, 792 - Y / unit) for X, Y in corners]
    else:
        pts = [(Y / unit, X / unit) for X, Y in corners]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return [min(xs), min(ys), max(xs), max(ys)]


def annotations(path):
    data = json.loads(run(["qpdf", "--json", path]).stdout)
    found = {}
    for entry in data.get("qpdf", [{}, {}])[1:]:
        for key, body in entry.items():
            value = body.get("value") if isinstance(body, dict) else None
            if key.startswith("obj:") and isinstance(value, dict) and "/Subtype" in value and "/Rect" in value and "/NM" in value:
                nm = value["/NM"]
                found[nm[2:] if nm.startswith(("u:", "b:")) else nm] = value
    return found


def words(path):
    out = run(["pdftotext", "-bbox", path, "-"]).stdout
    return [tuple(float(v) for v in m.groups()) for m in
            re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)"', out)]


def render(path):
    return ppmimage.parse_ppm(subprocess.run(["pdftoppm", "-r", "72", "-singlefile", path],
                                             capture_output=True).stdout)


def changed_inside(before, after, box):
    x0, y0, x1, y1 = [int(round(v)) for v in box]
    a = ppmimage.crop(before, x0 + 1, y0 + 1, max(1, x1 - x0 - 2), max(1, y1 - y0 - 2))
    b = ppmimage.crop(after, x0 + 1, y0 + 1, max(1, x1 - x0 - 2), max(1, y1 - y0 - 2))
    return a != b


def check_annot_add(tool, work):
    png(os.path.join(work, "rgba.png"), 40, 20, "RGBA", lambda x, y: (255, 0, 0, 128 if x < 20 else 255))
    png(os.path.join(work, "grey.png"), 40, 20, "L", lambda x, y: (128,))
    with open(os.path.join(work, "note.txt"), "w") as f:
        f.write("attached note\n")
    kinds = [(["sticky"], False), (["freetext"], False), (["caret"], False), (["highlight"], True),
             (["underline"], True), (["squiggly"], True), (["strikeout"], True), (["stamp", "3"], False),
             (["link-page", "1"], True), (["attach", os.path.join(work, "note.txt"), "--icon", "Paperclip"], False),
             (["wm-text", "Draft", "--font", "DejaVu Sans", "--size", "30", "--color", "#0000ff"], False),
             (["wm-image", os.path.join(work, "rgba.png")], False),
             (["wm-image", os.path.join(work, "grey.png"), "--size", "100", "50", "--angle", "1e300"], False)]
    # Each rectangle (the shown page's space) covers the page's two words.
    pages = {"upright": (b"", 0, 1, (72, 50, 200, 60)), "rotate90": (b"/Rotate 90", 90, 1, (685, 60, 40, 210)),
             "userunit2": (b"/UserUnit 2", 0, 2, (144, 100, 400, 120))}
    for page, (entries, rotate, unit, rect) in pages.items():
        base = os.path.join(work, page + ".pdf")
        text_page(base, entries)
        before = render(base)
        for kind, fitted in kinds:
            label = page + " " + kind[0]
            out = os.path.join(work, "%s-%s.pdf" % (page, kind[0]))
            r = run([tool, "annot-add", base, out, "--page", "1", "--kind"] + kind + ["--rect"] +
                    [str(v) for v in rect])
            m = re.match(r"added (\S+) (\S+) ([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+)$", r.stdout.strip())
            if r.returncode != 0 or not m:
                fail("%s: annot-add: %s %s" % (label, r.stdout, r.stderr))
                continue
            check = run(["qpdf", "--check", out])
            if check.returncode != 0 or "No syntax or stream encoding errors" not in check.stdout:
                fail("%s: qpdf --check: %s" % (label, check.stdout + check.stderr))
            annot = annotations(out).get(m.group(1))
            if not annot:
                fail("%s: no annotation %s in the file" % (label, m.group(1)))
                continue
            got = annot["/Rect"]
            got = [min(got[0], got[2]), min(got[1], got[3]), max(got[0], got[2]), max(got[1], got[3])]
            want = user_rect(rect, rotate, unit)
            if fitted:
                inside = all(got[i] >= want[i] - 0.01 for i in (0, 1)) and all(got[i] <= want[i] + 0.01 for i in (2, 3))
                if not inside:
                    fail("%s: fitted Rect %s outside %s" % (label, got, want))
            elif want is not None and any(abs(a - b) > 0.01 for a, b in zip(got, want)):
                fail("%s: Rect %s, not %s" % (label, got, want))
            if fitted and kind[0] != "link-page":
                quads = annot.get("/QuadPoints", [])
                if not quads or len(quads) % 8:
                    fail("%s: QuadPoints %s" % (label, quads))
                else:
                    qx, qy = quads[0::2], quads[1::2]
                    # pdftotext's words are in the shown page's top-down space.
                    for wx0, wy0, wx1, wy1 in words(base):
                        if rotate == 0:
                            wb = (wx0, 792 - wy1, wx1, 792 - wy0)
                        else:
                            wb = (wy0, wx0, wy1, wx1)
                        if not (min(qx) <= wb[0] + 1.5 and max(qx) >= wb[2] - 1.5 and
                                min(qy) <= wb[1] + 1.5 and max(qy) >= wb[3] - 1.5):
                            fail("%s: QuadPoints %s do not cover the word %s" % (label, quads, wb))
            # A link and an empty free text draw nothing.
            if kind[0] not in ("link-page", "freetext"):
                after = render(out)
                # The shown page at 72 dpi: poppler ignores UserUnit.
                x, y, w, h = rect
                box = (x / unit, y / unit, (x + w) / unit, (y + h) / unit)
                if kind[0] in ("sticky", "attach") and rotate == 90:
                    # Icons keep upright about their corner (NoRotate),
                    # which poppler turns out of the Rect.
                    box = (0, 0, before[0], before[1])
                if not changed_inside(before, after, box):
                    fail("%s: pdftoppm paints nothing inside the Rect" % label)
            if kind[0] == "wm-image" and "rgba" in kind[1] and page == "upright":
                listing = run(["pdfimages", "-list", out]).stdout
                if "smask" not in listing or not re.search(r"\n\s*1\s+\d+\s+image\s+40\s+20\s+rgb", listing):
                    fail("%s: pdfimages -list: %s" % (label, listing))
            if kind[0] == "wm-text" and page == "upright":
                fonts = run(["pdffonts", out]).stdout
                if not re.search(r"DejaVuSans\S*\s+.*\byes\b", fonts):
                    fail("%s: pdffonts: %s" % (label, fonts))

    base = os.path.join(work, "upright.pdf")
    refused = [(["stamp", "31"], "31"), (["stamp", "-1"], "-1"),
               (["wm-text", "x", "--font", "DejaVu Sans", "--align", "8"], "8"),
               (["wm-image", os.path.join(work, "grey.png"), "--angle", "nan"], None)]
    for kind, data in refused:
        r = run([tool, "annot-add", base, os.path.join(work, "refused.pdf"), "--page", "1", "--kind"] + kind +
                ["--rect", "72", "50", "200", "60"])
        if r.returncode != 1 or "Qira::ERR_WRONG_PARAM" not in r.stderr or (data and "Data1: " + data not in r.stderr):
            fail("refused %s: rc %d %s" % (kind, r.returncode, r.stderr))


def check_lookups(tool, work):
    path = os.path.join(work, "lookups.pdf")
    content = pdfwrite.stream(b"", b"")
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>",
        10: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [20 0 R 21 0 R] /Contents 13 0 R >>",
        11: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [22 0 R] /Contents 13 0 R >>",
        12: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 13 0 R >>",
        13: content,
        20: b"<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] /P 10 0 R >>",
        21: b"<< /Type /Annot /Subtype /Text /Rect [20 20 40 40] /P 10 0 R /NM (note) >>",
        22: b"<< /Type /Annot /Subtype /Watermark /Rect [0 0 50 50] /P 11 0 R /NM (wm) >>",
    })
    expect = {
        1: ["annot 0 one=- all=- roots=PopUpAnnotation",
            "annot 1 one=StickyNoteAnnotation all=StickyNoteAnnotation roots=StickyNoteAnnotation",
            "past-the-end - ", "counts roots=2 all=1"],
        2: ["annot 0 one=- all=WatermarkAnnotation roots=WatermarkAnnotation", "past-the-end - ", "counts roots=1 all=1"],
        3: ["past-the-end - ", "counts roots=0 all=0"],
    }
    for page, lines in expect.items():
        out = run([tool, "annots", path, "--page", str(page)])
        got = out.stdout.splitlines()
        for want in lines:
            if not any(line.startswith(want) for line in got):
                fail("annots page %d: no line %r in %s %s" % (page, want, got, out.stderr))
        past = [line for line in got if line.startswith("past-the-end")]
        if not past or "Qira::ERR_UNKNOWN" not in past[0]:
            fail("annots page %d: past the end %s" % (page, past))

    six = os.path.join(work, "six.pdf")
    text_page(six, pages=6)
    step = os.path.join(work, "six-5.pdf")
    both = os.path.join(work, "six-2-5.pdf")
    for src, dst, page in ((six, step, 5), (step, both, 2)):
        r = run([tool, "annot-add", src, dst, "--page", str(page), "--kind", "wm-image",
                 os.path.join(work, "grey.png"), "--rect", "10", "10", "50", "50", "--name", "group"])
        if r.returncode != 0:
            fail("groups: annot-add page %d: %s" % (page, r.stderr))
    out = run([tool, "groups", both]).stdout.splitlines()
    if out != ["group\t2:0 5:0"]:
        fail("groups: %s" % out)


def check_attachments(tool, work):
    payload = os.path.join(work, "big.bin")
    with open(payload, "wb") as f:
        f.write(bytes(range(256)) * 1024)
    with open(os.path.join(work, "small.txt"), "w") as f:
        f.write("small file\n")
    base = os.path.join(work, "attach-base.pdf")
    text_page(base, pages=2)
    added = os.path.join(work, "attach-qpdf.pdf")
    r = run(["qpdf", base, added, "--add-attachment", payload, "--description=big one", "--",
             "--add-attachment", os.path.join(work, "small.txt"), "--"])
    if r.returncode != 0:
        fail("qpdf --add-attachment: " + r.stderr)
        return
    doc = os.path.join(work, "attach.pdf")
    r = run([tool, "annot-add", added, doc, "--page", "2", "--kind", "attach", os.path.join(work, "note.txt"),
             "--rect", "10", "10", "20", "20"])
    if r.returncode != 0:
        fail("attachments: annot-add: " + r.stderr)
        return
    rows = run([tool, "attachments", doc]).stdout.splitlines()
    names = sorted(row.split("\t")[0] for row in rows)
    listed = sorted(line.split(": ", 1)[1] for line in run(["pdfdetach", "-list", doc]).stdout.splitlines()[1:])
    if names != listed:
        fail("attachments: rows %s, pdfdetach %s" % (rows, listed))
    sizes = {row.split("\t")[0]: row.split("\t")[1] for row in rows}
    if sizes.get("big.bin") != str(256 * 1024):
        fail("attachments: sizes %s" % sizes)

    target = os.path.join(work, "export.bin")
    with open(target, "w") as f:
        f.write("old bytes")
    r = run([tool, "attachments", doc, "--export", "big.bin", target])
    reference = os.path.join(work, "reference.bin")
    run(["pdfdetach", "-savefile", "big.bin", "-o", reference, doc])
    with open(target, "rb") as a, open(reference, "rb") as b:
        if r.returncode != 0 or a.read() != b.read():
            fail("attachments: export over an existing file: %s" % r.stderr)

    with open(target, "wb") as f:
        f.write(b"kept as it was")

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (64 * 1024, 64 * 1024))

    r = run([tool, "attachments", doc, "--export", "big.bin", target], preexec_fn=limited)
    with open(target, "rb") as f:
        if r.returncode == 0 or f.read() != b"kept as it was":
            fail("attachments: a failing export changed the target (rc %d)" % r.returncode)
    if [n for n in os.listdir(work) if n.startswith("export.bin") and n != "export.bin"]:
        fail("attachments: a failing export left files: %s" % os.listdir(work))

    hostile = os.path.join(work, "hostile.pdf")
    pdfwrite.write(hostile, {
        1: b"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(k) 5 0 R] >> >> >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
        5: b"<< /Type /Filespec /F (../../x) /UF (../../x) /EF << /F 6 0 R >> >>",
        6: pdfwrite.stream(b"/Type /EmbeddedFile", b"escaping bytes"),
    })
    r = run([tool, "attachments", hostile, "--open-copy", "../../x"])
    m = re.search(r"^copy (\S+) (\d+) (\S+)$", r.stdout, re.M)
    if r.returncode != 0 or not m:
        fail("open copy: %s %s" % (r.stdout, r.stderr))
    else:
        path, mode, folder = m.groups()
        if os.path.basename(path) != "x" or os.path.dirname(path) != folder.rstrip("/") or mode != "600":
            fail("open copy: %s" % m.group(0))
        if not os.path.basename(folder.rstrip("/")) or folder.rstrip("/") == tempfile.gettempdir():
            fail("open copy: not in a private folder: %s" % folder)
        if os.path.exists(path) or os.path.exists(folder):
            fail("open copy: %s left after exit" % path)


def check_certs(tool, work):
    if not shutil.which("openssl"):
        skips.missing_tool("openssl", "certificates")
        return
    store = os.path.join(work, "store")
    os.makedirs(store)
    thumbs = []
    for name in ("alice", "bob"):
        key, crt = os.path.join(work, name + ".key"), os.path.join(work, name + ".crt")
        r = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", crt, "-days", "30",
                 "-subj", "/CN=%s" % name, "-addext", "keyUsage=digitalSignature,nonRepudiation"])
        if r.returncode != 0:
            fail("openssl req: " + r.stderr)
            return
        r = run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", crt, "-out", os.path.join(store, name + ".p12"),
                 "-passout", "pass:"])
        if r.returncode != 0:
            fail("openssl pkcs12: " + r.stderr)
            return
        fp = run(["openssl", "x509", "-in", crt, "-noout", "-fingerprint", "-sha1"]).stdout
        thumbs.append(fp.split("=", 1)[1].strip().replace(":", "").lower())
    out = run([tool, "certs", "--store", store])
    got = sorted(line.split("\t")[0] for line in out.stdout.splitlines())
    if got != sorted(thumbs):
        fail("certs: %s, not %s (%s)" % (out.stdout, thumbs, out.stderr))
    out = run([tool, "certs", "--store", store, "--check", thumbs[1]])
    if out.returncode != 0 or out.stdout.splitlines()[-1:] != ["true"]:
        fail("certs --check of a present one: %s %s" % (out.stdout, out.stderr))
    os.remove(os.path.join(store, "bob.p12"))
    out = run([tool, "certs", "--store", store, "--check", thumbs[1]])
    if out.returncode != 0 or out.stdout.splitlines()[-1:] != ["false"]:
        fail("certs --check of a removed one: %s %s" % (out.stdout, out.stderr))
    # The store's failure is shown by the error dialog, which finds the
    # document's lock free.
    shown = [line for line in out.stdout.splitlines() if line.startswith("dialog ")]
    if not shown or not all(line.endswith("lock-free=yes") for line in shown):
        fail("certs --check: the dialog seam saw %s" % shown)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    for needed in ("qpdf", "pdftoppm", "pdfimages", "pdffonts", "pdfdetach", "pdftotext"):
        if not shutil.which(needed):
            skips.missing_tool(needed)
            return SKIP
    with tempfile.TemporaryDirectory() as work:
        os.environ["TMPDIR"] = work
        check_annot_add(tool, work)
        check_lookups(tool, work)
        check_attachments(tool, work)
        check_certs(tool, work)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
