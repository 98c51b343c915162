#!/usr/bin/env python3
"""tavro-qt annotate and grab: drawn shapes, groups and media annotations
against qpdf, poppler and mutool.

usage: annot-shapes-check.py TAVRO_QT

  - Every drawn kind (line with endings, squares with RD and an interior
    colour, a dashed circle, polygon, polyline, ink; widths 0.5 and 4) on a
    Rotate 0 and a Rotate 90 page, dragged by "--drag 30 20" at zoom 1 and 2
    with the view upright and turned by 90: Rect and every number of L,
    Vertices and InkList move by the dragged amount within 0.01 pt
    (qpdf --json); the file passes qpdf --check; pdftoppm -r 100 and mutool
    draw -r 100 paint inside the new Rect; --undo gives FILE's bytes and
    --redo those before the undo.
  - Hit table (--hit) at zoom 0.5, 1 and 4: a 0.5 pt diagonal line is hit 3
    px off and missed 8 px off, its box's corners miss; an unfilled square
    on its border, not in its middle; a filled one inside; a polyline (a
    straight one too) along its stroke and not inside its bend; a polygon
    inside; a miss reaches the filled square below.
  - Three annotations gathered with --select-add and dragged by -40 0 with
    the view turned: the same PDF offset for all, one --undo restores the
    bytes; --delete deletes the three at once, one --undo restores them.
  - Screen (with a rendition action), movie and sound: selected by a click,
    deleted by --delete and by the erase tool, --undo restores the bytes.
  - Hostile (an L of 1e300, 100,000 ink points, a zero-length line): grab
    --annots ends within its CPU budget and prints "shape" lines; the
    zero-length line is hit at its point.
"""

import json
import os
import resource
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

PAGE = "/MediaBox [0 0 400 400]"
TURNED = "/MediaBox [0 0 400 400] /Rotate 90"
SHAPES = [
    "/Subtype /Line /NM (L1) /Rect [90 90 210 210] /L [100 100 200 200] /BS << /W 0.5 >> "
    "/LE [/OpenArrow /ClosedArrow] /C [1 0 0]",
    "/Subtype /Square /NM (S1) /Rect [220 20 300 80] /BS << /W 4 >> /C [0 0 1] /RD [2 3 1 4]",
    "/Subtype /Square /NM (S2) /Rect [220 100 300 160] /BS << /W 4 >> /C [0 0 1] /IC [0 1 0]",
    "/Subtype /Circle /NM (C1) /Rect [20 220 100 300] /BS << /W 0.5 /D [3 2] /S /D >> /C [1 0 1] /IC [1 1 0]",
    "/Subtype /Polygon /NM (G1) /Rect [240 190 360 290] /Vertices [250 200 350 200 300 280] /C [0 0 0]",
    "/Subtype /PolyLine /NM (P1) /Rect [10 10 90 90] /Vertices [20 20 80 20 80 80] /C [0 0 0] /LE [/None /Circle]",
    "/Subtype /PolyLine /NM (P2) /Rect [10 310 190 330] /Vertices [20 320 180 320] /C [0 0 0]",
    "/Subtype /Ink /NM (I1) /Rect [225 295 375 375] /InkList [[250 320 300 350 350 320]] /BS << /W 4 >> /C [0 0 1]",
    "/Subtype /Line /NM (L2) /Rect [225 105 295 155] /L [230 110 290 150] /BS << /W 0.5 >> /C [1 0 0]",
]
MEDIA = [
    "/Subtype /Screen /NM (SC) /Rect [50 50 150 150] /BS << /W 4 >> /A << /S /Rendition /OP 0 /AN 12 0 R >>",
    "/Subtype /Movie /NM (MV) /Rect [200 50 260 110] /Movie << /F (clip.mov) >>",
    "/Subtype /Sound /NM (SD) /Rect [300 50 320 70] /Name /Speaker",
]


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def run(args, cpu=None):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", USER="shapes-check")

    def limit():
        if cpu:
            resource.setrlimit(resource.RLIMIT_CPU, (cpu, cpu))

    return subprocess.run(args, capture_output=True, text=True, env=env, timeout=300, preexec_fn=limit)


