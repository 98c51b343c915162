#!/usr/bin/env python3
"""Follows a link in the reader's window on a virtual X server with a window
manager that takes Alt and click for itself (openbox): a file with one URI
link is opened with the screenshot hook, whose lines give the page's frame
and the window's place on the screen; xdotool moves the pointer onto the
link and clicks with Ctrl held. The reader must ask before it opens the
outside address (a window titled "Question" appears); Escape answers no,
and the program then ends with exit status 0.

Usage: link-click-check.py TAVRO. Exits 77 (skipped) without xvfb-run,
xdotool or openbox."""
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
LINK = (100, 600, 300, 650)  # the link's Rect in page points


def make_pdf(path):
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [5 0 R] >>",
        4: pdfwrite.stream(b"", b"0 0 1 rg 100 600 200 50 re f"),
        5: b"<< /Type /Annot /Subtype /Link /Rect [%d %d %d %d] /Border [0 0 0] "
           b"/A << /S /URI /URI (https://example.com/) >> >>" % LINK,
    }
    pdfwrite.write(path, objects)


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True, timeout=30)


def inner(tavro, pdf, err):
    """Runs on the virtual screen: the window manager, the reader, the click."""
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    with open(err, "w") as log:
        reader = subprocess.Popen([tavro, pdf], stderr=log)
    failures = []
    try:
        text = ""
        for _ in range(600):
            text = open(err).read()
            if "screenshot" in text:
                break
            time.sleep(0.1)
        frame = re.search(r"^frame 1: (\S+) (\S+) (\S+) (\S+)$", text, re.M)
        place = re.search(r"^window: (-?\d+) (-?\d+) \d+ \d+$", text, re.M)
        if not frame or not place:
            print("no frame or window place:\n" + text)
            return 1
        fx, fy, fw, fh = map(float, frame.groups())
        wx, wy = int(place.group(1)), int(place.group(2))
        cx = (LINK[0] + LINK[2]) / 2 / PAGE[0]
        cy = 1 - (LINK[1] + LINK[3]) / 2 / PAGE[1]
        x, y = int(wx + fx + cx * fw), int(wy + fy + cy * fh)
        print("clicking the link at %d,%d with Ctrl" % (x, y))
        xdotool("mousemove", str(x), str(y))
        time.sleep(0.5)
        xdotool("keydown", "ctrl")
        xdotool("click", "1")
        xdotool("keyup", "ctrl")
        asked = False
        for _ in range(50):
            if xdotool("search", "--name", "^Question$").stdout.strip():
                asked = True
                break
            time.sleep(0.1)
        if not asked:
            failures.append("Ctrl and click on the link asked nothing")
        else:
            xdotool("key", "Escape")
        status = reader.wait(timeout=60)
        if status != 0:
            failures.append("tavro ended with %d" % status)
    finally:
        if reader.poll() is None:
            reader.kill()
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
    for tool in ("xvfb-run", "xdotool", "openbox"):
        if shutil.which(tool) is None:
            skips.missing_tool(tool)
            return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        for sub in ("home", "tmp", "runtime", "data"):
            os.makedirs(os.path.join(tmp, sub), mode=0o700)
        pdf = os.path.join(tmp, "link.pdf")
        make_pdf(pdf)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "data"), HOME=os.path.join(tmp, "home"),
                   TMPDIR=os.path.join(tmp, "tmp"), XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"),
                   TAVRO_SCREENSHOT=os.path.join(tmp, "shot.png"), TAVRO_SCREENSHOT_HOLD_MS="15000")
        env.pop("QT_QPA_PLATFORM", None)
        r = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable,
                            os.path.abspath(__file__), "--inner", sys.argv[1], pdf, os.path.join(tmp, "err.txt")],
                           env=env, timeout=240, check=False)
        return r.returncode


if __name__ == "__main__":
    sys.exit(main())
