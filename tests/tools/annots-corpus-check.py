#!/usr/bin/env python3
"""Checks the annotation and form-field commands of tavro-tool against qpdf
on the sample corpus, on qpdf --qdf copies of it, and on a generated file
with annotations of many subtypes (an unknown one, an empty ink stroke and a
direct annotation among them) and a field tree with inherited entries:

  annots   one line per page Annots entry, as the page objects of
           qpdf --json list them (numbers, subtypes, Rect in order)
  fields   one line per terminal field, as qpdf's "acroform" listing
           (full name, type, value; a password field's value hidden)
  types    every annotation and field a typed class, every appearance
           stream Stream_XObject_Form
  rewrite  of the generated file passes qpdf --check, keeps every object of
           qpdf --json equal and renders byte-identical with pdftoppm

Usage: annots-corpus-check.py TAVRO_TOOL CORPUS_DIR [fields]. With "fields"
only the field listing is checked. Exits 77 (skipped) when the corpus or a
reference tool is missing."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from pdfwrite import document, stream
import skips

SKIP = 77
PASSWORDS = {"encrypted-aes-128-pw-dev.pdf": "dev", "encrypted-rc4-128-pw-dev.pdf": "dev"}
ENV = dict(os.environ, TZ="UTC", LC_ALL="C")
PASSWORD_FLAG = 1 << 13


def run(args, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
    if check and r.returncode not in (0, 3):  # qpdf: 3 is success with warnings
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:500]))
    return r


def pw_args(password, flag="--password"):
    return [flag, password] if password else []


def qpdf_json(path, password, *keys):
    args = ["qpdf", "--json=2"] + ["--json-key=" + k for k in keys]
    args += (["--password=" + password] if password else []) + [path]
    return json.loads(run(args).stdout)


def qpdf_text(value):
    if isinstance(value, str) and (value.startswith("u:") or value.startswith("b:")):
        return value[2:]
    return value


def line_text(s):
    return s.replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def expected_annots(path, password):
    d = qpdf_json(path, password, "pages", "qpdf")
    objects = d["qpdf"][1]
    out = []
    for n, page in enumerate(d["pages"], 1):
        value = objects.get("obj:" + page["object"], {}).get("value", {})
        annots = value.get("/Annots", [])
        if isinstance(annots, str):  # an indirect array
            annots = objects.get("obj:" + annots, {}).get("value", [])
        for a in annots:
            if isinstance(a, str) and a.endswith(" R"):
                num, gen = a.split()[:2]
                annot = objects.get("obj:" + a, {}).get("value")
            else:
                num, gen, annot = "-", "-", a
            if not isinstance(annot, dict):
                continue
            subtype = annot.get("/Subtype", "-")
            subtype = subtype[1:] if isinstance(subtype, str) and subtype.startswith("/") else "-"
            rect = annot.get("/Rect", [0, 0, 0, 0])
            if not (isinstance(rect, list) and len(rect) == 4 and all(isinstance(v, (int, float)) for v in rect)):
                rect = [0, 0, 0, 0]
            x0, y0, x1, y1 = rect
            out.append((n, num, gen, subtype, [min(x0, x1), min(y0, y1), max(x0, x1), max(y0, y1)]))
    return out


def tool_annots(tool, path, password):
    out = []
    for line in run([tool, "annots"] + pw_args(password) + [path]).stdout.decode().splitlines():
        w = line.split()
        out.append((int(w[0]), w[1], w[2], w[3], [float(v) for v in w[4:8]]))
    return out


def expected_fields(path, password):
    fields = qpdf_json(path, password, "acroform")["acroform"]["fields"]
    out, seen = [], set()
    for f in fields:
        if f.get("fullname") in seen:  # one entry per widget
            continue
        seen.add(f.get("fullname"))
        ftype = (f.get("fieldtype") or "/-")[1:] or "-"
        value = f.get("value")
        if ftype == "Tx" and (f.get("fieldflags", 0) & PASSWORD_FLAG) and value is not None:
            shown = "(password)"
        elif value is None:
            shown = "-"
        elif isinstance(value, str) and value.startswith("/"):
            shown = value[1:]
        elif isinstance(value, str) and value.endswith(" R") and ftype == "Sig":
            shown = "(signature)"
        elif isinstance(value, list):
            shown = ";".join(line_text(qpdf_text(v)) for v in value)
        else:
            shown = line_text(qpdf_text(value))
        out.append("%s %s %s" % (line_text(f.get("fullname", "")), ftype, shown))
    return out


def tool_fields(tool, path, password):
    return run([tool, "fields"] + pw_args(password) + [path]).stdout.decode().splitlines()


def check_types(tool, path, password, failures, label):
    classes = {}
    for line in run([tool, "types"] + pw_args(password) + [path]).stdout.decode().splitlines():
        num, gen, name = line.split(" ", 2)
        classes["%s %s R" % (num, gen)] = name
    objects = qpdf_json(path, password, "qpdf")["qpdf"][1]
    for key, obj in objects.items():
        value = obj.get("value")
        if not isinstance(value, dict) or not key.startswith("obj:"):
            continue
        ref = key[4:]
        if value.get("/Type") == "/Page":
            annots = value.get("/Annots", [])
            for a in annots if isinstance(annots, list) else []:
                if isinstance(a, str) and a.endswith(" R"):
                    want = ("Dictionary_InteractiveForm_Field", "Dictionary_Annotation")
                    if classes.get(a) not in want:
                        failures.append("%s: annotation %s typed %s" % (label, a, classes.get(a)))
        ap = value.get("/AP")
        if isinstance(ap, dict):
            for entry in ap.values():
                refs = [entry] if isinstance(entry, str) else list(entry.values()) if isinstance(entry, dict) else []
                for r in refs:
                    if isinstance(r, str) and r.endswith(" R") and classes.get(r) != "Stream_XObject_Form":
                        failures.append("%s: appearance %s typed %s" % (label, r, classes.get(r)))


def qpdf_objects(path, password):
    args = ["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline", "--decode-level=none"]
    objects = json.loads(run(args + (["--password=" + password] if password else []) + [path]).stdout)["qpdf"][1]
    objects.pop("trailer", None)
    for key in list(objects):
        stream = objects[key].get("stream")
        if stream and stream.get("dict", {}).get("/Type") == "/XRef":
            del objects[key]
    return objects


def render(path, prefix):
    run(["pdftoppm", "-r", "36", path, prefix])
    folder = os.path.dirname(prefix)
    return sorted(f for f in os.listdir(folder) if f.startswith(os.path.basename(prefix)))


def check_rewrite(tool, path, work, failures, label):
    out = os.path.join(work, "out.pdf")
    r = run([tool, "rewrite", path, out], check=False)
    if r.returncode != 0:
        failures.append("%s rewrite: exit %d: %s" % (label, r.returncode, r.stderr.decode(errors="replace")[:300]))
        return
    qc = run(["qpdf", "--check", out], check=False)
    if qc.returncode != 0:
        failures.append("%s rewrite: qpdf --check: %s" % (label, qc.stdout.decode(errors="replace")[-300:]))
    before, after = qpdf_objects(path, None), qpdf_objects(out, None)
    # An update states the file's version in the catalog.
    for key, value in after.items():
        inner = value.get("value")
        if isinstance(inner, dict) and inner.get("/Type") == "/Catalog" and key in before:
            if "/Version" not in before[key].get("value", {}):
                inner.pop("/Version", None)
    for key, value in before.items():
        if after.get(key) != value:
            failures.append("%s rewrite: %s differs: %s / %s" % (label, key, str(value)[:160], str(after.get(key))[:160]))
    a, b = render(path, os.path.join(work, "ref")), render(out, os.path.join(work, "new"))
    if len(a) != len(b):
        failures.append("%s rewrite: %d pages rendered, %d before" % (label, len(b), len(a)))
    for x, y in zip(a, b):
        with open(os.path.join(work, x), "rb") as fx, open(os.path.join(work, y), "rb") as fy:
            if fx.read() != fy.read():
                failures.append("%s rewrite: %s renders differently" % (label, y))
    for f in a + b:
        os.remove(os.path.join(work, f))
    os.remove(out)


def annotations_file():
    box = b"/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << >>"
    objects = [
        # 1 catalog, 2 pages, 3 page
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm 20 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R 8 0 R"
        b" 9 0 R 10 0 R 11 0 R << /Type /Annot /Subtype /Square /Rect [10 10 30 30] /C [0 0 1] >> 12 0 R"
        b" 22 0 R 23 0 R 25 0 R 26 0 R 18 0 R] >>",
        stream(b"", b"0 0 1 rg 50 50 100 100 re f"),
        # 5 text with a popup, 6 its popup
        b"<< /Type /Annot /Subtype /Text /Rect [200 250 220 270] /Contents (Note one) /T (Reviewer)"
        b" /Popup 6 0 R /Name /Comment /M (D:20240101120000Z) /IT /TextReply >>",
        b"<< /Type /Annot /Subtype /Popup /Rect [220 200 290 260] /Parent 5 0 R /Open true >>",
        # 7 link, 8 redaction (an unknown subtype here), 9 ink with an empty stroke
        b"<< /Type /Annot /Subtype /Link /Rect [50 280 10 260] /Border [0 0 2 [3 1]] /H /P"
        b" /A << /S /URI /URI (https://example.org/) >> >>",
        b"<< /Type /Annot /Subtype /Redact /Rect [100 100 150 120] /OverlayText (gone) /IC [0 0 0] >>",
        b"<< /Type /Annot /Subtype /Ink /Rect [0 0 100 100] /InkList [[]] /C [1 0 0] >>",
        # 10 line with a measure and a replying 11 free text, 12 square with a border effect
        b"<< /Type /Annot /Subtype /Line /Rect [10 150 110 170] /L [10 160 110 160] /LE [/OpenArrow /None]"
        b" /IT /LineDimension /Measure << /Type /Measure /Subtype /RL /R (1 in = 1 ft) >> >>",
        b"<< /Type /Annot /Subtype /FreeText /Rect [120 150 200 180] /DA (/Helv 10 Tf 0 g) /IT /FreeTextTypewriter"
        b" /IRT 10 0 R /RT /Group /BE << /S /X /I 1 >> >>",
        b"<< /Type /Annot /Subtype /Square /Rect [60 60 90 90] /BE << /S /C /I 2 >> /IC [1 1 0] /BS << /W 3 /S /D >>"
        b" /AP << /N 13 0 R >> >>",
        stream(box, b"1 1 0 rg 0 0 20 20 re f"),
        # 14..19 the field tree: person (Tx, DA) with name and pass; a radio group with two widgets
        b"<< /FT /Tx /T (person) /DA (/Helv 0 Tf 0 g) /Ff 0 /Kids [22 0 R 23 0 R] >>",
        b"<< /FT /Btn /Ff 49152 /T (size) /V /S /Kids [25 0 R 26 0 R] >>",
        stream(box, b"0 0 0 rg 5 5 10 10 re f"),
        stream(box, b""),
        b"<< /FT /Sig /T (approval) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 2 /P 3 0 R >>",
        b"<< >>",
        # 20 the form
        b"<< /Fields [14 0 R 15 0 R 18 0 R] /DA (/Helv 12 Tf 0 g) /NeedAppearances false >>",
        b"<< >>",
        # 22 name: a merged field and widget with Border and C, 23 a password field
        b"<< /Type /Annot /Subtype /Widget /Parent 14 0 R /T (name) /V (Ada \\(L.\\)) /Rect [10 200 110 220]"
        b" /Border [0 0 1] /C [0 0 1] /F 4 /P 3 0 R /MK << /BG [1 1 1] /R 90 >> >>",
        b"<< /Type /Annot /Subtype /Widget /Parent 14 0 R /T (pass) /Ff 8192 /V (secret) /Rect [10 230 110 250]"
        b" /F 4 /P 3 0 R >>",
        b"<< >>",
        # 25, 26 the radio widgets
        b"<< /Type /Annot /Subtype /Widget /Parent 15 0 R /Rect [150 10 170 30] /AS /S"
        b" /AP << /N << /S 16 0 R /Off 17 0 R >> >> /P 3 0 R >>",
        b"<< /Type /Annot /Subtype /Widget /Parent 15 0 R /Rect [180 10 200 30] /AS /Off"
        b" /AP << /N << /L 16 0 R /Off 17 0 R >> >> /P 3 0 R >>",
    ]
    return document(objects)


def check_file(tool, path, password, label, failures, only_fields):
    if not only_fields:
        want, got = expected_annots(path, password), tool_annots(tool, path, password)
        if len(want) != len(got):
            failures.append("%s annots: %d lines, qpdf lists %d" % (label, len(got), len(want)))
        for w, g in zip(want, got):
            if w[:4] != g[:4] or any(abs(a - b) > 1e-6 for a, b in zip(w[4], g[4])):
                failures.append("%s annots: %s, qpdf %s" % (label, g, w))
        check_types(tool, path, password, failures, label)
    want, got = expected_fields(path, password), tool_fields(tool, path, password)
    if want != got:
        failures.append("%s fields: %s, qpdf %s" % (label, got, want))


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    tool, corpus = sys.argv[1], sys.argv[2]
    only_fields = len(sys.argv) == 4 and sys.argv[3] == "fields"
    if not os.path.isdir(corpus):
        skips.input_absent("the sample corpus " + corpus)
        return SKIP
    for t in ("qpdf", "pdftoppm"):
        if not shutil.which(t):
            skips.missing_tool(t)
            return SKIP
    failures = []
    with tempfile.TemporaryDirectory(prefix="tavro-annots-") as work:
        generated = os.path.join(work, "annotations.pdf")
        with open(generated, "wb") as f:
            f.write(annotations_file())
        files = [(generated, None, "generated")]
        for name in sorted(os.listdir(corpus)):
            if name.endswith(".pdf"):
                files.append((os.path.join(corpus, name), PASSWORDS.get(name), name))
        variants = []
        for path, password, label in files:
            variants.append((path, password, label))
            made = os.path.join(work, "qdf-" + os.path.basename(path))
            args = ["qpdf", "--qdf"] + (["--password=" + password] if password else []) + [path, made]
            if run(args, check=False).returncode in (0, 3):
                variants.append((made, password, "qdf-" + label))
        for path, password, label in variants:
            try:
                check_file(tool, path, password, label, failures, only_fields)
            except Exception as e:  # a tool that failed outright
                failures.append("%s: %s" % (label, e))
        if not only_fields:
            for path, label in ((generated, "generated"), (os.path.join(work, "qdf-annotations.pdf"), "qdf-generated")):
                try:
                    check_rewrite(tool, path, work, failures, label)
                except Exception as e:
                    failures.append("%s rewrite: %s" % (label, e))
    for f in failures:
        print(f)
    print("%d problems" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