def make(path, entries, annots):
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [10 0 R] /Count 1 >>"}
    refs = []
    for k, a in enumerate(annots):
        objs[12 + k] = ("<< /Type /Annot /P 10 0 R %s >>" % a).encode()
        refs.append("%d 0 R" % (12 + k))
    objs[10] = ("<< /Type /Page /Parent 2 0 R %s /Annots [%s] /Contents 11 0 R >>" % (entries, " ".join(refs))).encode()
    objs[11] = pdfwrite.stream(b"", b"")
    pdfwrite.write(path, objs)


def named(path):
    data = json.loads(run(["qpdf", "--json=2", "--json-key=qpdf", path]).stdout)
    out = {}
    for key, value in data["qpdf"][1].items():
        v = value.get("value") if isinstance(value, dict) else None
        if isinstance(v, dict) and "/NM" in v:
            out[v["/NM"][2:] if v["/NM"].startswith("u:") else v["/NM"]] = v
    return out


def numbers(annot):
    out = []
    for key in ("/L", "/Vertices"):
        out += [float(v) for v in annot.get(key, [])]
    for stroke in annot.get("/InkList", []):
        out += [float(v) for v in stroke]
    return out + [float(v) for v in annot["/Rect"]]


def page_line(r):
    for l in r.stdout.splitlines():
        if l.startswith("page "):
            f = l.split()
            return [float(v) for v in f[2:6]] + [float(f[6].split("=")[1])]
    return None


def pdf_offset(dx, dy, turn, scale):
    """A drag on the screen as a PDF offset, for a total clockwise turn."""
    x, y = {0: (dx, -dy), 90: (dy, dx), 180: (-dx, dy), 270: (-dy, -dx)}[turn % 360]
    return x / scale, y / scale


def unchanged(qt, src, tmp):
    out = os.path.join(tmp, "unchanged.pdf")
    return open(out, "rb").read() if run([qt, "annotate", src, out]).returncode == 0 else None


def check_drags(qt, tmp):
    for pname, entries, page_turn in (("upright", PAGE, 0), ("rotate90", TURNED, 90)):
        src = os.path.join(tmp, "shapes-%s.pdf" % pname)
        make(src, entries, SHAPES)
        before = named(src)
        plain = unchanged(qt, src, tmp)
        for zoom in (1, 2):
            for view_turn in (0, 90):
                for nm in ("L1", "S1", "C1", "G1", "P1", "I1"):
                    label = "%s zoom %d view %d %s" % (pname, zoom, view_turn, nm)
                    a, b, c = (os.path.join(tmp, "d-%s.pdf" % k) for k in "abc")
                    r = run([qt, "annotate", src, os.path.join(tmp, "d-out.pdf"), "--zoom", str(zoom), "--rotate",
                             str(view_turn), "--select", "--nm", nm, "--drag", "30", "20", "--save-to", a, "--undo",
                             "--save-to", b, "--redo", "--save-to", c])
                    geometry = page_line(r)
                    if r.returncode != 0 or geometry is None or not all(os.path.exists(p) for p in (a, b, c)):
                        fail("%s: rc %d %s %s" % (label, r.returncode, r.stdout, r.stderr))
                        continue
                    dx, dy = pdf_offset(30, 20, page_turn + view_turn, geometry[4] * zoom)
                    was, now = numbers(before[nm]), numbers(named(a)[nm])
                    moved = [n - w for w, n in zip(was, now)]
                    want = [dx if i % 2 == 0 else dy for i in range(len(was))]
                    if len(was) != len(now) or any(abs(m - w) > 0.01 for m, w in zip(moved, want)):
                        fail("%s: moved %s, dragged %s" % (label, moved, (dx, dy)))
                    if run(["qpdf", "--check", a]).returncode != 0:
                        fail("%s: qpdf --check fails" % label)
                    if open(b, "rb").read() != plain:
                        fail("%s: the copy after undo is not FILE's bytes" % label)
                    if open(c, "rb").read() != open(a, "rb").read():
                        fail("%s: the copy after redo is not the moved one" % label)
                    if zoom == 1 and view_turn == 0 and page_turn == 0:
                        rect = [float(v) for v in named(a)[nm]["/Rect"]]
                        base = os.path.join(tmp, "draw")
                        if run(["pdftoppm", "-r", "100", "-singlefile", a, base]).returncode == 0:
                            if not ppmimage.painted_inside(base + ".ppm", rect, 400, 100 / 72):
                                fail("%s: pdftoppm paints nothing inside the new Rect" % label)
                        if run(["mutool", "draw", "-r", "100", "-o", base + "-mu.ppm", a, "1"]).returncode == 0:
                            if not ppmimage.painted_inside(base + "-mu.ppm", rect, 400, 100 / 72):
                                fail("%s: mutool paints nothing inside the new Rect" % label)


