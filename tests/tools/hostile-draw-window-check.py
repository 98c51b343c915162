#!/usr/bin/env python3
"""A page whose content and whose annotation's appearance each draw a form
that draws the next one twice, 40 levels deep (2^31 drawings below the
nesting cap), in the reader's window on a virtual X server with a window
manager (openbox). The drawing's work budget ends both: the window shows
the page (the screenshot hook reports it), and Ctrl+W then closes the tab
(the red square the page paints before the forms leaves the screen) and
Ctrl+Q ends the program with exit status 0, each within its limit.

Usage: hostile-draw-window-check.py TAVRO. Exits 77 (skipped) without
xvfb-run, xdotool, openbox or ImageMagick's import and convert."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77
PAGE = (612, 792)
LEVELS = 40
RED = (20, 700, 80, 760)  # painted by the page before its forms (page points)
SHOWN_LIMIT = 60  # seconds until the window shows the page
CLOSE_LIMIT = 20  # seconds until Ctrl+W has closed the tab


def make_pdf(path):
    first = 100
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /XObject << /X0 %d 0 R >> >> /Annots [5 0 R] >>" % first,
        4: pdfwrite.stream(b"", b"1 0 0 rg %d %d %d %d re f /X0 Do" % (RED[0], RED[1], RED[2] - RED[0],
                                                                         RED[3] - RED[1])),
        5: b"<< /Type /Annot /Subtype /Square /Rect [200 200 600 780] /AP << /N 6 0 R >> >>",
        6: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 400 580] "
                           b"/Resources << /XObject << /X0 %d 0 R >> >>" % first,
                           b"0 1 0 rg 0 0 40 40 re f /X0 Do"),
    }
    for i in range(LEVELS):
        n = first + i
        if i == LEVELS - 1:
            objects[n] = pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]",
                                         b"0 0 1 rg 300 300 1 1 re f")
        else:
            objects[n] = pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                         b"/Resources << /XObject << /X %d 0 R >> >>" % (n + 1), b"/X Do /X Do")
    pdfwrite.write(path, objects)


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True, timeout=30)


def pixel(shot, x, y):
    """The screen's colour at x, y as (r, g, b), None when unread."""
    if subprocess.run(["import", "-window", "root", shot], capture_output=True, timeout=30).returncode != 0:
        return None
    r = subprocess.run(["convert", shot, "-format", "%%[fx:int(255*p{%d,%d}.r)] %%[fx:int(255*p{%d,%d}.g)] "
                        "%%[fx:int(255*p{%d,%d}.b)]" % (x, y, x, y, x, y), "info:"],
                       capture_output=True, text=True, timeout=30)
    try:
        return tuple(int(v) for v in r.stdout.split())
    except ValueError:
        return None


def inner(tavro, pdf, err):
    """Runs on the virtual screen: the window manager, the reader, the keys."""
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    shot = os.path.join(os.path.dirname(err), "screen.png")
    started = time.monotonic()
    with open(err, "w") as log:
        reader = subprocess.Popen([tavro, pdf], stderr=log)
    failures = []
    try:
        text = ""
        while time.monotonic() - started < SHOWN_LIMIT:
            text = open(err).read()
            if "screenshot" in text or reader.poll() is not None:
                break
            time.sleep(0.1)
        frame = re.search(r"^frame 1: (\S+) (\S+) (\S+) (\S+)$", text, re.M)
        place = re.search(r"^window: (-?\d+) (-?\d+) \d+ \d+$", text, re.M)
        if not frame or not place:
            print("the window did not show the page within %d s:\n%s" % (SHOWN_LIMIT, text))
            return 1
        print("shown after %.1f s" % (time.monotonic() - started))
        fx, fy, fw, fh = map(float, frame.groups())
        wx, wy = int(place.group(1)), int(place.group(2))
        cx = (RED[0] + RED[2]) / 2 / PAGE[0]
        cy = 1 - (RED[1] + RED[3]) / 2 / PAGE[1]
        x, y = int(wx + fx + cx * fw), int(wy + fy + cy * fh)
        before = pixel(shot, x, y)
        if before is None or before[0] < 200 or before[1] > 60 or before[2] > 60:
            failures.append("the page's red square is not shown at %d,%d: %s" % (x, y, before))
        # The pointer over the annotation, so that the window draws it again.
        ax = int(wx + fx + 400 / PAGE[0] * fw)
        ay = int(wy + fy + (1 - 500 / PAGE[1]) * fh)
        xdotool("mousemove", str(ax), str(ay))
        time.sleep(0.5)
        asked = time.monotonic()
        xdotool("key", "ctrl+w")
        closed = False
        while time.monotonic() - asked < CLOSE_LIMIT:
            now = pixel(shot, x, y)
            if now is not None and now != before:
                closed = True
                break
            time.sleep(0.2)
        if not closed:
            failures.append("Ctrl+W did not close the tab within %d s" % CLOSE_LIMIT)
        else:
            print("the tab closed %.1f s after Ctrl+W" % (time.monotonic() - asked))
        xdotool("key", "ctrl+q")
        try:
            status = reader.wait(timeout=CLOSE_LIMIT)
            if status != 0:
                failures.append("tavro ended with %d" % status)
        except subprocess.TimeoutExpired:
            failures.append("Ctrl+Q did not end the program within %d s" % CLOSE_LIMIT)
    finally:
        if reader.poll() is None:
            reader.kill()
            reader.wait()
        wm.terminate()
        wm.wait()
    for f in failures:
        print(f)
    return 1 if failures else 0


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--inner":
        return inner(*sys.argv[2:])
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    for tool in ("xvfb-run", "xdotool", "openbox", "import", "convert"):
        if shutil.which(tool) is None:
            skips.missing_tool(tool)
            return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        for sub in ("home", "tmp", "runtime", "data"):
            os.makedirs(os.path.join(tmp, sub), mode=0o700)
        pdf = os.path.join(tmp, "doubling.pdf")
        make_pdf(pdf)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "data"), HOME=os.path.join(tmp, "home"),
                   TMPDIR=os.path.join(tmp, "tmp"), XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"),
                   TAVRO_SCREENSHOT=os.path.join(tmp, "shot.png"), TAVRO_SCREENSHOT_HOLD_MS="600000")
        env.pop("QT_QPA_PLATFORM", None)
        r = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable,
                            os.path.abspath(__file__), "--inner", sys.argv[1], pdf, os.path.join(tmp, "err.txt")],
                           env=env, timeout=280, check=False)
        return r.returncode


if __name__ == "__main__":
    sys.exit(main())
