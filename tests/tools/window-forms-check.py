#!/usr/bin/env python3
"""Form fields, printing and closing in the reader's real window: the built
reader runs as its own process on a virtual X server with a window manager
(openbox); keys and clicks go through the X server (xdotool); what it saves
or prints is read back with qpdf --json, pdftoppm and tavro-tool.

One reader per session of the table:
- tab: in form.pdf (ReportLab's layout) a click on the drawn "Plum" of
  the list box (its editor lies over the drawn rows), a click on Name,
  "Alice Tester", Tab, "Paris", Shift+Tab and "Alice Tester" again (the
  text Tab selected is replaced): Name reads "Alice Tester", City "Paris",
  Fruit "Plum".
- page tab: with the selection tool, Tab from the page focuses the first
  field (Name).
- quit then cancel: two documents in two tabs, the second changed; Quit,
  Cancel at the save prompt, then Close answered No: the first tab is
  still open (a value typed into it and saved reaches its file), the
  closed one kept its file.
- print: an A4 page with a printed square, a square without the Print
  flag and a half-transparent highlight, printed into a PDF file through
  the print dialog (no printer set up): the file's page is A4 and looks
  like tavro-tool render --annots --print.
- highlight: the panel's highlight tool (20 % yellow) dragged over a title
  draws translucent in the live view, as in the saved file (pdftoppm).
- reply: a sticky note, a reply from its comment card, the note dragged
  away: the reply is saved at the note's new place with an appearance
  that draws nothing; pdftoppm and mutool draw nothing where the note was.
- note: a red circle clicked with the selection tool shows its red in the
  panel's colour box; a double click opens its note window (a new pop-up
  in the saved file); a text typed there and accepted is saved, and a
  second one accepted then undone leaves the first (redone, the second).
Every file the reader saved passes qpdf --check without a warning.

Usage: window-forms-check.py TAVRO TAVRO-TOOL DATA-DIR. Exits 77 (skipped)
without xvfb-run, xdotool, openbox, qpdf or pdftoppm."""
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
A4 = (595.2756, 841.8898)


def xdotool(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True, timeout=30)


def wait_for(test, seconds=30.0, step=0.1):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = test()
        if value:
            return value
        time.sleep(step)
    return test()


def window_named(pattern):
    return xdotool("search", "--onlyvisible", "--name", pattern).stdout.split()


def fields(path):
    """Field name -> value of the fields of a file (qpdf --json)."""
    out = subprocess.run(["qpdf", "--json", path], capture_output=True, text=True, timeout=60)
    if not out.stdout:
        return {}
    objects = {}
    for entry in json.loads(out.stdout).get("qpdf", [{}])[1:]:
        objects.update(entry)
    values = {}
    for value in objects.values():
        d = value.get("value") if isinstance(value, dict) else None
        if isinstance(d, dict) and "/T" in d:
            name = d["/T"][2:] if d["/T"].startswith("u:") else d["/T"]
            v = d.get("/V")
            if isinstance(v, list) and len(v) == 1:  # a list box's one choice
                v = v[0]
            if isinstance(v, str) and v.startswith("u:"):
                v = v[2:]
            values[name] = v
    return values


def pixel(png, x, y):
    """The (r, g, b) of one pixel of a PNG file."""
    out = subprocess.run(["convert", png, "-crop", "1x1+%d+%d" % (x, y), "txt:-"], capture_output=True, text=True,
                         timeout=60).stdout
    m = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1] if out else "")
    return tuple(int(v) for v in m.groups()) if m else (-1, -1, -1)


def qpdf_problems(path):
    out = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True, timeout=60)
    text = out.stdout + out.stderr
    return "" if out.returncode == 0 and "WARNING" not in text else text.strip()


