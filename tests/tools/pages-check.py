#!/usr/bin/env python3
"""Checks tavro-tool pages against pdfinfo -box on generated files, one per
kind of damaged page tree: the catalog's Pages naming a page, Kids as one
reference or dictionary, Kids entries that cannot be loaded, a node inside
its own ancestry, a leaf listed twice, boxes whose numbers are given by
reference, media and crop boxes that cannot be read, and no usable tree.

The page count must equal pdfinfo's, and each page's media and crop boxes
pdfinfo's within 0.01. Where pdfinfo lists a page but prints no box for it,
and where it finds no pages at all (other readers collect the file's Page
objects there, pdfinfo does not), a row gives the expected pages itself.

Usage: pages-check.py TAVRO_TOOL [PDF|DIR ...]. Files given (the PDF files
below a folder) are compared with pdfinfo -box too, on the count and every
box; one pdfinfo cannot open is left out. A file that cannot be opened fails
each kind of command's open and leaves nothing in the temporary folder.
Exits 77 (skipped) without pdfinfo."""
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
ENV = dict(os.environ, TZ="UTC", LC_ALL="C")
CATALOG = "<< /Type /Catalog /Pages 2 0 R >>"


def page(extra=""):
    return "<< /Type /Page /Parent 2 0 R %s >>" % extra


def node(kids, count, extra=""):
    return "<< /Type /Pages /Kids %s /Count %d %s >>" % (kids, count, extra)


LETTER = (0, 0, 612, 792)
# name: (objects, expected pages as (media, crop) where pdfinfo shows none, or None)
CASES = {
    "pages-is-a-page": ({1: CATALOG, 2: "<< /Type /Page /MediaBox [0 0 300 400] >>"}, None),
    "kids-one-reference": ({1: CATALOG, 2: node("3 0 R", 1), 3: page("/MediaBox [0 0 300 400]")},
                           [((0, 0, 300, 400),) * 2]),
    "kids-one-dictionary": ({1: CATALOG, 2: node("<< /Type /Page /MediaBox [0 0 300 400] >>", 1)},
                            [((0, 0, 300, 400),) * 2]),
    "unloadable-kids": ({1: CATALOG, 2: node("[3 0 R 9 0 R 4 0 R 5 0 R 7 0 R 6 0 R]", 3),
                         3: page("/MediaBox [0 0 100 100]"), 4: "42",
                         5: pdfwrite.stream(b"/Type /Page", b"xx").decode(),
                         6: page("/MediaBox [0 0 200 200]"), 7: page("/MediaBox [0 0 250 250]")}, None),
    "cycle": ({1: CATALOG, 2: node("[3 0 R 4 0 R]", 2), 3: page(),
               4: "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 2 0 R 4 0 R] /Count 1 >>",
               5: "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 100 200] >>"}, None),
    "leaf-twice": ({1: CATALOG, 2: node("[3 0 R 3 0 R 4 0 R]", 3), 3: page("/MediaBox [0 0 100 100]"), 4: page()},
                   None),
    "shared-node": ({1: CATALOG, 2: node("[3 0 R 3 0 R]", 4),
                     3: "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /Rotate 90 >>",
                     4: "<< /Type /Page /Parent 3 0 R >>", 5: "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 10] >>"},
                    None),
    "boxes-by-reference": ({1: CATALOG, 2: node("[3 0 R]", 1),
                            3: page("/MediaBox [4 0 R 5 0 R 6 0 R 7 0 R] /CropBox [4 0 R 4 0 R 7 0 R 7 0 R]"),
                            4: "0", 5: "0", 6: "300", 7: "400.5"}, None),
    "unreadable-media-box": ({1: CATALOG, 2: node("[3 0 R 4 0 R 5 0 R]", 3, "/MediaBox [0 0 300 400]"),
                              3: page("/MediaBox [0 0 100]"), 4: page("/MediaBox [0 0 (x) 100]"),
                              5: page("/MediaBox 8 0 R"), 8: "(nope)"}, None),
    "unreadable-media-box-no-inherited": ({1: CATALOG, 2: node("[3 0 R]", 1), 3: page("/MediaBox [0 0 100]")}, None),
    "unreadable-crop-box": ({1: CATALOG, 2: node("[3 0 R 4 0 R]", 2, "/MediaBox [0 0 300 400]"),
                             3: page("/CropBox [0 0 10]"), 4: page("/CropBox [10 10 x 100] /MediaBox [0 0 200 200]")},
                            None),
    # pdfinfo takes a media box without an area as it is; we take the inherited one.
    "media-box-without-area": ({1: CATALOG, 2: node("[3 0 R]", 1, "/MediaBox [0 0 300 400]"),
                                3: page("/MediaBox [0 0 0 100]")}, [((0, 0, 300, 400),) * 2]),
    "no-page-tree": ({1: "<< /Type /Catalog /Pages 9 0 R >>", 3: "<< /Type /Page /MediaBox [0 0 100 100] >>",
                      4: "<< /Type /Page /MediaBox [0 0 200 200] >>", 5: "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 2 >>"},
                     [((0, 0, 100, 100),) * 2, ((0, 0, 200, 200),) * 2]),
    "root-no-dictionary": ({1: CATALOG, 2: "17", 3: "<< /Type /Page /MediaBox [0 0 100 100] >>"},
                           [((0, 0, 100, 100),) * 2]),
}
BOX = re.compile(r"^Page\s+(\d+) (MediaBox|CropBox):\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)")


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)


