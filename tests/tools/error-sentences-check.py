#!/usr/bin/env python3
"""Checks what tavro-tool says when a file cannot be used: one sentence that
names the file and what is wrong with it, exit 1, no output file, and the
error records only under --verbose.

Every bad input (a missing file, an empty one, a text file, a wrong or a
missing password, an AES-256 file) goes through every command that opens a
file; a page past the end goes through the commands that take a page.

Usage: error-sentences-check.py TAVRO_TOOL DATA_DIR"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402

# Each command with FILE (and OUT, a file it would write) in its place.
COMMANDS = [
    ["text", "FILE"], ["check", "FILE"], ["pages", "FILE"], ["info", "FILE"], ["objects", "FILE"],
    ["images", "FILE"], ["fonts", "FILE"], ["outline", "FILE"], ["annots", "FILE"], ["fields", "FILE"],
    ["layers", "FILE"], ["attachments", "FILE"], ["labels", "FILE"], ["dests", "FILE"], ["types", "FILE"],
    ["search", "FILE", "word"], ["dsv", "FILE"], ["content-info", "FILE"], ["morx-pages", "FILE"],
    ["text-blocks", "FILE", "1"], ["ops", "FILE", "1"], ["glyphs", "FILE", "1"],
    ["render", "FILE", "-o", "OUT%d.png"], ["convert", "FILE", "OUT.txt"], ["convert", "FILE", "OUT.dxf"],
    ["rewrite", "FILE", "OUT.pdf"], ["save", "FILE", "OUT.pdf"], ["save", "FILE", "OUT.pdf", "--full"],
    ["annot-add", "FILE", "OUT.pdf", "--page", "1", "--type", "Text", "--rect", "10", "10", "30", "30"],
]

# Commands taking a page, with the page in PAGE.
PAGE_COMMANDS = [
    ["text-blocks", "FILE", "PAGE"], ["ops", "FILE", "PAGE"], ["glyphs", "FILE", "PAGE"],
    ["text", "FILE", "--pages", "PAGE"], ["render", "FILE", "-o", "OUT%d.png", "--pages", "PAGE"],
    ["convert", "FILE", "OUT.txt", "--pages", "PAGE-" + "PAGE"], ["search", "FILE", "word", "--start", "PAGE"],
    ["annot-add", "FILE", "OUT.pdf", "--page", "PAGE", "--type", "Text", "--rect", "10", "10", "30", "30"],
    ["edit-ops", "FILE", "OUT.pdf", "--page", "PAGE", "--delete", "1"],
]

failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return p.returncode, p.stderr.decode("utf-8", "replace")


def fill(template, file, out_dir, page="1"):
    return [file if w == "FILE" else os.path.join(out_dir, w[3:] and "out" + w[3:]) if w.startswith("OUT")
            else w.replace("PAGE", page) for w in template]


def three_pages(path):
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
               6: pdfwrite.stream(b"", b"BT /F1 12 Tf 20 50 Td (word) Tj ET"),
               7: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    for n in (3, 4, 5):
        objects[n] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 6 0 R "
                      b"/Resources << /Font << /F1 7 0 R >> >> >>")
    pdfwrite.write(path, objects)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, data = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="error-sentences-") as tmp:
        empty = os.path.join(tmp, "empty.pdf")
        open(empty, "wb").close()
        notpdf = os.path.join(tmp, "notpdf.pdf")
        with open(notpdf, "w") as f:
            f.write("This is a letter, not a PDF.\n")
        nosuch = os.path.join(tmp, "nosuch.pdf")
        enc = os.path.join(data, "document", "aes-128.pdf")
        aes256 = os.path.join(data, "document", "aes-256.pdf")
        # (label, file, words before the command's, the line expected)
        inputs = [
            ("missing", nosuch, [], "tavro-tool: cannot open %s: no such file" % nosuch),
            ("empty", empty, [], "tavro-tool: %s is empty, not a PDF" % empty),
            ("text file", notpdf, [], "tavro-tool: %s is not a PDF (no %%PDF- header)" % notpdf),
            ("wrong password", enc, ["--password", "wrong"], "tavro-tool: %s: the password is not correct" % enc),
            ("no password", enc, [], "tavro-tool: %s is protected by a password; give it with --password PW" % enc),
            ("AES-256", aes256, ["--password", "dev"],
             "tavro-tool: %s: This file uses AES-256 encryption, which Tavro cannot open" % aes256),
        ]
        for label, path, before, expected in inputs:
            for template in COMMANDS:
                out_dir = tempfile.mkdtemp(dir=tmp)
                args = [tool, template[0]] + before + fill(template[1:], path, out_dir)
                what = "%s: %s" % (label, " ".join(template))
                code, err = run(args)
                lines = err.splitlines()
                if code != 1:
                    fail("%s: exit %d: %r" % (what, code, err[:300]))
                elif lines != [expected]:
                    fail("%s: said %r, expected %r" % (what, lines[:3], expected))
                if os.listdir(out_dir):
                    fail("%s: wrote %s" % (what, os.listdir(out_dir)))
            # The records under --verbose, after the sentence.
            code, err = run([tool, "text", "--verbose"] + before + [path])
            lines = err.splitlines()
            if code != 1 or not lines or lines[0] != expected or not any(
                    l.startswith("tavro-tool: details: ") and "Code: " in l for l in lines[1:]):
                fail("%s: text --verbose: %r" % (label, err[:400]))

        doc = os.path.join(tmp, "three.pdf")
        three_pages(doc)
        # A file to write in a folder that does not exist.
        nowhere = os.path.join(tmp, "nosuchfolder")
        for template in COMMANDS:
            if not any(w.startswith("OUT") for w in template):
                continue
            args = [tool, template[0]] + fill(template[1:], doc, nowhere)
            # (one line per file: render and convert write a file per page)
            expected = re.compile(r"tavro-tool: cannot write %s/out[-0-9]*\.[a-z]+: no such folder$" % re.escape(nowhere))
            code, err = run(args)
            lines = err.splitlines()
            if code != 1 or not lines or not all(expected.match(l) for l in lines):
                fail("no folder: %s: exit %d, %r" % (" ".join(template), code, err[:300]))
        for template in PAGE_COMMANDS:
            out_dir = tempfile.mkdtemp(dir=tmp)
            args = [tool, template[0]] + fill(template[1:], doc, out_dir, "99")
            code, err = run(args)
            expected = "tavro-tool: page 99 does not exist; the document has 3 pages"
            if code != 1 or err.splitlines() != [expected]:
                fail("page 99: %s: exit %d, %r" % (" ".join(template), code, err[:300]))
            if os.listdir(out_dir):
                fail("page 99: %s: wrote %s" % (" ".join(template), os.listdir(out_dir)))
    print("error sentences: %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