class Reader:
    """One reader process on the virtual screen, with the page frame the
    screenshot hook reported for the current tab."""

    def __init__(self, tavro, files, work, extra_env=None):
        self.err = os.path.join(work, "err-%d.txt" % time.monotonic_ns())
        env = dict(os.environ)
        env.update(extra_env or {})
        with open(self.err, "w") as log:
            self.process = subprocess.Popen([tavro] + files, stderr=log, stdout=subprocess.DEVNULL, env=env)
        text = wait_for(lambda: (lambda t: t if "screenshot" in t else "")(open(self.err).read()), 60) or ""
        frame = re.search(r"^frame 1: (\S+) (\S+) (\S+) (\S+)$", text, re.M)
        place = re.search(r"^window: (-?\d+) (-?\d+) \d+ \d+$", text, re.M)
        if not frame or not place:
            raise RuntimeError("no frame or window place:\n" + text)
        self.frame = tuple(map(float, frame.groups()))
        self.window = (int(place.group(1)), int(place.group(2)))
        time.sleep(0.5)

    def at(self, x, y, page=A4):
        """The screen point of a point of page 1 (PDF user space)."""
        fx, fy, fw, fh = self.frame
        return (int(self.window[0] + fx + x / page[0] * fw), int(self.window[1] + fy + (1 - y / page[1]) * fh))

    def click(self, x, y):
        sx, sy = self.at(x, y)
        xdotool("mousemove", sx, sy)
        xdotool("click", "1")

    def click_window(self, x, y):
        """A click at a point of the window (its own coordinates)."""
        xdotool("mousemove", self.window[0] + x, self.window[1] + y)
        xdotool("click", "1")

    def end(self, seconds=60):
        """Quits and returns the exit status (None: killed)."""
        if self.process.poll() is None:
            xdotool("key", "ctrl+q")
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None

    def region(self, x, y, w, h):
        """The pixels of a part of the window (its own coordinates)."""
        return subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, self.window[0] + x,
                                                                                   self.window[1] + y), "rgb:-"],
                              capture_output=True, timeout=60).stdout

    def shot(self, path):
        subprocess.run(["import", "-window", "root", path], capture_output=True, timeout=60)


def changed_to(path, want, seconds=30):
    return wait_for(lambda: all(fields(path).get(k) == v for k, v in want.items()), seconds)


def session_tab(ctx):
    form = ctx.copy("form.pdf", "tab.pdf")
    r = ctx.reader([form])
    # Plum is the third of ReportLab's rows, 15.2 points each below a
    # 2-point inset, from the list's top at 550.
    r.click(175, 550 - 2 - 15.2 * 2.5)
    r.click(200, 743)  # Name, left of the view's edge
    xdotool("type", "--delay", "20", "Alice Tester")
    xdotool("key", "Tab")
    xdotool("type", "--delay", "20", "Paris")
    xdotool("key", "shift+Tab")
    xdotool("type", "--delay", "20", "Alice Tester")
    xdotool("key", "ctrl+s")
    want = {"name": "Alice Tester", "city": "Paris", "fruit": "Plum"}
    ok = changed_to(form, want)
    r.shot(ctx.path("tab.png"))
    status = r.end()
    problems = []
    if not ok:
        problems.append("the fields read %r, not %r" % ({k: fields(form).get(k) for k in want}, want))
    if status != 0:
        problems.append("tavro ended with %r" % status)
    return problems + ctx.saved(form)


def session_page_tab(ctx):
    form = ctx.copy("form.pdf", "page-tab.pdf")
    r = ctx.reader([form])
    # The selection tool (the tool bar's Selection button), then a click on
    # the page away from every field.
    r.click_window(324, 40)
    time.sleep(0.3)
    r.click(120, 480)
    xdotool("key", "Tab")
    xdotool("type", "--delay", "20", "Bob")
    xdotool("key", "Tab")  # the typing counts once the editor is left
    xdotool("key", "ctrl+s")
    ok = changed_to(form, {"name": "Bob"})
    r.shot(ctx.path("page-tab.png"))
    status = r.end()
    problems = []
    if not ok:
        problems.append("Tab from the page: Name reads %r, not 'Bob'" % fields(form).get("name"))
    if status != 0:
        problems.append("tavro ended with %r" % status)
    return problems + ctx.saved(form)


