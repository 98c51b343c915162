#!/usr/bin/env python3
"""Checks the reader's dialogs through tavro-qt's dialog, progress and
properties commands:
  - grabs of every themed dialog in both themes at scales 1 and 1.5
    (offscreen): a bottom band of one colour 46 x scale pixels high (+-1)
    under an upper area of another, no context-help button; the About box's
    icon, logo, margins and name font at 1.5;
  - tavro-qt properties against pdfinfo's Title, Author, Subject and
    Keywords on generated files: UTF-16BE text with a character beyond the
    BMP, PDFDocEncoding (0xA0 is the euro sign), keywords with line breaks,
    no Info dictionary; the file stays byte for byte and the undo stack
    clean; a title that looks like markup comes back literally;
  - the nested-message script of the progress panel, one Aborted for two
    presses and "Cancelling..." kept;
  - the stored UI options after OK, and Cancel leaving Options.UI.xml byte
    for byte;
  - under a virtual X server (xvfb-run -a, 1280 x 1024): a user-password
    file opened in the main window, its prompt answered with a wrong and
    then the right password; the file name shown literally beside
    "Document:"; neither password anywhere in the data folder; an error
    list of 5,000 records keeps OK on the screen and Copy gives all of it.

Usage: dialogs-check.py TAVRO_QT. Exits 77 (skipped) without pdfinfo; the
parts that need qpdf or xvfb-run are skipped with a message without them."""
import filecmp
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ppmimage  # noqa: E402
from qtcheck import environment, fields, first  # noqa: E402
import skips  # noqa: E402

SKIP = 77
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)




def run(tool, args, env, xvfb=False):
    command = [tool] + args
    if xvfb:
        command = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"] + command
    r = subprocess.run(command, env=env, capture_output=True, timeout=300, check=False)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")






# --- grabs ------------------------------------------------------------------

THEMED = {
    "error": ["--text", "Something went wrong\nsecond line"],
    "info": ["--text", "A notice"],
    "question": ["--text", "Go on?", "--buttons", "11"],
    "password": ["--file", "/x/locked.pdf"],
    "docinfo": ["--text", "A title"],
    "goto": ["--pages", "12", "--current", "3"],
    "pagerange": [],
    "zoom": ["--zoom", "3,0.4"],
    "options": [],
    "uiscale": [],
    "link": ["--pages", "3"],
    "stamp": [],
    "watermark": ["--open", "{pdf}"],
    "signatures": ["--store", "{store}"],
}


def check_grabs(tool, tmp):
    env = environment(tmp)
    places = {"{pdf}": os.path.join(tmp, "page.pdf"), "{store}": os.path.join(tmp, "empty-store")}
    os.makedirs(places["{store}"])
    with open(places["{pdf}"], "wb") as fh:
        fh.write(make_pdf(None))
    for name, args in THEMED.items():
        args = [places.get(a, a) for a in args]
        for theme in ("dark", "light"):
            for scale in (1, 1.5):
                where = "%s %s %s" % (name, theme, scale)
                out = os.path.join(tmp, "%s-%s-%s.png" % (name, theme, scale))
                rc, text, err = run(tool, ["dialog", name, "--theme", theme, "--scale", str(scale), "-o", out] + args,
                                    env)
                if rc != 0:
                    fail("%s: exit %d: %s" % (where, rc, err[-300:]))
                    continue
                f = fields(text)
                if name != "progress" and first(f, "help-button") != "no":
                    fail("%s: context-help button %s" % (where, first(f, "help-button")))
                width, height, channels, data = ppmimage.read_png(out)

                def at(x, y):
                    o = (y * width + x) * channels
                    return tuple(data[o:o + 3])

                band = at(1, height - 1)
                rows = 0
                while rows < height and at(1, height - 1 - rows) == band:
                    rows += 1
                upper = at(1, 1)
                if abs(rows - 46 * scale) > 1:
                    fail("%s: band of %d rows, not %g" % (where, rows, 46 * scale))
                if upper == band:
                    fail("%s: the upper area has the band's colour" % where)
                if at(width - 2, height - rows - 2) != upper:
                    fail("%s: the upper area is not one colour at its corners" % where)
    # The About box at 1.5.
    rc, text, err = run(tool, ["dialog", "about", "--scale", "1.5"], env)
    f = fields(text)
    expected = {"icon": "59 59", "logo": "189 30", "margins": "30 30 30 30", "name-font": "36"}
    for key, value in expected.items():
        if first(f, key) != value:
            fail("about at 1.5: %s is %s, not %s" % (key, first(f, key), value))
    if len(f.get("library", [])) != 4 or "not built" in text:
        fail("about: library lines %s" % f.get("library"))
    print("grabs: %d dialogs in two themes at two scales" % len(THEMED))


