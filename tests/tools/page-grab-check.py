#!/usr/bin/env python3
"""tavro-qt grab against the layout rules and against tavro-tool render.

usage: page-grab-check.py TAVRO_QT TAVRO_TOOL DATA_DIR

  - Page frames: a generated file of a Letter page, an A4 landscape page, a
    Letter page with /Rotate 90 and a 3 x 5 in page is grabbed in the four
    arrangements at zoom 0.05, 1 and 4, upright and turned by 90 degrees.
    The printed rectangles must equal the ones worked out here from the
    printed viewport size and scroll values (the page sizes times 4/3 times
    the zoom, the gaps of 10 points, the rows and columns of the continuous
    and single-row arrangements), and so must the set of visible pages.
    Inside every rectangle the grab is white, in the gaps it has the
    theme's background colour. Fit page and fit width give their scales.
  - Real pages: pages of DATA_DIR's files, of a generated file of
    coloured fills and of one with optional content hidden by its default
    configuration (its hidden fills must not show) are grabbed at zoom 0.75 and 1 (whole page sizes) and at
    fit width; each page rectangle of the grab must equal `tavro-tool render
    --size W x H` of that page byte for byte where the rectangle lies on
    whole pixels, else `tavro-tool compare` must give at least 45 dB.

Exits 77 (skipped) without ImageMagick's convert.
"""

import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
from ppmimage import crop, pixel, read_ppm  # noqa: E402
import skips  # noqa: E402

SKIP = 77
F = 4 / 3.0  # pixels per point: the grab's pixels-per-point line
BACKGROUND = (44, 44, 44)  # the dark theme's window colour around the pages
STEPS = [0.05, 0.1, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4]
FRAME_PAGES = [(612, 792, 0), (842, 595, 0), (612, 792, 90), (216, 360, 0)]
failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def gap():
    """10 points between pages and around them."""
    return 10 * F


def nearest(d):
    """Qt's qRound: halves go up."""
    return math.floor(d + 0.5)


def make_pdf(path, pages, contents=None):
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = []
    for i, (w, h, rotate) in enumerate(pages):
        number = 3 + 2 * i
        kids.append(b"%d 0 R" % number)
        page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R" % (w, h, number + 1)
        if rotate:
            page += b" /Rotate %d" % rotate
        objects[number] = page + b" >>"
        objects[number + 1] = pdfwrite.stream(b"", contents[i] if contents else b"")
    objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % len(pages)
    pdfwrite.write(path, objects)


def grab(tool, pdf, out, *options):
    r = subprocess.run([tool, "grab", pdf, "-o", out] + list(options), capture_output=True, text=True, timeout=180)
    if r.returncode != 0:
        fail("grab %s %s: exit %d: %s" % (os.path.basename(pdf), " ".join(options), r.returncode, r.stderr[-500:]))
        return None
    pages = {}
    for m in re.finditer(r"^page (\d+): (\S+) (\S+) (\S+) (\S+)$", r.stdout, re.M):
        pages[int(m.group(1))] = tuple(float(v) for v in m.groups()[1:])
    info = dict(re.findall(r"^(current|zoom|viewport|scroll|pixels-per-point): (.*)$", r.stdout, re.M))
    global F
    F = float(info["pixels-per-point"])
    return {"pages": pages, "current": int(info["current"]),
            "zoom": tuple(float(v) for v in info["zoom"].split()),
            "viewport": tuple(int(v) for v in info["viewport"].split()),
            "scroll": tuple(int(v) for v in info["scroll"].split())}


def write_ppm(path, w, h, raw):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + raw)


def sizes(rotation):
    """Unscaled page sizes as shown (the page's own and the view's turn)."""
    out = []
    for w, h, rotate in FRAME_PAGES:
        w, h = w * F, h * F
        if (rotate + rotation) % 180:
            w, h = h, w
        out.append((w, h))
    return out


