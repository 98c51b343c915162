#!/usr/bin/env python3
"""Checks tavro-tool convert to .pptx (a presentation package, a slide per
page):

- the documents of the layout check (pdflatex and soffice, made at test
  time and kept for the other checks), the escape page of the convert
  check (characters that need escaping, an http and a javascript: link)
  a two-page pdfwrite document whose pages differ in size and the picture
  page of the convert check (two placed photos): one JPEG media part and
  one slide picture per image `pdfimages -list` shows;
- every conversion exits 0 and prints `written OUT BYTES`; every package
  passes package-check.py (zipfile -t, xmllint, the Open Packaging rules),
  has one slide per page and the first page's size as its slide size
  (EMU, 12700 a point);
- the escape page: the printable characters `tavro-tool text` reads from
  it come back in the slides' text, and no javascript: target is written;
- with soffice and Impress installed, all packages are read by one
  `soffice --headless --convert-to pdf` run: each opens, with one page per
  slide, and pdftotext of it against `tavro-tool text --columns` of the
  source (both in reading order, multi-column regions column by column;
  textdiff plain) has recall and precision of at least 0.98. Without
  them that part is skipped with a message. The faces soffice sets the
  slides in are printed with the ones fontconfig gives for the typefaces
  asked for: another face changes the lines' widths, not their words (the
  boxes do not wrap), so the measures hold for any face. The escape page is left out of
  the word measures (soffice's fallback fonts lose the spaces between its
  characters in the PDF); it must open with its one page.

Usage: pptx-check.py TAVRO_TOOL"""

import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import made_docs  # noqa: E402
import pdfwrite  # noqa: E402
import skips  # noqa: E402


