#!/usr/bin/env python3
"""Checks `tavro-tool content-info` against poppler and qpdf on the sample
corpus: a page has `bitmap` exactly when `pdfimages -list -f N -l N` lists an
image or stencil mask on it, `text` exactly when `pdftotext -f N -l N` gives
text other than white space (invisible text counted, so the tool runs with
--invisible-text), and `form` exactly when `qpdf --json` places a form field
on it. Every page line must also say `valid`.

The same holds for two documents made at test time, when their makers are
installed (each is skipped with a message otherwise): a LaTeX article with a
figure in Latin Modern fonts (`pdflatex`), and a text document with a picture
and a drawing (`soffice --headless --convert-to pdf`).

Usage: content-info-check.py TAVRO_TOOL CORPUS_DIR. Exits 77 (skipped) when
the corpus, pdfimages, pdftotext or qpdf is missing."""
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
import made_docs
import skips

SKIP = 77
PASSWORDS = {"encrypted-aes-128-pw-dev.pdf": "dev", "encrypted-rc4-128-pw-dev.pdf": "dev"}


def run(args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if r.returncode not in (0, 3):  # qpdf exits 3 after warnings
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:500]))
    return r.stdout.decode(errors="replace")


def page_count(path, password):
    args = ["qpdf", "--show-npages"] + (["--password=" + password] if password else []) + [path]
    return int(run(args).strip())


def poppler_bitmap(path, password, n):
    args = ["pdfimages", "-list", "-f", str(n), "-l", str(n)] + (["-upw", password] if password else []) + [path]
    for line in run(args).splitlines()[2:]:
        f = line.split()
        if len(f) > 2 and f[2] in ("image", "stencil"):
            return True
    return False


def poppler_text(path, password, n):
    args = ["pdftotext", "-f", str(n), "-l", str(n)] + (["-upw", password] if password else []) + [path, "-"]
    return run(args).strip() != ""


def qpdf_form_pages(path, password):
    args = ["qpdf", "--json", "--json-key=acroform"] + (["--password=" + password] if password else []) + [path]
    fields = json.loads(run(args)).get("acroform", {}).get("fields", [])
    return {f.get("pageposfrom1") for f in fields}


def tool_pages(tool, path, password):
    args = [tool, "content-info", "--invisible-text"] + (["--password", password] if password else []) + [path]
    pages = {}
    for line in run(args).splitlines():
        head, _, flags = line.partition(":")
        if head.startswith("page "):
            pages[int(head[5:])] = set(flags.split())
    return pages


def png(width, height):
    """A small RGB PNG of colour stripes."""
    rows = b"".join(b"\0" + bytes(v for x in range(width) for v in (x * 255 // width, y * 255 // height, 128))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


LATEX = r"""\documentclass{article}
\usepackage[T1]{fontenc}
\usepackage{lmodern}
\usepackage{graphicx}
\begin{document}
\section{Figures}
Running text in Latin Modern, with \textbf{bold} and \emph{italic} words.
\begin{figure}[h]
\centering
\includegraphics[width=5cm]{stripes.png}
\caption{Stripes}
\end{figure}
\newpage
A second page of text only.
\end{document}
"""

FODT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text>
  <text:p>A text document with a picture and a drawing.</text:p>
  <text:p><draw:frame draw:name="Picture" text:anchor-type="as-char" svg:width="4cm" svg:height="3cm">
   <draw:image><office:binary-data>%s</office:binary-data></draw:image></draw:frame></text:p>
  <text:p><draw:rect draw:name="Box" text:anchor-type="as-char" svg:width="5cm" svg:height="2cm"/></text:p>
 </office:text></office:body>
</office:document>
"""


def made_documents(folder):
    """The documents made at test time: (name, path) for each maker that is
    installed and succeeded; a line for each one skipped."""
    made = []
    with open(os.path.join(folder, "stripes.png"), "wb") as f:
        f.write(png(64, 48))
    if shutil.which("pdflatex") is None:
        skips.missing_tool("pdflatex", "the LaTeX article")
    else:
        with open(os.path.join(folder, "article.tex"), "w") as f:
            f.write(LATEX)
        r = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "article.tex"], cwd=folder,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        if r.returncode != 0 or not os.path.exists(os.path.join(folder, "article.pdf")):
            skips.tool_failed("pdflatex", "the LaTeX article", r.stdout.decode(errors="replace"))
        else:
            made.append(("pdflatex article.pdf", os.path.join(folder, "article.pdf")))
    if shutil.which("soffice") is None:
        skips.missing_tool("soffice", "the office document")
    else:
        with open(os.path.join(folder, "office.fodt"), "w") as f:
            f.write(FODT % base64.b64encode(png(64, 48)).decode())
        env = dict(os.environ, HOME=folder)
        r = subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", folder,
                            os.path.join(folder, "office.fodt")], cwd=folder, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        if r.returncode != 0 or not os.path.exists(os.path.join(folder, "office.pdf")):
            skips.tool_failed("soffice", "the office document", r.stdout.decode(errors="replace"))
        else:
            made.append(("soffice office.pdf", os.path.join(folder, "office.pdf")))
            made_docs.say_fonts("office (soffice)", os.path.join(folder, "office.pdf"))
    return made


def check_file(tool, name, path, password):
    """(pages checked, failures) of one file."""
    failures = 0
    checked = 0
    pages = tool_pages(tool, path, password)
    forms = qpdf_form_pages(path, password)
    count = page_count(path, password)
    if sorted(pages) != list(range(1, count + 1)):
        print("FAIL %s: pages %s, expected 1-%d" % (name, sorted(pages), count))
        return 0, 1
    for n in range(1, count + 1):
        flags = pages[n]
        expected = {"bitmap": poppler_bitmap(path, password, n), "text": poppler_text(path, password, n),
                    "form": n in forms}
        if "valid" not in flags:
            print("FAIL %s page %d: not valid: %s" % (name, n, " ".join(sorted(flags))))
            failures += 1
        for key, want in expected.items():
            if (key in flags) != want:
                print("FAIL %s page %d: %s is %s, poppler/qpdf say %s" % (name, n, key, key in flags, want))
                failures += 1
        checked += 1
    return checked, failures


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, corpus = sys.argv[1], sys.argv[2]
    if not os.path.isdir(corpus):
        skips.input_absent("the sample corpus " + corpus)
        return SKIP
    for t in ("pdfimages", "pdftotext", "qpdf"):
        if shutil.which(t) is None:
            skips.missing_tool(t)
            return SKIP
    failures = 0
    checked = 0
    files = [(name, os.path.join(corpus, name)) for name in sorted(os.listdir(corpus)) if name.endswith(".pdf")]
    with tempfile.TemporaryDirectory() as folder:
        for name, path in files + made_documents(folder):
            c, f = check_file(tool, name, path, PASSWORDS.get(name))
            checked += c
            failures += f
    print("%d pages checked, %d failures" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
