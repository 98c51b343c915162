#!/usr/bin/env python3
"""Uses the reader's window as a user does: the built tavro runs as its own
process on a virtual X server with a window manager (openbox); keys, the
wheel and clicks go through the X server (xdotool); what the window shows is
read from screenshots of the screen (ImageMagick's import).

One file of four pages is opened in every case: a link on page 1 to an /XYZ
position on page 2 (a black bar lies there), a web address on page 1, a
square annotation and a note on page 3, page 4 filled green. The cases:

  link     the link's tooltip shows under it and goes when the pointer
           leaves, and when a dialog comes over the window; Ctrl and click
           jumps to the bar at the view's top, and the tooltip is gone
           although the pointer did not move
  keys     Page Down and Page Up move a page and back, End goes to the
           document's end and Home back to its start; a wheel notch moves
           one single step of 20 points; Ctrl and the wheel zoom out
  tabs     the title names the current document; Ctrl+Tab and
           Ctrl+Shift+Tab switch the tabs
  fitwidth at the actual size Right scrolls sideways; after the zoom box's
           Fit Width, Right moves nothing (no horizontal bar)
  web      yes to a web address whose opener fails shows a message; an
           opener that succeeds shows none
  theme    the theme button turns the tool bar, the right dock's tab column
           and the annotation panel light, and back
  pages    page 1 scrolled down by the wheel: the footer's First Page
           button, and Ctrl+Shift+Page Up, bring its top back; on the top
           of page 4 Ctrl+Shift+Page Down moves nothing, on page 4 scrolled
           down it brings the top back

Usage: window-use-check.py TAVRO [CASE...]. Exits 77 (skipped) without
xvfb-run, xdotool, openbox or ImageMagick."""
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
LINK = (100, 600, 300, 650)       # Link to page 2, /XYZ 0 400
WEB = (100, 520, 250, 560)        # Link to a web address
BAR = (0, 380, 612, 400)          # the black bar on page 2, its top at 400
SQUARE = (100, 500, 200, 600)     # page 3, red
NOTE = (120, 380, 160, 420)       # page 3, blue


def make_pdf(path):
    def ap(rect, colour):
        w, h = rect[2] - rect[0], rect[3] - rect[1]
        return pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 %d %d]" % (w, h),
                               colour + b" rg 0 0 %d %d re f" % (w, h))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 10 0 R /Annots [20 0 R 21 0 R] >>",
        4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 11 0 R >>",
        5: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [22 0 R 23 0 R] >>",
        6: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 12 0 R >>",
        10: pdfwrite.stream(b"", b"0 0 1 rg 100 600 200 50 re f 0 0.5 0 rg 100 520 150 40 re f"),
        11: pdfwrite.stream(b"", b"0 g 0 380 612 20 re f"),
        12: pdfwrite.stream(b"", b"0 0.8 0 rg 0 0 612 792 re f"),
        20: b"<< /Type /Annot /Subtype /Link /Rect [%d %d %d %d] /Border [0 0 0] "
            b"/Dest [4 0 R /XYZ 0 400 null] >>" % LINK,
        21: b"<< /Type /Annot /Subtype /Link /Rect [%d %d %d %d] /Border [0 0 0] "
            b"/A << /S /URI /URI (https://example.org/) >> >>" % WEB,
        22: b"<< /Type /Annot /Subtype /Square /Rect [%d %d %d %d] /C [1 0 0] /F 4 /T (Tester) "
            b"/Contents (A square) /AP << /N 30 0 R >> >>" % SQUARE,
        23: b"<< /Type /Annot /Subtype /Text /Rect [%d %d %d %d] /C [0 1 0] /F 4 /T (Tester) "
            b"/Contents (A note) /AP << /N 31 0 R >> >>" % NOTE,
        30: ap(SQUARE, b"1 0 0"),
        31: ap(NOTE, b"0 0 1"),
    }
    pdfwrite.write(path, objects)


# ---------------------------------------------------------------- screen

def xdotool(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True, timeout=30)


def key(*names):
    for name in names:
        xdotool("key", "--clearmodifiers", name)
        time.sleep(0.15)


def settle(seconds=0.8):
    time.sleep(seconds)


