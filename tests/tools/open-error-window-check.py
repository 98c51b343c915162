#!/usr/bin/env python3
"""Opens files the reader cannot show in its real window on a virtual X
server with a window manager (openbox) and reads what the error dialog says
through its Copy button (Alt+P) and the X clipboard: an empty file, a text
file named .pdf and an AES-256 file each give one sentence in words naming
the file, never the error records; the records are in the reader's log.

Usage: open-error-window-check.py TAVRO DATA_DIR. Exits 77 (skipped) without
xvfb-run, xdotool, openbox or xclip (to read the clipboard)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skips  # noqa: E402

SKIP = 77


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True, timeout=30)


def clipboard():
    """The X clipboard's text."""
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=30)
    return r.stdout if r.returncode == 0 else None


def inner(tavro, cases_file):
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    failures = []
    try:
        with open(cases_file, encoding="utf-8") as f:
            cases = [line.rstrip("\n").split("\t") for line in f if line.strip()]
        for n, (path, expected) in enumerate(cases):
            expected = expected.replace("\\n", "\n")
            # Each run with settings of its own: one reader's state does not
            # reach the next.
            env = dict(os.environ)
            for key in ("XDG_DATA_HOME", "HOME"):
                env[key] = os.path.join(os.environ[key], "run%d" % n)
                os.makedirs(env[key], mode=0o700, exist_ok=True)
            reader = subprocess.Popen([tavro, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
            try:
                window = ""
                for _ in range(600):
                    window = xdotool("search", "--onlyvisible", "--name", "^Error$").stdout.split()
                    if window:
                        break
                    time.sleep(0.1)
                if not window:
                    failures.append("%s: no error dialog" % os.path.basename(path))
                    continue
                time.sleep(0.5)
                shown = None
                # Copy (Alt+P) puts the text shown on the clipboard.
                for _ in range(10):
                    xdotool("windowactivate", "--sync", window[0])
                    xdotool("windowfocus", "--sync", window[0])
                    xdotool("key", "alt+p")
                    time.sleep(0.5)
                    shown = clipboard()
                    if shown:
                        break
                if shown != expected:
                    failures.append("%s: the dialog says %r, expected %r" % (os.path.basename(path), shown, expected))
                xdotool("key", "Return")
            finally:
                time.sleep(0.3)
                if reader.poll() is None:
                    reader.terminate()
                    try:
                        reader.wait(timeout=20)
                    except subprocess.TimeoutExpired:
                        reader.kill()
                        reader.wait()
    finally:
        wm.terminate()
        wm.wait()
    for f in failures:
        print("FAIL " + f)
    print("open errors in the window: %d failures" % len(failures))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--inner":
        return inner(sys.argv[2], sys.argv[3])
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    for tool in ("xvfb-run", "xdotool", "openbox", "xclip"):
        if shutil.which(tool) is None:
            skips.missing_tool(tool)
            return SKIP
    tavro, data = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        for sub in ("home", "tmp", "runtime", "data"):
            os.makedirs(os.path.join(tmp, sub), mode=0o700)
        empty = os.path.join(tmp, "empty.pdf")
        open(empty, "wb").close()
        notpdf = os.path.join(tmp, "notpdf.pdf")
        with open(notpdf, "w") as f:
            f.write("A letter, not a PDF.\n")
        aes = os.path.join(tmp, "aes-256.pdf")
        shutil.copy(os.path.join(data, "document", "aes-256.pdf"), aes)
        cases = [(empty, '"empty.pdf" could not be opened.\\nempty.pdf is empty, not a PDF.'),
                 (notpdf, '"notpdf.pdf" could not be opened.\\nnotpdf.pdf is not a PDF (no %PDF- header).'),
                 (aes, '"aes-256.pdf" could not be opened.\\naes-256.pdf: This file uses AES-256 encryption, '
                       'which Tavro cannot open.')]
        cases_file = os.path.join(tmp, "cases.tsv")
        with open(cases_file, "w", encoding="utf-8") as f:
            for path, text in cases:
                f.write(path + "\t" + text + "\n")
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "data"), HOME=os.path.join(tmp, "home"),
                   TMPDIR=os.path.join(tmp, "tmp"), XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"))
        env.pop("QT_QPA_PLATFORM", None)
        r = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable,
                            os.path.abspath(__file__), "--inner", tavro, cases_file],
                           env=env, timeout=400, check=False)
        if r.returncode == 0:
            # The records went to the reader's log.
            logs = [os.path.join(dp, n) for dp, _, names in os.walk(os.path.join(tmp, "data")) for n in names
                    if n.endswith(".log")]
            text = "".join(open(p, encoding="utf-8", errors="replace").read() for p in logs)
            if "Code: " not in text:
                print("FAIL the error records are not in the reader's log (%d logs)" % len(logs))
                return 1
        return r.returncode


if __name__ == "__main__":
    sys.exit(main())