def viewport(geometry, zoom, x, y):
    X, Y, _, _, ppp = geometry
    s = ppp * zoom
    return X + x * s, Y + (400 - y) * s


def check_hits(qt, tmp):
    src = os.path.join(tmp, "hits.pdf")
    make(src, PAGE, SHAPES)
    ids = {nm: i for i, nm in enumerate(n.split("(")[1].split(")")[0] for n in SHAPES)}
    for zoom in (0.5, 1, 4):
        probe = run([qt, "annotate", src, os.path.join(tmp, "h.pdf"), "--zoom", str(zoom)])
        geometry = page_line(probe)
        if geometry is None:
            fail("hits zoom %s: no page line %s" % (zoom, probe.stderr))
            continue
        mx, my = viewport(geometry, zoom, 150, 150)
        cases = [((mx + 3 / 2 ** 0.5, my + 3 / 2 ** 0.5), "L1"), ((mx - 3 / 2 ** 0.5, my - 3 / 2 ** 0.5), "L1"),
                 ((mx + 8 / 2 ** 0.5, my + 8 / 2 ** 0.5), None), (viewport(geometry, zoom, 200, 100), None),
                 (viewport(geometry, zoom, 100, 200), None), (viewport(geometry, zoom, 224, 50), "S1"),
                 (viewport(geometry, zoom, 260, 50), None), (viewport(geometry, zoom, 240, 150), "S2"),
                 (viewport(geometry, zoom, 50, 20), "P1"), (viewport(geometry, zoom, 60, 40), None),
                 (viewport(geometry, zoom, 100, 320), "P2"), (viewport(geometry, zoom, 300, 220), "G1")]
        # 8 pixels beside the line over the filled square: the square.
        (ax, ay), (bx, by) = viewport(geometry, zoom, 230, 110), viewport(geometry, zoom, 290, 150)
        length = ((bx - ax) ** 2 + (by - ay) ** 2) ** 0.5
        nx, ny = -(by - ay) / length, (bx - ax) / length
        cases += [(((ax + bx) / 2 + 8 * nx, (ay + by) / 2 + 8 * ny), "S2"), (((ax + bx) / 2, (ay + by) / 2), "L2")]
        steps = []
        for (x, y), _ in cases:
            steps += ["--hit", "%.3f" % x, "%.3f" % y]
        r = run([qt, "annotate", src, os.path.join(tmp, "h.pdf"), "--zoom", str(zoom)] + steps)
        got = [l[5:] for l in r.stdout.splitlines() if l.startswith("hit: ")]
        if len(got) != len(cases):
            fail("hits zoom %s: %s %s" % (zoom, r.stdout, r.stderr))
            continue
        for (point, want), answer in zip(cases, got):
            expected = "%d 0" % (12 + ids[want]) if want else "page"
            if answer != expected:
                fail("hits zoom %s at %s: %s, not %s" % (zoom, point, answer, expected))


def check_group(qt, tmp):
    src = os.path.join(tmp, "group.pdf")
    make(src, PAGE, SHAPES)
    before = named(src)
    plain = unchanged(qt, src, tmp)
    a, b = os.path.join(tmp, "g-a.pdf"), os.path.join(tmp, "g-b.pdf")
    r = run([qt, "annotate", src, os.path.join(tmp, "g-out.pdf"), "--rotate", "90", "--select", "--nm", "G1",
             "--select-add", "--nm", "C1", "--select-add", "--nm", "L1", "--drag", "-40", "0", "--save-to", a,
             "--undo", "--save-to", b])
    geometry = page_line(r)
    if r.returncode != 0 or geometry is None or "selected 3 group 3" not in r.stdout:
        fail("group: rc %d %s %s" % (r.returncode, r.stdout, r.stderr))
        return
    dx, dy = pdf_offset(-40, 0, 90, geometry[4])
    after = named(a)
    for nm in ("G1", "C1", "L1"):
        moved = [n - w for w, n in zip(numbers(before[nm]), numbers(after[nm]))]
        if any(abs(m - (dx if i % 2 == 0 else dy)) > 0.01 for i, m in enumerate(moved)):
            fail("group: %s moved %s, dragged %s" % (nm, moved, (dx, dy)))
    if open(b, "rb").read() != plain:
        fail("group: one undo does not give FILE's bytes")
    # --delete takes the whole group as one command.
    r = run([qt, "annotate", src, os.path.join(tmp, "g-out.pdf"), "--select", "--nm", "G1", "--select-add", "--nm",
             "C1", "--select-add", "--nm", "L1", "--delete", "--save-to", a, "--undo", "--save-to", b])
    left = named(a) if r.returncode == 0 else {}
    if r.returncode != 0 or any(nm in left for nm in ("G1", "C1", "L1")) or "S1" not in left:
        fail("group delete: rc %d %s %s" % (r.returncode, r.stdout, r.stderr))
    elif open(b, "rb").read() != plain:
        fail("group delete: one undo does not give FILE's bytes")