class Shot:
    """The screen as RGB rows."""

    def __init__(self, tmp):
        path = os.path.join(tmp, "screen.ppm")
        subprocess.run(["import", "-window", "root", "-depth", "8", path], check=True, timeout=60)
        with open(path, "rb") as f:
            data = f.read()
        parts = data.split(maxsplit=4)
        self.width, self.height = int(parts[1]), int(parts[2])
        # The samples are the file's last width x height x 3 bytes.
        self.pixels = data[len(data) - self.width * self.height * 3:]

    def at(self, x, y):
        x, y = int(x), int(y)
        if not (0 <= x < self.width and 0 <= y < self.height):
            return (0, 0, 0)
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def region(self, x, y, w, h):
        out = bytearray()
        for row in range(int(y), int(y + h)):
            i = (row * self.width + int(x)) * 3
            out += self.pixels[i:i + int(w) * 3]
        return bytes(out)


def near(c, want, tol=40):
    return all(abs(a - b) <= tol for a, b in zip(c, want))


class Window:
    """The reader's window: the page frame of page 1 at the start and the
    window's place, from the screenshot hook's lines."""

    def __init__(self, tavro, pdf, tmp, env):
        self.tmp = tmp
        self.err = os.path.join(tmp, "err-%d.txt" % time.monotonic_ns())
        with open(self.err, "w") as log:
            self.process = subprocess.Popen([tavro, pdf], stderr=log, env=env)
        text = ""
        for _ in range(900):
            text = open(self.err).read()
            if "screenshot:" in text:
                break
            time.sleep(0.1)
        frame = re.search(r"^frame 1: (\S+) (\S+) (\S+) (\S+)$", text, re.M)
        place = re.search(r"^window: (-?\d+) (-?\d+) (\d+) (\d+)$", text, re.M)
        if not frame or not place:
            raise RuntimeError("no frame or window place:\n" + text)
        self.fx, self.fy, self.fw, self.fh = map(float, frame.groups())
        self.wx, self.wy, self.ww, self.wh = map(int, place.groups())
        self.ppp = self.fh / PAGE[1]                   # pixels per point at the start
        self.view_top = self.wy + self.fy - 10 * self.ppp  # the page's top gap is 10 points
        found = xdotool("search", "--sync", "--name", "Tavro").stdout.split()
        self.id = found[0] if found else None
        if self.id:
            xdotool("windowactivate", "--sync", self.id)
        settle(0.5)

    def point(self, x, y, page_top_y=None):
        """The screen point of a page-1 point at the start."""
        sx = self.wx + self.fx + x / PAGE[0] * self.fw
        sy = self.wy + self.fy + (PAGE[1] - y) / PAGE[1] * self.fh
        return int(sx), int(sy)

    def centre(self, rect):
        return self.point((rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2)

    def title(self):
        return xdotool("getactivewindow", "getwindowname").stdout.strip()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=30)


# ---------------------------------------------------------------- cases

def case_link(w, fail):
    lx, ly = w.point(LINK[0], LINK[1])       # bottom-left corner of the link
    probe = (lx + 40, ly + 22)               # inside the tooltip below it
    xdotool("mousemove", w.centre(LINK)[0] + 5, w.centre(LINK)[1])
    settle(0.2)
    xdotool("mousemove", *w.centre(LINK))
    settle(1.0)
    shown = Shot(w.tmp).at(*probe)
    if not near(shown, (192, 192, 192), 8):
        fail("link: no tooltip under the hovered link (%s at %s)" % (shown, probe))
    xdotool("mousemove", *w.point(150, 700))
    settle(1.0)
    if near(Shot(w.tmp).at(*probe), (192, 192, 192), 8):
        fail("link: the tooltip stays after the pointer left the link")
    # A dialog over the window: the tooltip goes although the pointer stays.
    xdotool("mousemove", w.centre(LINK)[0] + 5, w.centre(LINK)[1])
    settle(0.2)
    xdotool("mousemove", *w.centre(LINK))
    settle(1.0)
    if not near(Shot(w.tmp).at(*probe), (192, 192, 192), 8):
        fail("link: no tooltip on the second hover")
    key("ctrl+o")
    opened = ""
    for _ in range(50):
        opened = xdotool("search", "--onlyvisible", "--name", "^Open$").stdout.strip()
        if opened:
            break
        time.sleep(0.1)
    settle(1.0)
    if not opened:
        fail("link: Ctrl+O opened no dialog")
    elif near(Shot(w.tmp).at(*probe), (192, 192, 192), 0):
        fail("link: the tooltip stays over the Open dialog")
    if opened:
        xdotool("windowactivate", "--sync", opened.split()[0])
        key("Escape")
        settle(1.0)
    xdotool("mousemove", w.centre(LINK)[0] + 5, w.centre(LINK)[1])
    settle(0.2)
    xdotool("mousemove", *w.centre(LINK))
    settle(1.0)
    xdotool("keydown", "ctrl")
    xdotool("click", "1")
    xdotool("keyup", "ctrl")
    settle(2.0)
    s = Shot(w.tmp)
    if near(s.at(*probe), (192, 192, 192), 8):
        fail("link: the tooltip stays after the jump")
    # The bar's top edge (y 400 of page 2) is at the view's top.
    x = w.point(150, 0)[0]
    top = None
    for y in range(int(w.view_top) - 5, int(w.view_top) + 200):
        if near(s.at(x, y), (0, 0, 0), 30):
            top = y
            break
    if top is None or abs(top - w.view_top) > 4:
        fail("link: the /XYZ position is not at the view's top (bar at %s, view top %.1f)" % (top, w.view_top))


