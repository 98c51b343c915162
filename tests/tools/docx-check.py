#!/usr/bin/env python3
"""Checks tavro-tool convert into word-processing packages (.docx):

- the pdflatex and soffice documents of the layout check (made at test
  time, kept between checks through made_docs), the corpus, the page of
  characters that need escaping and the picture page of convert-check.py;
- every conversion exits 0 and prints `written OUT BYTES`; every package
  passes package-check.py (zip, XML parts, Open Packaging Conventions);
- the words of word/document.xml (its w:t texts) against `tavro-tool text
  --columns` of the source (read in the order the document is written:
  multi-column regions column by column, so that a word broken at a line's
  end joins its own other half) with textdiff plain: recall and precision
  at least 0.98;
  with soffice installed, its --convert-to txt of every package (one soffice
  run for all) as well, otherwise that part is skipped with a message;
- no relationship targets a javascript: address, and every link target is
  http, https or mailto;
- a page of lines and filled polygons converted with VectorShapes=1 holds
  one VML polyline per stroked path and one VML shape per filled polygon,
  with ShapesInFlow=1 as well; with soffice, the in-flow package printed
  to PDF draws every stroke and fill (the strokes through `tavro-tool
  strokes`, with mutool the fills' corners too) at its distance from the
  page's first text line within 3 points (the face soffice sets the text
  in is printed; the first line's top moves with its ascent: 1 point off
  in Liberation Sans and in DejaVu Sans in its place);
- the vector page with AutoPagePicture=0 PagePictureDefault=1
  SeparatePictures=0 (convert-check.py's page picture check): one JPEG
  media part of the page's drawn content behind its text, over the box of
  its strokes and fills, no VML shape, read back by soffice;
- a pdflatex document with a fancyhdr running header and page numbers in
  the footer (DetectHeader=1 DetectFooter=1 AutoHeaderSize=1
  AutoFooterSize=1), read back through soffice --convert-to odt and
  odf-structure.py: the header text in the header and "Page N" in the
  footer of every page from 2 on, the header text once in the body; the
  same document in RTF, .docx and .odt printed by soffice to PDF has the
  first words of page 2's header and footer text (pdftotext -bbox) within
  4 points of their places on the source page;
- the logo page of the convert check: the logos of pages 2 and 3 in their
  header parts, page 1's in the body, one logo on each page as soffice
  shows it;
- the fills of convert-check.py's ring check (a square with a square
  hole under the even-odd rule, the same under the non-zero rule with
  both squares turning one way, a letter O of curves) converted with
  VectorShapes=1: one VML shape each; with soffice and pdftoppm the
  package printed to PDF is white at the hole and dark in the band, and
  dark at the centre of the non-zero square;
- the layout check's tables document with VectorShapes=1 has no VML
  shape: its tables draw their rules and shading;
- the media parts are JPEG files that djpeg decodes, one per picture that
  `pdfimages -list` shows on the picture page; when the page drawing gives
  the writer no picture items this part is skipped with a note.

Usage: docx-check.py TAVRO_TOOL [CORPUS_DIR]. Exits 77 (skipped) when no document could
be made."""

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
import ppmimage  # noqa: E402
import pdfwrite  # noqa: E402
import skips  # noqa: E402