def pdfinfo_pages(path):
    """(page count, {page: (media, crop)}) from pdfinfo -box."""
    r = run(["pdfinfo", "-box", path])
    text = r.stdout.decode("utf-8", "replace")
    m = re.search(r"^Pages:\s+(\d+)", text, re.M)
    count = int(m.group(1)) if m else 0
    boxes = {}
    if count:
        r = run(["pdfinfo", "-box", "-f", "1", "-l", str(count), path])
        for line in r.stdout.decode("utf-8", "replace").splitlines():
            b = BOX.match(line)
            if b:
                entry = boxes.setdefault(int(b.group(1)), {})
                entry[b.group(2)] = tuple(float(v) for v in b.group(3, 4, 5, 6))
    return count, {n: (e.get("MediaBox"), e.get("CropBox")) for n, e in boxes.items()}


def tavro_pages(tool, path):
    r = run([tool, "pages", path])
    if r.returncode != 0:
        raise RuntimeError("tavro-tool pages %s: exit %d: %s" % (path, r.returncode, r.stderr.decode(errors="replace")))
    # What the walk passed over reads as words; the records are for --verbose.
    for line in r.stderr.decode(errors="replace").splitlines():
        if "Function:" in line or "Line:" in line:
            raise RuntimeError("tavro-tool pages %s: a warning shows the error record: %s" % (path, line))
    out = []
    for line in r.stdout.decode().splitlines():
        f = line.split()
        out.append((tuple(float(v) for v in f[2:6]), tuple(float(v) for v in f[7:11])))
    return out


# Commands whose opens start the library in their own ways: the typed store,
# the document layer, the content editor and the conversion library.
FAILED_OPENS = [["pages"], ["annots"], ["actions"], ["text-blocks", "1"], ["text"]]


def failed_opens(tool, tmp):
    """Failures of the commands on a missing file and on one that is no PDF."""
    failures = []
    junk = os.path.join(tmp, "junk.pdf")
    with open(junk, "wb") as f:
        f.write(b"not a PDF\n")
    for path in (os.path.join(tmp, "missing.pdf"), junk):
        for command in FAILED_OPENS:
            folder = tempfile.mkdtemp(dir=tmp)
            r = subprocess.run([tool, command[0], path] + command[1:], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=dict(ENV, TMPDIR=folder))
            left = os.listdir(folder)
            if r.returncode == 0 or left:
                failures.append("%s %s: exit %d, left in the temporary folder: %s" %
                                (" ".join(command), os.path.basename(path), r.returncode, left))
    return failures


def close(a, b):
    return a is not None and b is not None and all(abs(x - y) <= 0.01 for x, y in zip(a, b))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if not shutil.which("pdfinfo"):
        skips.missing_tool("pdfinfo")
        return SKIP
    tool = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, (objects, expected) in CASES.items():
            path = os.path.join(tmp, name + ".pdf")
            pdfwrite.write(path, objects)
            ours = tavro_pages(tool, path)
            count, boxes = pdfinfo_pages(path)
            if expected is not None and (count == 0 or len(boxes) < count or name == "media-box-without-area"):
                if count and count != len(expected):
                    failures.append("%s: pdfinfo lists %d pages, the row %d" % (name, count, len(expected)))
                reference = list(expected)
            else:
                if count != len(boxes):
                    failures.append("%s: pdfinfo lists %d pages with %d boxes" % (name, count, len(boxes)))
                reference = [boxes.get(n, (None, None)) for n in range(1, count + 1)]
            if len(ours) != len(reference):
                failures.append("%s: %d pages, expected %d" % (name, len(ours), len(reference)))
                continue
            for n, ((m, c), (rm, rc)) in enumerate(zip(ours, reference), 1):
                if not close(m, rm) or not close(c, rc):
                    failures.append("%s page %d: media %s crop %s, expected %s %s" % (name, n, m, c, rm, rc))
            print("%-36s %d pages" % (name, len(ours)))
        failures += failed_opens(tool, tmp)
    given = []
    for arg in sys.argv[2:]:
        if os.path.isdir(arg):
            for folder, _, names in sorted(os.walk(arg)):
                given += [os.path.join(folder, n) for n in sorted(names) if n.endswith(".pdf")]
        else:
            given.append(arg)
    for path in given:
        if run(["pdfinfo", path]).returncode != 0:
            continue  # pdfinfo cannot open it
        count, boxes = pdfinfo_pages(path)
        try:
            ours = tavro_pages(tool, path)
        except RuntimeError as e:
            failures.append(str(e))
            continue
        if len(ours) != count:
            failures.append("%s: %d pages, pdfinfo %d" % (path, len(ours), count))
            continue
        for n, (m, c) in enumerate(ours, 1):
            rm, rc = boxes.get(n, (None, None))
            if not close(m, rm) or not close(c, rc):
                failures.append("%s page %d: media %s crop %s, pdfinfo %s %s" % (path, n, m, c, rm, rc))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
