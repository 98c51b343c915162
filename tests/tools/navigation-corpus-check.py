#!/usr/bin/env python3
"""Checks the navigation commands of tavro-tool against qpdf and poppler on
the sample corpus, on corpus files with attachments added by
qpdf --add-attachment, and on a generated file with page labels, a nested
outline with named destinations and a UTF-16 document information title:

  outline      titles and target pages match the "outlines" of qpdf --json
  labels       match the "pagelabels" of qpdf --json
  attachments  names and sizes, and attachment's bytes, match
               qpdf --list-attachments / --show-attachment
  info         Info lines match pdfinfo (dates in UTC)
  rewrite      of the generated files passes qpdf --check and keeps every
               object of qpdf --json equal

Usage: navigation-corpus-check.py TAVRO_TOOL CORPUS_DIR. Exits 77 (skipped)
when the corpus or a reference tool is missing."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import pdfwrite
import skips

SKIP = 77
PASSWORDS = {"encrypted-aes-128-pw-dev.pdf": "dev", "encrypted-rc4-128-pw-dev.pdf": "dev"}
ENV = dict(os.environ, TZ="UTC", LC_ALL="C")


def run(args, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
    if check and r.returncode not in (0, 3):  # qpdf: 3 is success with warnings
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:500]))
    return r


def tool(t, cmd, path, password, *more):
    return run([t, cmd] + (["--password", password] if password else []) + [path] + list(more)).stdout


def qpdf_json(path, password, *keys):
    args = ["qpdf", "--json=2"] + ["--json-key=" + k for k in keys]
    return json.loads(run(args + (["--password=" + password] if password else []) + [path]).stdout)


def qpdf_outline(path, password):
    out = []

    def walk(items, depth):
        for it in items:
            page = it.get("destpageposfrom1")
            out.append((depth, it.get("title", ""), page))
            walk(it.get("kids", []), depth + 1)

    walk(qpdf_json(path, password, "outlines")["outlines"], 0)
    return out


def tool_outline(t, path, password):
    out = []
    for line in tool(t, "outline", path, password).decode().splitlines():
        depth = (len(line) - len(line.lstrip(" "))) // 2
        title, _, target = line.strip(" ").rpartition(" -> ")
        page = int(target.split()[1]) if target.startswith("page ") else None
        out.append((depth, title, page))
    return out


def roman(n):
    digits = [(1000, "m"), (900, "cm"), (500, "d"), (400, "cd"), (100, "c"), (90, "xc"), (50, "l"), (40, "xl"),
              (10, "x"), (9, "ix"), (5, "v"), (4, "iv"), (1, "i")]
    s = ""
    for v, t in digits:
        while n >= v:
            s, n = s + t, n - v
    return s


def qpdf_text(value):
    return value[2:] if isinstance(value, str) and value.startswith("u:") else value


def qpdf_labels(path, password, count):
    ranges = qpdf_json(path, password, "pagelabels")["pagelabels"]
    labels = [str(i + 1) for i in range(count)]
    for r, entry in enumerate(ranges):
        start = entry["index"]
        end = ranges[r + 1]["index"] if r + 1 < len(ranges) else count
        label = entry["label"]
        style, prefix, first = label.get("/S"), qpdf_text(label.get("/P", "")), label.get("/St", 1)
        for p in range(start, min(end, count)):
            n = first + p - start
            num = {"/D": str(n), "/r": roman(n), "/R": roman(n).upper(),
                   "/a": chr(97 + (n - 1) % 26) * ((n - 1) // 26 + 1),
                   "/A": chr(65 + (n - 1) % 26) * ((n - 1) // 26 + 1)}.get(style, "")
            labels[p] = prefix + num
    return labels


def tool_labels(t, path, password):
    return [line.partition(" ")[2] for line in tool(t, "labels", path, password).decode().splitlines()]


INFO_KEYS = {"Title": "title", "Author": "author", "Subject": "subject", "Keywords": "keywords",
             "Creator": "creator", "Producer": "producer", "CreationDate": "created", "ModDate": "modified"}


def pdfinfo_info(path, password):
    out = run(["pdfinfo"] + (["-upw", password] if password else []) + [path]).stdout.decode("utf-8", "replace")
    info = {}
    for line in out.splitlines():
        key, sep, value = line.partition(":")
        if sep and key in INFO_KEYS:
            info[INFO_KEYS[key]] = value.strip()
    return info


def tool_info(t, path, password):
    info = {}
    for line in tool(t, "info", path, password).decode("utf-8", "replace").splitlines():
        key, sep, value = line.partition(":")
        if sep and key in INFO_KEYS.values():
            info[key] = value.strip()
    return info


def qpdf_objects(path):
    args = ["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline", "--decode-level=none", path]
    objects = json.loads(run(args).stdout)["qpdf"][1]
    return {k: v for k, v in objects.items() if k.startswith("obj:")}


def generated_pdf(path):
    """Six pages: roman front matter, then decimal from 1 with a prefix; a
    nested outline with explicit, named, go-to and URI targets; a UTF-16 title and
    a custom Info key."""
    objs = {}
    kids = " ".join("%d 0 R" % (10 + i) for i in range(6))
    objs[1] = ("<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /Names << /Dests 9 0 R >> "
               "/PageLabels << /Nums [0 << /S /r >> 2 << /S /D /P (Ch-) >> 5 << /S /A /St 27 >>] >> >>")
    objs[2] = "<< /Type /Pages /Kids [%s] /Count 6 >>" % kids
    for i in range(6):
        objs[10 + i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"
    objs[3] = "<< /Type /Outlines /First 4 0 R /Last 6 0 R /Count 4 >>"
    objs[4] = "<< /Title (Preface) /Parent 3 0 R /Next 5 0 R /Dest [11 0 R /XYZ null null 0] >>"
    objs[5] = ("<< /Title (Chapter) /Parent 3 0 R /Prev 4 0 R /Next 6 0 R /First 7 0 R /Last 8 0 R /Count 2 "
               "/A << /S /GoTo /D [12 0 R /Fit] >> >>")
    objs[7] = "<< /Title (Section one) /Parent 5 0 R /Next 8 0 R /Dest [13 0 R /FitH 100] /C [0 0 1] >>"
    objs[8] = "<< /Title (Link) /Parent 5 0 R /Prev 7 0 R /A << /S /URI /URI (https://example.org/) >> >>"
    objs[6] = "<< /Title (Appendix) /Parent 3 0 R /Prev 5 0 R /Dest (app) >>"
    objs[9] = "<< /Names [(app) [15 0 R /Fit] (chap) << /D [12 0 R /Fit] >>] >>"
    objs[20] = ("<< /Title <FEFF004B00F6006C006E> /Author (Ren\351) /Company (ACME) "
                "/CreationDate (D:20240301120000+01'00') /ModDate (D:20240302101500Z) >>")
    pdfwrite.write(path, objs, trailer="/Root 1 0 R /Info 20 0 R", binary_mark=False)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    t, corpus = sys.argv[1], sys.argv[2]
    if skips.need_tools(("qpdf", "pdfinfo")):
        return SKIP
    if not os.path.isdir(corpus):
        return skips.input_absent("the sample corpus " + corpus)
    files = sorted(os.path.join(corpus, f) for f in os.listdir(corpus) if f.endswith(".pdf"))
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        made = os.path.join(tmp, "generated.pdf")
        generated_pdf(made + ".raw")
        run(["qpdf", made + ".raw", made])
        payload = os.path.join(tmp, "payload.bin")
        with open(payload, "wb") as f:
            f.write(bytes(range(256)) * 40 + b"end")
        attached = []
        for f in files[:4] + [made]:
            if os.path.basename(f) in PASSWORDS:
                continue
            out = os.path.join(tmp, "att-" + os.path.basename(f))
            run(["qpdf", f, out, "--add-attachment", payload, "--key=payload.bin", "--mimetype=application/x-test",
                 "--", "--add-attachment", made + ".raw", "--key=second file.pdf", "--"])
            attached.append(out)
        checks = [(f, PASSWORDS.get(os.path.basename(f))) for f in files + [made] + attached]
        for path, password in checks:
            name = os.path.basename(path)
            try:
                count = json.loads(run(["qpdf", "--show-npages"] + (["--password=" + password] if password else [])
                                       + [path]).stdout or b"0")
                want, got = qpdf_outline(path, password), tool_outline(t, path, password)
                if want != got:
                    failures.append("%s: outline %r, qpdf %r" % (name, got, want))
                want, got = qpdf_labels(path, password, count), tool_labels(t, path, password)
                if want != got:
                    failures.append("%s: labels %r, qpdf %r" % (name, got, want))
                want, got = pdfinfo_info(path, password), tool_info(t, path, password)
                if want != got:
                    failures.append("%s: info %r, pdfinfo %r" % (name, got, want))
                listed = run(["qpdf", "--list-attachments"] + (["--password=" + password] if password else [])
                             + [path]).stdout.decode()
                keys = [l.split(" -> ")[0] for l in listed.splitlines() if " -> " in l]
                sizes = {}
                for key in keys:
                    data = run(["qpdf", "--show-attachment=" + key] + (["--password=" + password] if password else [])
                               + [path]).stdout
                    sizes[key] = len(data)
                    mine = tool(t, "attachment", path, password, key)
                    if mine != data:
                        failures.append("%s: attachment %s differs (%d bytes, qpdf %d)" % (name, key, len(mine),
                                                                                            len(data)))
                got = {}
                for line in tool(t, "attachments", path, password).decode().splitlines():
                    key, _, size = line.rpartition(" ")
                    got[key] = int(size)
                if got != sizes:
                    failures.append("%s: attachments %r, qpdf %r" % (name, got, sizes))
            except (RuntimeError, ValueError) as e:
                failures.append("%s: %s" % (name, e))
        for path in [made] + attached:
            out = path + ".rewritten.pdf"
            try:
                run([t, "rewrite", path, out])
                check = run(["qpdf", "--check", out], check=False)
                if check.returncode != 0:
                    failures.append("%s: rewrite fails qpdf --check: %s" % (os.path.basename(path),
                                                                           check.stdout.decode()[-300:]))
                else:
                    before, after = qpdf_objects(path), qpdf_objects(out)
                    # An update can only state a newer version in the catalog,
                    # and names its producer where Info names none.
                    for key, value in after.items():
                        inner = value.get("value")
                        if isinstance(inner, dict) and key in before:
                            old = before[key].get("value", {})
                            if inner.get("/Type") == "/Catalog" and "/Version" not in old:
                                inner.pop("/Version", None)
                            if "/Producer" not in old and "/Producer" in inner and "/Type" not in inner:
                                inner.pop("/Producer", None)
                    changed = [k for k in before if before[k] != after.get(k)]
                    if changed:
                        failures.append("%s: rewrite changed %s" % (os.path.basename(path), ", ".join(changed[:5])))
            except RuntimeError as e:
                failures.append("%s: %s" % (os.path.basename(path), e))
    for f in failures:
        print("FAIL " + f)
    print("%d files, %d failures" % (len(checks), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
