#!/usr/bin/env python3
"""tavro-qt grab --annots, --hover and --click against the page geometry.

usage: annots-grab-check.py TAVRO_QT [TAVRO_TOOL]

  - Places: a generated file of pages with /Rotate 0, 90, 180 and 270,
    /UserUnit 2 and an offset crop box, each with a sticky note and the
    four text markups at known Rects, is grabbed page by page at zoom 1 and
    2, upright and with the view turned by 90 degrees. Every printed
    `annot` rectangle must equal its Rect through the page's matrix into
    the printed page rectangle, within 1 pixel (the note, which never
    turns with its page, in its upright box hanging from the upper-left
    corner of its Rect).
  - Hover and click: the note's tooltip shows its author, its contents
    literally and its date (M "D:20240102030405+05'30") in local time under
    TZ=UTC and TZ=Asia/Tokyo; the markup without contents shows none; a
    click selects the note and one beside it selects nothing.
  - Pictures (with TAVRO_TOOL): on an upright page drawn to whole pixels,
    blank and with bars of content under the markups (which highlights,
    underlines and squiggles draw over their mark), the grab is non-white
    inside each item's rectangle and equals tavro-tool render --size
    --annots of the same page there (tavro-tool
    compare: every channel within the reference's 3 x 3 neighbourhood
    range widened by 16 for 95 % of the pixels, mean 4 x 4 block difference
    at most 10).
  - Hostile rectangles (Rect [0 0 1e308 1e308], [-1e30 -1e30 1e30 1e30],
    inverted, three numbers; QuadPoints of 1e300): each grab ends within its
    limits (10 s of CPU, the run timed out at 60 s), takes at most 2 s of
    CPU more than a grab of a clean page and grows no more than 100 MB
    beyond it, leaves the page's pixels outside its item as they are
    without the annotation, and writes one log line of its own (a line of
    a kind the clean grab's log does not have).
"""

import os
import re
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

NOTE = "/Subtype /Text /Rect [40 300 60 320] /T (Alice) /Contents (<b>x</b> & y) /M (D:20240102030405+05'30)"
MARKUPS = [
    "/Subtype /Highlight /Rect [40 200 140 220] /QuadPoints [40 220 140 220 40 200 140 200] /C [1 1 0]",
    "/Subtype /Underline /Rect [40 160 140 180] /QuadPoints [40 180 140 180 40 160 140 160] /C [0 0 1]",
    "/Subtype /Squiggly /Rect [40 120 140 140] /QuadPoints [40 140 140 140 40 120 140 120] /C [0 1 0]",
    "/Subtype /StrikeOut /Rect [40 80 140 100] /QuadPoints [40 100 140 100 40 80 140 80] /C [1 0 0]",
]
RECTS = [(40, 300, 60, 320), (40, 200, 140, 220), (40, 160, 140, 180), (40, 120, 140, 140), (40, 80, 140, 100)]
# Page entries: crop box (x0 y0 x1 y1), user unit, rotation.
PAGES = [
    ((0, 0, 300, 400), 1, 0),
    ((0, 0, 300, 400), 1, 90),
    ((0, 0, 300, 400), 1, 180),
    ((0, 0, 300, 400), 1, 270),
    ((0, 0, 300, 400), 2, 0),
    ((20, 30, 280, 380), 1, 0),
]
HOSTILE = [
    "/Subtype /Square /Rect [0 0 1e308 1e308]",
    "/Subtype /Square /Rect [-1e30 -1e30 1e30 1e30]",
    "/Subtype /Square /Rect [140 220 40 200]",
    "/Subtype /Square /Rect [40 200 140]",
    "/Subtype /Highlight /Rect [40 200 140 220] /QuadPoints [0 0 1e300 0 1e300 1e300 0 1e300] /C [1 1 0]",
]


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def make_pdf(path, pages, content=b"0 0 1 1 re f"):
    """pages: (entries, [annotation dictionaries])."""
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = []
    for i, (entries, annots) in enumerate(pages):
        n = 10 + 40 * i
        refs = []
        for k, a in enumerate(annots):
            objects[n + 2 + k] = ("<< /Type /Annot /P %d 0 R %s >>" % (n, a)).encode()
            refs.append("%d 0 R" % (n + 2 + k))
        objects[n] = ("<< /Type /Page /Parent 2 0 R %s /Annots [%s] /Contents %d 0 R >>"
                      % (entries, " ".join(refs), n + 1)).encode()
        objects[n + 1] = pdfwrite.stream(b"", content)
        kids.append("%d 0 R" % n)
    objects[2] = ("<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(kids))).encode()
    pdfwrite.write(path, objects)


def to_qira(crop, unit, rot, x, y):
    x0, y0, x1, y1 = crop
    u = unit
    if rot == 0:
        return (x - x0) * u, (y1 - y) * u
    if rot == 90:
        return (y - y0) * u, (x - x0) * u
    if rot == 180:
        return (x1 - x) * u, (y - y0) * u
    return (y1 - y) * u, (x1 - x) * u


def grab(qt, pdf, out, extra, env=None):
    run_env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    if env:
        run_env.update(env)
    proc = subprocess.Popen([qt, "grab", pdf, "-o", out, "--mode", "0", "--viewport", "1200x1200"] + extra,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=run_env,
                            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CPU, (10, 10)))
    try:
        text, _ = proc.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        return None, 0
    return text.decode("utf-8", "replace"), proc.returncode


