#!/usr/bin/env python3
"""Checks the boxes annot-add writes for turned watermarks and links, and
what edit --set-text says of a character its font lacks.

- A watermark (text and image) added with --angle is the one added upright
  and turned with annot-edit --angle: the same Rect and Matrix; pdftoppm
  draws all of it inside its Rect (no ink cut at the Rect's edge, none
  outside it).
- A link over two lines of text (the second only partly under the
  rectangle) takes the box of both lines' glyphs, as the reader's link tool
  does; over no text it keeps the rectangle drawn. Every number of its Rect
  and QuadPoints has at most four decimals.
- edit --set-text with a character the font's embedded subset lacks draws
  it in an installed font (pdftotext reads the new text back, qpdf --check
  is clean); one that no installed font has either (an unassigned code
  point) exits 1, writes nothing and names the character, its code and the
  subset.

Usage: annot-box-check.py TAVRO_TOOL [CORPUS_DIR]. Exits 77 without qpdf or pdftoppm."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import skips  # noqa: E402
import ppmimage  # noqa: E402

failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def run(args, check=True):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if check and p.returncode != 0:
        fail("%s: exit %d: %s" % (" ".join(args[1:3]), p.returncode, p.stderr.decode(errors="replace")[:300]))
    return p


def annot_dict(tool, path, num):
    return run([tool, "object", path, str(num)]).stdout.decode("latin-1")


def numbers(text, key):
    m = re.search(r"/%s \[ ([^\]]*)\]" % key, text)
    return [float(v) for v in m.group(1).split()] if m else None


def added_number(out):
    m = re.search(r"^added \d+ (\d+) 0 ", out.decode(), re.M)
    return int(m.group(1)) if m else None


def two_lines(path):
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 6 0 R >> >> >>",
        4: pdfwrite.stream(b"", b"BT /F1 11 Tf 1 0 0 1 82.3 702.13 Tm (A line of text under the link) Tj "
                                b"0 -13.7 Td (The next line of text) Tj ET"),
        5: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        6: b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
    })


def check_watermarks(tool, tmp, page):
    ppm = os.path.join(tmp, "mark.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6 4 2 255\n" + bytes([200, 0, 0] * 8))
    kinds = {"text": ["--text", "DRAFT", "--font", "Helvetica-Bold", "--size", "48"],
             "image": ["--image", ppm, "--size", "200", "80"]}
    for kind, extra in kinds.items():
        base = [tool, "annot-add", page, None, "--page", "1", "--type", "Watermark", "--rect", "100", "300", "400",
                "400"] + extra
        turned, upright, edited = (os.path.join(tmp, "wm-%s-%s.pdf" % (kind, n)) for n in ("turned", "up", "edit"))
        a = run(base[:3] + [turned] + base[4:] + ["--angle", "30"])
        b = run(base[:3] + [upright] + base[4:])
        num = added_number(a.stdout)
        if num is None or added_number(b.stdout) != num:
            fail("watermark %s: not added: %r" % (kind, a.stdout[:200]))
            continue
        run([tool, "annot-edit", upright, edited, "--obj", str(num), "--angle", "30"])
        d1, d2 = annot_dict(tool, turned, num), annot_dict(tool, edited, num)
        r1, r2 = numbers(d1, "Rect"), numbers(d2, "Rect")
        ap1, ap2 = (int(re.search(r"/N (\d+) 0 R", d).group(1)) for d in (d1, d2))
        m1, m2 = numbers(annot_dict(tool, turned, ap1), "Matrix"), numbers(annot_dict(tool, edited, ap2), "Matrix")
        if any(abs(x - y) > 1e-6 for x, y in zip(r1 + m1, r2 + m2)):
            fail("watermark %s: added turned %s %s, turned after %s %s" % (kind, r1, m1, r2, m2))
        # Drawn inside its Rect, none of it cut off at its edge.
        dpi = 72
        prefix = os.path.join(tmp, "wm-%s" % kind)
        subprocess.run(["pdftoppm", "-r", str(dpi), "-f", "1", "-l", "1", "-singlefile", turned, prefix],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not os.path.exists(prefix + ".ppm"):
            fail("watermark %s: pdftoppm drew nothing" % kind)
            continue
        with open(prefix + ".ppm", "rb") as f:
            img = ppmimage.parse_ppm(f.read())
        w, h, raw = img
        x0, y0, x1, y1 = r1[0], h - r1[3], r1[2], h - r1[1]  # a pixel a point, y down
        ink = [(x, y) for y in range(h) for x in range(w) if raw[(y * w + x) * 3 + 1] < 128]
        if not ink:
            fail("watermark %s: nothing drawn" % kind)
            continue
        ix0, iy0 = min(x for x, _ in ink), min(y for _, y in ink)
        ix1, iy1 = max(x for x, _ in ink), max(y for _, y in ink)
        if ix0 < x0 - 1 or iy0 < y0 - 1 or ix1 > x1 + 1 or iy1 > y1 + 1:
            fail("watermark %s: drawn at %s, outside its Rect %s" % (kind, (ix0, iy0, ix1, iy1), (x0, y0, x1, y1)))
        if kind == "text" and (iy0 < y0 + 1 and ix1 > x1 - 2):
            fail("watermark text: the drawing runs to the Rect's top right corner (cut): %s" % ((ix0, iy0, ix1, iy1),))


def check_links(tool, tmp):
    src = os.path.join(tmp, "lines.pdf")
    two_lines(src)
    cases = [("over text", ["80", "690", "300", "720"]), ("no text", ["300", "300", "340.123456", "320"])]
    for label, rect in cases:
        out = os.path.join(tmp, "link-%s.pdf" % label.replace(" ", "-"))
        p = run([tool, "annot-add", src, out, "--page", "1", "--type", "Link", "--rect"] + rect + ["--dest", "2"])
        num = added_number(p.stdout)
        if num is None:
            continue
        d = annot_dict(tool, out, num)
        r, q = numbers(d, "Rect"), numbers(d, "QuadPoints")
        for v in re.findall(r"-?\d+\.\d+", re.search(r"/Rect \[[^\]]*\]", d).group(0) +
                            re.search(r"/QuadPoints \[[^\]]*\]", d).group(0)):
            if len(v.split(".")[1]) > 4:
                fail("link %s: %s written with more than four decimals" % (label, v))
        if label == "no text":
            if any(abs(a - b) > 1e-4 for a, b in zip(r, [300, 300, 340.1235, 320])):
                fail("link over no text: Rect %s, not the rectangle drawn" % r)
            continue
        # Both lines: the first's baseline at 702.13, the second's at 688.43.
        if len(q) != 16:
            fail("link over text: %d quadrilateral numbers, two lines expected: %s" % (len(q), q))
        if not (r[1] < 688.43 < 702.13 < r[3]) or abs(r[0] - 82.3) > 0.01:
            fail("link over text: Rect %s does not hold both lines' glyphs" % r)
        if subprocess.run(["qpdf", "--check", out], stdout=subprocess.DEVNULL).returncode != 0:
            fail("link over text: qpdf --check")


def check_set_text(tool, tmp, corpus_dir):
    src = os.path.join(tmp, "subset.pdf")
    # pdflatex's fonts are subsets: a plain TeX page without a capital omega.
    corpus = os.path.join(corpus_dir, "pdftex-basic.pdf") if corpus_dir else ""
    if not corpus or not os.path.exists(corpus):
        skips.input_absent("pdftex-basic.pdf in the corpus", "set-text of a missing character")
        return
    shutil.copy(corpus, src)
    out = os.path.join(tmp, "set.pdf")
    p = run([tool, "edit", src, out, "--page", "1", "--set-text", "0", "\u03a9mega"], check=False)
    if p.returncode != 0 or not os.path.exists(out):
        fail("set-text of a character the subset lacks: exit %d: %s" % (p.returncode, p.stderr.decode("utf-8", "replace")))
    else:
        if subprocess.run(["qpdf", "--check", out], stdout=subprocess.DEVNULL).returncode != 0:
            fail("set-text: qpdf --check")
        if shutil.which("pdftotext"):
            text = subprocess.run(["pdftotext", out, "-"], stdout=subprocess.PIPE).stdout.decode("utf-8", "replace")
            if "\u03a9mega" not in text:
                fail("set-text: pdftotext does not read the new text back: %r" % text[:200])
        else:
            skips.missing_tool("pdftotext", "set-text: the new text read back")
    out = os.path.join(tmp, "unshown.pdf")
    p = run([tool, "edit", src, out, "--page", "1", "--set-text", "0", "\u0378mega"], check=False)
    err = p.stderr.decode("utf-8", "replace")
    if p.returncode != 1 or os.path.exists(out):
        fail("set-text: exit %d, wrote %s" % (p.returncode, os.path.exists(out)))
    for part in ("\u0378", "U+0378", "subset lacks it", "no installed font has it"):
        if part not in err:
            fail("set-text: %r not in %r" % (part, err))


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    for t in ("qpdf", "pdftoppm"):
        if not shutil.which(t):
            skips.missing_tool(t)
            return 77
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="annot-box-") as tmp:
        page = os.path.join(tmp, "page.pdf")
        pdfwrite.write(page, {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"})
        check_watermarks(tool, tmp, page)
        check_links(tool, tmp)
        check_set_text(tool, tmp, sys.argv[2] if len(sys.argv) == 3 else "")
    print("annotation boxes: %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