def _load(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(HERE, file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


layout_check = _load("layout_check", "layout-check.py")
convert_check = _load("convert_check", "convert-check.py")

W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
KNOWN = {}


def _paragraph_text(p):
    """A paragraph's own text: w:t texts, tabs as spaces, breaks as line
    ends (as the RTF reader takes \\line); the paragraphs of a text box
    inside it are lines of their own."""
    parts = []
    for child in p:
        if child.tag == "{%s}txbxContent" % W_NS:
            continue
        if child.tag == "{%s}t" % W_NS:
            parts.append(child.text or "")
        elif child.tag == "{%s}tab" % W_NS:
            parts.append(" ")
        elif child.tag == "{%s}br" % W_NS:
            parts.append("\n")
        else:
            parts.append(_paragraph_text(child))
    return "".join(parts)


def docx_text(path):
    """The package's body text, one line per paragraph (text boxes too)."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("word/document.xml"))
    return "\n".join(_paragraph_text(p) for p in root.iter("{%s}p" % W_NS)) + "\n"


def text_box_lines(path):
    """The lines of the package's text boxes, which soffice's text export
    leaves out."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("word/document.xml"))
    return [_paragraph_text(p).strip() for box in root.iter("{%s}txbxContent" % W_NS)
            for p in box.iter("{%s}p" % W_NS)]


def without_lines(path, lines, out):
    """The text file path without one line equal to each of lines, as out."""
    with open(path, encoding="utf-8", errors="replace") as f:
        kept = f.read().split("\n")
    for line in lines:
        for i, k in enumerate(kept):
            if line and k.strip() == line:
                del kept[i]
                break
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(kept))
    return out


def link_findings(path):
    findings = []
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if not name.endswith(".rels"):
                continue
            root = ET.fromstring(z.read(name))
            for r in root.iter("{%s}Relationship" % RELS_NS):
                target = r.get("Target", "")
                if target.strip().lower().startswith("javascript:"):
                    findings.append("%s: a javascript: relationship" % name)
                elif r.get("TargetMode") == "External" and not target.lower().startswith(("http://", "https://",
                                                                                           "mailto:")):
                    findings.append("%s: link target %r" % (name, target))
    return findings


def vector_findings(path):
    with zipfile.ZipFile(path) as z:
        document = z.read("word/document.xml").decode("utf-8")
    findings = []
    if document.count("<v:polyline ") != 2:
        findings.append("%d VML polylines for 2 stroked paths" % document.count("<v:polyline "))
    fills = document.count("fillcolor=")
    if fills != 2:
        findings.append("%d VML shapes for 2 filled polygons" % fills)
    return findings


def flow_shape_findings(tool, folder, pdf):
    """The vector page with ShapesInFlow=1 as soffice prints it: every
    stroke and fill drawn, each anchored to its paragraph, so that it keeps
    its distance from the page's first text line within 3 points."""
    soffice = shutil.which("soffice")
    if soffice is None:
        skips.missing_tool("soffice", "in-flow shapes as soffice prints them")
        return []
    if pdf is None:
        return ["no vector page was made"]
    out = os.path.join(folder, "vectors-flow.docx")
    outdir = os.path.join(folder, "vectors-flow-pdf")
    subprocess.run([soffice, "--headless", "--convert-to", "pdf", "--outdir", outdir, out],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=folder),
                   timeout=300)
    printed = os.path.join(outdir, "vectors-flow.pdf")
    if not os.path.exists(printed):
        return ["soffice did not print vectors-flow.docx"]
    with zipfile.ZipFile(out) as z:
        asked = set(re.findall(r'w:ascii="([^"]*)"', z.read("word/document.xml").decode(errors="replace")))
    made_docs.say_fonts("vectors-flow (docx through soffice)", printed, asked)

    def first_line(path):
        r = subprocess.run([tool, "strokes", path, "1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=300)
        ys = [float(l.split()[2]) for l in r.stdout.decode(errors="replace").splitlines() if l.startswith("text ")]
        return min(ys) if ys else None

    # Corners once each: soffice repeats a fill's first corner at its end.
    source = sorted(set(convert_check.drawn_shape_points(tool, pdf)))
    drawn = sorted(set(convert_check.drawn_shape_points(tool, printed)))
    a, b = first_line(pdf), first_line(printed)
    if len(source) != len(drawn) or not source or a is None or b is None:
        return ["soffice draws %d shape points, the page has %d" % (len(drawn), len(source))]
    worst = max(max(abs(p[0] - q[0]), abs((p[1] - a) - (q[1] - b))) for p, q in zip(source, drawn))
    print("vectors-flow: the shapes stand at most %.2f pt off their place below the text (3 allowed)" % worst)
    return [] if worst <= 3 else ["a shape stands %.2f pt off its place below the text" % worst]


def running_findings(tool, folder):
    """Header and footer parts of a document with a running header, as
    soffice reads them back."""
    source = ("\\documentclass{article}\n\\pdfpagewidth=8.5in \\pdfpageheight=11in\n\\usepackage{fancyhdr}\n"
              "\\pagestyle{fancy}\n\\fancyhf{}\n\\fancyhead[L]{Quarterly Report on Widgets}\n"
              "\\fancyfoot[C]{Page \\thepage}\n\\begin{document}\n")
    for k in range(60):
        source += ("Paragraph %d of the body text runs over a couple of lines so that the writer has real text to"
                   " place on the page, line after line.\n\n" % k)
    source += "\\end{document}\n"
    pdf = made_docs.latex_pdf(folder, "running", source)
    soffice = shutil.which("soffice")
    if pdf is None:
        return []  # made_docs said why
    if soffice is None:
        skips.missing_tool("soffice", "the header and footer read back")
        return []
    out = os.path.join(folder, "running.docx")
    convert_check.convert(tool, pdf, out, ["--options", "DetectHeader=1", "DetectFooter=1", "AutoHeaderSize=1",
                                           "AutoFooterSize=1"])
    outdir = os.path.join(folder, "running-odt")
    subprocess.run([soffice, "--headless", "--convert-to", "odt", "--outdir", outdir, out],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    odt = os.path.join(outdir, "running.odt")
    if not os.path.exists(odt):
        return ["soffice did not open running.docx"]
    r = subprocess.run([sys.executable, os.path.join(HERE, "odf-structure.py"), odt], stdout=subprocess.PIPE,
                       timeout=300)
    lines = r.stdout.decode(errors="replace").splitlines()
    info = subprocess.run(["pdfinfo", pdf], stdout=subprocess.PIPE, universal_newlines=True).stdout
    pages = int([l for l in info.split("\n") if l.startswith("Pages:")][0].split()[1])
    findings = []
    headers = [l for l in lines if l.startswith("header: ")]
    footers = [l for l in lines if l.startswith("footer: ")]
    if not headers or any(l != "header: Quarterly Report on Widgets" for l in headers):
        findings.append("headers %r" % headers)
    for page in range(2, pages + 1):
        if "footer: Page %d" % page not in footers:
            findings.append("no footer Page %d in %r" % (page, footers))
    if docx_text(out).count("Quarterly Report on Widgets") != 1:
        findings.append("the header text is not in the body once (page 1)")
    print("running (docx): %d headers, %d footers for %d pages" % (len(headers), len(footers), pages))
    findings += band_place_findings(tool, folder, pdf, out, soffice)
    return findings


def page_words(pdf, page):
    """pdftotext -bbox's words of one page: (word, left, top)."""
    r = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), "-bbox", pdf, "-"], stdout=subprocess.PIPE,
                       timeout=300)
    return [(w, float(x), float(y)) for x, y, w in
            re.findall(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)"[^>]*>([^<]*)</word>', r.stdout.decode(errors="replace"))]


def band_place_findings(tool, folder, pdf, docx, soffice):
    """The header's and footer's text of page 2 in RTF, .docx and .odt, as
    soffice prints them, starts where it does on the source page: the
    first word of each of the bands' texts within 4 points."""
    if shutil.which("pdftotext") is None:
        skips.missing_tool("pdftotext", "the header and footer places")
        return []
    outputs = [docx]
    for kind in ("rtf", "odt"):
        path = os.path.join(folder, "running-%s.%s" % (kind, kind))
        convert_check.convert(tool, pdf, path, ["--options", "DetectHeader=1", "DetectFooter=1", "AutoHeaderSize=1",
                                                "AutoFooterSize=1"])
        outputs.append(path)
    outdir = os.path.join(folder, "running-pdf")
    subprocess.run([soffice, "--headless", "--convert-to", "pdf", "--outdir", outdir] + outputs,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=folder),
                   timeout=300)
    source = page_words(pdf, 2)
    firsts = [w for w in source if w[0] in ("Quarterly", "Page")]
    if len(firsts) != 2:
        return ["the source's page 2 has no header and footer words: %r" % firsts]
    findings = []
    for path in outputs:
        printed = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".pdf")
        if not os.path.exists(printed):
            findings.append("soffice did not print %s" % os.path.basename(path))
            continue
        words = page_words(printed, 2)
        worst = 0.0
        for word, x, y in firsts:
            near = [max(abs(x - a), abs(y - b)) for w, a, b in words if w == word]
            off = min(near) if near else float("inf")
            worst = max(worst, off)
            if off > 4:
                findings.append("%s: %r of page 2 stands %.1f pt off its place (%.1f, %.1f)"
                                % (os.path.basename(path), word, off, x, y))
        print("running (%s): the header and footer stand at most %.2f pt off their places"
              % (os.path.splitext(path)[1][1:], worst))
    return findings


