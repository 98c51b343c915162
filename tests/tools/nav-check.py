#!/usr/bin/env python3
"""Checks the named-destination and outline commands of tavro-tool against
pdfinfo, mutool and qpdf on generated files: one with a Dests dictionary
(array and dictionary forms, an integer page, an entry that leads back to
the dictionary itself), a two-level Dests name tree
and a remote link to page 0; one with an outline whose root has no Count,
closed and open items, destinations named by a name and by a string, and a
go-to action:

  dests        equals the destinations pdfinfo -dests lists (page, name)
  outline      titles, levels and pages equal mutool show FILE outline
  outline-add  the new item shows in mutool at its place with its page,
               every Count is what ISO 32000 defines, qpdf --check passes

Usage: nav-check.py TAVRO_TOOL. Exits 77 (skipped) when a reference tool is
missing."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77
ENV = dict(os.environ, TZ="UTC", LC_ALL="C")


def run(args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
    if r.returncode not in (0, 3):  # qpdf: 3 is success with warnings
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:500]))
    return r.stdout.decode("utf-8", "replace")


def build_pdf(objects):
    """objects: {number: body}; object 1 is the catalog."""
    return pdfwrite.document(objects)


def pages(first, count):
    """Page objects first.. first+count-1 under node 2."""
    objs = {2: "<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 200 200] >>"
               % (" ".join("%d 0 R" % (first + i) for i in range(count)), count)}
    for i in range(count):
        objs[first + i] = "<< /Type /Page /Parent 2 0 R >>"
    return objs


def dests_file():
    p = lambda n: "%d 0 R" % (9 + n)  # page n (1-based) is object 9 + n
    objs = pages(10, 5)
    objs[10] = "<< /Type /Page /Parent 2 0 R /Annots [30 0 R] >>"
    objs.update({
        1: "<< /Type /Catalog /Pages 2 0 R /Dests 3 0 R /Names << /Dests 4 0 R >> >>",
        3: "<< /alpha [%s /XYZ 0 700 null] /beta [%s /Fit] /gamma << /D [%s /FitH 500] >> /intpage [0 /Fit] "
           "/apple [%s /Fit] /self 3 0 R >>" % (p(1), p(3), p(2), p(5)),
        4: "<< /Kids [5 0 R 6 0 R] >>",
        5: "<< /Limits [(apple) (mango)] /Names [(apple) [%s /Fit] (mango) [%s /FitV 10]] >>" % (p(2), p(4)),
        6: "<< /Limits [(n) (zebra)] /Names [(pear) << /D [%s /Fit] >> (zebra) [%s /XYZ null null null]] >>"
           % (p(5), p(1)),
        30: "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] "
            "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >> >>",
    })
    return build_pdf(objs)


def outline_file():
    p = lambda n: "%d 0 R" % (9 + n)
    objs = pages(10, 5)
    objs.update({
        1: "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /Dests << /apple [%s /Fit] /beta [%s /Fit] >> >>"
           % (p(2), p(3)),
        3: "<< /Type /Outlines /First 40 0 R /Last 42 0 R >>",  # no Count
        40: "<< /Title (One) /Parent 3 0 R /Next 41 0 R /Dest [%s /Fit] >>" % p(1),
        41: "<< /Title (Two) /Parent 3 0 R /Prev 40 0 R /Next 42 0 R /First 43 0 R /Last 44 0 R /Count -2 >>",
        42: "<< /Title (Three) /Parent 3 0 R /Prev 41 0 R /A << /S /GoTo /D [%s /Fit] >> "
            "/First 45 0 R /Last 45 0 R /Count 1 >>" % p(5),
        43: "<< /Title (Two.a) /Parent 41 0 R /Next 44 0 R /Dest /beta >>",
        44: "<< /Title (Two.b) /Parent 41 0 R /Prev 43 0 R /Dest (apple) >>",
        45: "<< /Title (Three.a) /Parent 42 0 R /Dest [%s /Fit] >>" % p(4),
    })
    return build_pdf(objs)


def pdfinfo_dests(path):
    out = []
    for line in run(["pdfinfo", "-dests", path]).splitlines()[1:]:
        m = re.match(r'\s*(\d+)\s+\[.*\]\s+"(.*)"\s*$', line)
        if m:
            out.append((int(m.group(1)), m.group(2)))
    return out


def tool_dests(tool, path):
    out = []
    for line in run([tool, "dests", path]).splitlines():
        name, _, target = line.rpartition(" -> page ")
        out.append((int(target), name))
    return out


def mutool_outline(path):
    """(depth, title, page) per item of mutool show FILE outline."""
    out = []
    for line in run(["mutool", "show", path, "outline"]).splitlines():
        m = re.match(r'^[|+-](\t+)"(.*)"\t(.*)$', line)
        if not m:
            raise RuntimeError("mutool outline line: %r" % line)
        page = re.match(r"#page=(\d+)", m.group(3))
        out.append((len(m.group(1)) - 1, m.group(2), int(page.group(1)) if page else None))
    return out


def tool_outline(tool, path):
    out = []
    for line in run([tool, "outline", path]).splitlines():
        depth = (len(line) - len(line.lstrip(" "))) // 2
        title, _, target = line.strip(" ").rpartition(" -> ")
        out.append((depth, title, int(target.split()[1]) if target.startswith("page ") else None))
    return out


def check_counts(path):
    """Every stored Count against ISO 32000 12.3.3, through qpdf's objects."""
    objs = json.loads(run(["qpdf", "--json=2", "--json-key=qpdf", path]))["qpdf"][1]
    get = lambda ref: objs.get("obj:" + ref, {}).get("value", {})
    root_ref = objs["trailer"]["value"]["/Root"]
    outlines = get(root_ref).get("/Outlines")
    problems = []

    def kids(ref):
        out, seen, at = [], set(), get(ref).get("/First")
        while at and at not in seen:
            seen.add(at)
            out.append(at)
            at = get(at).get("/Next")
        return out

    def visible(ref):
        n = 0
        for k in kids(ref):
            n += 1
            if get(k).get("/Count", 0) > 0:
                n += visible(k)
        return n

    def walk(ref, is_root):
        count = get(ref).get("/Count")
        below = visible(ref)
        if is_root:
            want = below if below else None
        elif not kids(ref):
            want = None
        else:
            want = below if (count or 0) > 0 else -below
        if (count if count else None) != want:
            problems.append("%s Count %s, expected %s" % (ref, count, want))
        for k in kids(ref):
            walk(k, False)

    if outlines:
        walk(outlines, True)
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    for t in ("pdfinfo", "mutool", "qpdf"):
        if not shutil.which(t):
            skips.missing_tool(t)
            return SKIP
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        dests = os.path.join(tmp, "dests.pdf")
        outline = os.path.join(tmp, "outline.pdf")
        with open(dests, "wb") as f:
            f.write(dests_file())
        with open(outline, "wb") as f:
            f.write(outline_file())

        for path in (dests, outline):
            want, got = pdfinfo_dests(path), tool_dests(tool, path)
            if not want or want != got:
                failures.append("dests %s: pdfinfo %s, tavro-tool %s" % (os.path.basename(path), want, got))

        want, got = mutool_outline(outline), tool_outline(tool, outline)
        if len(want) != 6 or want != got:
            failures.append("outline: mutool %s, tavro-tool %s" % (want, got))

        # Into the closed "Two" between its kids, into the open "Three" at
        # its end, and onto the end of the top level.
        edits = [("2", "1", "Added", "4", (1, "Added", 4), 3),
                 ("3", "1", "Late", "2", (1, "Late", 2), 7),
                 ("root", "3", "Last", "3", (0, "Last", 3), 8)]
        current = outline
        for i, (parent, pos, title, page, item, index) in enumerate(edits):
            out = os.path.join(tmp, "added%d.pdf" % i)
            run([tool, "outline-add", current, out, "--parent", parent, "--pos", pos, "--title", title,
                 "--page", page])
            run(["qpdf", "--check", out])
            shown = mutool_outline(out)
            if index >= len(shown) or shown[index] != item:
                failures.append("outline-add %s: mutool shows %s" % (title, shown))
            if tool_outline(tool, out) != shown:
                failures.append("outline-add %s: tavro-tool %s, mutool %s" % (title, tool_outline(tool, out), shown))
            failures += ["outline-add %s: %s" % (title, p) for p in check_counts(out)]
            current = out

    for f in failures:
        print("FAIL " + f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