def run_measured(qt, pdf, out, extra, env=None):
    """Output, exit code, the child's peak RSS in kilobytes and its CPU seconds."""
    run_env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    if env:
        run_env.update(env)
    pid = os.fork()
    if pid == 0:
        resource.setrlimit(resource.RLIMIT_CPU, (10, 10))
        fd = os.open(out + ".txt", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.dup2(fd, 1)
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 2)
        os.execve(qt, [qt, "grab", pdf, "-o", out, "--mode", "0", "--viewport", "800x800"] + extra, run_env)
    _, status, usage = os.wait4(pid, 0)
    with open(out + ".txt", encoding="utf-8", errors="replace") as f:
        text = f.read()
    return text, os.waitstatus_to_exitcode(status), usage.ru_maxrss, usage.ru_utime + usage.ru_stime


def log_kinds(data_home):
    """The log's lines, each by its source place and function (time cut off)."""
    kinds = []
    for root, _, files in os.walk(data_home):
        for name in files:
            if not name.startswith("Main.log"):
                continue
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = re.match(r"\d\d:\d\d:\d\d:\d+\t(\S+ \d+ \S+)", line)
                    if m:
                        kinds.append(m.group(1))
    return kinds


def parse(text):
    pages, annots, other = {}, [], []
    for line in text.splitlines():
        m = re.match(r"page (\d+): (\S+) (\S+) (\S+) (\S+)$", line)
        if m:
            pages[int(m.group(1))] = tuple(float(v) for v in m.groups()[1:])
            continue
        m = re.match(r"annot (\d+) (\S+) (\S+) (\S+) (\S+) (\S+) (\S+) (\S+)$", line)
        if m:
            annots.append((int(m.group(1)), m.group(4), tuple(float(v) for v in m.groups()[4:])))
            continue
        other.append(line)
    return pages, annots, other


def check_places(qt, tmp):
    pdf = os.path.join(tmp, "places.pdf")
    pages = []
    for crop, unit, rot in PAGES:
        entries = "/MediaBox [0 0 300 400] /CropBox [%g %g %g %g] /UserUnit %g /Rotate %d" % (crop + (unit, rot))
        pages.append((entries, [NOTE] + MARKUPS))
    make_pdf(pdf, pages)
    for zoom in ("1", "2"):
        for turn in (0, 90):
            for index, (crop, unit, rot) in enumerate(PAGES):
                page_no = index + 1
                label = "page %d zoom %s turn %d" % (page_no, zoom, turn)
                text, rc = grab(qt, pdf, os.path.join(tmp, "p.png"),
                                ["--annots", "--page", str(page_no), "--zoom", zoom, "--rotate", str(turn)])
                if text is None or rc != 0:
                    fail("%s: grab failed" % label)
                    continue
                frames, annots, _ = parse(text)
                if page_no not in frames:
                    fail("%s: no page line" % label)
                    continue
                fx, fy, fw, fh = frames[page_no]
                w = (crop[2] - crop[0]) * unit
                h = (crop[3] - crop[1]) * unit
                qw, qh = (h, w) if rot in (90, 270) else (w, h)
                mine = [a for a in annots if a[0] == page_no]
                if len(mine) != len(RECTS):
                    fail("%s: %d items, not %d" % (label, len(mine), len(RECTS)))
                    continue
                for (_, subtype, got), rect in zip(mine, RECTS):
                    if subtype == "Text":
                        p = to_qira(crop, unit, rot, rect[0], rect[3])
                        qx0, qy0 = p
                        qx1, qy1 = qx0 + (rect[2] - rect[0]) * unit, qy0 + (rect[3] - rect[1]) * unit
                    else:
                        p = to_qira(crop, unit, rot, rect[0], rect[1])
                        q = to_qira(crop, unit, rot, rect[2], rect[3])
                        qx0, qx1 = sorted((p[0], q[0]))
                        qy0, qy1 = sorted((p[1], q[1]))
                    if turn == 0:
                        s = fw / qw
                        want = (fx + qx0 * s, fy + qy0 * s, (qx1 - qx0) * s, (qy1 - qy0) * s)
                    else:
                        s = fw / qh
                        want = (fx + (qh - qy1) * s, fy + qx0 * s, (qy1 - qy0) * s, (qx1 - qx0) * s)
                    if any(abs(a - b) > 1 for a, b in zip(got, want)):
                        fail("%s: %s at %s, expected %s" % (label, subtype, got, tuple(round(v, 3) for v in want)))