def expected_frames(mode, size_list, scale, viewport, scroll):
    """Rectangles (x, y, w, h) of the visible pages, by page number."""
    n = len(size_list)
    columns = 2 if mode >= 2 and n > 1 else 1
    rows = int(math.ceil(n / columns))
    vw, vh = viewport
    v_value, h_value = scroll
    col_w = [0.0] * columns
    row_h = [0.0] * rows
    for t, (w, h) in enumerate(size_list):
        col_w[t % columns] = max(col_w[t % columns], w)
        row_h[t // columns] = max(row_h[t // columns], h)
    rects = {}
    if mode % 2 == 1:
        hg, vg = max(1, gap() * scale), max(1, gap() * scale)
        scene_w, y, previous_bottom = 0.0, vg, 0
        positions = [None] * n
        for i in range(rows):
            x, previous_right, row_bottom = hg, 0, 0.0
            for j in range(columns):
                t = columns * i + j
                if t >= n:
                    break
                w, h = size_list[t]
                px = (col_w[j] - w) * 0.5 * scale + x
                if j > 0 and nearest(px) == previous_right:
                    px = previous_right + 1
                x += col_w[j] * scale
                previous_right = nearest(x)
                x += hg
                py = (row_h[i] - h) * 0.5 * scale + y
                if i > 0 and nearest(py) == previous_bottom:
                    py = previous_bottom + 1
                    y = previous_bottom + 1
                row_bottom = max(row_bottom, h * scale + py)
                positions[t] = (px, py)
            scene_w = max(scene_w, x)
            y += row_h[i] * scale + vg
            previous_bottom = nearest(row_bottom)
        scene_h = y
        overflow = scene_w > vw
        h_max = nearest(scene_w - vw) if overflow else 0
        ratio = h_value / h_max if overflow and h_max else 0.5
        offset = math.floor((vh - scene_h) * 0.5) if vh > scene_h else 0
        first = next((t for t in range(n) if positions[t][1] + size_list[t][1] * scale > v_value), 0)
        last = first
        for t in range(first + 1, n):
            if positions[t][1] <= v_value + vh:
                last = t
            elif not (columns == 2 and t % 2 == 0):
                break
        for t in range(first, last + 1):
            px, py = positions[t]
            rects[t + 1] = (px - (scene_w - vw) * ratio, py - v_value + offset,
                            size_list[t][0] * scale, size_list[t][1] * scale)
        return rects
    tallest = max(h for _, h in size_list)
    content_w = gap() + sum(c + gap() for c in col_w)
    slot = nearest(max(vh, (2 * gap() + tallest) * scale))
    total = slot * rows
    v_max = 0 if vh >= total else nearest(total - vh)
    v_ratio = v_value / v_max if v_max else 0
    overflow = scale * content_w > vw
    h_max = nearest(scale * content_w - vw) if overflow else 0
    h_ratio = h_value / h_max if overflow and h_max else 0.5
    extra = 1 - gap() * scale if gap() * scale < 1 else 0
    row = v_value // slot
    first = row * columns
    last = min(first + columns - 1, n - 1)
    for t in {first, last}:
        i, j = divmod(t, columns)
        w, h = size_list[t]
        ux = gap() + sum(c + gap() for c in col_w[:j]) + (col_w[j] - w) / 2
        uy = (tallest - h) / 2
        rects[t + 1] = ((vw - content_w * scale) * h_ratio + scale * ux + (extra if j > 0 else 0),
                        (vh - total) * v_ratio + slot * i + (slot - tallest * scale) * 0.5 + uy * scale,
                        w * scale, h * scale)
    return rects


def check_colours(label, image, rects):
    width, height, _ = image
    for page, (x, y, w, h) in rects.items():
        x0, y0 = max(0, math.ceil(x) + 1), max(0, math.ceil(y) + 1)
        x1, y1 = min(width, math.floor(x + w) - 1), min(height, math.floor(y + h) - 1)
        for py in range(y0, y1, max(1, (y1 - y0) // 9)):
            for px in range(x0, x1, max(1, (x1 - x0) // 9)):
                if pixel(image, px, py) != (255, 255, 255):
                    fail("%s: page %d at %d,%d is %s, not white" % (label, page, px, py, pixel(image, px, py)))
                    return
    # Just outside the frames, where no other page lies.
    def inside(px, py):
        return any(x - 1 <= px <= x + w and y - 1 <= py <= y + h for x, y, w, h in rects.values())
    for page, (x, y, w, h) in rects.items():
        for px, py in ((math.floor(x) - 2, y + h / 2), (math.ceil(x + w) + 1, y + h / 2),
                       (x + w / 2, math.floor(y) - 2), (x + w / 2, math.ceil(y + h) + 1)):
            px, py = int(px), int(py)
            if 0 <= px < width and 0 <= py < height and not inside(px, py):
                if pixel(image, px, py) != BACKGROUND:
                    fail("%s: beside page %d at %d,%d: %s" % (label, page, px, py, pixel(image, px, py)))


def check_frames(tool, tmp):
    pdf = os.path.join(tmp, "frames.pdf")
    make_pdf(pdf, FRAME_PAGES)
    out = os.path.join(tmp, "frames.png")
    rows = 0
    for mode in range(4):
        for zoom in (0.05, 1, 4):
            for rotation in (0, 90):
                label = "mode %d zoom %g rotate %d" % (mode, zoom, rotation)
                g = grab(tool, pdf, out, "--mode", str(mode), "--zoom", str(zoom), "--rotate", str(rotation),
                         "--viewport", "900x700")
                if g is None:
                    continue
                rows += 1
                want = expected_frames(mode, sizes(rotation), zoom, g["viewport"], g["scroll"])
                if sorted(want) != sorted(g["pages"]):
                    fail("%s: visible pages %s, expected %s" % (label, sorted(g["pages"]), sorted(want)))
                    continue
                for page, rect in want.items():
                    got = g["pages"][page]
                    if any(abs(a - b) > 1e-4 for a, b in zip(rect, got)):
                        fail("%s: page %d at %s, expected %s" % (label, page, got, tuple(round(v, 4) for v in rect)))
                if g["viewport"] != (900, 700):
                    fail("%s: viewport %s" % (label, g["viewport"]))
                check_colours(label, read_ppm(out), g["pages"])
    print("frames: %d grabs" % rows)
    # Fit width: the widest column and the gaps fill the viewport width;
    # fit page: the current page's row and its two gaps fill the height.
    for mode, kind in ((1, "fit-width"), (1, "fit-page"), (3, "fit-width")):
        g = grab(tool, pdf, out, "--mode", str(mode), "--zoom", kind, "--viewport", "900x700")
        if g is None:
            continue
        vw, vh = g["viewport"]
        widths = [max(w for w, _ in sizes(0)[j::(2 if mode >= 2 else 1)]) for j in range(2 if mode >= 2 else 1)]
        scale = vw / (gap() + sum(w + gap() for w in widths))
        if kind == "fit-page":
            scale = min(scale, vh / (2 * gap() + sizes(0)[0][1]))
        scale = min(max(scale, STEPS[0]), STEPS[-1])
        if g["zoom"][0] != (1 if kind == "fit-page" else 2) or abs(g["zoom"][1] - scale) > 1e-5:
            fail("mode %d %s: zoom %s, expected %.6f" % (mode, kind, g["zoom"], scale))


def check_real_pages(qt, tool, data, tmp):
    colours = b"0.9 0.1 0.1 rg 36 36 200 300 re f 0.1 0.6 0.2 rg 100 400 300 200 re f " \
              b"0 0 0.8 RG 4 w 20 20 m 580 770 l S 0.5 g 300 100 150 150 re f"
    fills = os.path.join(tmp, "fills.pdf")
    make_pdf(fills, [(612, 792, 0), (612, 792, 90)], [colours, colours])
    # Optional content the default configuration hides: a marked-content
    # sequence and a form of the hidden layer draw nothing in the window
    # either.
    layers = os.path.join(tmp, "layers.pdf")
    pdfwrite.write(layers, {
        1: b"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [5 0 R] >> >> >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Properties << /Off 5 0 R /On 6 0 R >> /XObject << /Fm 7 0 R >> >> >>",
        4: pdfwrite.stream(b"", b"/OC /Off BDC 0.9 0.1 0.1 rg 36 36 200 300 re f EMC "
                               b"/OC /On BDC 0.1 0.6 0.2 rg 100 400 300 200 re f EMC /Fm Do"),
        5: b"<< /Type /OCG /Name (Off) >>",
        6: b"<< /Type /OCG /Name (On) >>",
        7: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /OC 5 0 R",
                           b"0 0 0.8 rg 300 100 150 150 re f"),
    })
    files = [fills, layers] + [os.path.join(data, n) for n in ("qdf-reportlab-basic.pdf", "qdf-pdftex-basic.pdf")
                               if os.path.exists(os.path.join(data, n))]
    out = os.path.join(tmp, "real.png")
    exact = measured = 0
    # One and two pixels per point lay pages on whole pixels.
    zooms = [repr(1 / F), repr(2 / F), "1", "fit-width"]
    for pdf in files:
        for zoom in zooms:
            label = "%s zoom %s" % (os.path.basename(pdf), zoom)
            g = grab(qt, pdf, out, "--mode", "1", "--zoom", zoom, "--viewport", "1000x1100")
            if g is None:
                continue
            shot = read_ppm(out)
            for page, (x, y, w, h) in g["pages"].items():
                whole = all(abs(v - round(v)) < 1e-6 for v in (x, y, w, h))
                W, H = math.floor(w + 0.5), math.floor(h + 0.5)
                rendered = os.path.join(tmp, "page.png")
                r = subprocess.run([tool, "render", pdf, "--pages", str(page), "--size", "%dx%d" % (W, H),
                                    "-o", rendered], capture_output=True, text=True)
                if r.returncode != 0:
                    fail("%s: render page %d: %s" % (label, page, r.stderr[-300:]))
                    continue
                ref = read_ppm(rendered)
                if pdf == layers and zoom == "1":
                    # The hidden fills' middles are white, the shown one's green.
                    sx, sy = ref[0] / 612.0, ref[1] / 792.0
                    for (px, py), want in (((136, 186), (255, 255, 255)), ((375, 175), (255, 255, 255)),
                                           ((250, 500), (26, 153, 51))):
                        got = pixel(ref, int(px * sx), int((792 - py) * sy))
                        if any(abs(a - b) > 2 for a, b in zip(got, want)):
                            fail("%s: point %d,%d is %s, not %s" % (label, px, py, got, want))
                # The part of the page inside the viewport.
                X, Y = math.floor(x + 0.5), math.floor(y + 0.5)
                cx0, cy0 = max(0, X), max(0, Y)
                cx1, cy1 = min(shot[0], X + W), min(shot[1], Y + H)
                if cx1 - cx0 < 4 or cy1 - cy0 < 4:
                    continue
                a = crop(shot, cx0, cy0, cx1 - cx0, cy1 - cy0)
                b = crop(ref, cx0 - X, cy0 - Y, cx1 - cx0, cy1 - cy0)
                if whole:
                    exact += 1
                    if a != b:
                        fail("%s: page %d (%gx%g at %g,%g) differs from render --size" % (label, page, w, h, x, y))
                    continue
                measured += 1
                pa, pb = os.path.join(tmp, "a.ppm"), os.path.join(tmp, "b.ppm")
                write_ppm(pa, cx1 - cx0, cy1 - cy0, a)
                write_ppm(pb, cx1 - cx0, cy1 - cy0, b)
                c = subprocess.run([tool, "compare", pa, pb, "--min-psnr", "45"], capture_output=True, text=True)
                if c.returncode != 0:
                    fail("%s: page %d (%gx%g at %g,%g): %s" % (label, page, w, h, x, y, c.stdout.split("\n")[0]))
    print("real pages: %d byte for byte, %d by PSNR" % (exact, measured))
    if exact == 0:
        fail("no page lay on whole pixels")


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    if shutil.which("convert") is None:
        skips.missing_tool("convert (imagemagick)")
        return SKIP
    tool, render_tool, data = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory() as tmp:
        for sub in ("home", "tmp", "runtime", "data", "config"):
            os.makedirs(os.path.join(tmp, sub), mode=0o700)
        os.environ.update(QT_QPA_PLATFORM="offscreen", HOME=os.path.join(tmp, "home"),
                          TMPDIR=os.path.join(tmp, "tmp"), XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"),
                          XDG_DATA_HOME=os.path.join(tmp, "data"), XDG_CONFIG_HOME=os.path.join(tmp, "config"))
        check_frames(tool, tmp)
        check_real_pages(tool, render_tool, data, tmp)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
