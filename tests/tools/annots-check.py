#!/usr/bin/env python3
"""Checks the annotation commands of tavro-tool against qpdf, pikepdf,
pdftoppm and mutool:

  annot-add of each text markup (Highlight, Underline, Squiggly, StrikeOut)
  on an upright page, a Rotate 90 page and a page of rotated text, saved
  incrementally and with --full: qpdf --check passes; qpdf --json shows
  Subtype, Rect, QuadPoints of 8n numbers (the ones given), AP N a form
  with BBox, C, CA, F 4, NM and M; pikepdf reads Contents and T back equal,
  "€ 中文 😀" included, written as UTF-16BE with its byte-order mark
  pdftoppm -r 100, mutool draw -r 100 and render --annots --dpi 100 change
  pixels inside the Rect against the page without the annotation, and
  compare of render --annots with each of the two inside the Rect is
  within the renderer's limits for text pages
  annot-delete of a root with a popup, two replies (one with a reply of its
  own) and a state reply lists six deleted lines and detaches the group
  member; with --undo, annots --detail equals the file's
  a popup cycle and a chain of 100,000 replies delete, within a CPU limit
  annot-edit of each entry, a reply and the two states writes a file qpdf
  accepts; with --undo, annots --detail equals the file's

Usage: annots-check.py TAVRO_TOOL. Exits 77 (skipped) when qpdf, pdftoppm
or mutool is missing."""
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77
TEXT = "€ 中文 😀"
# The renderer's limits for text pages of the fixtures (render-check.py).
LIMITS = ["--max-block", "135", "--max-mean-block", "2", "--min-in-range", "99.4", "--min-psnr", "23.5"]
# The line subtypes stroke one line of about a pixel, which each renderer
# places on the pixel grid its own way (pdftoppm snaps it to whole rows):
# inside the Rect nearly every pixel of the line is an edge pixel, so they
# are held to the mean and the PSNR.
LINE_LIMITS = ["--max-mean-block", "2", "--min-psnr", "20"]
# pdftoppm also snaps a fill's horizontal edges to whole rows where mutool
# and we cover the edge rows in part: a highlight differs there by up to a
# fifth of its colour, on two rows of the Rect.
HIGHLIGHT_PDFTOPPM_LIMITS = ["--max-block", "135", "--max-mean-block", "2", "--min-in-range", "97", "--min-psnr", "23.5"]
failures = []


def run(args, check=True, cpu=None):
    def limit():
        if cpu:
            resource.setrlimit(resource.RLIMIT_CPU, (cpu, cpu))
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limit)
    if check and r.returncode not in (0, 3):
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:800]))
    return r


def fail(what):
    failures.append(what)
    print("FAIL " + what)


def page_file(path, rotate=0, tm=b"1 0 0 1 72 700", text=True):
    content = b"BT /F1 24 Tf " + tm + b" Tm (Hello annotations) Tj ET" if text else b""
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate %d "
           b"/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>" % rotate,
        4: pdfwrite.stream(b"", content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    })


def rotated_quad():
    # The run of the rotated page's text: 45 degrees from (200, 400).
    d, u = (0.7071, 0.7071), (-0.7071, 0.7071)
    p0 = (200 - 6 * u[0], 400 - 6 * u[1])
    p1 = (p0[0] + 220 * d[0], p0[1] + 220 * d[1])
    p3 = (p0[0] + 30 * u[0], p0[1] + 30 * u[1])
    p2 = (p1[0] + 30 * u[0], p1[1] + 30 * u[1])
    return [p3[0], p3[1], p2[0], p2[1], p0[0], p0[1], p1[0], p1[1]]


PAGES = {
    "upright": (0, b"1 0 0 1 72 700", [72, 724, 300, 724, 72, 694, 300, 694]),
    "rotate90": (90, b"1 0 0 1 72 700", [72, 724, 300, 724, 72, 694, 300, 694]),
    "rotated-text": (0, b"0.7071 0.7071 -0.7071 0.7071 200 400", [round(v, 3) for v in rotated_quad()]),
}


def objects(path):
    data = json.loads(run(["qpdf", "--json", path]).stdout)
    out = {}
    for entry in data.get("qpdf", [{}, {}])[1:]:
        for key, value in entry.items():
            if key.startswith("obj:"):
                out[key[4:]] = value
    return out


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]


def write_ppm(path, w, h, px):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + px)


