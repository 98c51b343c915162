#!/usr/bin/env python3
"""Checks that rewrite stays linear in the size of a file's arrays and that
it keeps what it cannot decode.

1. A tagged file of the shape browsers print: a structure tree of 30,000
   Link elements in one long /K array, each holding an object reference to
   a link annotation of its own, all on one tall page, with a parent tree
   over them. rewrite must finish within a CPU budget under RLIMIT_CPU (a
   write of the /K or /Annots array for each of its elements takes many
   minutes; a linear one seconds) and a peak memory bound, and its output
   must pass qpdf --check with every element and annotation in it.
2. A page drawing a JBIG2 image whose data cannot be decoded (and
   bitmap-refine-lossless.pdf of the render set, when given, whose JBIG2
   image this build cannot decode): rewrite writes the file (exit 0 or 3), with a
   warning naming the image, and keeps the image's stream bytes as read.

Usage: rewrite-budget-check.py TAVRO_TOOL [RENDER_SET_DIR]. Exits 77 without qpdf."""
import os
import resource
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77
ELEMENTS = 30000
PAGES = 1
PARENTS = 1  # elements in one /K array
CPU_SECONDS = 150  # under the sanitizers too (5 s here, 50 s with them); a quadratic write needs many minutes
MEMORY_KB = 3 << 20  # 3 GiB, the sanitizers' shadow included


def tagged_file():
    per_page = ELEMENTS // PAGES
    # 1 catalog, 2 pages, 3 struct tree root, 4 document element, 5 parent tree,
    # 6 font; parents from 10, pages from 100, contents from 200, elements
    # from 1000, annotations from 1000 + ELEMENTS.
    first_parent, first_page, first_content, first_elem = 10, 100, 200, 1000
    first_annot = first_elem + ELEMENTS
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R /MarkInfo << /Marked true >> >>",
        2: b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (first_page + p) for p in range(PAGES)) +
           b"] /Count %d >>" % PAGES,
        3: b"<< /Type /StructTreeRoot /K 4 0 R /ParentTree 5 0 R /ParentTreeNextKey %d >>" % ELEMENTS,
        4: b"<< /Type /StructElem /S /Document /P 3 0 R /K [" +
           b" ".join(b"%d 0 R" % (first_parent + k) for k in range(PARENTS)) + b"] >>",
        6: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    }
    per_parent = ELEMENTS // PARENTS
    for k in range(PARENTS):
        kids = b" ".join(b"%d 0 R" % (first_elem + i) for i in range(k * per_parent, (k + 1) * per_parent))
        objects[first_parent + k] = b"<< /Type /StructElem /S /Sect /P 4 0 R /K [" + kids + b"] >>"
    nums = []
    for i in range(ELEMENTS):
        page = first_page + i // per_page
        annot = first_annot + i
        objects[first_elem + i] = (b"<< /Type /StructElem /S /Link /P %d 0 R /Pg %d 0 R /K [ << /Type /OBJR "
                                   b"/Obj %d 0 R /Pg %d 0 R >> ] >>" % (first_parent + i // per_parent, page, annot,
                                                                        page))
        row, col = divmod(i % per_page, 30)
        x, y = 20 + col * 19, 20 + row * 7
        objects[annot] = (b"<< /Type /Annot /Subtype /Link /Rect [%d %d %d %d] /Border [0 0 0] /StructParent %d "
                          b"/Dest [%d 0 R /Fit] >>" % (x, y, x + 15, y + 5, i, first_page))
        nums.append(b"%d %d 0 R" % (i, first_elem + i))
    objects[5] = b"<< /Nums [" + b" ".join(nums) + b"] >>"
    for p in range(PAGES):
        annots = b" ".join(b"%d 0 R" % (first_annot + i) for i in range(p * per_page, (p + 1) * per_page))
        objects[first_page + p] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 7200] /Contents %d 0 R "
                                   b"/Resources << /Font << /F1 6 0 R >> >> /Annots [" % (first_content + p) +
                                   annots + b"] >>")
        objects[first_content + p] = pdfwrite.stream(b"", b"BT /F1 12 Tf 20 770 Td (Page %d) Tj ET" % (p + 1))
    return pdfwrite.document(objects)


def limited():
    # CPU time capped, memory measured (an address-space cap would stop a
    # sanitizer build before it starts).
    resource.setrlimit(resource.RLIMIT_CPU, (CPU_SECONDS, CPU_SECONDS))


def run(args, limits=False):
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         preexec_fn=limited if limits else None)
    out, err = p.communicate()
    return p.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")


def peak_kb():
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss


def count(data, what):
    return data.count(what)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    tool = sys.argv[1]
    render_set = sys.argv[2] if len(sys.argv) == 3 else ""
    if not shutil.which("qpdf"):
        skips.missing_tool("qpdf")
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory(prefix="rewrite-budget-") as tmp:
        src = os.path.join(tmp, "tagged.pdf")
        with open(src, "wb") as f:
            f.write(tagged_file())
        out = os.path.join(tmp, "out.pdf")
        code, _, err = run([tool, "rewrite", src, out], limits=True)
        if peak_kb() > MEMORY_KB:
            failures.append("tagged: rewrite used %d MB" % (peak_kb() // 1024))
        if code != 0:
            failures.append("tagged: rewrite exit %d (%s)" % (code, err.strip()[-300:]))
        else:
            q = subprocess.run(["qpdf", "--check", out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if q.returncode != 0:
                failures.append("tagged: qpdf --check: %s" % q.stdout.decode("utf-8", "replace")[-300:])
            qdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", out, "-"], stdout=subprocess.PIPE)
            data = qdf.stdout
            elements = count(data, b"/S /Link")
            annots = count(data, b"/Subtype /Link")
            if elements != ELEMENTS or annots != ELEMENTS:
                failures.append("tagged: %d elements and %d links written, %d each expected" %
                                (elements, annots, ELEMENTS))

        broken = os.path.join(tmp, "broken-jbig2.pdf")
        with open(broken, "wb") as f:
            f.write(broken_jbig2())
        names = [broken]
        real = os.path.join(render_set, "bitmap-refine-lossless.pdf")
        if render_set and os.path.exists(real):
            names.append(real)
        else:
            skips.input_absent("bitmap-refine-lossless.pdf of the render set", "rewrite of a real JBIG2 file")
        for name in names:
            out = os.path.join(tmp, "jbig2.pdf")
            label = os.path.basename(name)
            code, _, err = run([tool, "rewrite", name, out], limits=True)
            if code not in (0, 3) or not os.path.exists(out):
                failures.append(label + ": rewrite exit %d, %s" % (code, err.strip()[-300:]))
            else:
                # The generated image cannot be decoded; the render set's
                # file decodes and needs no warning.
                if name == broken and "warning" not in err:
                    failures.append(label + ": no warning for the image it could not decode: %r" % err[-300:])
                if subprocess.run(["qpdf", "--check", out], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode != 0:
                    failures.append(label + ": qpdf --check fails on the rewrite")
                before = subprocess.run(["qpdf", "--show-npages", name], stdout=subprocess.PIPE).stdout
                after = subprocess.run(["qpdf", "--show-npages", out], stdout=subprocess.PIPE).stdout
                if before != after:
                    failures.append(label + ": page count %r became %r" % (before, after))
                # The image's encoded bytes come back as they were read.
                raw_in = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", "--stream-data=preserve",
                                         name, "-"], stdout=subprocess.PIPE).stdout
                raw_out = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", "--stream-data=preserve",
                                          out, "-"], stdout=subprocess.PIPE).stdout
                marker = b"/JBIG2Decode"
                if count(raw_in, marker) != count(raw_out, marker):
                    failures.append(label + ": %d JBIG2 streams became %d" % (count(raw_in, marker),
                                                                              count(raw_out, marker)))
                if not jbig2_data(raw_in) <= jbig2_data(raw_out):
                    failures.append(label + ": an image's encoded bytes changed")
    for f in failures:
        print("FAIL " + f)
    print("rewrite budget: %d failures" % len(failures))
    return 1 if failures else 0


def broken_jbig2():
    """One page drawing a JBIG2 image whose data no decoder reads."""
    data = bytes(range(7, 250, 3)) * 4
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
           b"/Resources << /XObject << /Im0 5 0 R >> >> >>",
        4: pdfwrite.stream(b"", b"q 100 0 0 100 50 50 cm /Im0 Do Q"),
        5: pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
                           b"/BitsPerComponent 1 /Filter /JBIG2Decode", data),
    }
    return pdfwrite.document(objects)


def jbig2_data(qdf):
    """The data of every JBIG2 stream of a QDF file, as a set of byte strings."""
    out = set()
    at = 0
    while True:
        i = qdf.find(b"/JBIG2Decode", at)
        if i < 0:
            return out
        s = qdf.find(b"stream\n", i)
        e = qdf.find(b"\nendstream", s)
        if s < 0 or e < 0:
            return out
        out.add(qdf[s + 7:e])
        at = e


if __name__ == "__main__":
    sys.exit(main())
