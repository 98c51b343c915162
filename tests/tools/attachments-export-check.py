#!/usr/bin/env python3
"""Checks tavro-tool attachments FILE --export-all DIR against pdfdetach
-saveall on a file with attachments added by qpdf --add-attachment:

  every exported file is byte-equal to the one pdfdetach saves
  a name such as "../x" lands under its reduced name ("x") inside DIR,
  and nothing is written outside DIR
  exporting onto an existing file fails and leaves that file unchanged,
  while the other attachments are still exported

and on a file whose EmbeddedFiles tree holds an entry with an empty key and
names that reduce to one file name:

  attachments lists every key pdfdetach -list and qpdf see, the empty one too
  --export-all writes every file, the later ones of one name as
  "name (2).ext", "name (3).ext", each equal (cmp) to what was embedded and to
  what pdfdetach -save gives for it

Usage: attachments-export-check.py TAVRO_TOOL. Exits 77 (skipped) when
qpdf or pdfdetach is missing."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77


def run(args, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and r.returncode not in (0, 3):  # qpdf: 3 is success with warnings
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:500]))
    return r


def base_pdf(path):
    pdfwrite.write(path, {1: "<< /Type /Catalog /Pages 2 0 R >>", 2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}, binary_mark=False)


# (key, file name, bytes) in tree order, and the files export-all is to write
# for them, in the same order.
COLLIDING = [
    (b"", b"empty.bin", b"\x00\xff" * 300),
    (b"a", b"same.txt", b"first same\n"),
    (b"b", b"sub/same.txt", b"second same, from a folder\n"),
    (b"c", b"..\\same.txt", b"third same\n"),
    (b"d", b"same", b"no extension\n"),
    (b"e", b"same", b"no extension either\n"),
]
COLLIDING_FILES = ["empty.bin", "same.txt", "same (2).txt", "same (3).txt", "same", "same (2)"]


def colliding_pdf(path):
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 4 0 R >> >>",
               2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}
    names = b""
    for i, (key, name, data) in enumerate(COLLIDING):
        spec, stream = 10 + 2 * i, 11 + 2 * i
        names += b"(%s) %d 0 R " % (key, spec)
        objects[spec] = b"<< /Type /Filespec /F (%s) /EF << /F %d 0 R >> >>" % (name.replace(b"\\", b"\\\\"),
                                                                               stream)
        objects[stream] = pdfwrite.stream(b"/Type /EmbeddedFile", data)
    objects[4] = b"<< /Names [" + names + b"] >>"
    pdfwrite.write(path, objects)


def check_colliding(t, tmp, failures):
    pdf = os.path.join(tmp, "colliding.pdf")
    colliding_pdf(pdf)
    listed = run(["pdfdetach", "-list", pdf]).stdout.decode().splitlines()[1:]
    if len(listed) != len(COLLIDING):
        failures.append("colliding: pdfdetach lists %d files, the fixture holds %d" % (len(listed), len(COLLIDING)))
        return
    r = run([t, "attachments", pdf], check=False)
    keys = [l.rpartition(" ")[0] for l in r.stdout.decode().splitlines()]
    expected_keys = [k.decode() for k, _, _ in COLLIDING]
    if r.returncode != 0 or keys != expected_keys:
        failures.append("colliding: attachments listed %r (exit %d), expected %r" % (keys, r.returncode, expected_keys))
    qpdf_keys = [l.split(" -> ")[0] for l in run(["qpdf", "--list-attachments", pdf]).stdout.decode().splitlines()
                 if " -> " in l]
    if qpdf_keys != expected_keys:
        failures.append("colliding: qpdf lists %r, expected %r" % (qpdf_keys, expected_keys))

    out = os.path.join(tmp, "colliding-out")
    os.makedirs(out)
    r = run([t, "attachments", pdf, "--export-all", out], check=False)
    if r.returncode != 0:
        failures.append("colliding: export-all exit %d: %s" % (r.returncode, r.stderr.decode(errors="replace")[:300]))
    if listing(out) != sorted(COLLIDING_FILES):
        failures.append("colliding: export-all wrote %r, expected %r" % (listing(out), sorted(COLLIDING_FILES)))
        return
    for i, ((key, _, data), name) in enumerate(zip(COLLIDING, COLLIDING_FILES), 1):
        embedded = os.path.join(tmp, "embedded-%d" % i)
        with open(embedded, "wb") as f:
            f.write(data)
        theirs = os.path.join(tmp, "pdfdetach-%d" % i)
        run(["pdfdetach", "-save", str(i), "-o", theirs, pdf])
        for other, what in ((embedded, "what was embedded"), (theirs, "pdfdetach -save %d" % i)):
            if run(["cmp", os.path.join(out, name), other], check=False).returncode != 0:
                failures.append("colliding: %s (key %r) differs from %s" % (name, key, what))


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
    if skips.need_tools(("qpdf", "pdfdetach", "cmp")):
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
        line = "attachments: %s: exists" % os.path.join(again, "payload.bin")
        if line not in r.stderr.decode(errors="replace").splitlines():
            failures.append("the refused export did not report %r: %r" % (line, r.stderr[:300]))

        check_colliding(t, tmp, failures)
    for f in failures:
        print("FAIL " + f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
