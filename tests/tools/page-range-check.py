#!/usr/bin/env python3
"""Checks that every tavro-tool command taking --pages cuts a range that
reaches past the last page to the pages there are, with a warning, as
pdftoppm -f/-l does, and refuses one that begins past it.

On a generated two-page file, for render, text, convert (text, spreadsheet,
picture), dsv and content-info: --pages 1-3 exits 0 with one "warning:
pages 1-3" line and the output of pages 1 and 2 (render and the picture
conversion write two files, as many as pdftoppm -f 1 -l 3 writes); --pages
3-4 exits 1 naming the page count and writes nothing; --pages 2-1, 0-2, abc
and 1- are usage errors (exit 2): one line naming the value, then the usage
of that command only.

Usage: page-range-check.py TAVRO_TOOL. Exits 77 (skipped) without pdftoppm."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77


def two_pages():
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
        4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
        5: pdfwrite.stream(b"", b"BT /F1 12 Tf 20 50 Td (First) Tj ET"),
        6: pdfwrite.stream(b"", b"BT /F1 12 Tf 20 50 Td (Second) Tj ET"),
        7: font,
    }
    return pdfwrite.document(objects)


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    if not shutil.which("pdftoppm"):
        skips.missing_tool("pdftoppm")
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory(prefix="page-range-") as tmp:
        pdf = os.path.join(tmp, "two.pdf")
        with open(pdf, "wb") as f:
            f.write(two_pages())
        ref = os.path.join(tmp, "ref")
        os.mkdir(ref)
        subprocess.run(["pdftoppm", "-f", "1", "-l", "3", "-r", "36", "-png", pdf, os.path.join(ref, "p")],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        reference_pages = len(os.listdir(ref))

        # name: (arguments before the range, what shows both pages were done)
        def outputs(folder, prefix):
            return len([n for n in os.listdir(folder) if n.startswith(prefix)])

        commands = {
            "render": lambda d: ([tool, "render", pdf, "-o", os.path.join(d, "r%d.png"), "--dpi", "36"],
                                 lambda out: outputs(d, "r") == reference_pages),
            "text": lambda d: ([tool, "text", pdf], lambda out: "First" in out and "Second" in out),
            "convert-txt": lambda d: ([tool, "convert", pdf, os.path.join(d, "c.txt")],
                                      lambda out: "Second" in open(os.path.join(d, "c.txt"), encoding="utf-8",
                                                                   errors="replace").read()),
            "convert-xlsx": lambda d: ([tool, "convert", pdf, os.path.join(d, "c.xlsx")],
                                       lambda out: os.path.getsize(os.path.join(d, "c.xlsx")) > 0),
            "convert-png": lambda d: ([tool, "convert", pdf, os.path.join(d, "p.png")],
                                      lambda out: outputs(d, "p") == reference_pages),
            "dsv": lambda d: ([tool, "dsv", pdf], lambda out: "Second" in out),
            "content-info": lambda d: ([tool, "content-info", pdf], lambda out: "page 2:" in out and "page 3" not in out),
        }
        for name, make in commands.items():
            for rng, expected in (("1-3", 0), ("3-4", 1), ("2-1", 2), ("0-2", 2), ("abc", 2), ("1-", 2)):
                d = tempfile.mkdtemp(dir=tmp)
                args, done = make(d)
                code, out, err = run(args + ["--pages", rng])
                label = "%s --pages %s" % (name, rng)
                if code != expected:
                    failures.append("%s: exit %d, expected %d: %s" % (label, code, expected, err.strip()[:200]))
                    continue
                if expected == 0:
                    warnings = [l for l in err.splitlines() if l.startswith("warning: pages 1-3:")]
                    if len(warnings) != 1 or "2 pages" not in warnings[0]:
                        failures.append("%s: no single warning line: %r" % (label, err[:200]))
                    if not done(out):
                        failures.append("%s: pages 1 and 2 not both done" % label)
                elif expected == 2:
                    # One line naming the value, then this command's usage alone.
                    lines = err.splitlines()
                    usage = [l for l in lines if l.startswith("  ") and not l.startswith("   ")]
                    command = args[1]
                    if not lines or not lines[0].startswith("tavro-tool: --pages %s: " % rng):
                        failures.append("%s: first line does not name the value: %r" % (label, err[:200]))
                    elif any(not l.startswith("  " + command + " ") for l in usage) or not usage:
                        failures.append("%s: not the usage of %s alone: %r" % (label, command, usage[:4]))
                    elif len(lines) > 40:
                        failures.append("%s: %d lines of usage" % (label, len(lines)))
                elif expected == 1:
                    if "page 3 does not exist; the document has 2 pages" not in err:
                        failures.append("%s: no page count in %r" % (label, err[:200]))
                    if os.listdir(d):
                        failures.append("%s: wrote %s" % (label, os.listdir(d)))
    for f in failures:
        print("FAIL " + f)
    print("page ranges: %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