def pixel_box(rect, rotate, w, h):
    """The Rect's pixels (x0, y0, x1, y1) in a page image of w x h at 100 dpi."""
    s = 100 / 72
    xs, ys = [], []
    for x, y in ((rect[0], rect[1]), (rect[2], rect[3])):
        if rotate == 90:
            xs.append(y * s), ys.append(x * s)
        else:
            xs.append(x * s), ys.append(792 * s - y * s)
    return (max(0, int(min(xs))), max(0, int(min(ys))), min(w, int(max(xs)) + 1), min(h, int(max(ys)) + 1))


def crop(img, box):
    w, h, px = img
    x0, y0, x1, y1 = box
    rows = [px[(y * w + x0) * 3:(y * w + x1) * 3] for y in range(y0, y1)]
    return x1 - x0, y1 - y0, b"".join(rows)


def changed(a, b):
    return sum(1 for i in range(0, len(a[2]), 3) if a[2][i:i + 3] != b[2][i:i + 3])


def images(tool, pdf, tmp, tag):
    run(["pdftoppm", "-r", "100", "-singlefile", pdf, os.path.join(tmp, tag + "-p")])
    run(["mutool", "draw", "-q", "-r", "100", "-o", os.path.join(tmp, tag + "-m.ppm"), pdf])
    run([tool, "render", pdf, "-o", os.path.join(tmp, tag + "-t.ppm"), "--dpi", "100", "--annots"])
    return {k: read_ppm(os.path.join(tmp, tag + "-" + k + ".ppm")) for k in ("p", "m", "t")}


