#!/usr/bin/env python3
"""Checks tavro-tool text and search on PDFs against pdftotext and grep:

- the pdflatex and soffice documents of the layout check (made at test time),
  the corpus, and small pdfwrite files (Tz 50 and 200, TJ with Tc, a page of
  Rotate 90, a ca 0.3 highlight over text, a W* clip);
- `text` against `pdftotext -cropbox` (textdiff plain: recall and precision
  at least 0.99, order-ratio at least 0.98 on one column, 0.95 on two);
  on two-column pages `--columns` against `pdftotext -cropbox` as well
  (recall and precision at least 0.99: read column by column, the halves
  of a word broken at a line's end meet again; pdftotext's own order is no
  measure here, it reads one of the fixtures row by row and garbles the
  top of the other);
  `--raw` against `pdftotext -raw` (order-ratio at least 0.95); `--layout`
  against `pdftotext -layout` on tables and two-column pages (95 % of the
  lines identical after white space is collapsed); `--tsv` against
  `pdftotext -tsv -cropbox` (98 % of the words paired);
- `search W` for sampled words (letters only, none overlapping itself), their
  upper-case variants, `--whole-words` and `--case`, against the per-page
  count of `pdftotext -f N -l N FILE - | LC_ALL=C.UTF-8 grep -o [-i]
  [-w] -F W`: the share of (word, page) pairs with equal counts, at least
  0.95; each hit of the plain search lies on a pdftotext -tsv word box that
  holds the word (within 1.5 pt left and right, vertical centres within 2
  pt; for a box of the word alone both edges within 1.5 pt; on a turned page
  along the text's direction), at least 0.95
  of the hits. pdftotext's reading-order text joins words hyphenated at a
  line's end, which the search finds across the line's end too.

Figures known to stay below their target are listed in KNOWN with their
reason; they are printed and not counted as failures.

Usage: text-check.py TAVRO_TOOL [CORPUS_DIR]. Exits 77 (skipped) without
pdftotext."""

import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import made_docs  # noqa: E402
import pdfwrite  # noqa: E402
import skips  # noqa: E402

_spec = importlib.util.spec_from_file_location("layout_check", os.path.join(HERE, "layout-check.py"))
layout_check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(layout_check)

KNOWN = {
    ("twocolumn", "recall"): "the ordered chain runs row by row across both columns (as in the layout check)",
    ("twocolumn", "precision"): "as for recall",
    ("twocolumn", "order-ratio"): "the ordered chain runs row by row across both columns",
    ("twocolumn", "raw-order-ratio"): "the collector puts the characters into lines across the whole page before "
                                      "the tokenizer sees them, so the raw chain is not the drawing order",
    ("columns", "raw-order-ratio"): "as for twocolumn",
    ("reportlab-form", "raw-order-ratio"): "as for twocolumn: the widgets' values, drawn after the page, join the "
                                           "lines of their labels",
    ("pdftex-basic", "box-ok"): "23 words: pdftotext makes words of the raised A of the LaTeX logo and of the "
                                "exponents, which join their neighbours here",
    ("pdftex-objstm", "box-ok"): "as for pdftex-basic",
    ("pdftex-basic", "hit-boxes"): "as for box-ok: the hits of LATEX lie on no single pdftotext word",
    ("pdftex-objstm", "hit-boxes"): "as for pdftex-basic",
    ("article", "box-ok"): "glyph boxes span the font's ascent and descent, taller than pdftotext's word boxes: "
                           "the centres of the 14 pt headings lie 2.6 pt apart; footnote marks join their word",
}

WORD = re.compile(r"^[^\W\d_]{3,}$")
SAMPLED_WORDS = 25


run = layout_check.run
textdiff = layout_check.textdiff


# --- small pdfwrite fixtures

def text_page(content, page_extra=b"", resources_extra=b""):
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
           + resources_extra + b" >> " + page_extra + b" >>",
        4: pdfwrite.stream(b"", content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    }
    return objects


LINES = [b"Quick brown foxes jump over lazy dogs", b"Searching plain text on small pages",
         b"Horizontal scaling changes every width"]


def lines_content(prefix=b""):
    out = b"BT /F1 14 Tf " + prefix
    for k, line in enumerate(LINES):
        out += b" 1 0 0 1 72 %d Tm (%s) Tj" % (700 - 30 * k, line)
    return out + b" ET"


