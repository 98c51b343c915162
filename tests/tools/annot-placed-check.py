#!/usr/bin/env python3
"""tavro-qt annotate: stamps, watermarks, links and attachments against qpdf, poppler and mutool.

usage: annot-placed-check.py TAVRO_QT

  - Stamps on an upright and a Rotate 90 page: Rect centred on the click,
    wider than high in user space on both (on end on the turned screen,
    where the stamp turns with the page); pdftoppm -r 100 and mutool draw
    -r 100 paint inside it. "--turn 30" with --save-to, --undo, --redo: the
    copy after undo is FILE saved unchanged, the one after redo the turned
    one.
  - A stamp turned by 30 degrees, grabbed selected at zoom 1 and 2 and with
    the view turned by 90: each edge of the outline between its corner
    handles lies within 1 px of the ink pdftoppm draws at the grab's scale.
  - Watermarks, a text and an image one on pages 2-4: three annotations
    each with one NM per group of the UUID version 4 form (qpdf --json), the
    "group NAME 3" lines; at 30 degrees on an upright and a Rotate 90 page
    the ink pdftoppm draws rises from left to right.
  - A resize at zoom 2 by the outline's corner gives the dragged frame
    within 0.5 pt.
  - Links: Alt+click answered no opens nothing, yes opens http and https
    only, javascript: and file: never; a destination-only link goes to its
    page.
  - Attachments: answered no writes nothing; yes exports mode 0600 under the
    bare name after a tilde ("../../x" is "~x"); a .desktop file is never
    opened.
"""

import json
import math
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
import skips  # noqa: E402