def session_quit_cancel(ctx):
    first = ctx.copy("form.pdf", "first.pdf")
    second = ctx.copy("form.pdf", "second.pdf")
    r = ctx.reader([first])
    problems = []
    # The second document opens in a tab after the first (Open, its path).
    tabs = r.region(250, 82, 450, 24)
    xdotool("key", "ctrl+o")
    if not wait_for(lambda: window_named("^Open$"), 20):
        r.end()
        return ["Open showed no dialog"]
    xdotool("type", "--delay", "10", second)
    xdotool("key", "Return")
    if not wait_for(lambda: not window_named("^Open$") and r.region(250, 82, 450, 24) != tabs, 30):
        r.end()
        return ["the second document got no tab"]
    time.sleep(1)
    # It is changed (typing still in the field's editor), then Quit is
    # cancelled at its prompt.
    r.click(200, 743)
    xdotool("type", "--delay", "20", "dropped")
    xdotool("key", "ctrl+q")
    if not wait_for(lambda: window_named("^Question$"), 20):
        problems.append("Quit asked nothing about the changed document")
    xdotool("key", "Escape")
    wait_for(lambda: not window_named("^Question$"), 20)
    time.sleep(0.5)
    if r.process.poll() is not None:
        return problems + ["Cancel at the save prompt ended the reader"]
    r.shot(ctx.path("cancelled.png"))
    # Close that tab without saving: No is the button after Yes.
    xdotool("key", "ctrl+w")
    if not wait_for(lambda: window_named("^Question$"), 20):
        problems.append("Close asked nothing about the changed document")
    xdotool("key", "Tab")
    xdotool("key", "space")
    wait_for(lambda: not window_named("^Question$"), 20)
    time.sleep(0.5)
    # The first document's tab is still open: what is typed into it is saved.
    r.click(200, 743)
    xdotool("type", "--delay", "20", "kept")
    xdotool("key", "Tab")
    xdotool("key", "ctrl+s")
    saved = changed_to(first, {"name": "kept"})
    r.shot(ctx.path("kept.png"))
    status = r.end()
    if not saved:
        problems.append("after Quit and Cancel the first tab was gone: its Name reads %r" % fields(first).get("name"))
    if fields(second).get("name") == "dropped":
        problems.append("the document closed with No was saved")
    if status != 0:
        problems.append("tavro ended with %r" % status)
    for path in (first, second):
        problems += ctx.saved(path)
    return problems


def print_fixture(path):
    w, h = A4
    square = b"q %s re f Q"
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.4f %.4f] /Contents 4 0 R "
           b"/Resources << /Font << /F1 10 0 R >> >> /Annots [5 0 R 6 0 R 7 0 R] >>" % (w, h),
        4: pdfwrite.stream(b"", b"BT /F1 24 Tf 100 400 Td (Printed page) Tj ET"),
        # Printed: red.
        5: b"<< /Type /Annot /Subtype /Square /Rect [100 600 200 700] /F 4 /C [1 0 0] /AP << /N 8 0 R >> >>",
        # Not printed: blue.
        6: b"<< /Type /Annot /Subtype /Square /Rect [300 600 400 700] /F 0 /C [0 0 1] /AP << /N 9 0 R >> >>",
        # Printed, half transparent: a yellow highlight over the text.
        7: b"<< /Type /Annot /Subtype /Highlight /Rect [90 390 300 430] /F 4 /C [1 1 0] /CA 0.5 "
           b"/QuadPoints [90 430 300 430 90 390 300 390] /AP << /N 11 0 R >> >>",
        8: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100]", b"1 0 0 rg 0 0 100 100 re f"),
        9: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100]", b"0 0 1 rg 0 0 100 100 re f"),
        10: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        11: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 210 40] "
                            b"/Resources << /ExtGState << /G << /ca 0.5 /CA 0.5 >> >> >>",
                            b"/G gs 1 1 0 rg 0 0 210 40 re f"),
    }
    pdfwrite.write(path, objects)


