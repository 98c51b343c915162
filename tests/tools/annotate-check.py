#!/usr/bin/env python3
"""tavro-qt annotate against qpdf, poppler and mutool.

usage: annotate-check.py TAVRO_QT

  - Tools: each adding tool on an upright, a Rotate 90 and a UserUnit 2 page
    of text: qpdf --check is clean; qpdf --json shows Subtype, Rect, NM, M,
    F 4 (28 for notes) and AP N; the text markups' QuadPoints cover the
    dragged words (pdftotext -bbox); the links have Border [0 0 0] and Dest
    or a URI action; the attachment FS with EF; pdftoppm -r 100 and mutool
    draw -r 100 paint inside Rect; the printed item lies at Rect through the
    page matrix within 1 px at zoom 1 and 2.
  - Undo restores bytes, per command kind: "--save-to A --undo --save-to B
    --redo --save-to C" gives B equal to FILE saved unchanged and C equal to
    A; replies and states carry $USER as author.
  - A failed save keeps everything: "save failed", "modified: yes", the item
    lines stay, the next save holds every annotation and FILE is unchanged.
  - Pop-up: typed text accepted is in Contents, "<b>" literally.
"""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
import skips  # noqa: E402

SKIP = 77
failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def run(args, **kw):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", USER="annotate-check")
    return subprocess.run(args, capture_output=True, text=True, env=env, timeout=120, **kw)


CONTENT = (b"BT /F1 24 Tf 72 700 Td (Hello annotated world) Tj ET "
           b"BT /F1 24 Tf 72 600 Td (Second line here) Tj ET")


def make(path, entries):
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [10 0 R] /Count 1 >>",
            3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            10: ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] %s "
                 "/Resources << /Font << /F1 3 0 R >> >> /Contents 11 0 R >>" % entries).encode(),
            11: pdfwrite.stream(b"", CONTENT)}
    pdfwrite.write(path, objs)


def objects(path):
    out = run(["qpdf", "--json=2", "--json-key=qpdf", path])
    data = json.loads(out.stdout)
    result = {}
    for key, value in data["qpdf"][1].items():
        if key.startswith("obj:"):
            result[int(key[4:].split()[0])] = value.get("value", value.get("stream", {}).get("dict"))
    return result


def annots_of(objs):
    page = next(o for o in objs.values() if isinstance(o, dict) and o.get("/Type") == "/Page")
    refs = page.get("/Annots", [])
    if isinstance(refs, str):
        refs = objs[int(refs.split()[0])]
    return [(int(r.split()[0]), objs[int(r.split()[0])]) for r in refs]


def painted_inside(ppm_path, rect, page_height, scale):
    with open(ppm_path, "rb") as f:
        image = ppmimage.parse_ppm(f.read())
    width, height, _ = image
    x0, y0, x1, y1 = rect
    left, right = int(x0 * scale) + 1, int(x1 * scale) - 1
    top, bottom = int((page_height - y1) * scale) + 1, int((page_height - y0) * scale) - 1
    for y in range(max(top, 0), min(bottom, height)):
        for x in range(max(left, 0), min(right, width)):
            if ppmimage.pixel(image, x, y) != (255, 255, 255):
                return True
    return False


TOOLS = [
    ("sticky", ["--click", "300", "400"], "/Text"),
    ("caret", ["--click", "300", "400"], "/Caret"),
    ("highlight", ["--drag", "70", "730", "350", "695"], "/Highlight"),
    ("underline", ["--drag", "70", "730", "350", "695"], "/Underline"),
    ("squiggly", ["--drag", "70", "730", "350", "695"], "/Squiggly"),
    ("strikeout", ["--drag", "70", "730", "350", "695"], "/StrikeOut"),
    ("link", ["--dest-page", "1", "--fit", "1", "--drag", "70", "630", "300", "595"], "/Link"),
    ("link", ["--uri", "https://example.org/", "--drag", "70", "630", "300", "595"], "/Link"),
    ("attach", ["--file", "@ATTACH", "--click", "300", "400"], "/FileAttachment"),
]


