#!/usr/bin/env python3
"""Adds every annotation type a user can add, each to its own page of a
fixture, through tavro-tool annot-add (incremental saves one after the
other), and checks the result against qpdf, pikepdf, pdftoppm, mutool and
pdfdetach:

  qpdf --check passes; qpdf --json shows each annotation with Subtype,
  Rect, P, NM, F 4 (sticky notes 28) and, but for the link, which draws
  only its border, an AP N form; the link has
  "Border" [0 0 1] and "Dest"; pikepdf reads every Contents and T back;
  pdftoppm -r 100 and mutool draw -r 100 show pixels that are not white
  inside each Rect
  pdfdetach -list names the attached file and -save gives its bytes;
  annot-export gives them too and refuses an existing file
  a reply made by annot-reply has IRT and no RT; annots --roots leaves it
  out and counts it under its parent; annot-thread shows it there
  --undo after annot-add and annot-reply leaves Annots and the object
  count as they were
  a page with a Redact, a 3D and an unloadable annotation beside two notes:
  annots --roots lists four and reports one problem; popups, screens,
  movies and sounds of a fixture show their keys in annots --detail

Usage: annots-all-types.py TAVRO_TOOL. Exits 77 (skipped) when qpdf,
pdftoppm, mutool or pdfdetach is missing."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77
failures = []

TEXT_ICONS = ["Comment", "Help", "Insert", "Key", "NewParagraph", "Note", "Paragraph", "Check", "Checkmark", "Circle",
              "Cross", "CrossHairs", "RightArrow", "RightPointer", "Star", "UpArrow", "UpLeftArrow"]
ATTACH_ICONS = ["PushPin", "Graph", "Paperclip", "Tag"]
PAYLOAD = b"attached \x00\xff bytes\n"


def run(args, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and r.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:800]))
    return r


def fail(what):
    failures.append(what)
    print("FAIL " + what)


def fixture(path, pages):
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               4: pdfwrite.stream(b"", b"BT /F1 24 Tf 72 700 Td (Hello annotations) Tj ET"),
               5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    kids = []
    for i in range(pages):
        n = 10 + i
        kids.append(b"%d 0 R" % n)
        objects[n] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                      b"/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>")
    objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    pdfwrite.write(path, objects)


def objects(path):
    data = json.loads(run(["qpdf", "--json", path]).stdout)
    out = {}
    for entry in data.get("qpdf", [{}, {}])[1:]:
        for key, value in entry.items():
            if key.startswith("obj:"):
                out[key[4:]] = value
    return out


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]


def dark_inside(img, rect):
    w, h, px = img
    s = 100 / 72
    x0, x1 = max(0, int(rect[0] * s)), min(w, int(rect[2] * s) + 1)
    y0, y1 = max(0, int((792 - rect[3]) * s)), min(h, int((792 - rect[1]) * s) + 1)
    n = 0
    for y in range(y0, y1):
        row = px[(y * w + x0) * 3:(y * w + x1) * 3]
        n += sum(1 for i in range(0, len(row), 3) if row[i:i + 3] != b"\xff\xff\xff")
    return n


def entries(tmp, ppm):
    """The annot-add calls, one page each: (page, type, options)."""
    out = []
    page = 1

    def add(kind, *opts):
        nonlocal page
        out.append((page, kind, list(opts)))
        page += 1

    box = ["--rect", "200", "300", "260", "360"]
    text = ["--contents", "contents of %s", "--title", "author of %s"]
    for icon in TEXT_ICONS:
        add("Text", *box, "--icon", icon, *text)
    add("FreeText", "--rect", "200", "300", "400", "360", "--callout", "100", "200", "150", "250", "200", "330",
        "--le", "OpenArrow", *text)
    add("Line", *box, "--line", "205", "305", "255", "355", *text)
    add("Square", *box, *text)
    add("Circle", *box, *text)
    add("Polygon", *box, "--points", "205", "305", "255", "305", "230", "355", *text)
    add("PolyLine", *box, "--points", "205", "305", "255", "305", "230", "355", *text)
    add("Ink", *box, "--ink", "205 305 230 355 255 305", *text)
    for kind in ("Highlight", "Underline", "Squiggly", "StrikeOut"):
        add(kind, "--rect", "60", "690", "330", "730", *text)
    add("Stamp", "--rect", "200", "300", "350", "360", "--icon", "Approved", *text)
    add("Caret", *box, *text)
    for icon in ATTACH_ICONS:
        add("FileAttachment", *box, "--file", os.path.join(tmp, "payload.bin"), "--desc", "the payload", "--icon", icon,
            *text)
    add("Watermark", "--rect", "100", "300", "400", "400", "--text", "DRAFT", "--font", "Helvetica", "--size", "48",
        "--contents", "contents of %s")
    add("Watermark", *box, "--image", ppm, "--size", "60", "60", "--contents", "contents of %s")
    add("Link", "--rect", "60", "690", "330", "730", "--dest", "1", "--border", "1", "--contents", "contents of %s")
    return out


def check_all_types(tool, tmp):
    with open(os.path.join(tmp, "payload.bin"), "wb") as f:
        f.write(PAYLOAD)
    ppm = os.path.join(tmp, "image.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n4 4\n255\n" + bytes([200, 30, 30] * 16))
    calls = entries(tmp, ppm)
    src = os.path.join(tmp, "fixture.pdf")
    fixture(src, len(calls))
    current = src
    names = {}
    for i, (page, kind, opts) in enumerate(calls):
        tag = "%s-%d" % (kind, page)
        opts = [o.replace("%s", tag) for o in opts]
        out = os.path.join(tmp, "step%d.pdf" % i)
        r = run([tool, "annot-add", current, out, "--page", str(page), "--type", kind] + opts, check=False)
        if r.returncode != 0:
            fail("annot-add %s: exit %d: %s" % (tag, r.returncode, r.stderr.decode(errors="replace")[:300]))
            continue
        line = r.stdout.decode().split()
        names[page] = (kind, tag, line[2], opts)
        current = out
    final = current

    if run(["qpdf", "--check", final], check=False).returncode != 0:
        fail("qpdf --check of the all-types file")
    objs = objects(final)
    pages = {}
    kids = objs["2 0 R"]["value"]["/Kids"]
    for n, ref in enumerate(kids, 1):
        pages[n] = ref
    rects = {}
    for page, (kind, tag, num, opts) in names.items():
        annots = objs[pages[page]]["value"].get("/Annots", [])
        if isinstance(annots, str):
            annots = objs[annots]["value"]
        found = None
        for ref in annots:
            d = objs.get(ref, {}).get("value", {})
            if d.get("/Subtype") == "/" + kind:
                found = d
        if not found:
            fail("%s: no /%s on page %d" % (tag, kind, page))
            continue
        flags = 28 if kind == "Text" else 4
        # A link draws only its border: it has no appearance of its own.
        for key in ("/Rect", "/P", "/NM") + (() if kind == "Link" else ("/AP",)):
            if key not in found:
                fail("%s: no %s" % (tag, key))
        if found.get("/F") != flags:
            fail("%s: F %r, not %d" % (tag, found.get("/F"), flags))
        if found.get("/P") != pages[page]:
            fail("%s: P %r" % (tag, found.get("/P")))
        ap = found.get("/AP", {})
        n = ap.get("/N") if isinstance(ap, dict) else None
        if kind != "Link" and not (isinstance(n, str) and objs.get(n, {}).get("stream", {}).get("dict", {}).get("/Subtype") == "/Form"):
            fail("%s: AP N is no form: %r" % (tag, n))
        if kind == "Link":
            if found.get("/Border") != [0, 0, 1]:
                fail("link: Border %r" % found.get("/Border"))
            if "/Dest" not in found:
                fail("link: no Dest")
        rects[page] = [float(v) for v in found["/Rect"]]

    texts = pikepdf_texts(final)
    if texts is None:
        skips.missing_tool("pikepdf (python3-pikepdf)", "Contents and T read back")
    else:
        for page, (kind, tag, num, opts) in names.items():
            contents, title = texts.get(page, (None, None))
            if contents != "contents of " + tag:
                fail("%s: pikepdf reads Contents %r" % (tag, contents))
            if "--title" in opts and title != "author of " + tag:
                fail("%s: pikepdf reads T %r" % (tag, title))

    for renderer in ("pdftoppm", "mutool"):
        for page in rects:
            img = os.path.join(tmp, "%s-%d" % (renderer, page))
            if renderer == "pdftoppm":
                run(["pdftoppm", "-r", "100", "-f", str(page), "-l", str(page), "-singlefile", final, img])
            else:
                run(["mutool", "draw", "-q", "-r", "100", "-o", img + ".ppm", final, str(page)])
            r = rects[page]
            if dark_inside(read_ppm(img + ".ppm"), r) == 0:
                fail("%s: nothing drawn inside the Rect of %s" % (renderer, names[page][1]))

    listing = run(["pdfdetach", "-list", final]).stdout.decode()
    if "payload.bin" not in listing:
        fail("pdfdetach -list: %r" % listing)
    saved = os.path.join(tmp, "detached.bin")
    run(["pdfdetach", "-save", "1", "-o", saved, final])
    with open(saved, "rb") as f:
        if f.read() != PAYLOAD:
            fail("pdfdetach -save gives other bytes")
    attach = [names[p] for p in names if names[p][0] == "FileAttachment"][0]
    exported = os.path.join(tmp, "exported.bin")
    run([tool, "annot-export", final, "--obj", attach[2], exported])
    with open(exported, "rb") as f:
        if f.read() != PAYLOAD:
            fail("annot-export gives other bytes")
    if run([tool, "annot-export", final, "--obj", attach[2], exported], check=False).returncode != 1:
        fail("annot-export over an existing file does not exit 1")
    return final, names


def pikepdf_texts(path):
    code = ("import json,sys,pikepdf\np=pikepdf.open(sys.argv[1])\nout={}\n"
            "for i,pg in enumerate(p.pages,1):\n"
            " for a in pg.get('/Annots',[]):\n"
            "  if a.get('/Subtype')!='/Popup': out[i]=[str(a.get('/Contents','')),str(a.get('/T',''))]\n"
            "print(json.dumps(out))")
    # The interpreter running this script, else the system's, may have it.
    for python in (sys.executable, "/usr/bin/python3"):
        r = subprocess.run([python, "-c", code, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if b"No module named" not in r.stderr:
            break
    if r.returncode != 0:
        if b"No module named" in r.stderr:
            return None
        fail("pikepdf: " + r.stderr.decode(errors="replace")[:300])
        return {}
    return {int(k): tuple(v) for k, v in json.loads(r.stdout).items()}


def annots_and_count(path):
    objs = objects(path)
    annots = {}
    for key, value in objs.items():
        v = value.get("value")
        if isinstance(v, dict) and v.get("/Type") == "/Page":
            annots[key] = v.get("/Annots")
    return annots, len(objs)


def check_replies_and_undo(tool, tmp, final, names):
    note = [p for p in names if names[p][0] == "Text"][0]
    num = names[note][2]
    reply = os.path.join(tmp, "reply.pdf")
    r = run([tool, "annot-reply", final, reply, "--obj", num, "--rect", "300", "300", "320", "320", "--contents",
             "a reply", "--title", "replier"])
    words = r.stdout.decode().split()
    if not (words[0] == "added" and "irt" in words and words[words.index("irt") + 1] == num):
        fail("annot-reply prints %r" % r.stdout)
    rnum = words[2]
    d = objects(reply)[rnum + " 0 R"]["value"]
    if d.get("/IRT") != num + " 0 R" or "/RT" in d:
        fail("reply: IRT %r RT %r" % (d.get("/IRT"), d.get("/RT")))
    roots = run([tool, "annots", reply, "--roots"]).stdout.decode().splitlines()
    if any(line.split()[1] == rnum for line in roots):
        fail("annots --roots lists the reply")
    parent = [line for line in roots if line.split()[1] == num]
    if not parent or not parent[0].endswith(" replies 1"):
        fail("annots --roots: parent line %r" % parent)
    thread = run([tool, "annot-thread", reply, "--obj", num]).stdout.decode().splitlines()
    if len(thread) != 2 or not thread[1].startswith("  ") or thread[1].split()[1] != rnum:
        fail("annot-thread: %r" % thread)

    before = annots_and_count(final)
    undone = os.path.join(tmp, "undone-reply.pdf")
    run([tool, "annot-reply", final, undone, "--obj", num, "--rect", "300", "300", "320", "320", "--contents", "x",
         "--undo"])
    if annots_and_count(undone) != before:
        fail("annot-reply --undo changed Annots or the object count")
    for page, (kind, tag, n, opts) in list(names.items())[:: max(1, len(names) // 8)]:
        out = os.path.join(tmp, "undone-%d.pdf" % page)
        opts = [o.replace("%s", tag) for o in opts]
        run([tool, "annot-add", final, out, "--page", str(page), "--type", kind, "--undo"] + opts)
        if annots_and_count(out) != before:
            fail("annot-add --undo of %s changed Annots or the object count" % tag)


def check_fixture_types(tool, tmp):
    path = os.path.join(tmp, "kinds.pdf")
    note = b"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Popup 21 0 R >>"
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
           b"/Annots [20 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R 26 0 R 27 0 R 28 0 R] >>",
        20: note,
        21: b"<< /Type /Annot /Subtype /Popup /Rect [40 40 140 140] /Parent 20 0 R >>",
        22: b"<< /Type /Annot /Subtype /Text /Rect [50 10 70 30] >>",
        23: b"<< /Type /Annot /Subtype /Redact /Rect [0 0 10 10] >>",
        24: b"<< /Type /Annot /Subtype /3D /Rect [0 0 10 10] >>",
        25: b"(not an annotation)",
        26: b"<< /Type /Annot /Subtype /Screen /Rect [0 0 10 10] /T (clip) >>",
        27: b"<< /Type /Annot /Subtype /Movie /Rect [0 0 10 10] >>",
        28: b"<< /Type /Annot /Subtype /Sound /Rect [0 0 10 10] >>",
    })
    r = run([tool, "annots", path, "--roots"], check=False)
    listed = [line.split()[1] for line in r.stdout.decode().splitlines()]
    if listed != ["20", "22", "23", "24", "26", "27", "28"]:
        fail("annots --roots lists %r" % listed)
    if r.returncode != 1 or r.stderr.decode().count("ERR_") != 1:
        fail("annots --roots: exit %d, problems %r" % (r.returncode, r.stderr.decode()[:300]))
    detail = run([tool, "annots", path, "--detail"], check=False).stdout.decode()
    for want in ("  parent 20 0", "  icon Speaker", "  icon Note"):
        if want not in detail:
            fail("annots --detail has no %r" % want)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    for t in ("qpdf", "pdftoppm", "mutool", "pdfdetach"):
        if shutil.which(t) is None:
            skips.missing_tool(t)
            return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        final, names = check_all_types(tool, tmp)
        check_replies_and_undo(tool, tmp, final, names)
        check_fixture_types(tool, tmp)
    print("%d passed, %d failed" % (0 if failures else 1, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