def load(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(HERE, file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


layout_check = load("layout_check", "layout-check.py")
convert_check = load("convert_check", "convert-check.py")

A_NS = "http://schemas.openxmlformats.org/drawingml/2006/main"
P_NS = "http://schemas.openxmlformats.org/presentationml/2006/main"
IMPRESS_MODULE = "/usr/lib/libreoffice/program/libslideshowlo.so"


def sizes_page(folder):
    """Two pages: 400 x 300 points, then 612 x 792, a line of text each."""
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R "
           b"/Resources << /Font << /F1 7 0 R >> >> >>",
        4: pdfwrite.stream(b"", b"BT /F1 14 Tf 40 250 Td (A small first page) Tj ET"),
        5: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R "
           b"/Resources << /Font << /F1 7 0 R >> >> >>",
        6: pdfwrite.stream(b"", b"BT /F1 12 Tf 72 700 Td (The letter page after it) Tj ET"),
        7: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    }
    path = os.path.join(folder, "sizes.pdf")
    pdfwrite.write(path, objects)
    return path


def pdf_pages(pdf):
    """The page count and the first page's size in points as shown (turned
    by its rotation), by pdfinfo; None for what pdfinfo does not tell."""
    if shutil.which("pdfinfo") is None:
        return None, None
    r = subprocess.run(["pdfinfo", pdf], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    text = r.stdout.decode(errors="replace")
    pages = re.search(r"^Pages:\s+(\d+)", text, re.M)
    size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+)", text, re.M)
    rotation = re.search(r"^Page rot:\s+(\d+)", text, re.M)
    shown = None
    if size:
        shown = (float(size.group(1)), float(size.group(2)))
        if rotation and int(rotation.group(1)) % 180 == 90:
            shown = shown[::-1]
    return (int(pages.group(1)) if pages else None), shown


def slides_text(z):
    """The text of every slide's runs, slide after slide."""
    slides = sorted((n for n in z.namelist() if re.fullmatch(r"ppt/slides/slide\d+\.xml", n)),
                    key=lambda n: int(re.findall(r"\d+", n)[-1]))
    parts = []
    for name in slides:
        root = ET.fromstring(z.read(name))
        parts.append(" ".join(t.text or "" for t in root.iter("{%s}t" % A_NS)))
    return slides, "\n".join(parts)


def typefaces(out):
    """The typefaces the slides' runs ask for."""
    with zipfile.ZipFile(out) as z:
        return {t.decode() for n in z.namelist() if re.match(r"ppt/slides/slide\d+\.xml$", n)
                for t in re.findall(rb'<a:latin typeface="([^"]*)"', z.read(n))}


def check_package(tool, folder, name, pdf):
    """Findings of one written package; the package's path."""
    out = os.path.join(folder, name + ".pptx")
    convert_check.convert(tool, pdf, out)
    findings = []
    pc = subprocess.run([sys.executable, os.path.join(HERE, "package-check.py"), out], stdout=subprocess.PIPE,
                        stderr=subprocess.STDOUT, timeout=300)
    if pc.returncode != 0:
        findings.append("package-check: " + pc.stdout.decode(errors="replace").strip())
    with zipfile.ZipFile(out) as z:
        slides, _ = slides_text(z)
        presentation = ET.fromstring(z.read("ppt/presentation.xml"))
        raw = b"".join(z.read(n) for n in z.namelist())
    if b"javascript" in raw.lower():
        findings.append("a javascript: target reached the package")
    pages, size = pdf_pages(pdf)
    if pages is not None and len(slides) != pages:
        findings.append("%d slides for %d pages" % (len(slides), pages))
    slide_size = presentation.find("{%s}sldSz" % P_NS)
    if size and slide_size is not None:
        want = [int(v * 12700) for v in size]
        got = [int(slide_size.get("cx", "0")), int(slide_size.get("cy", "0"))]
        if any(abs(w - g) > 12700 for w, g in zip(want, got)):
            findings.append("slide size %s for a first page of %s EMU" % (got, want))
    return findings, out


def check_escapes(out, reference_path):
    with open(reference_path, encoding="utf-8") as f:
        reference = f.read()
    with zipfile.ZipFile(out) as z:
        _, text = slides_text(z)
    findings = []
    for label, chars in convert_check.ESCAPES:
        printable = "".join(c for c in chars if c.isprintable())
        if printable and printable in reference and printable not in text:
            findings.append("%s (%r) is missing from the slides" % (label, printable))
    return findings


def check_pictures(out, pdf):
    """One JPEG media part and one slide picture per image that pdfimages
    lists on the page."""
    pdfimages = shutil.which("pdfimages")
    if pdfimages is None:
        skips.missing_tool("pdfimages", "the picture count against it")
        return []
    r = subprocess.run([pdfimages, "-list", pdf], stdout=subprocess.PIPE, timeout=60)
    listed = len([line for line in r.stdout.decode().splitlines()[2:] if line.strip()])
    with zipfile.ZipFile(out) as z:
        media = [n for n in z.namelist() if n.startswith("ppt/media/")]
        jpegs = [n for n in media if z.read(n).startswith(b"\xff\xd8\xff")]
        pictures = sum(z.read(n).count(b"<p:pic>") for n in z.namelist() if re.match(r"ppt/slides/slide\d+\.xml$", n))
    findings = []
    if len(media) != listed or len(jpegs) != listed:
        findings.append("%d media parts (%d JPEG) for %d images" % (len(media), len(jpegs), listed))
    if pictures != listed:
        findings.append("%d slide pictures for %d images" % (pictures, listed))
    return findings


def soffice_pdfs(folder, paths):
    """One soffice run over all packages: path -> its PDF, or None."""
    outdir = os.path.join(folder, "soffice-pdf")
    os.makedirs(outdir, exist_ok=True)
    env = dict(os.environ, HOME=folder)
    subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", outdir] + list(paths),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, timeout=300 + 30 * len(paths))
    result = {}
    for path in paths:
        pdf = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".pdf")
        result[path] = pdf if os.path.exists(pdf) else None
    return result


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = os.path.abspath(sys.argv[1])
    office = shutil.which("soffice") and shutil.which("pdftotext") and os.path.exists(IMPRESS_MODULE)
    if not office:
        skips.missing_tool("soffice with Impress (libreoffice-impress-nogui) or pdftotext",
                           "the read-back through soffice")
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        documents = []
        for name, maker, source, _ in layout_check.FIXTURES:
            pdf = (made_docs.latex_pdf(folder, name, source()) if maker == "latex"
                   else made_docs.office_pdf(folder, name, source()))
            if pdf is not None:
                documents.append((name, pdf))
        documents.append(("escapes", convert_check.escape_page(folder)))
        documents.append(("sizes", sizes_page(folder)))
        documents.append(("pictures", convert_check.picture_page(folder)))
        written = []
        for name, pdf in documents:
            try:
                layout_check.run([tool, "text", pdf, "--columns"], os.path.join(folder, name + ".ours.txt"))
                findings, out = check_package(tool, folder, name, pdf)
            except (RuntimeError, KeyError, zipfile.BadZipFile, ET.ParseError, subprocess.TimeoutExpired) as e:
                print("FAIL %s: %s" % (name, e))
                failures += 1
                continue
            if name == "escapes":
                findings += check_escapes(out, os.path.join(folder, name + ".ours.txt"))
            if name == "pictures":
                findings += check_pictures(out, pdf)
            for f in findings:
                print("FAIL %s: %s" % (name, f))
            failures += len(findings)
            written.append((name, out))
        if office and written:
            pdfs = soffice_pdfs(folder, [out for _, out in written])
            for name, out in written:
                pdf = pdfs.get(out)
                if not pdf:
                    print("FAIL %s: soffice did not open the package" % name)
                    failures += 1
                    continue
                with zipfile.ZipFile(out) as z:
                    slides, _ = slides_text(z)
                made_docs.say_fonts(name + " (pptx through soffice)", pdf, typefaces(out))
                pages, _ = pdf_pages(pdf)
                if pages is not None and pages != len(slides):
                    print("FAIL %s: soffice shows %d pages for %d slides" % (name, pages, len(slides)))
                    failures += 1
                if name == "escapes":
                    # soffice sets the characters beyond Latin-1 in fallback
                    # fonts and pdftotext reads them back without the spaces
                    # between them; the page's characters are checked in the
                    # slides themselves.
                    continue
                # Read in reading order, as `tavro-tool text --columns` reads
                # the source: a slide's column boxes one after the other, so
                # that the halves of a word broken at a line's end meet.
                txt = pdf + ".txt"
                subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, txt], timeout=120)
                diff = layout_check.textdiff(tool, txt, os.path.join(folder, name + ".ours.txt"), "plain")
                results = []
                if "recall" in diff:
                    results = [("pptx-soffice-recall", diff["recall"], 0.98),
                               ("pptx-soffice-precision", diff["precision"], 0.98)]
                failures += layout_check.report(name, "pptx", results, {})
    print("%d documents, %d failures" % (len(documents), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