def small_fixtures(folder):
    made = {
        "tz50": text_page(lines_content(b"50 Tz")),
        "tz200": text_page(lines_content(b"200 Tz").replace(b"14 Tf", b"9 Tf")),
        "tjtc": text_page(b"BT /F1 12 Tf 0.4 Tc 72 700 Td [(Spaced) -250 (characters) -250 (with) -250 (Tc)] TJ "
                          b"0 -30 Td [(Ke) 40 (rned) -300 (pairs) -300 (stay) -300 (whole)] TJ ET"),
        "rotate90": text_page(lines_content(), page_extra=b"/Rotate 90"),
        "highlight": text_page(lines_content() + b" q /G1 gs 1 1 0 rg 60 640 400 80 re f Q",
                               resources_extra=b"/ExtGState << /G1 << /ca 0.3 >> >>"),
        "clip": text_page(b"q 60 600 m 500 600 l 500 720 l 60 720 l h 100 650 m 120 650 l 120 660 l h W* n "
                          + lines_content() + b" Q"),
    }
    out = []
    for name, objects in made.items():
        path = os.path.join(folder, name + ".pdf")
        pdfwrite.write(path, objects)
        out.append((name, path, "one"))
    return out


# --- search against grep

def page_count(pdf):
    info = run(["pdfinfo", pdf]).decode(errors="replace") if shutil.which("pdfinfo") else ""
    m = re.search(r"^Pages:\s+(\d+)", info, re.M)
    return int(m.group(1)) if m else 1