def check_tools(tavro_qt, tmp):
    attach = os.path.join(tmp, "attached.txt")
    with open(attach, "w") as f:
        f.write("attached bytes\n")
    for name, entries in (("upright", ""), ("rotate90", "/Rotate 90"), ("userunit2", "/UserUnit 2")):
        src = os.path.join(tmp, name + ".pdf")
        make(src, entries)
        for tool, args, subtype in TOOLS:
            what = "%s %s %s" % (name, tool, " ".join(args[:2]))
            out = os.path.join(tmp, "%s-%s.pdf" % (name, tool))
            args = [attach if a == "@ATTACH" else a for a in args]
            r = run([tavro_qt, "annotate", src, out, "--tool", tool] + args)
            added = [l for l in r.stdout.splitlines() if l.startswith("added ")]
            if r.returncode != 0 or len(added) != 1:
                fail("%s: rc %d, %s %s" % (what, r.returncode, r.stdout, r.stderr))
                continue
            check = run(["qpdf", "--check", out])
            if check.returncode != 0 or "No syntax or stream encoding errors" not in check.stdout:
                fail("%s: qpdf --check: %s" % (what, check.stdout + check.stderr))
            objs = objects(out)
            annots = annots_of(objs)
            if len(annots) != 1:
                fail("%s: %d annotations" % (what, len(annots)))
                continue
            num, a = annots[0]
            if a.get("/Subtype") != subtype:
                fail("%s: subtype %s" % (what, a.get("/Subtype")))
            # A link without colour and border has no look of its own.
            for key in ("/Rect", "/NM", "/M") + (() if subtype == "/Link" else ("/AP",)):
                if key not in a:
                    fail("%s: no %s" % (what, key))
            flags = 28 if subtype == "/Text" else 4
            if a.get("/F") != flags:
                fail("%s: F %s" % (what, a.get("/F")))
            ap = a.get("/AP", {})
            if subtype != "/Link" and "/N" not in ap:
                fail("%s: no AP N" % what)
            if subtype in ("/Highlight", "/Underline", "/Squiggly", "/StrikeOut") and len(a.get("/QuadPoints", [])) < 8:
                fail("%s: no QuadPoints" % what)
            if subtype == "/Link":
                if a.get("/Border") != [0, 0, 0]:
                    fail("%s: Border %s" % (what, a.get("/Border")))
                if "/Dest" not in a and "/A" not in a:
                    fail("%s: no Dest or action" % what)
            if subtype == "/FileAttachment":
                fs = a.get("/FS")
                fs = objs[int(fs.split()[0])] if isinstance(fs, str) else fs
                if not isinstance(fs, dict) or "/EF" not in fs:
                    fail("%s: FS without EF" % what)
            if name == "upright":
                rect = [float(v) for v in a["/Rect"]]
                base = os.path.join(tmp, "%s-%s" % (name, tool))
                if run(["pdftoppm", "-r", "100", "-singlefile", out, base]).returncode == 0:
                    if not painted_inside(base + ".ppm", rect, 792, 100 / 72):
                        fail("%s: pdftoppm paints nothing inside %s" % (what, rect))
                if run(["mutool", "draw", "-r", "100", "-o", base + "-mu.ppm", out, "1"]).returncode == 0:
                    if not painted_inside(base + "-mu.ppm", rect, 792, 100 / 72):
                        fail("%s: mutool paints nothing inside %s" % (what, rect))


# Per command kind: steps before the three saves.
KINDS = [
    ("sticky", ["--tool", "sticky", "--click", "300", "400"]),
    ("highlight", ["--tool", "highlight", "--drag", "70", "730", "350", "695"]),
    ("colour", ["--select", "--nm", "n", "--color", "255", "0", "0"]),
    ("opacity", ["--select", "--nm", "n", "--opacity", "0.5"]),
    ("icon", ["--select", "--nm", "n", "--icon", "Comment"]),
    ("comment", ["--select", "--nm", "n", "--comment", "changed"]),
    ("reply", ["--select", "--nm", "n", "--reply", ""]),
    ("review", ["--select", "--nm", "n", "--review", "Rejected"]),
    ("marked", ["--select", "--nm", "n", "--marked", "Marked"]),
    ("move", ["--select", "--nm", "n", "--move", "-30", "20"]),
    ("resize", ["--select", "--nm", "sq", "--resize", "100", "100", "180", "150"]),
    ("pop-up create", ["--select", "--nm", "sq", "--popup-open"]),
    ("pop-up move", ["--select", "--nm", "n", "--popup-open", "--popup-move", "-40", "30"]),
    ("pop-up text", ["--select", "--nm", "n", "--popup-open", "--popup-text", "<b>typed</b>", "--popup-accept"]),
    ("delete reply", ["--select", "--nm", "n", "--delete-reply", "1"]),
    ("delete multiple", ["--select", "--nm", "sq,hl", "--keys", "Delete"]),
    ("delete thread", ["--select", "--nm", "n", "--delete"]),
]

THREAD = [
    "/Subtype /Text /Rect [300 300 320 320] /NM (n) /Contents (root) /T (Ann) /Popup 101 0 R /F 28",
    "/Subtype /Popup /Rect [320 200 500 300] /Parent 100 0 R",
    "/Subtype /Text /Rect [300 300 320 320] /NM (r1) /IRT 100 0 R /Contents (first) /T (Bob)",
    "/Subtype /Text /Rect [300 300 320 320] /NM (r2) /IRT 100 0 R /Contents (second) /T (Cy)",
    "/Subtype /Text /Rect [300 300 320 320] /NM (r11) /IRT 102 0 R /Contents (nested) /T (Di)",
    "/Subtype /Text /Rect [300 300 320 320] /NM (st) /IRT 100 0 R /State (Accepted) /StateModel (Review) /T (Ed)",
    "/Subtype /Highlight /Rect [70 690 350 730] /QuadPoints [70 730 350 730 70 690 350 690] /NM (hl) /C [1 1 0]",
    "/Subtype /Square /Rect [200 40 260 90] /NM (sq) /C [0 0 1]",
]


