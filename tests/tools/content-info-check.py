#!/usr/bin/env python3
"""Checks `tavro-tool content-info` against poppler and qpdf on the sample
corpus: a page has `bitmap` exactly when `pdfimages -list -f N -l N` lists an
image or stencil mask on it, `text` exactly when `pdftotext -f N -l N` gives
text other than white space (invisible text counted, so the tool runs with
--invisible-text), and `form` exactly when `qpdf --json` places a form field
on it. Every page line must also say `valid`.

Usage: content-info-check.py TAVRO_TOOL CORPUS_DIR. Exits 77 (skipped) when
the corpus, pdfimages, pdftotext or qpdf is missing."""
import json
import os
import shutil
import subprocess
import sys

SKIP = 77
PASSWORDS = {"encrypted-aes-128-pw-dev.pdf": "dev", "encrypted-rc4-128-pw-dev.pdf": "dev"}


def run(args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if r.returncode not in (0, 3):  # qpdf exits 3 after warnings
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:500]))
    return r.stdout.decode(errors="replace")


def page_count(path, password):
    args = ["qpdf", "--show-npages"] + (["--password=" + password] if password else []) + [path]
    return int(run(args).strip())


def poppler_bitmap(path, password, n):
    args = ["pdfimages", "-list", "-f", str(n), "-l", str(n)] + (["-upw", password] if password else []) + [path]
    for line in run(args).splitlines()[2:]:
        f = line.split()
        if len(f) > 2 and f[2] in ("image", "stencil"):
            return True
    return False


def poppler_text(path, password, n):
    args = ["pdftotext", "-f", str(n), "-l", str(n)] + (["-upw", password] if password else []) + [path, "-"]
    return run(args).strip() != ""


def qpdf_form_pages(path, password):
    args = ["qpdf", "--json", "--json-key=acroform"] + (["--password=" + password] if password else []) + [path]
    fields = json.loads(run(args)).get("acroform", {}).get("fields", [])
    return {f.get("pageposfrom1") for f in fields}


def tool_pages(tool, path, password):
    args = [tool, "content-info", "--invisible-text"] + (["--password", password] if password else []) + [path]
    pages = {}
    for line in run(args).splitlines():
        head, _, flags = line.partition(":")
        if head.startswith("page "):
            pages[int(head[5:])] = set(flags.split())
    return pages


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, corpus = sys.argv[1], sys.argv[2]
    if not os.path.isdir(corpus):
        print("skipped: the corpus %s is missing" % corpus)
        return SKIP
    for t in ("pdfimages", "pdftotext", "qpdf"):
        if shutil.which(t) is None:
            print("skipped: %s is not installed" % t)
            return SKIP
    failures = 0
    checked = 0
    for name in sorted(os.listdir(corpus)):
        if not name.endswith(".pdf"):
            continue
        path = os.path.join(corpus, name)
        password = PASSWORDS.get(name)
        pages = tool_pages(tool, path, password)
        forms = qpdf_form_pages(path, password)
        count = page_count(path, password)
        if sorted(pages) != list(range(1, count + 1)):
            print("FAIL %s: pages %s, expected 1-%d" % (name, sorted(pages), count))
            failures += 1
            continue
        for n in range(1, count + 1):
            flags = pages[n]
            expected = {"bitmap": poppler_bitmap(path, password, n), "text": poppler_text(path, password, n),
                        "form": n in forms}
            if "valid" not in flags:
                print("FAIL %s page %d: not valid: %s" % (name, n, " ".join(sorted(flags))))
                failures += 1
            for key, want in expected.items():
                if (key in flags) != want:
                    print("FAIL %s page %d: %s is %s, poppler/qpdf say %s" % (name, n, key, key in flags, want))
                    failures += 1
            checked += 1
    print("%d pages checked, %d failures" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
