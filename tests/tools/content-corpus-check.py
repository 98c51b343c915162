#!/usr/bin/env python3
"""Checks tavro-tool's content round trip on the sample corpus, qpdf's
rewrites of it and the inline-image fixtures:

  rewrite-content OUT  passes qpdf --check; renders every page (up to
                       MAX_PAGES) byte-identical to the input with
                       pdftoppm -r 100; pdfimages -list gives the same images
                       and encodings; ops of every page equal the input's
                       (a raw inline image may gain a lossless filter); a
                       second rewrite gives byte-identical content streams.

Usage: content-corpus-check.py TAVRO_TOOL CORPUS_DIR [FIXTURE_DIR]. Exits 77
(skipped) when the corpus or a reference tool is missing."""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import skips

SKIP = 77
MAX_PAGES = 4
PASSWORDS = {"encrypted-aes-128-pw-dev.pdf": "dev", "encrypted-rc4-128-pw-dev.pdf": "dev"}


def run(args, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and r.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:500]))
    return r


def pw_args(tool_style, password):
    if not password:
        return []
    return ["--password", password] if tool_style == "tool" else (
        ["-upw", password] if tool_style == "poppler" else ["--password=" + password])


def page_count(path, password):
    out = run(["pdfinfo"] + pw_args("poppler", password) + [path]).stdout.decode(errors="replace")
    m = re.search(r"^Pages:\s+(\d+)", out, re.M)
    return int(m.group(1)) if m else 0


def renders(path, pages, password, tmp, tag):
    prefix = os.path.join(tmp, tag)
    run(["pdftoppm", "-r", "100", "-l", str(pages)] + pw_args("poppler", password) + [path, prefix])
    out = {}
    for name in sorted(os.listdir(tmp)):
        if name.startswith(tag + "-"):
            with open(os.path.join(tmp, name), "rb") as f:
                out[name[len(tag):]] = hashlib.sha256(f.read()).hexdigest()
            os.remove(os.path.join(tmp, name))
    return out


def images(path, password):
    out = run(["pdfimages", "-list"] + pw_args("poppler", password) + [path]).stdout.decode(errors="replace")
    rows = []
    for line in out.splitlines()[2:]:
        f = line.split()
        if len(f) >= 9:
            rows.append(tuple(f[0:9]))  # page num type width height color comp bpc enc
    return rows


def ops(tool, path, page, password):
    return run([tool, "ops"] + pw_args("tool", password) + [path, str(page)]).stdout


def content_streams(path, pages, password):
    """The decoded content of each page, through qpdf."""
    out = []
    for p in range(1, pages + 1):
        r = run(["qpdf", "--show-pages", "--with-images"] + pw_args("qpdf", password) + [path])
        break
    text = r.stdout.decode(errors="replace")
    for m in re.finditer(r"content:\s*\n((?:\s+\d+ \d+ R\n)+)", text):
        for ref in m.group(1).split("\n"):
            ref = ref.strip()
            if ref:
                num = ref.split()[0]
                out.append(run(["qpdf", "--show-object=" + num, "--filtered-stream-data"] +
                               pw_args("qpdf", password) + [path]).stdout)
    return out


RAW_IMAGE = re.compile(rb"^BI ID EI << (.*) >> data \d+ [0-9a-f]+ (ctm .*)$")
LOSSLESS = re.compile(rb"^ /F /(Fl|LZW|CCF)( /DP << [^<>]* >>)?$")


def same_ops(before, after):
    """Equal dumps, except that a raw inline image may come back coded with
    a lossless filter (its samples are compared by the renders)."""
    a, b = before.split(b"\n"), after.split(b"\n")
    if len(a) != len(b):
        return False
    for x, y in zip(a, b):
        if x == y:
            continue
        mx, my = RAW_IMAGE.match(x), RAW_IMAGE.match(y)
        if not mx or not my or mx.group(2) != my.group(2):
            return False
        was, now = mx.group(1), my.group(1)
        if re.search(rb"/(F|Filter) ", was + b" ") or not now.startswith(was):
            return False
        if not LOSSLESS.match(now[len(was):]):
            return False
    return True


def check(tool, path, tmp, password):
    problems = []
    name = os.path.basename(path)
    out1 = os.path.join(tmp, "out1.pdf")
    out2 = os.path.join(tmp, "out2.pdf")
    r = run([tool, "rewrite-content"] + pw_args("tool", password) + [path, out1], check=False)
    if r.returncode != 0:
        return ["%s: rewrite-content failed: %s" % (name, r.stderr.decode(errors="replace")[:300])]
    chk = run(["qpdf", "--check"] + pw_args("qpdf", password) + [out1], check=False)
    if chk.returncode != 0 or b"No syntax or stream encoding errors" not in chk.stdout:
        problems.append("%s: qpdf --check: %s" % (name, chk.stdout.decode(errors="replace")[-300:]))
    pages = min(page_count(path, password), MAX_PAGES)
    if renders(path, pages, password, tmp, "a") != renders(out1, pages, password, tmp, "b"):
        problems.append("%s: pdftoppm renders differ" % name)
    if images(path, password) != images(out1, password):
        problems.append("%s: pdfimages -list differs" % name)
    for p in range(1, pages + 1):
        if not same_ops(ops(tool, path, p, password), ops(tool, out1, p, password)):
            problems.append("%s: ops of page %d differ" % (name, p))
    run([tool, "rewrite-content"] + pw_args("tool", password) + [out1, out2])
    if content_streams(out1, pages, password) != content_streams(out2, pages, password):
        problems.append("%s: a second rewrite changed the content streams" % name)
    return problems


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    tool, corpus = sys.argv[1], sys.argv[2]
    fixtures = sys.argv[3] if len(sys.argv) > 3 else None
    if not os.path.isdir(corpus):
        skips.input_absent("the sample corpus " + corpus)
        return SKIP
    for t in ("qpdf", "pdftoppm", "pdfimages", "pdfinfo"):
        if not shutil.which(t):
            skips.missing_tool(t)
            return SKIP
    files = sorted(os.path.join(corpus, f) for f in os.listdir(corpus) if f.endswith(".pdf"))
    if fixtures and os.path.isdir(fixtures):
        files += sorted(os.path.join(fixtures, f) for f in os.listdir(fixtures) if f.endswith(".pdf"))
    problems = []
    with tempfile.TemporaryDirectory(prefix="tavro-content-") as tmp:
        for path in files:
            password = PASSWORDS.get(os.path.basename(path))
            variants = [path]
            if not password:
                for opt, tag in (("--qdf", "qdf"), ("--object-streams=generate", "objstm")):
                    v = os.path.join(tmp, "%s-%s" % (tag, os.path.basename(path)))
                    if run(["qpdf", opt, path, v], check=False).returncode in (0, 3):
                        variants.append(v)
            for v in variants:
                try:
                    problems += check(tool, v, tmp, password)
                except RuntimeError as e:
                    problems.append("%s: %s" % (os.path.basename(v), e))
    for p in problems:
        print(p)
    print("%d files checked, %d problems" % (len(files), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