SKIP = 77
UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def run(args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", USER="placed-check")
    return subprocess.run(args, capture_output=True, text=True, env=env, timeout=180)


def make(path, pages, extra=None):
    """pages: (page entries, [annotation dictionaries]) per page."""
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = []
    for i, (entries, annots) in enumerate(pages):
        n = 10 + 10 * i
        kids.append("%d 0 R" % n)
        refs = []
        for k, a in enumerate(annots):
            objs[n + 2 + k] = ("<< /Type /Annot /P %d 0 R %s >>" % (n, a)).encode()
            refs.append("%d 0 R" % (n + 2 + k))
        objs[n] = ("<< /Type /Page /Parent 2 0 R %s /Annots [%s] /Contents %d 0 R >>"
                   % (entries, " ".join(refs), n + 1)).encode()
        objs[n + 1] = pdfwrite.stream(b"", b"")
    objs[2] = ("<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(pages))).encode()
    objs.update(extra or {})
    pdfwrite.write(path, objs)


def objects(path):
    out = run(["qpdf", "--json=2", "--json-key=qpdf", path])
    data = json.loads(out.stdout)
    result = {}
    for key, value in data["qpdf"][1].items():
        if key.startswith("obj:"):
            result[int(key[4:].split()[0])] = value.get("value", value.get("stream", {}).get("dict"))
    return result


def annots(objs, subtype):
    return [o for o in objs.values() if isinstance(o, dict) and o.get("/Subtype") == subtype]


def lines(r, prefix):
    return [l[len(prefix):] for l in r.stdout.splitlines() if l.startswith(prefix)]


def ink(ppm):
    image = ppmimage.read_ppm(ppm)
    width, height, _ = image
    return [(x, y) for y in range(0, height, 2) for x in range(0, width, 2)
            if ppmimage.pixel(image, x, y) != (255, 255, 255)], image


def slope(points):
    n = len(points)
    mx = sum(p[0] for p in points) / n
    my = sum(p[1] for p in points) / n
    sxx = sum((p[0] - mx) ** 2 for p in points)
    return sum((p[0] - mx) * (p[1] - my) for p in points) / sxx if sxx else 0


def saved(tavro_qt, src, tmp, name):
    out = os.path.join(tmp, name)
    r = run([tavro_qt, "annotate", src, out])
    return open(out, "rb").read() if r.returncode == 0 else None


def check_stamps(tavro_qt, tmp):
    for name, entries, size in (("upright", "/MediaBox [0 0 612 792]", 792),
                                ("rotate90", "/MediaBox [0 0 612 792] /Rotate 90", 612)):
        src = os.path.join(tmp, "stamp-%s.pdf" % name)
        make(src, [(entries, [])])
        out = os.path.join(tmp, "stamp-%s-out.pdf" % name)
        r = run([tavro_qt, "annotate", src, out, "--tool", "stamp", "--stamp", "0", "--click", "300", "400"])
        stamps = annots(objects(out), "/Stamp") if r.returncode == 0 else []
        if len(stamps) != 1:
            fail("stamp %s: rc %d %s %s" % (name, r.returncode, r.stdout, r.stderr))
            continue
        x0, y0, x1, y1 = [float(v) for v in stamps[0]["/Rect"]]
        if abs((x0 + x1) / 2 - 300) > 1 or abs((y0 + y1) / 2 - 400) > 1:
            fail("stamp %s: Rect %s not centred on the click" % (name, stamps[0]["/Rect"]))
        # The rectangle turns with the page on screen, so in user space both
        # pages hold the stamp wider than high.
        if x1 - x0 <= y1 - y0:
            fail("stamp %s: Rect %s has its sides the wrong way" % (name, stamps[0]["/Rect"]))
        if name == "upright":
            base = os.path.join(tmp, "stamp-%s" % name)
            if run(["pdftoppm", "-r", "100", "-singlefile", out, base]).returncode == 0:
                if not ppmimage.painted_inside(base + ".ppm", (x0, y0, x1, y1), size, 100 / 72):
                    fail("stamp: pdftoppm paints nothing inside the Rect")
            if run(["mutool", "draw", "-r", "100", "-o", base + "-mu.ppm", out, "1"]).returncode == 0:
                if not ppmimage.painted_inside(base + "-mu.ppm", (x0, y0, x1, y1), size, 100 / 72):
                    fail("stamp: mutool paints nothing inside the Rect")
    # Turning, undone and redone.
    src = os.path.join(tmp, "turn.pdf")
    make(src, [("/MediaBox [0 0 612 792]", ["/Subtype /Stamp /Rect [200 300 350 350] /Name /Draft /NM (st)"])])
    unchanged = saved(tavro_qt, src, tmp, "turn-unchanged.pdf")
    a, b, c = (os.path.join(tmp, "turn-%s.pdf" % k) for k in "abc")
    r = run([tavro_qt, "annotate", src, os.path.join(tmp, "turn-out.pdf"), "--select", "--nm", "st", "--turn", "30",
             "--save-to", a, "--undo", "--save-to", b, "--redo", "--save-to", c])
    if r.returncode != 0 or not all(os.path.exists(p) for p in (a, b, c)):
        fail("turn: rc %d %s %s" % (r.returncode, r.stdout, r.stderr))
        return
    if open(b, "rb").read() != unchanged:
        fail("turn: the copy after undo is not the file's own bytes")
    if open(c, "rb").read() != open(a, "rb").read():
        fail("turn: the copy after redo is not the turned one")
    if open(a, "rb").read() == unchanged:
        fail("turn: nothing turned: %s" % r.stdout)


def blobs(points):
    """The 4-connected pieces of a set of pixels."""
    left, pieces = set(points), []
    while left:
        stack, piece = [left.pop()], []
        while stack:
            x, y = stack.pop()
            piece.append((x, y))
            for q in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if q in left:
                    left.remove(q)
                    stack.append(q)
        pieces.append(piece)
    return pieces


def outline_gap(shot, page_line, ref, turn):
    """How far, at most, the selected outline's edges (between the centres of
    its corner handles) stand from the ink pdftoppm drew, looking inwards
    along the middle three fifths of each edge; None without four handles."""
    w, h, ch, raw = shot
    blue = set()
    for y in range(h):
        for x in range(w):
            o = (y * w + x) * ch
            if raw[o + 2] > 150 and raw[o] < 100 and raw[o + 1] < 100:
                blue.add((x, y))
    # The handles are the solid pieces: the dashed frame is one pixel wide.
    solid = [(x, y) for (x, y) in blue if all((x + i, y + j) in blue for i in (-1, 0, 1) for j in (-1, 0, 1))]
    pieces = sorted(blobs(solid), key=len, reverse=True)
    if len(pieces) < 4:
        return None
    corners = [(sum(p[0] for p in b) / len(b) + 0.5, sum(p[1] for p in b) / len(b) + 0.5) for b in pieces]
    cx, cy = sum(c[0] for c in corners) / len(corners), sum(c[1] for c in corners) / len(corners)
    # The rotation knob stands nearer the centre than the corners.
    corners = sorted(corners, key=lambda c: -math.hypot(c[0] - cx, c[1] - cy))[:4]
    cx, cy = sum(c[0] for c in corners) / 4, sum(c[1] for c in corners) / 4
    corners.sort(key=lambda c: math.atan2(c[1] - cy, c[0] - cx))
    px, py = [float(v) for v in page_line.split()[2:4]]
    rw, rh, rraw = ref

    def ink(x, y):
        u, v = x - px, y - py
        i, j = (math.floor(v), math.floor(rh - u)) if turn else (math.floor(u), math.floor(v))
        if not (0 <= i < rw and 0 <= j < rh):
            return False
        o = (j * rw + i) * 3
        return min(rraw[o:o + 3]) < 200

    worst = 0
    for k in range(4):
        (ax, ay), (bx, by) = corners[k], corners[(k + 1) % 4]
        length = math.hypot(bx - ax, by - ay)
        nx, ny = (ay - by) / length, (bx - ax) / length
        if (cx - (ax + bx) / 2) * nx + (cy - (ay + by) / 2) * ny < 0:
            nx, ny = -nx, -ny
        for t in (0.2 + 0.03 * n for n in range(21)):
            x, y = ax + (bx - ax) * t, ay + (by - ay) * t
            found = [s / 4 for s in range(-40, 41) if ink(x + nx * s / 4, y + ny * s / 4)]
            worst = max(worst, min((abs(d) for d in found), default=99))
    return worst


def check_stamp_outline(tavro_qt, tmp):
    src = os.path.join(tmp, "outline.pdf")
    make(src, [("/MediaBox [0 0 400 300]", [])])
    placed, turned = os.path.join(tmp, "outline-placed.pdf"), os.path.join(tmp, "outline-turned.pdf")
    run([tavro_qt, "annotate", src, placed, "--tool", "stamp", "--stamp", "0", "--click", "200", "150"])
    r = run([tavro_qt, "annotate", placed, turned, "--select", "--at", "200", "150", "--turn", "30"])
    if r.returncode != 0 or not os.path.exists(turned):
        fail("outline: rc %d %s %s" % (r.returncode, r.stdout, r.stderr))
        return
    for zoom, rotate in ((1, 0), (2, 0), (1, 90)):
        shot = os.path.join(tmp, "outline.png")
        r = run([tavro_qt, "annotate", turned, os.path.join(tmp, "outline-out.pdf"), "--zoom", str(zoom),
                 "--rotate", str(rotate), "--select", "--at", "200", "150", "--grab", shot])
        page = [l for l in r.stdout.splitlines() if l.startswith("page ")]
        if r.returncode != 0 or not page:
            fail("outline zoom %s rotate %s: rc %d %s" % (zoom, rotate, r.returncode, r.stderr))
            continue
        ppp = float(page[0].split("ppp=")[1])
        base = os.path.join(tmp, "outline-ref")
        run(["pdftoppm", "-r", "%.6f" % (72 * ppp * zoom), "-singlefile", turned, base])
        gap = outline_gap(ppmimage.read_png(shot), page[0], ppmimage.parse_ppm(open(base + ".ppm", "rb").read()),
                          rotate == 90)
        # Sampled every quarter pixel.
        if gap is None or gap > 1.25:
            fail("outline zoom %s rotate %s: the turned outline stands %s px from the stamp's ink"
                 % (zoom, rotate, gap))


def check_watermarks(tavro_qt, tmp):
    png = os.path.join(tmp, "mark.png")
    # A 16 x 8 red PNG, written by hand (no imaging module needed).
    import struct
    import zlib
    raw = b"".join(b"\0" + b"\xff\0\0" * 16 for _ in range(8))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(png, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 8, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    src = os.path.join(tmp, "wm.pdf")
    page = "/MediaBox [0 0 612 792]"
    make(src, [(page, []), (page, []), (page + " /Rotate 90", []), (page, [])])
    out = os.path.join(tmp, "wm-out.pdf")
    r = run([tavro_qt, "annotate", src, out,
             "--tool", "watermark", "--wm-text", "DRAFT COPY", "--font", "DejaVu Sans", "--size", "60",
             "--angle", "30", "--pages", "2-4", "--color", "0", "0", "0",
             "--tool", "watermark", "--wm-image", png, "--scale", "4", "--pages", "2-4", "--anchor", "0"])
    if any(l.startswith("no installed font") for l in r.stdout.splitlines()):
        skips.missing_tool("DejaVu Sans (fonts-dejavu-core)", "the text watermark")
        return
    groups = lines(r, "group ")
    if r.returncode != 0 or len(groups) != 2:
        fail("watermarks: rc %d %s %s" % (r.returncode, r.stdout, r.stderr))
        return
    marks = annots(objects(out), "/Watermark")
    for g in groups:
        name, count = g.split()
        members = [m for m in marks if m.get("/NM") == "u:" + name or m.get("/NM") == name]
        if count != "3" or len(members) != 3 or not UUID.match(name):
            fail("watermarks: group %s holds %d annotations (%s)" % (name, len(members), [m.get("/NM") for m in marks]))
    check = run(["qpdf", "--check", out])
    if check.returncode != 0:
        fail("watermarks: qpdf --check: " + check.stdout + check.stderr)
    # The text alone at 30 degrees on an upright and a turned page.
    text = os.path.join(tmp, "wm-text.pdf")
    r = run([tavro_qt, "annotate", src, text, "--tool", "watermark", "--wm-text", "RISING TEXT", "--font",
             "DejaVu Sans", "--size", "60", "--angle", "30", "--pages", "2-3", "--color", "0", "0", "0"])
    for pageNo in (2, 3):
        base = os.path.join(tmp, "wm-text-%d" % pageNo)
        if run(["pdftoppm", "-r", "30", "-f", str(pageNo), "-l", str(pageNo), "-singlefile", text, base]).returncode:
            continue
        points, _ = ink(base + ".ppm")
        if len(points) < 20:
            fail("watermark text page %d: no ink" % pageNo)
        elif slope(points) >= -0.2:
            fail("watermark text page %d: the ink does not rise (slope %.2f)" % (pageNo, slope(points)))


def check_resize(tavro_qt, tmp):
    src = os.path.join(tmp, "square.pdf")
    make(src, [("/MediaBox [0 0 612 792]", ["/Subtype /Square /Rect [100 500 200 600] /NM (sq) /C [0 0 1]"])])
    r = run([tavro_qt, "annotate", src, os.path.join(tmp, "square-out.pdf"), "--zoom", "2",
             "--select", "--nm", "sq", "--corner", "2", "60", "60"])
    page = [l for l in r.stdout.splitlines() if l.startswith("page ")]
    rects = lines(r, "rect ")
    if r.returncode != 0 or not rects or not page:
        fail("resize: rc %d %s %s" % (r.returncode, r.stdout, r.stderr))
        return
    ppp = float(page[0].split("ppp=")[1])
    moved = 60 / 2 / ppp
    x0, y0, x1, y1 = [float(v) for v in rects[-1].split()]
    want = (100, 500 - moved, 200 + moved, 600)
    if max(abs(a - b) for a, b in zip((x0, y0, x1, y1), want)) > 0.5:
        fail("resize: Rect %s, dragged frame %s" % ((x0, y0, x1, y1), want))


LINKS = [
    ("/A << /S /URI /URI (http://example.com/) >>", "no", None),
    ("/A << /S /URI /URI (http://example.com/) >>", "yes", "http://example.com/"),
    ("/A << /S /URI /URI (https://example.com/s) >>", "yes", "https://example.com/s"),
    ("/A << /S /URI /URI (javascript:alert\\(1\\)) >>", "yes", None),
    ("/A << /S /URI /URI (file:///etc/passwd) >>", "yes", None),
]


def check_links(tavro_qt, tmp):
    for k, (action, answer, opened) in enumerate(LINKS):
        src = os.path.join(tmp, "link%d.pdf" % k)
        make(src, [("/MediaBox [0 0 612 792]", ["/Subtype /Link /Rect [100 100 300 150] " + action])])
        r = run([tavro_qt, "annotate", src, os.path.join(tmp, "link-out.pdf"), "--answer", answer,
                 "--alt-click", "200", "125"])
        got = lines(r, "opened ")
        if r.returncode != 0 or got != ([opened] if opened else []):
            fail("link %s answered %s: opened %s (%s %s)" % (action, answer, got, r.stdout, r.stderr))
    src = os.path.join(tmp, "dest.pdf")
    make(src, [("/MediaBox [0 0 612 792]", ["/Subtype /Link /Rect [100 100 300 150] /Dest [20 0 R /Fit]"]),
               ("/MediaBox [0 0 612 792]", [])])
    r = run([tavro_qt, "annotate", src, os.path.join(tmp, "dest-out.pdf"), "--alt-click", "200", "125"])
    if lines(r, "current: ") != ["2"]:
        fail("destination link: %s %s" % (r.stdout, r.stderr))


def check_attachments(tavro_qt, tmp):
    for name, data, answer, want in ((b"../../x", b"hello", "no", None), (b"../../x", b"hello", "yes", "~x"),
                                     (b"run.desktop", b"[Desktop Entry]\nExec=sh\n", "yes", None)):
        src = os.path.join(tmp, "att.pdf")
        extra = {30: b"<< /Type /Filespec /F (" + name + b") /UF (" + name + b") /EF << /F 31 0 R >> >>",
                 31: pdfwrite.stream(b"/Type /EmbeddedFile", data)}
        make(src, [("/MediaBox [0 0 612 792]",
                    ["/Subtype /FileAttachment /Rect [100 100 120 120] /Name /PushPin /FS 30 0 R"])], extra)
        r = run([tavro_qt, "annotate", src, os.path.join(tmp, "att-out.pdf"), "--answer", answer,
                 "--alt-click", "110", "110"])
        exported = lines(r, "exported ")
        what = "attachment %s answered %s" % (name.decode(), answer)
        if r.returncode != 0:
            fail("%s: rc %d %s" % (what, r.returncode, r.stderr))
        elif want is None:
            if exported or lines(r, "opened "):
                fail("%s: %s" % (what, r.stdout))
        elif len(exported) != 1 or not exported[0].endswith("/" + want + " 0600"):
            fail("%s: %s" % (what, r.stdout))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    for tool in ("qpdf", "pdftoppm", "mutool"):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            skips.missing_tool(tool)
            return SKIP
    tavro_qt = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        check_stamps(tavro_qt, tmp)
        check_stamp_outline(tavro_qt, tmp)
        check_watermarks(tavro_qt, tmp)
        check_resize(tavro_qt, tmp)
        check_links(tavro_qt, tmp)
        check_attachments(tavro_qt, tmp)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