def check_hover_and_click(qt, tmp):
    pdf = os.path.join(tmp, "hover.pdf")
    make_pdf(pdf, [("/MediaBox [0 0 300 400]", [NOTE] + MARKUPS)])
    expected = {"UTC": "Mon Jan 1 21:34:05 2024", "Asia/Tokyo": "Tue Jan 2 06:34:05 2024"}
    for tz, date in expected.items():
        text, rc = grab(qt, pdf, os.path.join(tmp, "h.png"), ["--annots", "--zoom", "1"], {"TZ": tz})
        frames, annots, _ = parse(text or "")
        if rc != 0 or not annots:
            fail("hover %s: no items" % tz)
            continue
        note = annots[0][2]
        markup = annots[1][2]
        cx, cy = int(note[0] + note[2] / 2), int(note[1] + note[3] / 2)
        mx, my = int(markup[0] + markup[2] / 2), int(markup[1] + markup[3] / 2)
        text, rc = grab(qt, pdf, os.path.join(tmp, "h.png"),
                        ["--zoom", "1", "--hover", str(cx), str(cy), "--click", str(cx), str(cy)], {"TZ": tz})
        want = "tooltip: Alice | %s | <b>x</b> & y | None | Unmarked" % date
        if want not in (text or ""):
            fail("hover %s: %r not in %r" % (tz, want, text))
        if not re.search(r"^selected: \d+ \d+$", text or "", re.M):
            fail("click on the note %s: nothing selected" % tz)
        text, rc = grab(qt, pdf, os.path.join(tmp, "h.png"),
                        ["--zoom", "1", "--hover", str(mx), str(my), "--click", str(cx + 200), str(cy)], {"TZ": tz})
        if "tooltip: none" not in (text or "") or "selected: none" not in (text or ""):
            fail("markup without contents / click beside %s: %r" % (tz, text))


def read_rgb(path):
    """(width, height, RGB bytes) of a PNG."""
    width, height, channels, raw = ppmimage.read_png(path)
    if channels == 3:
        return width, height, raw
    if channels != 4:
        raise ValueError("%s: not RGB or RGBA" % path)
    return width, height, b"".join(raw[i:i + 3] for i in range(0, len(raw), 4))


# Page content under the markups: a black and a blue bar across all of
# them, which highlights, underlines and squiggles draw over their mark.
BARS = b"0 g 90 70 8 260 re f 0 0 1 rg 116 70 5 160 re f"