def session_print(ctx):
    doc = ctx.path("printed.pdf")
    print_fixture(doc)
    # No printer: the reader offers a PDF file (the folder of the document).
    r = ctx.reader([doc], {"CUPS_SERVER": "/nonexistent/cups.sock"})
    problems = []
    xdotool("key", "ctrl+p")
    if not wait_for(lambda: window_named("^Print$"), 20):
        r.end()
        return ["Print offered nothing without a printer"]
    xdotool("key", "space")  # Yes: into a PDF file
    if not wait_for(lambda: window_named("^Save As$"), 20):
        r.end()
        return ["no file was asked for"]
    xdotool("key", "Return")  # the proposed name
    wait_for(lambda: not window_named("^Save As$"), 20)
    if not wait_for(lambda: window_named("^Print$"), 20):
        r.end()
        return ["the print dialog did not open"]
    time.sleep(0.5)
    xdotool("key", "Return")
    out = ctx.path("printed (printed).pdf")
    done = wait_for(lambda: os.path.exists(out) and not window_named("^Printing$") and not qpdf_problems(out), 60)
    r.shot(ctx.path("print.png"))
    status = r.end()
    if status != 0:
        problems.append("tavro ended with %r" % status)
    if not done:
        return problems + ["no printed file %s" % out]
    pages = json.loads(subprocess.run(["qpdf", "--json", out], capture_output=True, text=True).stdout)
    boxes = [v["value"]["/MediaBox"] for e in pages["qpdf"][1:] for v in e.values()
             if isinstance(v, dict) and isinstance(v.get("value"), dict) and v["value"].get("/Type") == "/Page"]
    if len(boxes) != 1 or any(abs(a - b) > 0.5 for a, b in zip(boxes[0], [0, 0, A4[0], A4[1]])):
        problems.append("the printed page is %r, not A4" % boxes)
    # The printed page against what tavro-tool draws for printing.
    subprocess.run(["pdftoppm", "-r", "72", "-png", "-singlefile", out, ctx.path("paper")], check=True, timeout=60)
    ref = ctx.path("reference.png")
    subprocess.run([ctx.tool, "render", doc, "-o", ref, "--dpi", "72", "--annots", "--print"],
                   capture_output=True, check=True, timeout=60)
    compare = subprocess.run([ctx.tool, "compare", ctx.path("paper.png"), ref, "--max-block", "80"],
                             capture_output=True, text=True, timeout=60)
    if compare.returncode != 0:
        problems.append("the printed page differs from render --annots --print:\n" + compare.stdout)
    # At 72 dpi: the printed square's middle, the unprinted one's, and the
    # highlight beside the text (yellow at half opacity over white).
    red, blank, mark = (pixel(ctx.path("paper.png"), x, y) for x, y in ((150, 192), (350, 192), (285, 432)))
    if not (red[0] > 200 and red[1] < 60 and red[2] < 60):
        problems.append("the printed square is %r, not red" % (red,))
    if min(blank) < 240:
        problems.append("the square without the Print flag was printed: %r" % (blank,))
    if not (mark[0] > 230 and mark[1] > 230 and 90 < mark[2] < 170):
        problems.append("the half transparent highlight printed as %r" % (mark,))
    return problems


def drag(r, start, end):
    xdotool("mousemove", *r.at(*start))
    xdotool("mousedown", "1")
    for k in (1, 2, 3, 4):
        x = start[0] + (end[0] - start[0]) * k / 4
        y = start[1] + (end[1] - start[1]) * k / 4
        time.sleep(0.1)
        xdotool("mousemove", *r.at(x, y))
    time.sleep(0.2)
    xdotool("mouseup", "1")


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else -1


def blue_median(png, box):
    """The median blue of the pixels of a box (x, y, w, h) of a PNG file."""
    x, y, w, h = box
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "-depth", "8", "rgb:-"],
                         capture_output=True, timeout=60).stdout
    return median(list(out[2::3]))


def annotations(path):
    """Object number -> dictionary of the file's annotations (qpdf --json)."""
    out = json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, text=True, timeout=60).stdout)
    found = {}
    for entry in out["qpdf"][1:]:
        for key, value in entry.items():
            d = value.get("value") if isinstance(value, dict) else None
            if isinstance(d, dict) and d.get("/Type", "/Annot") == "/Annot" and d.get("/Subtype") in (
                    "/Text", "/Highlight"):
                found[int(key.split()[0][4:])] = d
    return found


def session_highlight(ctx):
    form = ctx.copy("form.pdf", "highlight.pdf")
    r = ctx.reader([form])
    # The highlight tool of the annotations panel (20 % yellow at first),
    # dragged over the title "Form fixture".
    r.click_window(958, 121)
    time.sleep(0.5)
    drag(r, (55, 795), (180, 775))
    time.sleep(1)
    shot = ctx.path("highlight.png")
    r.shot(shot)
    xdotool("key", "ctrl+s")
    saved = wait_for(lambda: [d for d in annotations(form).values() if d.get("/Subtype") == "/Highlight"], 30)
    status = r.end()
    problems = []
    if not saved:
        return problems + ["no highlight was saved"]
    # Inside the highlight's rectangle (it hugs the title) most pixels are
    # the mark's, the rest the letters'.
    x0, y0, x1, y1 = saved[0]["/Rect"]
    (sx0, sy0), (sx1, sy1) = r.at(x0 + 2, y1 - 2), r.at(x1 - 2, y0 + 2)
    live = blue_median(shot, (sx0, sy0, max(1, sx1 - sx0), max(1, sy1 - sy0)))
    subprocess.run(["pdftoppm", "-r", "72", "-png", "-singlefile", form, ctx.path("highlight-saved")], check=True,
                   timeout=60)
    paper = blue_median(ctx.path("highlight-saved.png"),
                        (round(x0 + 2), round(A4[1] - y1 + 2), round(x1 - x0 - 4), round(y1 - y0 - 4)))
    # 20 % of yellow over white leaves about 204 of blue; solid yellow none.
    if not 170 <= live <= 235:
        problems.append("the live view draws the 20 %% highlight with blue %d (solid: 0)" % live)
    if not 170 <= paper <= 235:
        problems.append("the saved highlight has blue %d" % paper)
    if status != 0:
        problems.append("tavro ended with %r" % status)
    return problems + ctx.saved(form)


