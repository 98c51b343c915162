#!/usr/bin/env python3
"""Opens a PDF in tavro on a virtual X screen (xvfb-run -a) with the
screenshot hook and checks the window it shows:
  - the hook's grab: page rectangles with the page's white inside their
    border and the window colour (grey 44, dark theme) just beside them:
    left of the page, or above it where the side panels leave the view
    narrower than the page (it is then scrolled to its left edge), and the
    footer's colour (grey 55) along the bottom;
  - the screen itself: with a hold of 2000 ms, `import -window root` taken
    after the hook's lines shows the same page area as the grab (each
    channel within 2), so the window is really mapped and painted;
  - with TAVRO_TOOL: the page area of the grab equals `tavro-tool render
    --size W x H` of each visible page (W x H its whole rectangle, the
    "frame" line), each channel within 2;
  - the program exits 0.

Usage: reader-window-check.py TAVRO FILE.pdf [TAVRO_TOOL]. Exits 77
(skipped) without xvfb-run, import or convert."""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ppmimage import pixel, read_ppm  # noqa: E402
import skips  # noqa: E402

SKIP = 77

SCRIPT = r'''
"$TAVRO" "$PDF" 2> "$ERR" & p=$!
i=0
while [ $i -lt 600 ] && ! grep -q "^screenshot" "$ERR" 2>/dev/null; do sleep 0.1; i=$((i+1)); done
sleep 0.5
import -window root "$SCREEN"
wait $p
echo "exit $?" > "$SCREEN.status"
'''


def compare_with_render(tool, pdf, text, grab, tmp, failures):
    """The page area of the grab against the page drawn by tavro-tool."""
    visible = {int(m.group(1)): tuple(map(int, m.groups()[1:]))
               for m in re.finditer(r"^page (\d+): (\d+) (\d+) (\d+) (\d+)$", text, re.M)}
    frames = {int(m.group(1)): tuple(map(float, m.groups()[1:]))
              for m in re.finditer(r"^frame (\d+): (\S+) (\S+) (\S+) (\S+)$", text, re.M)}
    if not frames or sorted(frames) != sorted(visible):
        failures.append("frame lines %s do not match the page lines %s" % (sorted(frames), sorted(visible)))
        return
    for page, (fx, fy, fw, fh) in frames.items():
        X, Y, W, H = (math.floor(v + 0.5) for v in (fx, fy, fw, fh))
        out = os.path.join(tmp, "page%d.png" % page)
        r = subprocess.run([tool, "render", pdf, "--pages", str(page), "--size", "%dx%d" % (W, H), "-o", out],
                           capture_output=True, text=True)
        if r.returncode != 0:
            failures.append("render --size of page %d: %s" % (page, r.stderr[-300:]))
            continue
        ref = read_ppm(out)
        # Inside the shown part, one pixel in from its edges (the page's
        # fractional border blends with the window there).
        vx, vy, vw, vh = visible[page]
        x0, y0 = max(vx, X) + 1, max(vy, Y) + 1
        x1, y1 = min(vx + vw, X + W) - 1, min(vy + vh, Y + H) - 1
        worst = 0
        for py in range(y0, y1):
            for px in range(x0, x1):
                a, b = pixel(grab, px, py), pixel(ref, px - X, py - Y)
                worst = max(worst, max(abs(i - j) for i, j in zip(a, b)))
        print("page %d: %dx%d at %d,%d against render --size: %d" % (page, W, H, X, Y, worst))
        if worst > 2:
            failures.append("page %d differs from render --size by %d" % (page, worst))


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    for tool in ("xvfb-run", "import", "convert"):
        if shutil.which(tool) is None:
            skips.missing_tool(tool)
            return SKIP
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for sub in ("home", "tmp", "runtime", "data"):
            os.makedirs(os.path.join(tmp, sub), mode=0o700)
        shot = os.path.join(tmp, "shot.png")
        screen = os.path.join(tmp, "screen.png")
        err = os.path.join(tmp, "err.txt")
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "data"), HOME=os.path.join(tmp, "home"),
                   TMPDIR=os.path.join(tmp, "tmp"), XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"),
                   TAVRO=sys.argv[1], PDF=sys.argv[2], ERR=err, SCREEN=screen,
                   TAVRO_SCREENSHOT=shot, TAVRO_SCREENSHOT_HOLD_MS="2000")
        env.pop("QT_QPA_PLATFORM", None)
        subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "sh", "-c", SCRIPT],
                       env=env, timeout=180, check=False)
        status = open(screen + ".status").read().strip() if os.path.exists(screen + ".status") else "none"
        if status != "exit 0":
            failures.append("tavro ended with %s" % status)
        text = open(err).read() if os.path.exists(err) else ""
        pages = [tuple(map(int, m.groups()[1:])) for m in re.finditer(r"^page (\d+): (\d+) (\d+) (\d+) (\d+)$", text, re.M)]
        place = re.search(r"^window: (-?\d+) (-?\d+) (\d+) (\d+)$", text, re.M)
        if not pages or not place or not os.path.exists(shot) or not os.path.exists(screen):
            failures.append("no page rectangles, window place or pictures:\n" + text)
        else:
            grab = read_ppm(shot)
            seen = read_ppm(screen)
            wx, wy = int(place.group(1)), int(place.group(2))
            dark, footer = (44, 44, 44), (55, 55, 55)
            if pixel(grab, grab[0] // 2, grab[1] - 3) != footer:
                failures.append("footer colour %s" % (pixel(grab, grab[0] // 2, grab[1] - 3),))
            worst = 0
            for x, y, w, h in pages:
                beside = [(px, py) for px, py in ((x - 1, y + h // 2), (x + w // 2, y - 1))
                          if 0 <= px < grab[0] and 0 <= py < grab[1]]
                if beside and all(pixel(grab, px, py) != dark for px, py in beside):
                    failures.append("beside the page at %s: %s" % (beside, [pixel(grab, px, py) for px, py in beside]))
                if min(pixel(grab, x + 1, y + 1)) < 250:
                    failures.append("page corner %d,%d is not white: %s" % (x + 1, y + 1, pixel(grab, x + 1, y + 1)))
                for py in range(y, min(y + h, grab[1]), 7):
                    for px in range(x, min(x + w, grab[0]), 7):
                        a = pixel(grab, px, py)
                        b = pixel(seen, wx + px, wy + py)
                        worst = max(worst, max(abs(i - j) for i, j in zip(a, b)))
            if worst > 2:
                failures.append("the screen differs from the grab by %d in the page area" % worst)
            print("pages %s, window at %d,%d, screen against grab: %d" % (pages, wx, wy, worst))
            if len(sys.argv) == 4:
                compare_with_render(sys.argv[3], sys.argv[2], text, grab, tmp, failures)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
