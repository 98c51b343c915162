#!/usr/bin/env python3
"""Checks the typed-walk commands of tavro-tool on the sample corpus and on
qpdf's rewrites of it (--qdf, --object-streams=generate, --linearize):

  pages    matches pdfinfo -box (boxes within 0.01, rotation)
  rewrite  (incremental and --full) passes qpdf --check, keeps every object
           of qpdf --json equal to the input's, and renders the first pages
           byte-identical with pdftoppm -r 36.

Usage: typed-corpus-check.py TAVRO_TOOL CORPUS_DIR. Exits 77 (skipped) when
the corpus or a reference tool is missing."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import skips

SKIP = 77
MAX_PAGES = 3
PASSWORDS = {"encrypted-aes-128-pw-dev.pdf": "dev", "encrypted-rc4-128-pw-dev.pdf": "dev"}


def run(args, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and r.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:500]))
    return r


def pdfinfo_pages(path, count, password):
    args = ["pdfinfo", "-box", "-f", "1", "-l", str(count)]
    if password:
        args += ["-upw", password]
    out = run(args + [path]).stdout.decode(errors="replace")
    pages = {}
    for line in out.splitlines():
        m = re.match(r"Page\s+(\d+)\s+(MediaBox|CropBox|rot):\s+(.*)", line)
        if m:
            page = pages.setdefault(int(m.group(1)), {})
            page[m.group(2)] = [float(v) for v in m.group(3).split()]
    m = re.search(r"^Pages:\s+(\d+)", out, re.M)
    return (int(m.group(1)) if m else 0), pages


def tool_pages(tool, path, password):
    args = [tool, "pages"] + (["--password", password] if password else []) + [path]
    pages = {}
    for line in run(args).stdout.decode().splitlines():
        f = line.split()
        pages[int(f[0])] = {"MediaBox": [float(v) for v in f[2:6]], "CropBox": [float(v) for v in f[7:11]],
                            "rot": [float(f[12])]}
    return pages


def qpdf_objects(path, password):
    args = ["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline", "--decode-level=none"]
    args += (["--password=" + password] if password else []) + [path]
    objects = json.loads(run(args).stdout)["qpdf"][1]
    # What a rewrite may change: the trailer (ID, Prev, Size) and the
    # cross-reference streams it adds or drops.
    objects.pop("trailer", None)
    for key in list(objects):
        stream = objects[key].get("stream")
        if stream and stream.get("dict", {}).get("/Type") == "/XRef":
            del objects[key]
    return objects


def is_container(value):
    """Object streams and the encryption dictionary, which a full save makes anew."""
    d = value.get("stream", {}).get("dict") or value.get("value")
    return isinstance(d, dict) and (d.get("/Type") == "/ObjStm" or d.get("/Filter") == "/Standard")


def render(path, pages, password, prefix):
    args = ["pdftoppm", "-r", "36", "-f", "1", "-l", str(pages)] + (["-upw", password] if password else [])
    run(args + [path, prefix])
    return sorted(f for f in os.listdir(os.path.dirname(prefix)) if f.startswith(os.path.basename(prefix)))


def check_file(tool, path, password, work, failures):
    name = os.path.basename(path)
    count, expected = pdfinfo_pages(path, MAX_PAGES, password)
    got = tool_pages(tool, path, password)
    if len(got) != count:
        failures.append("%s: %d pages, pdfinfo says %d" % (name, len(got), count))
    for n, want in expected.items():
        have = got.get(n)
        if not have:
            failures.append("%s: page %d missing" % (name, n))
            continue
        for key in ("MediaBox", "CropBox", "rot"):
            if any(abs(a - b) > 0.01 for a, b in zip(have[key], want.get(key, []))):
                failures.append("%s: page %d %s %s, pdfinfo %s" % (name, n, key, have[key], want.get(key)))
    before = qpdf_objects(path, password)
    reference = render(path, min(count, MAX_PAGES), password, os.path.join(work, "ref-page"))
    for mode in ([], ["--full"]):
        out = os.path.join(work, "out.pdf")
        args = [tool, "rewrite"] + (["--password", password] if password else []) + [path, out] + mode
        r = run(args, check=False)
        label = "%s rewrite%s" % (name, " --full" if mode else "")
        if r.returncode != 0 and mode and b"ERR_OBJ_NOT_SUPPORTED_OPERATION" in r.stderr:
            print("note: %s: the file layer cannot write this encryption anew" % label)
            continue
        if r.returncode != 0:
            failures.append("%s: exit %d: %s" % (label, r.returncode, r.stderr.decode(errors="replace")[:300]))
            continue
        qc = run(["qpdf", "--check"] + (["--password=" + password] if password else []) + [out], check=False)
        if qc.returncode not in (0, 3):  # 3: warnings only
            failures.append("%s: qpdf --check: %s" % (label, qc.stdout.decode(errors="replace")[-300:]))
        after = qpdf_objects(out, password)
        # An update can only state a newer version in the catalog.
        for key, value in after.items():
            inner = value.get("value")
            if isinstance(inner, dict) and inner.get("/Type") == "/Catalog" and key in before:
                if "/Version" not in before[key].get("value", {}):
                    inner.pop("/Version", None)
        for key, value in before.items():
            if mode and is_container(value):
                continue  # a full save writes objects on their own and its own encryption dictionary
            if after.get(key) != value:
                failures.append("%s: %s differs: %s / %s" % (label, key, str(value)[:120], str(after.get(key))[:120]))
        images = render(out, min(count, MAX_PAGES), password, os.path.join(work, "new-page"))
        for a, b in zip(reference, images):
            with open(os.path.join(work, a), "rb") as fa, open(os.path.join(work, b), "rb") as fb:
                if fa.read() != fb.read():
                    failures.append("%s: %s renders differently" % (label, b))
        if len(images) != len(reference):
            failures.append("%s: %d pages rendered, %d before" % (label, len(images), len(reference)))
        for f in images:
            os.remove(os.path.join(work, f))
        os.remove(out)
    for f in reference:
        os.remove(os.path.join(work, f))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, corpus = sys.argv[1], sys.argv[2]
    if not os.path.isdir(corpus):
        skips.input_absent("the sample corpus " + corpus)
        return SKIP
    for t in ("qpdf", "pdfinfo", "pdftoppm"):
        if not shutil.which(t):
            skips.missing_tool(t)
            return SKIP
    failures = []
    with tempfile.TemporaryDirectory(prefix="tavro-typed-") as work:
        for name in sorted(os.listdir(corpus)):
            if not name.endswith(".pdf"):
                continue
            source = os.path.join(corpus, name)
            password = PASSWORDS.get(name)
            variants = [(source, name)]
            for flag, tag in (("--qdf", "qdf"), ("--object-streams=generate", "objstm"), ("--linearize", "lin")):
                made = os.path.join(work, "%s-%s" % (tag, name))
                args = ["qpdf", flag] + (["--password=" + password] if password else []) + [source, made]
                if run(args, check=False).returncode in (0, 3):
                    variants.append((made, "%s-%s" % (tag, name)))
            for path, label in variants:
                try:
                    check_file(tool, path, password, work, failures)
                except Exception as e:  # a tool that failed outright
                    failures.append("%s: %s" % (label, e))
    for f in failures:
        print(f)
    print("%d problems" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