def session_reply(ctx):
    form = ctx.copy("form.pdf", "reply.pdf")
    r = ctx.reader([form])
    # A sticky note (the panel's first tool), a reply from its comment card,
    # then the note dragged elsewhere. (The tool buttons are 24 by 24, their
    # 20 by 20 picture with its margins, so the first tool's centre and the
    # comments below the four rows of tools sit where these points are.)
    r.click_window(853, 124)
    time.sleep(0.5)
    r.click(100, 620)
    time.sleep(1)
    r.click_window(939, 412)  # the card's reply button
    time.sleep(1)
    drag(r, (100, 620), (130, 560))
    time.sleep(1)
    r.shot(ctx.path("reply.png"))
    xdotool("key", "ctrl+s")
    saved = wait_for(lambda: any("/IRT" in d for d in annotations(form).values()), 30)
    status = r.end()
    problems = []
    if status != 0:
        problems.append("tavro ended with %r" % status)
    if not saved:
        return problems + ["no reply was saved"]
    annots = annotations(form)
    replies = [d for d in annots.values() if "/IRT" in d]
    notes = [d for d in annots.values() if "/IRT" not in d and d.get("/Subtype") == "/Text"]
    if len(replies) != 1 or len(notes) != 1:
        return problems + ["%d notes and %d replies saved" % (len(notes), len(replies))]
    reply, note = replies[0], notes[0]
    if any(abs(a - b) > 0.01 for a, b in zip(reply["/Rect"], note["/Rect"])):
        problems.append("the reply stayed at %r, its note moved to %r" % (reply["/Rect"], note["/Rect"]))
    if abs(note["/Rect"][0] - 90) < 5:
        problems.append("the note did not move: %r" % note["/Rect"])
    shown = reply.get("/AP", {}).get("/N")
    data = subprocess.run(["qpdf", "--show-object=%s" % str(shown).split()[0], "--filtered-stream-data", form],
                          capture_output=True, timeout=60).stdout if isinstance(shown, str) else b"?"
    if data.strip():
        problems.append("the reply has an appearance that draws: %r" % data[:80])
    # Neither poppler nor MuPDF draws anything where the note was; both draw
    # the note where it is.
    renders = [("pdftoppm", ["pdftoppm", "-r", "72", "-png", "-singlefile", form, ctx.path("reply-poppler")],
                ctx.path("reply-poppler.png"))]
    if shutil.which("mutool"):
        renders.append(("mutool", ["mutool", "draw", "-q", "-r", "72", "-o", ctx.path("reply-mupdf.png"), form, "1"],
                        ctx.path("reply-mupdf.png")))
    x0, y0, x1, y1 = note["/Rect"]
    for name, command, png in renders:
        subprocess.run(command, capture_output=True, timeout=60, check=True)
        old = blue_median(png, (94, round(A4[1] - 626), 12, 12))
        new = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (x1 - x0 - 4, y1 - y0 - 4, x0 + 2,
                                                                        A4[1] - y1 + 2), "-format", "%[fx:minima.b]",
                              "info:"], capture_output=True, text=True, timeout=60).stdout.strip()
        if old < 250:
            problems.append("%s draws something where the note was (blue %d)" % (name, old))
        if not new or float(new) > 0.5:
            problems.append("%s draws no note where it is (darkest blue %s)" % (name, new))
    return problems + ctx.saved(form)


NOTE_PAGE = (240.0, 300.0)