def media_findings(folder, path, pdf):
    """Every media part decodes with djpeg; one per listed picture."""
    findings = []
    with zipfile.ZipFile(path) as z:
        media = [n for n in z.namelist() if n.startswith("word/media/")]
        if not media:
            print("note: the page drawing gives the writer no picture items; the media checks are skipped")
            return findings
        djpeg = shutil.which("djpeg")
        for name in media:
            data = z.read(name)
            if not data.startswith(b"\xff\xd8"):
                findings.append("%s is not a JPEG file" % name)
                continue
            if djpeg is None:
                continue
            part = os.path.join(folder, "media.jpg")
            with open(part, "wb") as f:
                f.write(data)
            r = subprocess.run([djpeg, "-outfile", os.devnull, part], capture_output=True, timeout=60)
            if r.returncode != 0:
                findings.append("djpeg cannot decode %s: %s" % (name, r.stderr.decode(errors="replace")[:200]))
        if djpeg is None:
            skips.missing_tool("djpeg", "the media parts decoded")
    pdfimages = shutil.which("pdfimages")
    if pdfimages:
        r = subprocess.run([pdfimages, "-list", pdf], stdout=subprocess.PIPE, timeout=60)
        listed = len([line for line in r.stdout.decode().splitlines()[2:] if line.strip()])
        if listed != len(media):
            findings.append("%d media parts for %d images" % (len(media), listed))
    else:
        skips.missing_tool("pdfimages", "the media count")
    return findings


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    tool = os.path.abspath(sys.argv[1])
    corpus = sys.argv[2] if len(sys.argv) == 3 else None
    if shutil.which("soffice") is None:
        skips.missing_tool("soffice", "the packages read back through soffice")
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        documents = []
        for name, maker, source, _ in layout_check.FIXTURES:
            pdf = (made_docs.latex_pdf(folder, name, source()) if maker == "latex"
                   else made_docs.office_pdf(folder, name, source()))
            if pdf is not None:
                documents.append((name, pdf))
        if corpus and os.path.isdir(corpus):
            for f in sorted(os.listdir(corpus)):
                if f.endswith(".pdf") and "encrypted" not in f:
                    documents.append((f[:-4], os.path.join(corpus, f)))
        elif corpus:
            skips.input_absent("the sample corpus " + corpus, "the corpus files")
        documents.append(("escapes", convert_check.escape_page(folder)))
        pictures = convert_check.picture_page(folder)
        documents.append(("pictures", pictures))
        documents.append(("vectors", convert_check.vector_page(folder)))
        documents.append(("vectors-flow", convert_check.vector_page(folder)))
        if not documents:
            return skips.missing_tool("pdflatex or soffice", "every document")
        written = []
        for name, pdf in documents:
            base = os.path.join(folder, name)
            out = base + ".docx"
            try:
                layout_check.run([tool, "text", pdf, "--columns"], base + ".ours.txt")
                # The tables document with shapes: its tables draw their own
                # rules, so none of them becomes a shape.
                # In flow the shapes are written between the paragraphs.
                shaped = name in ("vectors", "vectors-flow", "tables")
                options = ["--options", "VectorShapes=1"] if shaped else []
                if name == "vectors-flow":
                    options.append("ShapesInFlow=1")
                convert_check.convert(tool, pdf, out, options)
                pc = subprocess.run([sys.executable, os.path.join(HERE, "package-check.py"), out],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
                findings = []
                if pc.returncode != 0:
                    findings.append("package-check: " + pc.stdout.decode(errors="replace").strip())
                findings += link_findings(out)
                if name == "pictures":
                    findings += media_findings(folder, out, pdf)
                if name in ("vectors", "vectors-flow"):
                    findings += vector_findings(out)
                if name == "tables":
                    with zipfile.ZipFile(out) as z:
                        document = z.read("word/document.xml").decode("utf-8")
                    shapes = document.count("<v:polyline ") + document.count("fillcolor=")
                    if shapes:
                        findings.append("%d VML shapes for rules the tables draw" % shapes)
                with open(out + ".words.txt", "w", encoding="utf-8") as f:
                    f.write(docx_text(out))
            except (RuntimeError, KeyError, zipfile.BadZipFile, ET.ParseError, subprocess.TimeoutExpired) as e:
                print("FAIL %s: %s" % (name, e))
                failures += 1
                continue
            for f in findings:
                print("FAIL %s: %s" % (name, f))
            failures += len(findings)
            results = []
            diff = layout_check.textdiff(tool, out + ".words.txt", base + ".ours.txt", "plain")
            if "recall" in diff:
                results += [("docx-recall", diff["recall"], 0.98), ("docx-precision", diff["precision"], 0.98)]
            written.append((name, out, base + ".ours.txt", results))
        for f in flow_shape_findings(tool, folder, dict((n, p) for n, p in documents).get("vectors")):
            print("FAIL vectors-flow: %s" % f)
            failures += 1
        for f in convert_check.page_picture_findings(tool, folder, "docx"):
            print("FAIL page picture: %s" % f)
            failures += 1
        for f in convert_check.ring_findings(tool, folder, "docx"):
            print("FAIL ring: %s" % f)
            failures += 1
        for f in running_findings(tool, folder):
            print("FAIL running: %s" % f)
            failures += 1
        for f in convert_check.header_picture_findings(tool, folder, "docx"):
            print("FAIL header pictures: %s" % f)
            failures += 1
        # soffice reads every package in one run.
        texts = convert_check.soffice_texts(folder, [out for _, out, _, _ in written], "docx")
        for name, out, ours, results in written:
            if texts:
                office = texts.get(out)
                if not office:
                    print("FAIL %s: soffice did not open the package" % name)
                    failures += 1
                else:
                    boxes = text_box_lines(out)
                    if boxes:
                        ours = without_lines(ours, boxes, ours + ".no-boxes.txt")
                    diff = layout_check.textdiff(tool, office, ours, "plain")
                    if "recall" in diff:
                        results += [("docx-soffice-recall", diff["recall"], 0.98),
                                    ("docx-soffice-precision", diff["precision"], 0.98)]
            failures += layout_check.report(name, "docx", results, KNOWN)
    print("%d documents, %d failures" % (len(written), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