def case_keys(w, fail):
    link = w.centre(LINK)
    middle = (w.point(150, 0)[0], int(w.view_top + 150))   # inside the view
    xdotool("mousemove", *w.point(150, 700))
    xdotool("click", "1")        # the view takes the focus (hand tool: no change)
    settle()
    blue = (0, 0, 255)
    if not near(Shot(w.tmp).at(*link), blue):
        fail("keys: the link is not where the start showed it")
    # The view's keys: Page Down moves a page, Page Up back; End goes to
    # the end of the document, Home back to its start.
    for combo, at_start in (("Next", False), ("Prior", True), ("End", False), ("Home", True)):
        key(combo)
        settle(1.2)
        if near(Shot(w.tmp).at(*link), blue) != at_start:
            fail("keys: after %s the view %s the start" % (combo, "left" if at_start else "still shows"))

    # One notch of the wheel: one single step (20 points) down.
    def link_top(s):
        for y in range(int(w.view_top) - 5, link[1] + 10):
            if near(s.at(link[0], y), blue):
                return y
        return None
    before = link_top(Shot(w.tmp))
    xdotool("mousemove", *middle)
    xdotool("click", "5")
    settle(1.2)
    after = link_top(Shot(w.tmp))
    step = 20 * w.ppp
    if before is None or after is None or abs((before - after) - step) > 2:
        fail("keys: a wheel notch moved %s px, not one single step of %.1f" %
             (None if before is None or after is None else before - after, step))
    xdotool("click", "4")
    settle(1.0)
    xdotool("keydown", "ctrl")
    xdotool("click", "5")
    xdotool("keyup", "ctrl")
    settle(1.5)
    if near(Shot(w.tmp).at(*link), blue):
        fail("keys: Ctrl and the wheel did not zoom out")


def case_tabs(w, fail, other):
    first, second = "uses.pdf", os.path.basename(other)
    # The second file through the Open dialog (its name field has the focus).
    key("ctrl+o")
    for _ in range(50):
        if xdotool("search", "--onlyvisible", "--name", "^Open$").stdout.strip():
            break
        time.sleep(0.1)
    settle(0.5)
    xdotool("type", "--delay", "10", other)
    key("Return")
    for _ in range(100):
        if w.title().startswith(second):
            break
        time.sleep(0.1)
    if not w.title().startswith(second):
        fail("tabs: the title %r does not name the current document %r" % (w.title(), second))
    key("ctrl+Tab")
    settle(0.8)
    if not w.title().startswith(first):
        fail("tabs: Ctrl+Tab did not go to %r (title %r)" % (first, w.title()))
    key("ctrl+shift+Tab")
    settle(0.8)
    if not w.title().startswith(second):
        fail("tabs: Ctrl+Shift+Tab did not go back to %r (title %r)" % (second, w.title()))


