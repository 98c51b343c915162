#!/usr/bin/env python3
"""Checks tavro-qt actions: the links of a page run through the executer
with the question answered yes or no, under strace -f -e trace=execve so
that no process may be started (that part skips, with a message, without
strace).

  launch of /bin/sh, of a "#!" script and of a folder, javascript:, file:
  and relative URIs are refused without a question; http, https and mailto
  open once after yes and never after no; a launch of a plain text file
  opens it after yes; a remote go-to of other.pdf with page index 2 opens
  it in the program on page 3, of other.txt is refused; a go-to reaches
  page 2; a "video/avi" rendition is written as a 0600 .avi file in the
  private temporary folder, reused by a second run, and gone after exit;
  answered no, nothing is written.

Usage: qt-actions-check.py TAVRO_QT."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import qtcheck  # noqa: E402
import skips  # noqa: E402

failures = []


def fail(what):
    failures.append(what)
    print("FAIL " + what)


CLIP = b"RIFF\x10\x00\x00\x00AVI LIST clip bytes"

# (a link's action, words of its listing line)
LINKS = [
    (b"<< /S /Launch /F (/bin/sh) >>", "refused executable"),
    (b"<< /S /Launch /F (script.sh) >>", "refused script"),
    (b"<< /S /Launch /F (folder) >>", "refused folder"),
    (b"<< /S /URI /URI (javascript:alert\\(1\\)) >>", "refused"),
    (b"<< /S /URI /URI (file:///etc/passwd) >>", "refused"),
    (b"<< /S /URI /URI (page.html) >>", "refused"),
    (b"<< /S /URI /URI (http://example.org/a) >>", "allowed"),
    (b"<< /S /URI /URI (https://example.org/b) >>", "allowed"),
    (b"<< /S /URI /URI (mailto:someone@example.org) >>", "allowed"),
    (b"<< /S /GoToR /F (other.pdf) /D [2 /Fit] >>", "allowed"),
    (b"<< /S /GoToR /F (other.txt) /D [0 /Fit] >>", "refused"),
    (b"<< /S /Rendition /OP 0 /R << /S /MR /C << /S /MCD /CT (video/avi) "
     b"/D << /Type /Filespec /F (clip.avi) /EF << /F 40 0 R >> >> >> >> >>", "allowed"),
    (b"<< /S /GoTo /D [4 0 R /Fit] >>", "allowed"),
    (b"<< /S /Launch /F (notes.txt) >>", "allowed"),
]
HTTP, HTTPS, MAILTO, OTHER_PDF, OTHER_TXT, RENDITION, GOTO, TEXT = 6, 7, 8, 9, 10, 11, 12, 13


def pages_doc(count):
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(count))
    objects[2] = b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % count
    for i in range(count):
        objects[3 + i] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"
    return objects


def make_fixtures(folder):
    objects = pages_doc(2)
    annots = []
    for i, (action, _) in enumerate(LINKS):
        number = 100 + i
        y = 280 - i * 18
        objects[number] = b"<< /Type /Annot /Subtype /Link /Rect [10 %d 200 %d] /Border [0 0 0] /A " % (
            y - 15, y) + action + b" >>"
        annots.append(b"%d 0 R" % number)
    objects[3] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [" + b" ".join(annots) + b"] >>"
    objects[40] = pdfwrite.stream(b"/Type /EmbeddedFile", CLIP)
    pdfwrite.write(os.path.join(folder, "links.pdf"), objects)
    pdfwrite.write(os.path.join(folder, "other.pdf"), pages_doc(4))
    with open(os.path.join(folder, "other.txt"), "w") as f:
        f.write("text\n")
    with open(os.path.join(folder, "notes.txt"), "w") as f:
        f.write("notes\n")
    with open(os.path.join(folder, "script.sh"), "w") as f:
        f.write("#!/bin/sh\necho started\n")
    os.chmod(os.path.join(folder, "script.sh"), 0o644)
    os.makedirs(os.path.join(folder, "folder"), exist_ok=True)


def run(tool, tmp, doc, runs, answer, trace):
    env = qtcheck.environment(tmp)
    args = [tool, "actions", doc, "--page", "1"]
    for k in runs:
        args += ["--run", str(k)]
    args += ["--confirm", answer]
    log = os.path.join(tmp, "execve.log")
    if trace:
        args = ["strace", "-f", "-qq", "-e", "trace=execve", "-o", log] + args
    r = subprocess.run(args, capture_output=True, text=True, env=env, timeout=120)
    if trace:
        with open(log) as f:
            calls = [line for line in f if "execve(" in line]
        # The first is tavro-qt's own start.
        if len(calls) != 1:
            fail("runs %s %s: processes started: %s" % (runs, answer, calls[1:]))
    return r, env


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    trace = shutil.which("strace") is not None
    if not trace:
        skips.missing_tool("strace", "the no-process part")
    with tempfile.TemporaryDirectory() as tmp:
        folder = os.path.join(tmp, "docs")
        os.makedirs(folder)
        make_fixtures(folder)
        doc = os.path.join(folder, "links.pdf")

        r, _ = run(tool, tmp, doc, [], "no", False)
        lines = [line for line in r.stdout.splitlines() if line.startswith("action ")]
        if r.returncode != 0 or len(lines) != len(LINKS):
            fail("listing: rc %d, %d lines:\n%s%s" % (r.returncode, len(lines), r.stdout, r.stderr))
        for i, (_, want) in enumerate(LINKS):
            if i < len(lines) and want not in lines[i]:
                fail("listing %d: %r lacks %r" % (i, lines[i], want))

        # Refused targets: no question, nothing opened, whatever the answer.
        for k in range(6):
            r, _ = run(tool, tmp, doc, [k], "yes", trace)
            if "refused" not in r.stdout or "asked" in r.stdout or "opened" in r.stdout:
                fail("refused %d: %s%s" % (k, r.stdout, r.stderr))

        expect_open = {HTTP: "opened http://example.org/a", HTTPS: "opened https://example.org/b",
                       MAILTO: "opened mailto:someone@example.org",
                       TEXT: "opened file://" + os.path.join(folder, "notes.txt")}
        for k, line in expect_open.items():
            r, _ = run(tool, tmp, doc, [k], "yes", trace)
            if r.stdout.count("asked ") != 1 or r.stdout.splitlines().count(line) != 1:
                fail("yes %d: want one %r: %s%s" % (k, line, r.stdout, r.stderr))
            r, _ = run(tool, tmp, doc, [k], "no", trace)
            if "opened" in r.stdout or "declined" not in r.stdout:
                fail("no %d: %s%s" % (k, r.stdout, r.stderr))

        r, _ = run(tool, tmp, doc, [OTHER_PDF], "yes", trace)
        want = "open-pdf %s page 3" % os.path.join(folder, "other.pdf")
        if want not in r.stdout.splitlines() or "opened" in r.stdout:
            fail("remote go-to: want %r: %s%s" % (want, r.stdout, r.stderr))
        r, _ = run(tool, tmp, doc, [OTHER_PDF], "no", trace)
        if "open-pdf" in r.stdout:
            fail("remote go-to answered no: %s" % r.stdout)
        r, _ = run(tool, tmp, doc, [OTHER_TXT], "yes", trace)
        if "refused not a PDF file" not in r.stdout or "asked" in r.stdout:
            fail("remote go-to of a text file: %s%s" % (r.stdout, r.stderr))

        r, _ = run(tool, tmp, doc, [GOTO], "no", trace)
        if "goto page 2" not in r.stdout.splitlines():
            fail("go-to: %s%s" % (r.stdout, r.stderr))

        r, env = run(tool, tmp, doc, [RENDITION, RENDITION], "yes", trace)
        out = r.stdout.splitlines()
        extracted = [line.split() for line in out if line.startswith("extracted ")]
        reused = [line.split() for line in out if line.startswith("reused ")]
        if len(extracted) != 1 or len(reused) != 1:
            fail("rendition: one extraction and one reuse wanted: %s%s" % (r.stdout, r.stderr))
        else:
            path, mode = extracted[0][1], extracted[0][2]
            private = os.path.dirname(path)
            if not path.endswith(".avi") or mode != "0600" or reused[0][1] != path:
                fail("rendition: %s" % r.stdout)
            if os.path.dirname(private) != env["TMPDIR"]:
                fail("rendition: %s is not in a private folder of %s" % (path, env["TMPDIR"]))
            if out.count("opened file://" + path) != 2:
                fail("rendition: not opened twice: %s" % r.stdout)
            if os.path.exists(path):
                fail("rendition: %s left after exit" % path)
        r, env = run(tool, tmp, doc, [RENDITION], "no", trace)
        if "extracted" in r.stdout or "opened" in r.stdout or "declined" not in r.stdout:
            fail("rendition answered no: %s%s" % (r.stdout, r.stderr))
        for root, _, files in os.walk(env["TMPDIR"]):
            for name in files:
                if name.endswith(".avi"):
                    fail("rendition answered no wrote %s" % os.path.join(root, name))

    if failures:
        print("%d failures" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
