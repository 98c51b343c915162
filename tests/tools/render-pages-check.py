#!/usr/bin/env python3
"""tavro-tool render --annots against pdftoppm and mutool draw on generated pages.

usage: render-pages-check.py TAVRO_TOOL

Each fixture is a small document whose page other readers draw in full:
form widgets with appearance streams (a text field filled blue, a check
box in its Yes and Off states), with and without an interactive form;
pages one malformed object must not lose (a Parent that is no page-tree
node, Resources that is a stream, a trailer Encrypt that is no
dictionary, a table rebuilt while the page objects are scanned); crop boxes larger than and offset from the media box;
annotations held in Annots directly, a polygon without a stream (interior
colour and opacity); and pages a few points across, whose raster is rounded up to whole pixels but
keeps the exact scale. Ours, drawn at 72 dpi with `--annots`, are held to
30 dB against `pdftoppm -r 72 -cropbox` and `mutool draw -r 72` (each
installed one; offset crop boxes and small pages against mutool
alone, see there; the polygon to 27 dB). Exits 77 (skipped) without either.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SHARP = ["--min-psnr", "30"]
# Stroke joins of a drawn polygon differ by a pixel between the readers.
POLYGON = ["--min-psnr", "27"]
CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
PAGES = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
BACKDROP = b"0.9 g 0 0 200 150 re f "


def form(bbox, content):
    return pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [%s]" % bbox, content)


def widget_fixture(acroform):
    """A text widget whose appearance fills it blue, a check box on (green)
    and one off (red); the form lists the fields or there is no form."""
    catalog = b"<< /Type /Catalog /Pages 2 0 R" + (b" /AcroForm << /Fields [5 0 R 6 0 R 7 0 R] >>"
                                                   if acroform else b"") + b" >>"
    states = b"/AP << /N << /Yes 11 0 R /Off 12 0 R >> >>"
    return {
        1: catalog,
        2: PAGES,
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 150] /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R] >>",
        4: pdfwrite.stream(b"", BACKDROP),
        5: b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /F 4 /Rect [20 90 120 130] /AP << /N 10 0 R >> >>",
        6: b"<< /Type /Annot /Subtype /Widget /FT /Btn /T (on) /F 4 /V /Yes /AS /Yes /Rect [140 90 170 120] " +
           states + b" >>",
        7: b"<< /Type /Annot /Subtype /Widget /FT /Btn /T (off) /F 4 /V /Off /AS /Off /Rect [140 30 170 60] " +
           states + b" >>",
        10: form(b"0 0 100 40", b"0 0 1 rg 0 0 100 40 re f"),
        11: form(b"0 0 30 30", b"0 0.6 0 rg 5 5 20 20 re f"),
        12: form(b"0 0 30 30", b"1 0 0 rg 5 5 20 20 re f"),
    }


def simple(page_entries, content=BACKDROP + b"0 0 1 rg 20 20 60 40 re f", extra=None):
    body = {
        1: CATALOG,
        2: PAGES,
        3: b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + page_entries + b" >>",
        4: pdfwrite.stream(b"", content),
    }
    body.update(extra or {})
    return body


def broken_table():
    """A file whose table lists the catalog and then a row it cannot read:
    the page tree is reached only once a read has rebuilt the table."""
    data = pdfwrite.document(simple(b"/MediaBox [0 0 200 150]"))
    at, end = data.index(b"xref\n"), data.index(b"trailer")
    rows = data[at:end].split(b"\n")
    table = (b"xref\n0 2\n" + rows[2] + b"\n" + rows[3] + b"\n00000004294967296 3\n" + b"\n".join(rows[4:7]) +
             b"\n" + b" " * 19 + b"\n\n")
    return data[:at] + table + data[end:]


def fixtures():
    """(name, objects, trailer, limits[, the only references that hold])."""
    media = b"/MediaBox [0 0 200 150]"
    out = [
        ("widgets-form", widget_fixture(True), None, SHARP),
        ("widgets-no-form", widget_fixture(False), None, SHARP),
        # The page's Parent is the catalog: what the page has of its own
        # still draws (the media box, the content).
        ("parent-not-node", {**simple(media), 3: b"<< /Type /Page /Parent 1 0 R /Contents 4 0 R " + media + b" >>"},
         None, SHARP),
        # Resources is a stream: no resources, and the content that needs
        # none still draws.
        ("resources-stream", {**simple(media, extra={5: pdfwrite.stream(b"", b"")}),
                              3: b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 5 0 R " + media + b" >>"},
         None, SHARP),
        # A trailer Encrypt that names no dictionary: the file is not encrypted.
        ("encrypt-not-dict", simple(media, extra={5: b"42"}), b"/Root 1 0 R /Encrypt 5 0 R", SHARP),
        ("encrypt-direct-number", simple(media), b"/Root 1 0 R /Encrypt 7", SHARP),
        # The page found by the scan of a table rebuilt while scanning.
        ("table-rebuilt", broken_table(), None, SHARP),
        # Crop boxes reaching past the media box show only the media box.
        ("crop-larger", simple(media + b" /CropBox [-50 -40 260 200]"), None, SHARP),
        # pdftoppm clips an offset crop box on one axis only (100 x 150
        # pixels here): these are held to mutool alone.
        ("crop-offset", simple(media + b" /CropBox [100 60 300 250]"), None, SHARP, ["mutool"]),
        ("crop-offset-rotated", simple(media + b" /CropBox [100 60 300 250] /Rotate 90"), None, SHARP,
         ["mutool"]),
        # Pages a fraction of a pixel wider than whole pixels: the raster is
        # rounded up, the scale kept (a stretched page moves the bars).
        # pdftoppm snaps the fills of pages this small to whole pixels: held
        # to mutool alone.
        ("small-page", simple(b"/MediaBox [0 0 12.6 9.4]",
                              b"1 0 0 rg 0 0 4 9.4 re f 0 0 1 rg 8 0 2 9.4 re f "
                              b"0 0.6 0 rg 0 6.4 12.6 2 re f 0 1.4 12.6 1 re f"), None, SHARP, ["mutool"]),
        ("small-page-rotated", simple(b"/MediaBox [0 0 12.6 9.4] /Rotate 270",
                                      b"1 0 0 rg 0.6 0 4 9.4 re f 0 0 1 rg 0 6.4 12.6 2 re f"), None, SHARP,
         ["mutool"]),
        # A square given as a dictionary in Annots itself draws by its
        # appearance stream.
        ("annot-direct", simple(media + b" /Annots [<< /Type /Annot /Subtype /Square /F 4 /Rect [110 60 170 100] "
                                b"/AP << /N 10 0 R >> >>]", extra={10: form(b"0 0 60 40", b"1 0 0 rg 0 0 60 40 re f")}),
         None, SHARP),
        # A polygon without a stream: its interior colour and opacity count.
        ("polygon-ic-ca", simple(media + b" /Annots [10 0 R]", BACKDROP + b"0 g 90 0 20 150 re f", extra={
            10: b"<< /Type /Annot /Subtype /Polygon /F 4 /Rect [20 20 180 130] /Vertices [30 30 170 30 170 120 "
                b"30 120] /C [1 0 0] /IC [0 0 1] /CA 0.5 /BS << /W 4 >> >>"}), None, POLYGON),
    ]
    return out


def reference(program, pdf, out):
    if program == "pdftoppm":
        subprocess.run(["pdftoppm", "-r", "72", "-cropbox", "-singlefile", pdf, out[:-4]], check=True, timeout=120,
                       capture_output=True)
    else:
        subprocess.run(["mutool", "draw", "-q", "-r", "72", "-o", out, pdf], check=True, timeout=120,
                       capture_output=True)


def measure(tool, tmp, name, pdf, references, limits):
    ours = os.path.join(tmp, name + "-ours.ppm")
    run = subprocess.run([tool, "render", pdf, "-o", ours, "--dpi", "72", "--annots"], capture_output=True,
                         text=True, timeout=120)
    if run.returncode != 0:
        print(f"FAIL {name}: render exit {run.returncode}: {run.stderr.strip()}")
        return False
    results = []
    for program in references:
        ref = os.path.join(tmp, name + "-" + program + ".ppm")
        reference(program, pdf, ref)
        cmp = subprocess.run([tool, "compare", ours, ref] + limits, capture_output=True, text=True, timeout=60)
        results.append((cmp.returncode == 0, program + ": " + " ".join(cmp.stdout.split()) + cmp.stderr.strip()))
    ok = all(passed for passed, _ in results)
    print(f"{'ok' if ok else 'FAIL'} {name}: " + "; ".join(text for _, text in results))
    return ok


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    references = [p for p in ("pdftoppm", "mutool") if shutil.which(p)]
    if not references:
        skips.missing_tool("pdftoppm and mutool")
        return 77
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, objects, trailer, limits, *only in fixtures():
            programs = [p for p in references if not only or p in only[0]]
            if not programs:
                skips.missing_tool(" and ".join(only[0]), name)
                continue
            pdf = os.path.join(tmp, name + ".pdf")
            if isinstance(objects, bytes):
                with open(pdf, "wb") as f:
                    f.write(objects)
            else:
                pdfwrite.write(pdf, objects, **({"trailer": trailer} if trailer else {}))
            failures += 0 if measure(tool, tmp, name, pdf, programs, limits) else 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