def note_fixture(path):
    """A small page (the whole of it in view at the actual size) with a red
    circle in its upper left quarter, whose text is "A red circle"."""
    w, h = NOTE_PAGE
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.4f %.4f] /Contents 4 0 R /Annots [5 0 R] >>" % (w, h),
        4: pdfwrite.stream(b"", b""),
        5: b"<< /Type /Annot /Subtype /Circle /Rect [20 200 80 260] /C [1 0 0] /BS << /W 2 >> /F 4 /NM (circle) "
           b"/T (Ann) /Contents (A red circle) /AP << /N 6 0 R >> >>",
        6: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 60 60]",
                           b"1 0 0 RG 2 w 30 1 m 46 1 59 14 59 30 c 59 46 46 59 30 59 c 14 59 1 46 1 30 c "
                           b"1 14 14 1 30 1 c s"),
    }
    pdfwrite.write(path, objects)


def circle_of(path):
    """The circle's dictionary and its pop-up's (None without one) in a file."""
    out = json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, text=True, timeout=60).stdout)
    objects = {}
    for entry in out["qpdf"][1:]:
        objects.update(entry)
    circle = next((v["value"] for v in objects.values() if isinstance(v, dict) and isinstance(v.get("value"), dict)
                   and v["value"].get("/Subtype") == "/Circle"), None)
    if circle is None:
        return None, None
    popup = objects.get("obj:" + circle["/Popup"], {}).get("value") if "/Popup" in circle else None
    return circle, popup


def contents(d):
    text = (d or {}).get("/Contents", "")
    return text[2:] if text.startswith("u:") else text