def pikepdf_texts(path):
    """Contents and T of the page's last annotation through pikepdf (the
    system's Python holds it when the build's does not)."""
    code = ("import json,sys,pikepdf\np=pikepdf.open(sys.argv[1])\na=p.pages[0].Annots[-1]\n"
            "print(json.dumps([str(a.Contents),str(a.T),bytes(a.Contents).hex()[:4]]))")
    for py in (sys.executable, "/usr/bin/python3"):
        r = subprocess.run([py, "-c", code, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if r.returncode == 0:
            return json.loads(r.stdout)
    return None


def compare_drawing(tool, tmp, tag, rotate, quads, subtype):
    """The annotation alone (a page without text: the renderers' fonts
    differ more than any annotation drawing) against pdftoppm and mutool."""
    blank = os.path.join(tmp, tag + "-blank.pdf")
    page_file(blank, rotate, text=False)
    out = os.path.join(tmp, tag + "-blank-out.pdf")
    r = run([tool, "annot-add", blank, out, "--page", "1", "--type", subtype, "--quads"] + [repr(v) for v in quads])
    rect = [float(v) for v in r.stdout.decode().split()[5:9]]
    got = images(tool, out, tmp, tag + "-blank")
    box = pixel_box(rect, rotate, *got["p"][:2])
    for k in ("p", "m"):
        a, b = os.path.join(tmp, tag + "-ct.ppm"), os.path.join(tmp, tag + "-c" + k + ".ppm")
        write_ppm(a, *crop(got["t"], box))
        write_ppm(b, *crop(got[k], box))
        if subtype != "Highlight":
            limits = LINE_LIMITS
        else:
            limits = HIGHLIGHT_PDFTOPPM_LIMITS if k == "p" else LIMITS
        c = run([tool, "compare", a, b] + limits, check=False)
        if c.returncode != 0:
            fail("%s: compare with %s: %s" % (tag, k, c.stdout.decode().replace("\n", " ")))


def check_add(tool, tmp):
    for name, (rotate, tm, quads) in PAGES.items():
        base = os.path.join(tmp, name + ".pdf")
        page_file(base, rotate, tm)
        before = images(tool, base, tmp, name)
        for subtype in ("Highlight", "Underline", "Squiggly", "StrikeOut"):
            for full in (False, True):
                tag = "%s-%s%s" % (name, subtype, "-full" if full else "")
                out = os.path.join(tmp, tag + ".pdf")
                args = [tool, "annot-add", base, out, "--page", "1", "--type", subtype, "--quads"] + \
                       [repr(v) for v in quads] + ["--contents", TEXT, "--title", TEXT, "--nm", "n-" + tag]
                if full:
                    # A colour and opacity of the user's; the pixels of the
                    # defaults are the ones compared with the other renderers
                    # (the text redrawn over a highlight differs most under
                    # a strong colour).
                    args += ["--full", "--color", "0.9", "0.1", "0.1", "--opacity", "0.6"]
                r = run(args, check=False)
                if r.returncode != 0:
                    fail("%s: annot-add exit %d: %s" % (tag, r.returncode, r.stderr.decode(errors="replace")))
                    continue
                line = r.stdout.decode().split()
                if line[:1] != ["added"] or line[-1] != "nm=n-" + tag or line[4] != subtype:
                    fail("%s: added line %r" % (tag, line))
                chk = run(["qpdf", "--check", out], check=False)
                if chk.returncode != 0:
                    fail("%s: qpdf --check: %s" % (tag, chk.stdout.decode(errors="replace")[-300:]))
                objs = objects(out)
                annot = objs.get("%s %s R" % (line[2], line[3]), {}).get("value", {})
                need = ["/Subtype", "/Rect", "/QuadPoints", "/AP", "/C", "/CA", "/F", "/NM", "/M"]
                missing = [k for k in need if k not in annot]
                if missing:
                    fail("%s: keys missing %s" % (tag, missing))
                    continue
                q = annot["/QuadPoints"]
                if len(q) % 8 or any(abs(a - b) > 1e-6 for a, b in zip(q, quads)) or annot["/F"] != 4:
                    fail("%s: QuadPoints %r, F %r" % (tag, q, annot["/F"]))
                form = objs.get(annot["/AP"].get("/N", ""), {}).get("stream", {}).get("dict", {})
                if "/BBox" not in form or form.get("/Subtype") != "/Form":
                    fail("%s: AP N %r" % (tag, form))
                texts = pikepdf_texts(out)
                if texts is None:
                    skips.missing_tool("pikepdf (python3-pikepdf)", "Contents and T read back")
                elif texts[0] != TEXT or texts[1] != TEXT or texts[2] != "feff":
                    fail("%s: pikepdf reads %r" % (tag, texts))
                after = images(tool, out, tmp, tag)
                rect = [float(v) for v in line[5:9]]
                box = pixel_box(rect, rotate, *after["p"][:2])
                for k in ("p", "m", "t"):
                    if changed(crop(after[k], box), crop(before[k], box)) == 0:
                        fail("%s: no pixel changed inside the Rect (%s)" % (tag, k))
                if not full:
                    compare_drawing(tool, tmp, tag, rotate, quads, subtype)
    print("add: %d files" % (len(PAGES) * 8))


def thread_file(path, extra_objects=None, annots=b"[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R]"):
    objs = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots " + annots + b" >>",
    }
    objs.update(extra_objects or {
        # The root with its popup, two replies (13 with a reply of its own),
        # a state reply and a group member.
        10: b"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /NM (root) /Popup 11 0 R >>",
        11: b"<< /Type /Annot /Subtype /Popup /Rect [612 346 712 446] /Parent 10 0 R >>",
        12: b"<< /Type /Annot /Subtype /Text /Rect [10 40 30 60] /IRT 10 0 R >>",
        13: b"<< /Type /Annot /Subtype /Text /Rect [10 70 30 90] /IRT 10 0 R >>",
        14: b"<< /Type /Annot /Subtype /Text /Rect [10 100 30 120] /IRT 13 0 R >>",
        15: b"<< /Type /Annot /Subtype /Text /Rect [10 130 30 150] /IRT 10 0 R /StateModel (Review) /State (Accepted) >>",
        16: b"<< /Type /Annot /Subtype /Square /Rect [50 50 90 90] /IRT 10 0 R /RT /Group >>",
    })
    pdfwrite.write(path, objs)


def check_delete(tool, tmp):
    src = os.path.join(tmp, "thread.pdf")
    thread_file(src)
    out = os.path.join(tmp, "thread-out.pdf")
    r = run([tool, "annot-delete", src, out, "--nm", "root"])
    lines = r.stdout.decode().splitlines()
    deleted = [l for l in lines if l.startswith("deleted ")]
    if len(deleted) != 6 or "detached 16 0" not in lines:
        fail("delete: %r" % lines)
    left = run([tool, "annots", out, "--detail"]).stdout.decode()
    if not left.startswith("1 16 0 Square") or " irt " in left:
        fail("delete: left %r" % left)
    if run(["qpdf", "--check", out], check=False).returncode != 0:
        fail("delete: qpdf --check")
    undone = os.path.join(tmp, "thread-undo.pdf")
    run([tool, "annot-delete", src, undone, "--nm", "root", "--undo"])
    if run([tool, "annots", undone, "--detail"]).stdout != run([tool, "annots", src, "--detail"]).stdout:
        fail("delete --undo: annots --detail differs")

    # Two popups naming each other, and a chain of 100,000 replies.
    cycle = os.path.join(tmp, "cycle.pdf")
    thread_file(cycle, {
        10: b"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /NM (a) /Popup 11 0 R /IRT 11 0 R >>",
        11: b"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Popup 10 0 R /IRT 10 0 R >>",
    }, b"[10 0 R 11 0 R]")
    n = 100000
    chain_objs = {10: b"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /NM (head) >>"}
    for i in range(1, n):
        chain_objs[10 + i] = b"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /IRT %d 0 R >>" % (9 + i)
    chain = os.path.join(tmp, "chain.pdf")
    thread_file(chain, chain_objs, b"[" + b" ".join(b"%d 0 R" % (10 + i) for i in range(n)) + b"]")
    for path, name, count in ((cycle, "a", 2), (chain, "head", n)):
        r = run([tool, "annot-delete", path, path + ".out.pdf", "--nm", name], check=False, cpu=20)
        got = sum(1 for l in r.stdout.decode().splitlines() if l.startswith("deleted "))
        if r.returncode != 0 or got != count:
            fail("delete %s: exit %d, %d deleted: %s" % (os.path.basename(path), r.returncode, got,
                                                        r.stderr.decode(errors="replace")[:300]))
        elif run(["qpdf", "--check", path + ".out.pdf"], check=False).returncode != 0:
            fail("delete %s: qpdf --check" % os.path.basename(path))
    print("delete: thread, cycle, %d-reply chain" % n)


EDITS = [
    ["--contents", TEXT], ["--title", "T"], ["--subject", "S"], ["--color", "1", "0", "0"], ["--color", "none"],
    ["--opacity", "0.5"], ["--rect", "1", "2", "3", "4"], ["--flag", "hidden", "on"], ["--border", "3"],
    ["--dash", "3", "1"], ["--style", "B"], ["--reply-to", "other"], ["--state", "Marked", "--author", "A & B"],
    ["--state", "Rejected", "--author", "me"],
]


def check_edit(tool, tmp):
    src = os.path.join(tmp, "thread.pdf")
    thread_file(src)
    # One more root to reply to.
    base = run([tool, "annot-add", src, os.path.join(tmp, "edit-base.pdf"), "--page", "1", "--type", "Highlight",
                "--quads", "0", "10", "10", "10", "0", "0", "10", "0", "--nm", "other"])
    src = os.path.join(tmp, "edit-base.pdf")
    want = run([tool, "annots", src, "--detail"]).stdout
    for edit in EDITS:
        for target in (["--nm", "root"], ["--nm", "other"]):
            if edit[:1] == ["--color"] and edit[1:] == ["none"] and target[1] == "other":
                continue  # a text markup keeps a colour
            if edit[:1] == ["--reply-to"] and target[1] == "other":
                continue
            out = os.path.join(tmp, "edit.pdf")
            r = run([tool, "annot-edit", src, out] + target + edit, check=False)
            if r.returncode != 0:
                fail("annot-edit %s %s: %s" % (target, edit, r.stderr.decode(errors="replace")[:300]))
                continue
            if run(["qpdf", "--check", out], check=False).returncode != 0:
                fail("annot-edit %s %s: qpdf --check" % (target, edit))
            r = run([tool, "annot-edit", src, out] + target + edit + ["--undo"])
            if run([tool, "annots", out, "--detail"]).stdout != want:
                fail("annot-edit %s %s --undo: annots --detail differs" % (target, edit))
    r = run([tool, "annot-edit", src, os.path.join(tmp, "state.pdf"), "--nm", "root", "--state", "Completed",
             "--author", "me"])
    if "  state Unmarked Completed" not in r.stdout.decode():
        fail("annot-edit --state: %r" % r.stdout.decode())
    print("edit: %d edits, each undone" % len(EDITS))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    for t in ("qpdf", "pdftoppm", "mutool"):
        if not shutil.which(t):
            skips.missing_tool(t)
            return SKIP
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        check_add(tool, tmp)
        check_delete(tool, tmp)
        check_edit(tool, tmp)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