# --- properties ----------------------------------------------------------------

def utf16(text):
    return "<FEFF" + text.encode("utf-16-be").hex().upper() + ">"


def make_pdf(info):
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"]
    if info is not None:
        objects.append(info)
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body.encode("latin-1") + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    trailer = "<< /Size %d /Root 1 0 R%s >>" % (len(objects) + 1, " /Info 4 0 R" if info is not None else "")
    out += b"trailer\n" + trailer.encode() + b"\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def parse_info(text, keys=("Title", "Author", "Subject", "Keywords")):
    """Values after "Key:" up to the next known key, line breaks kept."""
    values, current = {}, None
    known = ("Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate",
             "Custom Metadata", "Metadata Stream", "Tagged", "UserProperties", "Suspects", "Form", "JavaScript",
             "Pages", "Encrypted", "Page size", "Page rot", "File size", "Optimized", "PDF version", "clean")
    for line in text.split("\n"):
        key = line.split(":", 1)[0] if ":" in line else None
        if key in known:
            current = key
            values[current] = line.split(":", 1)[1].strip(" ")
        elif current is not None:
            values[current] += "\n" + line
    return {k: values.get(k, "") for k in keys}


def check_properties(tool, tmp):
    env = environment(tmp)
    cases = {
        "utf16.pdf": "<< /Title %s /Author %s >>" % (utf16("Caf\u00e9 \U0001F600"), utf16("\u00c5sa")),
        "pdfdoc.pdf": "<< /Title (Price \\240 5) /Subject (Sales) >>",
        "keywords.pdf": "<< /Keywords (one\\ntwo\\nthree) /Title (k) >>",
        "noinfo.pdf": None,
        "markup.pdf": "<< /Title (<img src=\"file:///etc/hostname\">) >>",
    }
    for name, info in cases.items():
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(make_pdf(info))
        before = hashlib.sha256(open(path, "rb").read()).hexdigest()
        rc, text, err = run(tool, ["properties", path], env)
        if rc != 0:
            fail("properties %s: exit %d: %s" % (name, rc, err[-300:]))
            continue
        ours = parse_info(text)
        r = subprocess.run(["pdfinfo", "-enc", "UTF-8", path], capture_output=True, check=False)
        theirs = parse_info(r.stdout.decode("utf-8", "replace").rstrip("\n"))
        if ours != theirs:
            fail("properties %s: %r, pdfinfo %r" % (name, ours, theirs))
        if "clean: yes" not in text:
            fail("properties %s: the undo stack is not clean" % name)
        if hashlib.sha256(open(path, "rb").read()).hexdigest() != before:
            fail("properties %s: the file changed" % name)
        if name == "markup.pdf":
            rc, text, err = run(tool, ["dialog", "docinfo", "--open", path], env)
            if first(fields(text), "Title") != '<img src="file:///etc/hostname">':
                fail("docinfo: the title reads %r" % first(fields(text), "Title"))
        if name == "noinfo.pdf" and any(ours.values()):
            fail("properties without Info: %r" % ours)
    print("properties: %d files against pdfinfo" % len(cases))


# --- progress and options --------------------------------------------------------------

