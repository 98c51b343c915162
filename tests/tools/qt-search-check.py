#!/usr/bin/env python3
"""Checks tavro-qt search (the reader's find-next) against pdftotext -bbox.

For every PDF of the given folders, words of letters only are sampled from
pdftotext -bbox, keeping those that no other word contains and that do not
overlap themselves, so that each hit stands for one whole word. For each:

- hits per page equal the page's pdftotext words of that text (letter case
  ignored): the share of (word, page) pairs with equal counts, at least 0.95;
- on pages where the counts agree, the hits and the words are paired in
  reading order and each hit's left and right edges lie within 1 pt of its
  word's (share at least 0.95); the share with all four edges within 1 pt is
  printed too (the two programs take the line height from different font
  metrics).

Usage: qt-search-check.py TAVRO_QT FOLDER... Exits 77 (skipped) without
pdftotext."""

import glob
import html
import os
import re
import shutil
import subprocess
import sys
import skips

SAMPLED = 12
WORD = re.compile(r"^[A-Za-z]{3,}$")
WORD_TAG = re.compile(r'<word xMin="([^"]+)" yMin="([^"]+)" xMax="([^"]+)" yMax="([^"]+)">([^<]*)</word>')
HIT = re.compile(r"^page (\d+): (\S+) (\S+) (\S+) (\S+)$", re.M)
KNOWN = {
    ("pdftex-basic", "boxes-x"): "pdftotext splits the LaTeX logo's raised A and the exponents into words of "
                                 "their own and widens the words beside them",
}


def bbox_words(pdf):
    """page -> [(text, x0, y0, x1, y1)]."""
    out = subprocess.run(["pdftotext", "-bbox", "-enc", "UTF-8", pdf, "-"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL).stdout.decode(errors="replace")
    pages, n = {}, 0
    for line in out.splitlines():
        if "<page " in line:
            n += 1
            pages[n] = []
        m = WORD_TAG.search(line)
        if m and n:
            pages[n].append((html.unescape(m.group(5)),) + tuple(float(m.group(k)) for k in range(1, 5)))
    return pages


def sample(pages):
    texts = [w[0].lower() for words in pages.values() for w in words]
    seen, out = set(), []
    for t in texts:
        if t in seen or not WORD.match(t) or any(t[:k] == t[-k:] for k in range(1, len(t))):
            continue
        seen.add(t)
        if any(t in other and other != t for other in texts):
            continue
        out.append(t)
    step = max(1, len(out) // SAMPLED)
    return out[::step][:SAMPLED]


def hits(tool, pdf, word):
    r = subprocess.run([tool, "search", pdf, word], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), timeout=300)
    if r.returncode != 0 or b"end of pass" not in r.stdout:
        raise RuntimeError("tavro-qt search %s %s: exit %d" % (pdf, word, r.returncode))
    per_page = {}
    for m in HIT.finditer(r.stdout.decode()):
        x, y, w, h = (float(m.group(k)) for k in range(2, 6))
        per_page.setdefault(int(m.group(1)), []).append((x, y, x + w, y + h))
    return per_page


def reading_order(boxes):
    return sorted(boxes, key=lambda b: (round((b[1] + b[3]) / 2), b[0]))


def check(tool, pdf):
    pages = bbox_words(pdf)
    words = sample(pages)
    equal = total = paired = x_ok = all_ok = 0
    for w in words:
        ours = hits(tool, pdf, w)
        for n, page_words in pages.items():
            theirs = [b[1:] for b in page_words if b[0].lower() == w]
            mine = ours.get(n, [])
            total += 1
            if len(mine) != len(theirs):
                continue
            equal += 1
            for a, b in zip(reading_order(mine), reading_order(theirs)):
                paired += 1
                dx = max(abs(a[0] - b[0]), abs(a[2] - b[2]))
                dy = max(abs(a[1] - b[1]), abs(a[3] - b[3]))
                x_ok += dx <= 1
                all_ok += dx <= 1 and dy <= 1
    results = []
    if total:
        results.append(("counts", equal / total, 0.95))
    if paired:
        results.append(("boxes-x", x_ok / paired, 0.95))
        results.append(("boxes-all", all_ok / paired, None))
    return len(words), results


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    if not shutil.which("pdftotext"):
        skips.missing_tool("pdftotext")
        return 77
    tool = sys.argv[1]
    files = sorted(p for folder in sys.argv[2:] for p in glob.glob(os.path.join(folder, "*.pdf")))
    failures = 0
    for pdf in files:
        name = os.path.splitext(os.path.basename(pdf))[0]
        try:
            count, results = check(tool, pdf)
        except (RuntimeError, subprocess.TimeoutExpired) as e:
            print("%s: FAILED %s" % (name, e))
            failures += 1
            continue
        for measure, value, limit in results:
            note = ""
            if limit is not None and value < limit:
                known = KNOWN.get((name.replace("qdf-", ""), measure))
                note = " (known: %s)" % known if known else " BELOW %.2f" % limit
                failures += known is None
            print("%s: %d words, %s %.3f%s" % (name, count, measure, value, note))
    print("failures: %d" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