def footer_zoom_box(w, s):
    """The zoom box: the first white run of 60 pixels or more in the footer's
    left half, found from the window's bottom upwards."""
    for y in range(w.wy + w.wh - 2, w.wy + w.wh - 40, -1):
        run = 0
        for x in range(w.wx, w.wx + w.ww // 2):
            if near(s.at(x, y), (255, 255, 255), 3):
                run += 1
                if run >= 60:
                    return x - run + 10, y
            else:
                run = 0
    return None


def case_fitwidth(w, fail):
    xdotool("mousemove", *w.point(150, 700))
    xdotool("click", "1")
    settle()
    area = (w.wx + w.fx, w.view_top + 20, 200, 200)
    before = Shot(w.tmp).region(*area)
    key("Right")
    settle(1.0)
    if Shot(w.tmp).region(*area) == before:
        fail("fitwidth: Right does not scroll sideways at the actual size")
    box = footer_zoom_box(w, Shot(w.tmp))
    if box is None:
        fail("fitwidth: no zoom box found in the footer")
        return
    xdotool("mousemove", *box)
    xdotool("click", "1")
    settle(0.8)
    key("ctrl+a")
    xdotool("type", "fit width")
    key("Return")
    settle(1.5)
    xdotool("mousemove", *w.point(150, 700))
    xdotool("click", "1")
    settle()
    before = Shot(w.tmp).region(*area)
    key("Right")
    settle(1.0)
    if Shot(w.tmp).region(*area) != before:
        fail("fitwidth: Right still scrolls sideways after Fit Width (a horizontal bar is there)")


def case_web(w, fail, marker):
    for outcome in ("fails", "opens"):
        with open(marker, "w") as f:
            f.write(outcome)
        xdotool("mousemove", *w.centre(WEB))
        settle(0.8)
        xdotool("keydown", "ctrl")
        xdotool("click", "1")
        xdotool("keyup", "ctrl")
        question = ""
        for _ in range(50):
            question = xdotool("search", "--name", "^Question$").stdout.strip()
            if question:
                break
            time.sleep(0.1)
        if not question:
            fail("web: Ctrl and click on the web address asked nothing")
            return
        # Yes (its mnemonic; No has the focus).
        xdotool("windowactivate", "--sync", question.split()[0])
        key("alt+e")
        settle(2.0)
        told = xdotool("search", "--onlyvisible", "--name", "^(Error|Information|Message)$").stdout.split()
        if outcome == "fails" and not told:
            fail("web: an address no program opens gives no message")
        if outcome == "opens" and told:
            fail("web: an address that opened still gives a message")
        if told:
            xdotool("windowactivate", "--sync", told[0])
            key("Return")
            settle(0.8)


def case_theme(w, fail):
    def samples(s):
        return {
            "tool bar": s.at(w.wx + 3, w.wy + 50),
            "right tab column": s.at(w.wx + w.ww - 10, w.wy + w.wh - 80),
            "annotation panel": s.at(w.wx + w.ww - 80, w.wy + w.wh - 80),
        }
    dark = samples(Shot(w.tmp))
    button = (w.wx + w.ww - 22, w.wy + w.wh - 14)
    xdotool("mousemove", *button)
    xdotool("click", "1")
    settle(2.0)
    light = samples(Shot(w.tmp))
    for part, colour in dark.items():
        if max(colour) > 120:
            fail("theme: the %s is not dark at the start (%s)" % (part, colour))
        if min(light[part]) < 180:
            fail("theme: the %s stays dark after the switch (%s)" % (part, light[part]))
    xdotool("click", "1")
    settle(2.0)
    for part, colour in samples(Shot(w.tmp)).items():
        if max(colour) > 120:
            fail("theme: the %s is not dark again (%s)" % (part, colour))


def case_pages(w, fail):
    blue, green = (0, 0, 255), (0, 204, 0)
    link = w.centre(LINK)
    x = w.point(150, 0)[0]
    middle = (x, int(w.view_top + 150))
    first_button = (w.wx + 17, w.wy + w.wh - 17)   # the footer's first button
    xdotool("mousemove", *w.point(150, 700))
    xdotool("click", "1")        # the view takes the focus (hand tool: no change)
    settle()

    def link_top(s):
        for y in range(int(w.view_top) - 5, link[1] + 10):
            if near(s.at(link[0], y), blue):
                return y
        return None

    def scroll_down():
        # Three notches of 20 points: the page stays the current one.
        xdotool("mousemove", *middle)
        for _ in range(3):
            xdotool("click", "5")
            time.sleep(0.15)
        settle(1.2)

    start = link_top(Shot(w.tmp))
    if start is None:
        fail("pages: the link is not in sight at the start")
        return
    for how in ("button", "key"):
        scroll_down()
        if near(Shot(w.tmp).at(*link), blue):
            fail("pages: the wheel did not move page 1 (%s)" % how)
        if how == "button":
            xdotool("mousemove", *first_button)
            xdotool("click", "1")
        else:
            key("ctrl+shift+Prior")
        settle(1.2)
        top = link_top(Shot(w.tmp))
        if top is None or abs(top - start) > 1:
            fail("pages: First Page (%s) on page 1 scrolled down leaves the link at %s, not %s" % (how, top, start))

    # Page 4 is green from its top edge, which a jump puts one page gap
    # below the view's top.
    edge = w.wy + w.fy

    def shows_top(s):
        return near(s.at(x, edge + 4), green) and not near(s.at(x, edge - 4), green)
    key("ctrl+shift+Next")
    settle(1.5)
    if not shows_top(Shot(w.tmp)):
        fail("pages: Last Page does not show the top of page 4")
    # There already: the key (its command now off) moves nothing.
    key("ctrl+shift+Next")
    settle(1.5)
    if not shows_top(Shot(w.tmp)):
        fail("pages: Last Page on the top of page 4 moves the view")
    scroll_down()
    if shows_top(Shot(w.tmp)):
        fail("pages: the wheel did not move page 4")
    key("ctrl+shift+Next")
    settle(1.5)
    if not shows_top(Shot(w.tmp)):
        fail("pages: Last Page on page 4 scrolled down does not bring its top back")


CASES = ["link", "keys", "tabs", "fitwidth", "web", "theme", "pages"]


def inner(tavro, tmp, cases):
    failures = []

    def fail(text):
        failures.append(text)
        print("FAIL " + text, flush=True)

    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    pdf = os.path.join(tmp, "uses.pdf")
    make_pdf(pdf)
    # A stand-in for the desktop's opener, told by a file how to end.
    bin_dir = os.path.join(tmp, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    marker = os.path.join(tmp, "opener.txt")
    opener = os.path.join(bin_dir, "xdg-open")
    with open(opener, "w") as f:
        f.write("#!/bin/sh\n[ \"$(cat '%s' 2>/dev/null)\" = opens ] && exit 0\nexit 3\n" % marker)
    os.chmod(opener, 0o755)
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    try:
        for case in cases:
            print("case " + case, flush=True)
            w = Window(tavro, pdf, tmp, env)
            try:
                if case == "link":
                    case_link(w, fail)
                elif case == "keys":
                    case_keys(w, fail)
                elif case == "tabs":
                    other = os.path.join(tmp, "second.pdf")
                    shutil.copy(pdf, other)
                    case_tabs(w, fail, other)
                elif case == "fitwidth":
                    case_fitwidth(w, fail)
                elif case == "web":
                    case_web(w, fail, marker)
                elif case == "theme":
                    case_theme(w, fail)
                elif case == "pages":
                    case_pages(w, fail)
            finally:
                w.close()
    finally:
        wm.terminate()
        wm.wait()
    return 1 if failures else 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--inner":
        return inner(sys.argv[2], sys.argv[3], sys.argv[4:])
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    for tool in ("xvfb-run", "xdotool", "openbox", "import"):
        if shutil.which(tool) is None:
            skips.missing_tool(tool)
            return SKIP
    cases = sys.argv[2:] or CASES
    with tempfile.TemporaryDirectory() as tmp:
        for sub in ("home", "tmp", "runtime", "data"):
            os.makedirs(os.path.join(tmp, sub), mode=0o700)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "data"), HOME=os.path.join(tmp, "home"),
                   TMPDIR=os.path.join(tmp, "tmp"), XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"),
                   TAVRO_SCREENSHOT=os.path.join(tmp, "shot.png"), TAVRO_SCREENSHOT_HOLD_MS="600000")
        env.pop("QT_QPA_PLATFORM", None)
        r = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable,
                            os.path.abspath(__file__), "--inner", sys.argv[1], tmp] + cases,
                           env=env, timeout=600, check=False)
        return r.returncode


if __name__ == "__main__":
    sys.exit(main())
