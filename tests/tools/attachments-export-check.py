#!/usr/bin/env python3
"""Checks tavro-tool attachments FILE --export-all DIR against pdfdetach
-saveall on a file with attachments added by qpdf --add-attachment:

  every exported file is byte-equal to the one pdfdetach saves
  a name such as "../x" lands under its reduced name ("x") inside DIR,
  and nothing is written outside DIR
  exporting onto an existing file fails and leaves that file unchanged,
  while the other attachments are still exported

Usage: attachments-export-check.py TAVRO_TOOL. Exits 77 (skipped) when
qpdf or pdfdetach is missing."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402

SKIP = 77


def run(args, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and r.returncode not in (0, 3):  # qpdf: 3 is success with warnings
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:500]))
    return r


def base_pdf(path):
    pdfwrite.write(path, {1: "<< /Type /Catalog /Pages 2 0 R >>", 2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}, binary_mark=False)


def listing(directory):
    out = []
    for root, _, files in os.walk(directory):
        out += [os.path.relpath(os.path.join(root, f), directory) for f in files]
    return sorted(out)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    t = sys.argv[1]
    if not all(shutil.which(x) for x in ("qpdf", "pdfdetach")):
        print("skipped: no qpdf/pdfdetach")
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "base.pdf")
        base_pdf(base)
        payload = os.path.join(tmp, "payload.bin")
        with open(payload, "wb") as f:
            f.write(bytes(range(256)) * 64 + b"end")
        text = os.path.join(tmp, "notes.txt")
        with open(text, "wb") as f:
            f.write("Zeile mit Umlaut \u00e4\n".encode("utf-8") * 50)
        pdf = os.path.join(tmp, "attached.pdf")
        run(["qpdf", base, pdf, "--add-attachment", payload, "--key=payload.bin", "--",
             "--add-attachment", text, "--key=up", "--filename=../x", "--",
             "--add-attachment", text, "--key=notes", "--filename=notes.txt", "--"])

        # The reference: pdfdetach into a nested folder, so that "../x" stays
        # inside the temporary folder wherever pdfdetach puts it.
        ref = os.path.join(tmp, "ref", "out")
        os.makedirs(ref)
        names = [l.partition(": ")[2] for l in run(["pdfdetach", "-list", pdf]).stdout.decode().splitlines()[1:]]
        run(["pdfdetach", "-saveall", "-o", ref, pdf])

        mine = os.path.join(tmp, "mine", "out")
        os.makedirs(mine)
        r = run([t, "attachments", pdf, "--export-all", mine], check=False)
        if r.returncode != 0:
            failures.append("export-all: exit %d: %s" % (r.returncode, r.stderr.decode(errors="replace")[:300]))
        expected = sorted(os.path.basename(n) for n in names)
        if listing(mine) != expected:
            failures.append("export-all wrote %r, expected %r" % (listing(mine), expected))
        if listing(os.path.join(tmp, "mine")) != ["out/" + n for n in expected]:
            failures.append("export-all wrote outside its folder: %r" % listing(os.path.join(tmp, "mine")))
        for n in names:
            theirs = os.path.normpath(os.path.join(ref, n))
            ours = os.path.join(mine, os.path.basename(n))
            if not os.path.exists(theirs) or not os.path.exists(ours):
                failures.append("%s: missing (pdfdetach %s, ours %s)" % (n, os.path.exists(theirs), os.path.exists(ours)))
                continue
            with open(theirs, "rb") as a, open(ours, "rb") as b:
                if a.read() != b.read():
                    failures.append("%s: bytes differ from pdfdetach" % n)

        # Onto an existing file: that one fails and stays, the others go on.
        again = os.path.join(tmp, "again")
        os.makedirs(again)
        with open(os.path.join(again, "payload.bin"), "wb") as f:
            f.write(b"old")
        r = run([t, "attachments", pdf, "--export-all", again], check=False)
        if r.returncode == 0:
            failures.append("export onto an existing file reported success")
        with open(os.path.join(again, "payload.bin"), "rb") as f:
            if f.read() != b"old":
                failures.append("export replaced an existing file")
        if listing(again) != expected:
            failures.append("after a refused export the folder holds %r, expected %r" % (listing(again), expected))
    for f in failures:
        print("FAIL " + f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