def check_pictures(qt, tool, tmp, content=None, label="pictures"):
    # 288 x 396 points: whole pixels at zoom 1 for screens of 96 and of 100
    # dpi, so that the page frame and render --size meet on whole pixels.
    pdf = os.path.join(tmp, "pictures.pdf")
    if content is None:
        make_pdf(pdf, [("/MediaBox [0 0 288 396]", [NOTE] + MARKUPS)])
    else:
        make_pdf(pdf, [("/MediaBox [0 0 288 396]", [NOTE] + MARKUPS)], content)
    shot = os.path.join(tmp, "pictures.png")
    text, rc = grab(qt, pdf, shot, ["--annots", "--zoom", "1"])
    pages, annots, _ = parse(text or "")
    if rc != 0 or 1 not in pages or len(annots) != 1 + len(MARKUPS):
        fail("%s: grab --annots exit %s, %d items" % (label, rc, len(annots)))
        return
    x0, y0, w, h = pages[1]
    if abs(w - round(w)) > 1e-6 or abs(h - round(h)) > 1e-6 or abs(x0 - round(x0)) > 1e-6 or abs(y0 - round(y0)) > 1e-6:
        fail("%s: the page frame %r is not on whole pixels" % (label, pages[1]))
        return
    ref = os.path.join(tmp, "pictures-render.png")
    r = subprocess.run([tool, "render", pdf, "-o", ref, "--size", "%dx%d" % (round(w), round(h)), "--annots"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fail("%s: tavro-tool render --annots: %s" % (label, r.stderr.strip()))
        return
    mine, theirs = read_rgb(shot), read_rgb(ref)
    for _, kind, (ax, ay, aw, ah) in annots:
        cx0, cy0 = int(round(ax)), int(round(ay))
        cw, ch = int(round(ax + aw)) - cx0, int(round(ay + ah)) - cy0
        a = ppmimage.crop(mine, cx0, cy0, cw, ch)
        b = ppmimage.crop(theirs, cx0 - int(round(x0)), cy0 - int(round(y0)), cw, ch)
        if all(v == 255 for v in a):
            fail("%s: %s is white inside its rectangle" % (label, kind))
            continue
        pa, pb = os.path.join(tmp, "a.ppm"), os.path.join(tmp, "b.ppm")
        for path, data in ((pa, a), (pb, b)):
            with open(path, "wb") as f:
                f.write(b"P6\n%d %d\n255\n" % (cw, ch) + data)
        # The items' rectangles fall between pixels: edges may move by one
        # pixel, which the neighbourhood range and the 4 x 4 block means
        # allow for (PSNR over such small crops would not).
        c = subprocess.run([tool, "compare", pa, pb, "--min-in-range", "95", "--max-mean-block", "10"],
                           capture_output=True, text=True)
        print("%s: %s %s" % (label, kind, " ".join(c.stdout.split())))
        if c.returncode != 0:
            fail("%s: %s differs from render --annots: %s" % (label, kind, " ".join(c.stdout.split())))


def check_hostile(qt, tmp):
    clean = os.path.join(tmp, "clean.pdf")
    make_pdf(clean, [("/MediaBox [0 0 300 400]", [MARKUPS[0]])])
    home = os.path.join(tmp, "log-clean")
    _, rc, base, base_cpu = run_measured(qt, clean, os.path.join(tmp, "c.png"), ["--annots"],
                                         {"XDG_DATA_HOME": home})
    if rc != 0:
        fail("clean grab failed")
        return
    clean_kinds = set(log_kinds(home))
    bare = os.path.join(tmp, "bare.pdf")
    make_pdf(bare, [("/MediaBox [0 0 300 400] /UserUnit 2", [])])
    _, rc, _, _ = run_measured(qt, bare, os.path.join(tmp, "bare.png"), ["--annots"])
    if rc != 0:
        fail("grab without annotations failed")
        return
    bw, bh, bare_rgb = read_rgb(os.path.join(tmp, "bare.png"))
    for n, a in enumerate(HOSTILE):
        pdf = os.path.join(tmp, "hostile.pdf")
        make_pdf(pdf, [("/MediaBox [0 0 300 400] /UserUnit 2", [a])])
        home = os.path.join(tmp, "log-%d" % n)
        out = os.path.join(tmp, "x.png")
        text, rc, peak, cpu = run_measured(qt, pdf, out, ["--annots"], {"XDG_DATA_HOME": home})
        if rc != 0:
            fail("%s: grab failed (%d)" % (a, rc))
            continue
        if peak - base > 100 * 1024:
            fail("%s: %d kB beyond the clean grab" % (a, peak - base))
        if cpu - base_cpu > 2.0:
            fail("%s: %.1f s of CPU beyond the clean grab" % (a, cpu - base_cpu))
        own = [k for k in log_kinds(home) if k not in clean_kinds]
        if len(own) != 1:
            fail("%s: %d log lines of its own (one expected): %s" % (a, len(own), own))
        # The page outside the item (its printed rectangle, widened by a
        # pixel for its edges) is the page without the annotation.
        w, h, rgb = read_rgb(out)
        if (w, h) != (bw, bh):
            fail("%s: grab of %dx%d, %dx%d without the annotation" % (a, w, h, bw, bh))
            continue
        items = [box for _, _, box in parse(text)[1]]
        changed = 0
        for y in range(h):
            for x in range(w):
                k = 3 * (y * w + x)
                if rgb[k:k + 3] == bare_rgb[k:k + 3]:
                    continue
                if any(ix - 1 <= x <= ix + iw + 1 and iy - 1 <= y <= iy + ih + 1 for ix, iy, iw, ih in items):
                    continue
                changed += 1
        if changed:
            fail("%s: %d page pixels outside its item changed" % (a, changed))


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    qt = sys.argv[1]
    tool = sys.argv[2] if len(sys.argv) == 3 else None
    with tempfile.TemporaryDirectory() as tmp:
        check_places(qt, tmp)
        check_hover_and_click(qt, tmp)
        if tool:
            check_pictures(qt, tool, tmp)
            check_pictures(qt, tool, tmp, BARS, "pictures over content")
        else:
            skips.input_absent("TAVRO_TOOL (not given)", "pictures against tavro-tool render")
        check_hostile(qt, tmp)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