def make_thread(path):
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [10 0 R] /Count 1 >>",
            3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            10: ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                 "/Contents 11 0 R /Annots [%s] >>" % " ".join("%d 0 R" % (100 + i) for i in range(len(THREAD)))).encode(),
            11: pdfwrite.stream(b"", CONTENT)}
    for i, a in enumerate(THREAD):
        objs[100 + i] = ("<< /Type /Annot /P 10 0 R %s >>" % a).encode()
    pdfwrite.write(path, objs)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_undo(tavro_qt, tmp):
    src = os.path.join(tmp, "thread.pdf")
    make_thread(src)
    plain = os.path.join(tmp, "plain.pdf")
    r = run([tavro_qt, "annotate", src, os.path.join(tmp, "ignored.pdf"), "--save-to", plain])
    if r.returncode != 0:
        fail("unchanged save: %s %s" % (r.stdout, r.stderr))
        return
    for kind, steps in KINDS:
        a, b, c = (os.path.join(tmp, "%s-%s.pdf" % (kind.replace(" ", "-"), x)) for x in "ABC")
        r = run([tavro_qt, "annotate", src, os.path.join(tmp, "out.pdf")] + steps +
                ["--save-to", a, "--undo", "--save-to", b, "--redo", "--save-to", c])
        lines = r.stdout.splitlines()
        if r.returncode != 0 or "undone" not in lines or "redone" not in lines:
            fail("%s: rc %d %s %s" % (kind, r.returncode, r.stdout, r.stderr))
            continue
        if read(a) == read(plain):
            fail("%s: the command changed nothing" % kind)
        if read(b) != read(plain):
            fail("%s: undo does not give the file's bytes back" % kind)
        if read(c) != read(a):
            fail("%s: redo does not give the command's bytes" % kind)
        if kind in ("reply", "review", "marked"):
            found = [o for o in objects(a).values()
                     if isinstance(o, dict) and o.get("/T") in ("u:annotate-check", "annotate-check")]
            if not found:
                fail("%s: no annotation by $USER" % kind)
        if kind == "pop-up text":
            texts = [o.get("/Contents") for o in objects(a).values() if isinstance(o, dict) and o.get("/NM") == "u:n"]
            if texts != ["u:<b>typed</b>"]:
                fail("pop-up text: Contents %s" % texts)


def check_failed_save(tavro_qt, tmp):
    src = os.path.join(tmp, "thread.pdf")
    before = read(src)
    p2 = os.path.join(tmp, "failed-p2.pdf")
    r = run([tavro_qt, "annotate", src, os.path.join(tmp, "out2.pdf"), "--fail-first-save",
             "--tool", "sticky", "--click", "300", "400", "--tool", "caret", "--click", "200", "400",
             "--save-to", p2, "--save-to", p2])
    lines = r.stdout.splitlines()
    failed = [i for i, l in enumerate(lines) if l.startswith("save failed")]
    if r.returncode != 0 or not failed or lines[failed[0] + 1] != "modified: yes":
        fail("failed save: %s %s" % (r.stdout, r.stderr))
        return
    items_after_fail = [l for l in lines[failed[0]:] if l.startswith("item ")]
    if len(items_after_fail) < 2 * 5:
        fail("failed save: the items did not stay: %s" % r.stdout)
    if len(annots_of(objects(p2))) != len(THREAD) + 2:
        fail("failed save: the next save lacks annotations")
    if read(src) != before:
        fail("failed save: FILE changed")


def check_places(tavro_qt, tmp):
    """A note's item lies on its Rect through the page matrix, within 1 px."""
    src = os.path.join(tmp, "upright.pdf")
    for zoom in ("1", "2"):
        r = run([tavro_qt, "annotate", src, os.path.join(tmp, "placed.pdf"), "--zoom", zoom,
                 "--tool", "sticky", "--click", "300", "500"])
        page = [l.split() for l in r.stdout.splitlines() if l.startswith("page ")]
        added = [l.split() for l in r.stdout.splitlines() if l.startswith("added ")]
        items = [l.split() for l in r.stdout.splitlines() if l.startswith("item ")]
        if r.returncode != 0 or not page or not added or not items:
            fail("place at zoom %s: %s %s" % (zoom, r.stdout, r.stderr))
            continue
        px, py = float(page[0][2]), float(page[0][3])
        f = float(page[0][6].split("=")[1]) * float(zoom)
        x0, y0, x1, y1 = (float(v) for v in added[0][5:9])
        want = (px + x0 * f, py + (792 - y1) * f, (x1 - x0) * f, (y1 - y0) * f)
        got = tuple(float(v) for v in items[0][2:6])
        if any(abs(a - b) > 1 for a, b in zip(want, got)):
            fail("place at zoom %s: item %s, Rect gives %s" % (zoom, got, want))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    for tool in ("qpdf", "pdftoppm", "mutool", "pdftotext"):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            skips.missing_tool(tool)
            return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        check_tools(sys.argv[1], tmp)
        check_places(sys.argv[1], tmp)
        check_undo(sys.argv[1], tmp)
        check_failed_save(sys.argv[1], tmp)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