def check_progress_and_options(tool, tmp):
    env = environment(tmp)
    script = "show;msg Reading;show;msg Inner;set 150;hide;msg After;hide;abort;msg Late"
    rc, text, err = run(tool, ["progress", "--levels", script], env)
    labels = [line.split(" | ")[1][len("label: "):] for line in text.splitlines() if " | " in line]
    expected = ["Converting", "Reading", "Reading", "Inner", "Inner", "Reading", "After", "Converting",
                "Cancelling", "Cancelling"]
    if labels != expected:
        fail("progress labels %s, not %s" % (labels, expected))
    f = fields(text)
    if first(f, "aborted") != "1" or first(f, "monitor-aborted") != "yes":
        fail("progress: aborted %s, monitor %s" % (first(f, "aborted"), first(f, "monitor-aborted")))
    rc, text, err = run(tool, ["progress", "--levels", "show", "--no-cancel"], env)
    if first(fields(text), "cancel") != "hidden":
        fail("progress --no-cancel: the cancel button is %s" % first(fields(text), "cancel"))

    data = os.path.join(env["XDG_DATA_HOME"], "Corvane", "QXV", "2.0")
    rc, text, err = run(tool, ["dialog", "uiscale", "--answer", "set:ui=1.23456", "--answer", "set:content=0",
                               "--answer", "click:OK"], env)
    f = fields(text)
    options = os.path.join(data, "Options.UI.xml")
    if first(f, "UIScaleFactor") != "1.23456" or first(f, "result") != "1" or not os.path.exists(options):
        fail("uiscale OK: %s" % text)
    else:
        rc, printed, err = run(tool, ["options", options], env)
        if "UIScaleFactor: 1.23456" not in printed:
            fail("uiscale OK: the file reads %s" % printed)
        kept = os.path.join(tmp, "kept.xml")
        shutil.copyfile(options, kept)
        run(tool, ["dialog", "uiscale", "--answer", "set:ui=3", "--answer", "click:Cancel"], env)
        if not filecmp.cmp(options, kept, shallow=False):
            fail("uiscale Cancel changed Options.UI.xml")
    rc, text, err = run(tool, ["dialog", "options", "--answer", "set:default=1", "--answer", "set:zoom=123%",
                               "--answer", "click:OK"], env)
    f = fields(text)
    if first(f, "ViewerPreferencesZoom") != "123%" or first(f, "UseViewerPreferencesForAllDocs") != "true":
        fail("options OK: %s" % text)
    print("progress and options: checked")


# --- on a virtual X server --------------------------------------------------------------

def check_on_x(tool, tmp):
    if shutil.which("xvfb-run") is None:
        skips.missing_tool("xvfb-run", "the dialogs on X")
        return
    env = environment(tmp, "xcb")
    rc, text, err = run(tool, ["dialog", "error", "--errors", "5000", "--answer", "click:Copy"], env, xvfb=True)
    f = fields(text)
    try:
        x, y, w, h = map(int, first(f, "ok").split())
        sx, sy, sw, sh = map(int, first(f, "screen").split())
        if not (sx <= x and x + w <= sx + sw and sy <= y and y + h <= sy + sh):
            fail("error list: OK at %s outside the screen %s" % (first(f, "ok"), first(f, "screen")))
        if int(first(f, "clipboard-lines")) != int(first(f, "text-lines")) or int(first(f, "text-lines")) < 5000:
            fail("error list: %s lines copied of %s" % (first(f, "clipboard-lines"), first(f, "text-lines")))
    except (AttributeError, TypeError, ValueError):
        fail("error list: %s %s" % (text[-400:], err[-400:]))

    if shutil.which("qpdf") is None:
        skips.missing_tool("qpdf", "the password part")
        return
    plain = os.path.join(tmp, "plain.pdf")
    with open(plain, "wb") as f:
        f.write(make_pdf("<< /Title (Locked) >>"))
    # A file name cannot hold "/": markup without a closing tag.
    locked = os.path.join(tmp, "<b>x<i>.pdf")
    # 128-bit AES: the library does not read AES-256 (V 5) yet.
    subprocess.run(["qpdf", "--encrypt", "Right-Pw-7", "Owner-Pw-9", "128", "--use-aes=y", "--", plain, locked],
                   check=True)
    rc, text, err = run(tool, ["dialog", "password", "--open", locked, "--answer", "type:Wrong-Pw-3",
                               "--answer", "click:OK", "--answer", "type:Right-Pw-7", "--answer", "click:OK"],
                        env, xvfb=True)
    f = fields(text)
    if first(f, "prompts") != "2" or first(f, "documents") != "1":
        fail("password: %s %s" % (text, err[-400:]))
    if f.get("file-label", [None])[0] != "<b>x<i>.pdf":
        fail("password: the file name reads %s" % f.get("file-label"))
    # The prompt after the refused password says that it was not correct.
    if f.get("wrong-note") != ["hidden", "shown"]:
        fail("password: the not-correct line per prompt reads %s" % f.get("wrong-note"))
    for secret in ("Right-Pw-7", "Wrong-Pw-3"):
        r = subprocess.run(["grep", "-rF", secret, env["XDG_DATA_HOME"], env["XDG_CONFIG_HOME"]],
                           capture_output=True, text=True, check=False)
        if r.stdout:
            fail("password found in the data folder: %s" % r.stdout[:300])
    print("on X: the error list and the password prompt")


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    if shutil.which("pdfinfo") is None:
        skips.missing_tool("pdfinfo")
        return SKIP
    tool = sys.argv[1]
    for check in (check_grabs, check_properties, check_progress_and_options, check_on_x):
        with tempfile.TemporaryDirectory() as tmp:
            check(tool, tmp)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("all dialog checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