def grey_clusters(png, box):
    """The centres (screen x, y) of the runs of mid-grey columns in a box
    (x, y, w, h) of a PNG file: the note window's two header buttons."""
    x, y, w, h = box
    data = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "-depth", "8", "rgb:-"],
                          capture_output=True, timeout=60).stdout
    rows = {}
    for k in range(0, len(data) - 2, 3):
        r, g, b = data[k], data[k + 1], data[k + 2]
        if abs(r - g) < 8 and abs(g - b) < 8 and 100 <= r <= 160:
            rows.setdefault(x + (k // 3) % w, []).append(y + (k // 3) // w)
    runs = []
    for c in sorted(rows):
        if runs and c - runs[-1][-1] <= 3:
            runs[-1].append(c)
        else:
            runs.append([c])
    centres = []
    for run in runs:
        if len(run) >= 5:
            ys = [v for c in run for v in rows[c]]
            centres.append((sum(run) // len(run), sum(ys) // len(ys)))
    return centres


def session_note(ctx):
    doc = ctx.path("note.pdf")
    note_fixture(doc)
    r = ctx.reader([doc])
    problems = []
    at = lambda x, y: r.at(x, y, NOTE_PAGE)  # noqa: E731
    # The selection tool, then a click on the circle's top: the panel's
    # colour box shows the circle's red.
    r.click_window(324, 40)
    time.sleep(0.3)
    xdotool("mousemove", *at(50, 259))
    xdotool("click", "1")
    time.sleep(1)
    selected = ctx.path("note-selected.png")
    r.shot(selected)
    colour = pixel(selected, r.window[0] + 779, r.window[1] + 319)
    if not (colour[0] >= 200 and colour[1] <= 60 and colour[2] <= 60):
        problems.append("the selected red circle's colour box shows %r" % (colour,))
    # A double click opens its note window: a new pop-up in the file.
    xdotool("click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(1)
    xdotool("key", "ctrl+s")
    if not wait_for(lambda: circle_of(doc)[1] is not None, 30):
        r.end()
        return problems + ["a double click on the circle made no pop-up"]
    x0, y0, x1, y1 = circle_of(doc)[1]["/Rect"]
    xdotool("mousemove", *at(NOTE_PAGE[0] - 2, 2))  # away: no tooltip
    time.sleep(1)
    opened = ctx.path("note-open.png")
    r.shot(opened)
    (left, top), (right, bottom) = at(x0, y1), at(x1, y0)
    buttons = grey_clusters(opened, (right - 70, top, 68, max(10, (bottom - top) // 6)))
    if len(buttons) < 2:
        r.end()
        return problems + ["no note window with its two buttons at %r" % ((left, top, right, bottom),)]
    # The text typed in it and accepted is saved. (Saving empties the undo
    # stack.)
    def type_and_accept(text, then=()):
        xdotool("mousemove", (left + right) // 2, (top + bottom) // 2)
        xdotool("click", "1")
        time.sleep(0.3)
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "20", text)
        xdotool("mousemove", *buttons[-2])  # accept, left of cancel
        xdotool("click", "1")
        time.sleep(1)
        xdotool("mousemove", *at(NOTE_PAGE[0] - 2, 2))
        for key in then:
            xdotool("key", key)
            time.sleep(0.5)
        xdotool("key", "ctrl+s")

    type_and_accept("Typed in the window")
    if not wait_for(lambda: contents(circle_of(doc)[0]) == "Typed in the window", 30):
        problems.append("the text accepted in the window was not saved: %r" % contents(circle_of(doc)[0]))
    r.shot(ctx.path("note-accepted.png"))
    # Opened again the same way, a second text accepted and undone leaves the
    # first.
    xdotool("mousemove", *at(50, 259))
    xdotool("click", "1")
    time.sleep(0.5)
    xdotool("click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(1)
    type_and_accept("Second text", ["ctrl+z"])
    time.sleep(2)
    if contents(circle_of(doc)[0]) != "Typed in the window":
        problems.append("a second text undone: the circle's text reads %r" % contents(circle_of(doc)[0]))
    r.shot(ctx.path("note-undone.png"))
    xdotool("key", "ctrl+y")
    time.sleep(0.5)
    xdotool("key", "ctrl+s")
    if not wait_for(lambda: contents(circle_of(doc)[0]) == "Second text", 30):
        problems.append("the second text redone reads %r" % contents(circle_of(doc)[0]))
    status = r.end()
    if status != 0:
        problems.append("tavro ended with %r" % status)
    return problems + ctx.saved(doc)


SESSIONS = [
    ("tab", session_tab),
    ("page tab", session_page_tab),
    ("quit then cancel", session_quit_cancel),
    ("highlight", session_highlight),
    ("reply", session_reply),
    ("print", session_print),
    ("note", session_note),
]


class Context:
    def __init__(self, tavro, tool, data, work):
        self.tavro, self.tool, self.data, self.work = tavro, tool, data, work

    def path(self, name):
        return os.path.join(self.work, name)

    def copy(self, name, as_name):
        target = self.path(as_name)
        shutil.copyfile(os.path.join(self.data, "window", name), target)
        return target

    def reader(self, files, env=None):
        return Reader(self.tavro, files, self.work, env)

    def saved(self, path):
        text = qpdf_problems(path)
        return ["%s: qpdf: %s" % (os.path.basename(path), text)] if text else []


def inner(tavro, tool, data, work):
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    ctx = Context(tavro, tool, data, work)
    failures = 0
    try:
        for name, run in SESSIONS:
            try:
                problems = run(ctx)
            except Exception as e:  # a session that broke is a failure, the others still run
                problems = ["%s: %s" % (type(e).__name__, e)]
            print("%s: %s" % (name, "ok" if not problems else "FAILED"))
            for p in problems:
                print("  " + p)
            failures += bool(problems)
    finally:
        wm.terminate()
        wm.wait()
    return 1 if failures else 0


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--inner":
        return inner(*sys.argv[2:])
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    for tool in ("xvfb-run", "xdotool", "openbox", "qpdf", "pdftoppm", "convert", "import"):
        if shutil.which(tool) is None:
            skips.missing_tool(tool)
            return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        for sub in ("home", "tmp", "runtime", "data", "work"):
            os.makedirs(os.path.join(tmp, sub), mode=0o700)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "data"), HOME=os.path.join(tmp, "home"),
                   TMPDIR=os.path.join(tmp, "tmp"), XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"),
                   TAVRO_SCREENSHOT=os.path.join(tmp, "hook.png"), TAVRO_SCREENSHOT_HOLD_MS="600000")
        env.pop("QT_QPA_PLATFORM", None)
        keep = os.environ.get("TAVRO_WINDOW_SHOTS")  # a folder that gets the screenshots
        r = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable,
                            os.path.abspath(__file__), "--inner", os.path.abspath(sys.argv[1]),
                            os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]),
                            os.path.join(tmp, "work")], env=env, timeout=540, check=False)
        if keep:
            os.makedirs(keep, exist_ok=True)
            for name in os.listdir(os.path.join(tmp, "work")):
                if name.endswith(".png") or name.endswith(".pdf"):
                    shutil.copy(os.path.join(tmp, "work", name), keep)
        return r.returncode


if __name__ == "__main__":
    sys.exit(main())
