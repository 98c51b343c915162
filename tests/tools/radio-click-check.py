#!/usr/bin/env python3
"""Chooses radio buttons in the reader's window as a user does, on a virtual
X server with a window manager (openbox), and checks the saved file.

The form's radio group is laid out as ReportLab writes it: the group holds
T, each button repeats /FT /Btn and has no T. For each row of the table
the reader opens a fresh copy, xdotool clicks the buttons in order, Ctrl+S
saves in place and the window closes. Then qpdf --json must show the group
with the last button's value as /V, no /V on a button, exactly that button's
/AS on and the other Off; pdftoppm must draw the chosen button filled and
the other one empty.

Usage: radio-click-check.py TAVRO. Exits 77 (skipped) without xvfb-run,
xdotool, openbox, qpdf or pdftoppm."""
import json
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
# name: (export value, Rect in page points)
BUTTONS = {"Small": ("S", (60, 560, 120, 620)), "Large": ("L", (160, 560, 220, 620))}
# The buttons clicked, in order, and the one chosen at the end.
ROWS = [(["Small", "Large"], "Large"), (["Large", "Small"], "Small"), (["Large", "Large"], "Large")]
DPI = 72


def make_pdf(path):
    on = pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 60 60]", b"0 g 5 5 50 50 re f")
    off = pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 60 60]", b"0 G 2 w 5 5 50 50 re S")
    kids = []
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] /DA (/ZaDb 0 Tf 0 g) >> >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        4: on,
        5: off,
        10: b"<< /FT /Btn /Ff 49152 /T (size) /Kids [11 0 R 12 0 R] >>",
    }
    for n, (name, (value, rect)) in zip((11, 12), BUTTONS.items()):
        kids.append(b"%d 0 R" % n)
        objects[n] = (b"<< /Type /Annot /Subtype /Widget /FT /Btn /Parent 10 0 R /F 4 /P 3 0 R /Rect [%d %d %d %d] "
                      b"/AS /Off /MK << /BC [0 0 0] >> /AP << /N << /%s 4 0 R /Off 5 0 R >> >> >>"
                      % (rect + (value.encode(),)))
    objects[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [%s] >>" % b" ".join(kids))
    pdfwrite.write(path, objects)


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True, timeout=30)


def wait_for(err, pattern, tries=600):
    text = ""
    for _ in range(tries):
        text = open(err).read()
        if re.search(pattern, text, re.M):
            return text
        time.sleep(0.1)
    return text


def inner(tavro, pdf, err, clicks):
    """Runs on the virtual screen: the window manager, the reader, the clicks."""
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    with open(err, "w") as log:
        reader = subprocess.Popen([tavro, pdf], stderr=log)
    try:
        text = wait_for(err, r"^screenshot")
        frame = re.search(r"^frame 1: (\S+) (\S+) (\S+) (\S+)$", text, re.M)
        place = re.search(r"^window: (-?\d+) (-?\d+) \d+ \d+$", text, re.M)
        if not frame or not place:
            print("no frame or window place:\n" + text)
            return 1
        fx, fy, fw, fh = map(float, frame.groups())
        wx, wy = int(place.group(1)), int(place.group(2))
        for name in clicks.split(","):
            rect = BUTTONS[name][1]
            cx = (rect[0] + rect[2]) / 2 / PAGE[0]
            cy = 1 - (rect[1] + rect[3]) / 2 / PAGE[1]
            x, y = int(wx + fx + cx * fw), int(wy + fy + cy * fh)
            xdotool("mousemove", str(x), str(y))
            time.sleep(0.4)
            xdotool("click", "1")
            time.sleep(0.6)
        # Away from the buttons, so that Ctrl+S goes to the window.
        xdotool("mousemove", str(int(wx + fx + 10)), str(int(wy + fy + 10)))
        before = os.path.getmtime(pdf)
        xdotool("key", "ctrl+s")
        for _ in range(100):
            if os.path.getmtime(pdf) != before:
                break
            time.sleep(0.1)
        time.sleep(0.5)
        # The hook closes the window after its hold; a question left open
        # (the save did not happen) is answered no.
        if xdotool("search", "--name", "^Question$").stdout.strip():
            xdotool("key", "Escape")
        status = reader.wait(timeout=90)
        if status != 0:
            print("tavro ended with %d" % status)
            return 1
    finally:
        if reader.poll() is None:
            reader.kill()
        wm.terminate()
        wm.wait()
    return 0


def qpdf_objects(path):
    j = json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, text=True, check=True).stdout)
    objects = {}
    for entry in j["qpdf"][1:]:
        for key, value in entry.items():
            m = re.match(r"obj:(\d+) 0 R", key)
            if m and isinstance(value, dict) and isinstance(value.get("value"), dict):
                objects[int(m.group(1))] = value["value"]
    return objects


def ink(path, rect, tmp):
    """Dark pixels inside rect (page points) of pdftoppm's page 1."""
    base = os.path.join(tmp, "page")
    subprocess.run(["pdftoppm", "-r", str(DPI), "-gray", "-singlefile", path, base], check=True)
    with open(base + ".pgm", "rb") as f:
        data = f.read()
    m = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    pixels = data[m.end():]
    x0, x1 = int(rect[0] + 8), int(rect[2] - 8)
    y0, y1 = int(h - rect[3] + 8), int(h - rect[1] - 8)
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if pixels[y * w + x] < 128)


def check(path, chosen, tmp):
    problems = []
    objects = qpdf_objects(path)
    group = objects.get(10, {})
    value = BUTTONS[chosen][0]
    if group.get("/V") != "/" + value:
        problems.append("the group's /V is %r, not /%s" % (group.get("/V"), value))
    on = []
    for n, name in zip((11, 12), BUTTONS):
        kid = objects.get(n, {})
        if "/V" in kid:
            problems.append("button %s carries /V %r" % (name, kid["/V"]))
        if kid.get("/AS", "/Off") != "/Off":
            on.append(name)
    if on != [chosen]:
        problems.append("buttons drawn on: %s" % on)
    for name in BUTTONS:
        dark = ink(path, BUTTONS[name][1], tmp)
        if (name == chosen) != (dark > 500):
            problems.append("pdftoppm draws %s with %d dark pixels" % (name, dark))
    return problems


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--inner":
        return inner(*sys.argv[2:])
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    for tool in ("xvfb-run", "xdotool", "openbox", "qpdf", "pdftoppm"):
        if shutil.which(tool) is None:
            skips.missing_tool(tool)
            return SKIP
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for sub in ("home", "tmp", "runtime", "data"):
            os.makedirs(os.path.join(tmp, sub), mode=0o700)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "data"), HOME=os.path.join(tmp, "home"),
                   TMPDIR=os.path.join(tmp, "tmp"), XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"),
                   TAVRO_SCREENSHOT=os.path.join(tmp, "shot.png"), TAVRO_SCREENSHOT_HOLD_MS="12000")
        env.pop("QT_QPA_PLATFORM", None)
        for i, (clicks, chosen) in enumerate(ROWS):
            pdf = os.path.join(tmp, "form-%d.pdf" % i)
            make_pdf(pdf)
            r = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable,
                                os.path.abspath(__file__), "--inner", sys.argv[1], pdf, os.path.join(tmp, "err.txt"),
                                ",".join(clicks)], env=env, timeout=240, check=False)
            if r.returncode != 0:
                failures.append("%s: the window run failed (%d)" % (clicks, r.returncode))
                continue
            failures += ["%s: %s" % (clicks, p) for p in check(pdf, chosen, tmp)]
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
