#!/usr/bin/env python3
"""Checks that tavro-tool opens the text shaper (HarfBuzz, with the GLib,
PCRE2 and Graphite it brings) only when it writes text in an installed font,
and that text written then is shaped and embedded as before.

A generated one-page form (a text field in Helvetica beside a line of page
text) goes through a table of commands, each run with the dynamic loader's
file trace (LD_DEBUG=files):

  render, text, search, fields and info, and field-set of Latin text (set in
  Helvetica itself): no shaper library is loaded
  field-set of Arabic text: the shaper is loaded, and the saved field's
  appearance uses an embedded font (pdffonts) from which pdftotext reads
  the words back

Usage: shaping-load-check.py TAVRO_TOOL. Exits 77 (skipped) when pdffonts or
pdftotext is missing, or no installed font has Arabic letters."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77
ARABIC = "مرحبا بالعالم"
SHAPER = re.compile(r"file=(libharfbuzz[^ ]*|libglib-2\.0[^ ]*|libgraphite2[^ ]*|libpcre2[^ ]*)")
failures = []


def fixture(path):
    content = b"BT /F1 14 Tf 20 20 Td (Hello there) Tj ET"
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] /DA (/Helv 0 Tf 0 g) "
               b"/DR << /Font << /Helv 4 0 R >> >> >> >>",
            2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 4 0 R >> >> "
               b"/Contents 5 0 R /Annots [10 0 R] >>",
            4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            5: pdfwrite.stream(b"", content),
            10: b"<< /FT /Tx /T (name) /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [20 100 280 130] "
                b"/DA (/Helv 12 Tf 0 g) >>"}
    pdfwrite.write(path, objs)


def run_traced(args):
    env = dict(os.environ, LD_DEBUG="files")
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    loaded = sorted(set(SHAPER.findall(r.stderr.decode(errors="replace"))))
    return r.returncode, loaded, r.stdout.decode(errors="replace")


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    tavro = argv[1]
    for tool in ("pdffonts", "pdftotext", "fc-list"):
        if shutil.which(tool) is None:
            return skips.missing_tool(tool)
    with tempfile.TemporaryDirectory() as scratch:
        base = os.path.join(scratch, "form.pdf")
        fixture(base)
        out = lambda name: os.path.join(scratch, name)  # noqa: E731
        quiet = [("render", [tavro, "render", base, "-o", out("p%d.ppm"), "--dpi", "72"]),
                 ("render --annots", [tavro, "render", base, "-o", out("a%d.ppm"), "--dpi", "72", "--annots"]),
                 ("text", [tavro, "text", base]),
                 ("search", [tavro, "search", base, "there"]),
                 ("fields", [tavro, "fields", base]),
                 ("info", [tavro, "info", base]),
                 ("field-set Latin", [tavro, "field-set", base, out("latin.pdf"), "name", "Hello"])]
        for label, args in quiet:
            rc, loaded, _ = run_traced(args)
            if rc != 0:
                failures.append("%s: exit %d" % (label, rc))
            elif loaded:
                failures.append("%s: loads %s" % (label, ", ".join(loaded)))

        if not subprocess.run(["fc-list", ":charset=%x:fontformat=TrueType" % ord("م"), "file"], stdout=subprocess.PIPE).stdout.strip():
            skips.missing_tool("a font for Arabic", "field-set Arabic")
        else:
            arabic = out("arabic.pdf")
            rc, loaded, _ = run_traced([tavro, "field-set", base, arabic, "name", ARABIC])
            if rc != 0:
                failures.append("field-set Arabic: exit %d" % rc)
            else:
                if not any(name.startswith("libharfbuzz") for name in loaded):
                    failures.append("field-set Arabic: the shaper was not loaded (%s)" % loaded)
                fonts = subprocess.run(["pdffonts", arabic], stdout=subprocess.PIPE).stdout.decode(errors="replace")
                if not re.search(r"CID TrueType\s+Identity-H\s+yes", fonts):
                    failures.append("field-set Arabic: no embedded Type 0 font: %s" % fonts)
                text = subprocess.run(["pdftotext", arabic, "-"], stdout=subprocess.PIPE).stdout.decode(errors="replace")
                for word in ARABIC.split():
                    if word not in text:
                        failures.append("field-set Arabic: pdftotext does not read %s back: %r" % (word, text))
    for f in failures:
        print("FAIL " + f)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