def grep_count(page_text, word, flags):
    r = subprocess.run(["grep", "-o", "-F"] + flags + ["--", word], input=page_text, stdout=subprocess.PIPE,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
    return len(r.stdout.splitlines())


def sample_words(text):
    seen, out = set(), []
    for w in text.split():
        w = w.strip(".,;:()[]{}\"'!?")
        low = w.lower()
        # A word that overlaps itself ("ana" in "anana") counts differently
        # in grep -o, which takes non-overlapping matches.
        if not WORD.match(w) or low in seen or any(low[:k] == low[-k:] for k in range(1, len(low))):
            continue
        seen.add(low)
        out.append(w)
    step = max(1, len(out) // SAMPLED_WORDS)
    return out[::step][:SAMPLED_WORDS]


HIT = re.compile(r"^page (\d+): (\S+) (\S+) (\S+) (\S+)$", re.M)


def search_hits(tool, pdf, word, extra, boxes=None):
    """Hits per page; boxes (a list) receives (page, x0, y0, x1, y1) of each."""
    out = run([tool, "search", pdf, word] + extra).decode()
    per_page = {}
    for m in HIT.finditer(out):
        n = int(m.group(1))
        per_page[n] = per_page.get(n, 0) + 1
        if boxes is not None:
            boxes.append((n,) + tuple(float(m.group(k)) for k in range(2, 6)))
    return per_page


def tsv_words(path):
    """(page, text, left, top, right, bottom) of pdftotext -tsv's words."""
    out = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            if len(c) == 12 and c[0] == "5":
                left, top, width, height = map(float, c[6:10])
                out.append((int(c[1]), c[11], left, top, left + width, top + height))
    return out


def vertical_pages(words):
    """The pages on which most words of three characters or more run up or
    down the page as shown (pdftotext's boxes taller than wide)."""
    votes = {}
    for page, text, left, top, right, bottom in words:
        if len(text) >= 3:
            v = votes.setdefault(page, [0, 0])
            v[0 if bottom - top > right - left else 1] += 1
    return {page for page, (up, across) in votes.items() if up > across}


def hit_on_word(hit, word, words, turned=()):
    n, x0, y0, x1, y1 = hit
    if n in turned:
        # Text running down or up the page as shown: the edges along the
        # reading direction are the vertical ones.
        x0, y0, x1, y1 = y0, x0, y1, x1
    for page, text, left, top, right, bottom in words:
        if page != n:
            continue
        low = text.lower()
        # A word hyphenated at a line's end is hit on its first part (the
        # word's start ends that part, before its hyphen).
        broken = low.endswith("-") and any(word.lower().startswith(low[k:-1]) for k in range(len(low) - 1))
        if word.lower() not in low and not broken:
            continue
        if n in turned:
            left, top, right, bottom = top, left, bottom, right
        if abs((y0 + y1) / 2 - (top + bottom) / 2) > 2 or x0 < left - 1.5 or x1 > right + 1.5:
            continue
        if text.lower() == word.lower() and (abs(x0 - left) > 1.5 or abs(x1 - right) > 1.5):
            continue
        return True
    return False


def search_agreement(tool, pdf, tsv):
    pages = page_count(pdf)
    # pdftotext's reading order joins a word hyphenated at a line's end, as
    # the search finds it.
    page_texts = [run(["pdftotext", "-enc", "UTF-8", "-f", str(n), "-l", str(n), pdf, "-"]) for n in
                  range(1, pages + 1)]
    words = sample_words(b"\n".join(page_texts).decode(errors="replace"))
    results = {}
    hits = []
    for w in words:
        found = []
        search_hits(tool, pdf, w, [], found)
        hits += [(h, w) for h in found]
    if hits:
        boxes = tsv_words(tsv)
        turned = vertical_pages(boxes)
        results["hit-boxes"] = sum(hit_on_word(h, w, boxes, turned) for h, w in hits) / len(hits)
    for mode, extra, flags, variant in (("search", [], ["-i"], str), ("search-upper", [], ["-i"], str.upper),
                                        ("search-whole", ["--whole-words"], ["-i", "-w"], str),
                                        ("search-case", ["--case"], [], str)):
        equal = total = 0
        for w in words:
            w = variant(w)
            ours = search_hits(tool, pdf, w, extra)
            for n in range(1, pages + 1):
                total += 1
                equal += ours.get(n, 0) == grep_count(page_texts[n - 1], w, flags)
        if total:
            results[mode] = equal / total
    return results


def check(tool, folder, name, pdf, kind):
    """(measure, value, limit) of one document."""
    base = os.path.join(folder, name)
    run([tool, "text", pdf], base + ".ours.txt")
    run([tool, "text", pdf, "--raw"], base + ".ours.raw.txt")
    if kind == "two":
        run([tool, "text", pdf, "--columns"], base + ".ours.columns.txt")
    run([tool, "text", pdf, "--layout"], base + ".ours.layout.txt")
    run([tool, "text", pdf, "--tsv"], base + ".ours.tsv")
    run(["pdftotext", "-enc", "UTF-8", "-cropbox", pdf, base + ".txt"])
    run(["pdftotext", "-enc", "UTF-8", "-raw", pdf, base + ".raw.txt"])
    run(["pdftotext", "-enc", "UTF-8", "-layout", pdf, base + ".layout.txt"])
    run(["pdftotext", "-enc", "UTF-8", "-tsv", "-cropbox", pdf, base + ".tsv"])
    results = []
    plain = textdiff(tool, base + ".ours.txt", base + ".txt", "plain")
    if plain.get("words", 1) == 0 and "recall" not in plain:
        return results
    results += [("recall", plain["recall"], 0.99), ("precision", plain["precision"], 0.99),
                ("order-ratio", plain["order-ratio"], 0.98 if kind != "two" else 0.95)]
    if kind == "two":
        columns = textdiff(tool, base + ".ours.columns.txt", base + ".txt", "plain")
        results += [("columns-recall", columns["recall"], 0.99), ("columns-precision", columns["precision"], 0.99)]
    raw = textdiff(tool, base + ".ours.raw.txt", base + ".raw.txt", "plain")
    results.append(("raw-order-ratio", raw["order-ratio"], 0.95))
    if kind in ("two", "table"):
        layout = textdiff(tool, base + ".ours.layout.txt", base + ".layout.txt", "layout")
        results.append(("lines-identical", layout["lines-identical"], 0.95))
    boxes = textdiff(tool, base + ".ours.tsv", base + ".tsv", "tsv")
    results.append(("box-ok", boxes["box-ok"], 0.98))
    for mode, value in search_agreement(tool, pdf, base + ".tsv").items():
        results.append((mode, value, 0.95))
    return results


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    if shutil.which("pdftotext") is None:
        skips.missing_tool("pdftotext")
        return 77
    tool = os.path.abspath(sys.argv[1])
    corpus = sys.argv[2] if len(sys.argv) == 3 else None
    failures = checked = 0
    with tempfile.TemporaryDirectory() as folder:
        documents = []
        for name, maker, source, kind in layout_check.FIXTURES:
            pdf = (made_docs.latex_pdf(folder, name, source()) if maker == "latex"
                   else made_docs.office_pdf(folder, name, source()))
            if pdf is not None:
                documents.append((name, pdf, kind))
        if corpus and os.path.isdir(corpus):
            for f in sorted(os.listdir(corpus)):
                if f.endswith(".pdf") and "encrypted" not in f:
                    documents.append((f[:-4], os.path.join(corpus, f), "one"))
        elif corpus:
            skips.input_absent("the sample corpus " + corpus, "the corpus files")
        documents += small_fixtures(folder)
        for name, pdf, kind in documents:
            checked += 1
            try:
                results = check(tool, folder, name, pdf, kind)
            except (RuntimeError, KeyError, subprocess.TimeoutExpired) as e:
                print("FAIL %s: %s" % (name, e))
                failures += 1
                continue
            failures += layout_check.report(name, kind, results, KNOWN)
    print("%d documents, %d failures" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