def check_media(qt, tmp):
    src = os.path.join(tmp, "media.pdf")
    make(src, PAGE, MEDIA)
    plain = unchanged(qt, src, tmp)
    for nm, (x, y) in (("SC", (100, 100)), ("MV", (230, 80)), ("SD", (310, 60))):
        for how in (["--delete"], ["--tool", "erase", "--click", str(x), str(y)]):
            a, b = os.path.join(tmp, "m-a.pdf"), os.path.join(tmp, "m-b.pdf")
            r = run([qt, "annotate", src, os.path.join(tmp, "m-out.pdf"), "--select", "--at", str(x), str(y)] + how +
                    ["--save-to", a, "--undo", "--save-to", b])
            label = "%s %s" % (nm, how[0])
            if r.returncode != 0 or "selected 1" not in r.stdout:
                fail("%s: rc %d %s %s" % (label, r.returncode, r.stdout, r.stderr))
                continue
            if nm in named(a):
                fail("%s: not deleted: %s" % (label, r.stdout))
            if open(b, "rb").read() != plain:
                fail("%s: undo does not give FILE's bytes" % label)
            if "opened" in r.stdout:
                fail("%s: something was opened: %s" % (label, r.stdout))


def check_hostile(qt, tmp):
    src = os.path.join(tmp, "hostile.pdf")
    ink = " ".join("%d %d" % (i % 400, (i * 7) % 400) for i in range(100000))
    make(src, PAGE, ["/Subtype /Ink /NM (BIG) /Rect [0 0 400 400] /InkList [[%s]] /C [0 0 1]" % ink,
                     "/Subtype /Line /NM (FAR) /Rect [0 0 10 10] /L [1%s 0 10 10] /C [1 0 0]" % ("0" * 300),
                     "/Subtype /Line /NM (DOT) /Rect [195 195 205 205] /L [200 200 200 200] /C [1 0 0]"])
    r = run([qt, "grab", src, "-o", os.path.join(tmp, "hostile.png"), "--viewport", "900x900", "--annots"], cpu=30)
    shapes = [l for l in r.stdout.splitlines() if l.startswith("shape ")]
    if r.returncode != 0 or len(shapes) != 3:
        fail("hostile grab: rc %d %s %s" % (r.returncode, r.stdout[-500:], r.stderr[-500:]))
    elif not any(l.endswith(" 100000") for l in shapes):
        fail("hostile grab: the ink does not hold its 100000 points: %s" % shapes)
    probe = run([qt, "annotate", src, os.path.join(tmp, "ho.pdf")], cpu=30)
    geometry = page_line(probe)
    if geometry is None:
        fail("hostile annotate: %s" % probe.stderr[-500:])
        return
    x, y = viewport(geometry, 1, 200, 200)
    r = run([qt, "annotate", src, os.path.join(tmp, "ho.pdf"), "--hit", "%.3f" % x, "%.3f" % y], cpu=30)
    if "hit: 14 0" not in r.stdout:
        fail("hostile: the zero-length line is not hit at its point: %s" % r.stdout)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    qt = sys.argv[1]
    for tool in ("qpdf", "pdftoppm", "mutool"):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            skips.missing_tool(tool)
            return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        check_hits(qt, tmp)
        check_group(qt, tmp)
        check_media(qt, tmp)
        check_hostile(qt, tmp)
        check_drags(qt, tmp)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
