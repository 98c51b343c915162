#!/usr/bin/env python3
"""Printing to a PDF file, checked from outside.

    qt-print-check.py TAVRO_QT TAVRO_TOOL

  A fixture with an upward arrow on a grey page at /Rotate 0, 90, 180 and
  270, a landscape page and a square page is printed with tavro-qt print:
  qpdf --check is clean; pdfinfo gives the range's page count and the
  paper's size; pdfimages -list one lossless (not JPEG) image per page,
  and pdfimages -png equal to tavro-tool render of the page at that size
  (turned as printed; max difference 2); the transforms (cm) in force at
  each image's Do centre it on the paper within one image pixel.
  Each printed page (pdftoppm -r 100) holds the source page as pdftoppm
  draws it, turned a quarter clockwise where its orientation differs from
  the paper's (never upside down), centred within 1 px of the page's
  printable area, PSNR at least 28 dB. --current and --pages print their
  range, --cancel-after 2 leaves a valid file of 2 or 3 pages, a range past
  the end fails with nothing printed, and --dpi sets the image size.
  1,000 pages at 150 dpi print with a peak RSS of at most one page image
  plus 150 MB (one page image exists at a time).

  Form fields print with their appearances: on an upright page and on a
  /Rotate 90 page (printed turned), every printed pixel lies within the
  values of the 3 x 3 pixels around it in pdftoppm's render (at most 1 %
  of the values more than 8 off, for text edges); a widget without the
  Print flag and a hidden one leave their place as pdftoppm
  -hide-annotations draws it, and the rest of the page is that render too.
  The same holds for a widget with no field type anywhere, and for the
  same file without an AcroForm (its widgets listed by no form).

  The same print to a CUPS queue: a scheduler of its own (private
  configuration, file devices on, a Unix socket) with a raw queue whose job
  file passes the same checks; skipped with a note without cupsd.

Skips (77) without qpdf or poppler's tools.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
import skips  # noqa: E402

try:
    import pikepdf
    from PIL import Image, ImageChops
except ImportError:  # the parts that need them skip
    pikepdf = None

SKIP = 77
FAILURES = []


def fail(message):
    FAILURES.append(message)
    print("FAIL: " + message)


def run(args, env=None, timeout=300):
    try:
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        return -1, "", "did not end within %d s" % timeout
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


# (media box width, height, rotation)
PAGES = [(612, 792, 0), (612, 792, 90), (612, 792, 180), (612, 792, 270), (792, 612, 0), (400, 400, 0)]


def arrow_content(w, h, rotate):
    """A grey page with a black arrow pointing up as displayed, and a red
    mark at the displayed top left (so that a mirror shows too)."""
    # Drawn in the displayed frame, then mapped back into the unrotated one.
    dw, dh = (h, w) if rotate in (90, 270) else (w, h)
    to_user = {0: "1 0 0 1 0 0", 90: "0 1 -1 0 %d 0" % w, 180: "-1 0 0 -1 %d %d" % (w, h),
               270: "0 -1 1 0 0 %d" % h}[rotate]
    cx = dw / 2
    ops = [
        "q %s cm" % to_user,
        "0.8 g 0 0 %d %d re f" % (dw, dh),
        "0 g %.1f %.1f m %.1f %.1f l %.1f %.1f l h f" % (cx, dh * 0.85, cx - dw * 0.2, dh * 0.55, cx + dw * 0.2, dh * 0.55),
        "%.1f %.1f %.1f %.1f re f" % (cx - dw * 0.06, dh * 0.15, dw * 0.12, dh * 0.4),
        "1 0 0 rg 10 %.1f 60 30 re f" % (dh - 40),
        "Q",
    ]
    return "\n".join(ops).encode()


def write_fixture(path):
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = []
    for i, (w, h, rotate) in enumerate(PAGES):
        page, content = 10 + 2 * i, 11 + 2 * i
        kids.append(b"%d 0 R" % page)
        objects[page] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Rotate %d /Contents %d 0 R >>" % (
            w, h, rotate, content)
        objects[content] = pdfwrite.stream(b"", arrow_content(w, h, rotate))
    objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % len(PAGES)
    pdfwrite.write(path, objects)


def pdfinfo(path):
    rc, out, _ = run(["pdfinfo", "-f", "1", "-l", "999", path])
    info = {}
    for line in out.splitlines():
        key, _, value = line.partition(":")
        info[key.strip()] = value.strip()
    return rc, info


def ppm(args):
    rc, _, err = run(args)
    return rc, err


def render(pdf, page, tmp, name, extra):
    out = os.path.join(tmp, name)
    rc, err = ppm(["pdftoppm", "-f", str(page), "-l", str(page), "-singlefile"] + extra + [pdf, out])
    if rc != 0:
        raise RuntimeError("pdftoppm %s: %s" % (pdf, err))
    return ppmimage.read_ppm(out + ".ppm")


def non_white_box(image):
    w, h, raw = image
    rows = [y for y in range(h) if any(v < 240 for v in raw[y * w * 3:(y + 1) * w * 3])]
    if not rows:
        return None
    cols = [x for x in range(w) if any(min(raw[(y * w + x) * 3:(y * w + x) * 3 + 3]) < 240 for y in (rows[0] + 2, (rows[0] + rows[-1]) // 2, rows[-1] - 2))]
    return cols[0], rows[0], cols[-1] + 1, rows[-1] + 1


def rotate_cw(image):
    w, h, raw = image
    out = bytearray(w * h * 3)
    for y in range(w):
        for x in range(h):
            s = ((h - 1 - x) * w + y) * 3
            d = (y * h + x) * 3
            out[d:d + 3] = raw[s:s + 3]
    return h, w, bytes(out)


def psnr(a, b):
    if len(a) != len(b) or not a:
        return 0.0
    se = sum((x - y) * (x - y) for x, y in zip(a, b))
    return 99.0 if se == 0 else 10 * math.log10(255 * 255 * len(a) / se)


def placed_images(path):
    """Per page: the paper's box and the page-space box of each image drawn
    by Do, from the transforms (cm) in force at it."""
    out = []
    with pikepdf.open(path) as pdf:
        for page in pdf.pages:
            ctm, stack, boxes = (1, 0, 0, 1, 0, 0), [], []
            for operands, op in pikepdf.parse_content_stream(page):
                op = str(op)
                if op == "q":
                    stack.append(ctm)
                elif op == "Q" and stack:
                    ctm = stack.pop()
                elif op == "cm" and len(operands) == 6:
                    a, b, c, d, e, f = (float(v) for v in operands)
                    A, B, C, D, E, F = ctm
                    ctm = (a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D,
                           e * A + f * C + E, e * B + f * D + F)
                elif op == "Do":
                    a, b, c, d, e, f = ctm
                    xs = [e, e + a, e + c, e + a + c]
                    ys = [f, f + b, f + d, f + b + d]
                    boxes.append((min(xs), min(ys), max(xs), max(ys)))
            out.append(([float(v) for v in page.MediaBox], boxes))
    return out


def check_images(tavro_tool, src, out, tmp, tag, dpi, portrait_paper):
    """Each page's image equals tavro-tool render of the source page at the
    image's size (turned a quarter clockwise where it was printed turned),
    and the transforms at its Do centre it on the paper."""
    if pikepdf is None:
        skips.missing_tool("pikepdf or Pillow", "%s: the image comparison" % tag)
        return
    prefix = os.path.join(tmp, "printed-img")
    rc, _, err = run(["pdfimages", "-png", out, prefix])
    if rc != 0:
        fail("%s: pdfimages -png: %s" % (tag, err))
        return
    slack = 72.0 / dpi
    for n, ((paper, boxes), (w, h, rotate)) in enumerate(zip(placed_images(out), PAGES), start=1):
        if len(boxes) != 1:
            fail("%s: page %d draws %d images" % (tag, n, len(boxes)))
            continue
        x0, y0, x1, y1 = boxes[0]
        if abs(x0 - paper[0] - (paper[2] - x1)) > slack or abs(y0 - paper[1] - (paper[3] - y1)) > slack:
            fail("%s: page %d: the image lies at %s on %s, not centred" % (tag, n, boxes[0], paper))
        printed = Image.open("%s-%03d.png" % (prefix, n - 1))
        # A printer without colour (the raw queue) gets grey pages, turned
        # grey by Qt's weights.
        grey = printed.mode in ("L", "1")
        printed = printed.convert("L" if grey else "RGB")
        dw, dh = (h, w) if rotate in (90, 270) else (w, h)
        turned = dw != dh and (dw < dh) != portrait_paper
        size = printed.size[::-1] if turned else printed.size
        drawn = os.path.join(tmp, "drawn-%d.png" % n)
        rc, _, err = run([tavro_tool, "render", src, "-o", drawn, "--pages", "%d-%d" % (n, n),
                          "--size", "%dx%d" % size])
        if rc != 0:
            fail("%s: render page %d: %s" % (tag, n, err))
            continue
        source = Image.open(drawn).convert("RGB")
        if grey:
            source = source.convert("L", matrix=(11 / 32, 16 / 32, 5 / 32, 0))
        if turned:
            source = source.transpose(Image.Transpose.ROTATE_270)
        if source.size != printed.size:
            fail("%s: page %d: image %s, render %s" % (tag, n, printed.size, source.size))
            continue
        extrema = ImageChops.difference(printed, source).getextrema()
        worst = extrema[1] if grey else max(high for _, high in extrema)
        if worst > 2:
            fail("%s: page %d (rotate %d): the image differs from the render by %d" % (tag, n, rotate, worst))


def check_pages(tavro_qt, tavro_tool, src, tmp, paper, landscape, queue=None):
    """Prints every page into a PDF file, or with queue (a private CUPS
    server) to its printer, and checks the file written."""
    out = os.path.join(tmp, "all-%s-%d.pdf" % (paper, landscape))
    target = ["-o", out]
    if queue is not None:
        out = queue.job_file
        target = ["--printer", queue.printer]
    args = [tavro_qt, "print", src] + target + ["--paper", paper, "--dpi", "150"] + (["--landscape"] if landscape else [])
    rc, stdout, err = run(args, queue.env if queue is not None else None)
    tag = "%s%s%s" % ("CUPS " if queue is not None else "", paper, " landscape" if landscape else "")
    if rc != 0 or stdout.strip() != "printed: %d pages" % len(PAGES):
        fail("%s: print gave %d %r %r" % (tag, rc, stdout, err))
        return
    if queue is not None and not queue.wait_for_job():
        fail("%s: no job file came out of the queue: %s" % (tag, queue.log_tail()))
        return
    rc, _, err = run(["qpdf", "--check", out])
    if rc != 0:
        fail("%s: qpdf --check: %s" % (tag, err))
    _, info = pdfinfo(out)
    if info.get("Pages") != str(len(PAGES)):
        fail("%s: %s pages" % (tag, info.get("Pages")))
    size = {"letter": (612, 792), "a4": (595, 842)}[paper]
    if landscape:
        size = size[::-1]
    for n in range(1, len(PAGES) + 1):
        got = info.get("Page %4d size" % n, "")
        parts = got.split()
        if len(parts) < 3 or abs(float(parts[0]) - size[0]) > 1 or abs(float(parts[2]) - size[1]) > 1:
            fail("%s: page %d size %r, expected %s" % (tag, n, got, size))
    rc, listing, _ = run(["pdfimages", "-list", out])
    rows = [line.split() for line in listing.splitlines()[2:] if line.strip()]
    pages_with_image = [int(r[0]) for r in rows if r[2] == "image"]
    if pages_with_image != list(range(1, len(PAGES) + 1)):
        fail("%s: images per page %s" % (tag, pages_with_image))
    if any(r[8] in ("jpeg", "jpx") for r in rows):
        fail("%s: a lossy page image: %s" % (tag, listing))
    grey_job = bool(rows) and all(r[5] == "gray" for r in rows)
    check_images(tavro_tool, src, out, tmp, tag, 150, size[0] < size[1])

    for n, (w, h, rotate) in enumerate(PAGES, start=1):
        printed = render(out, n, tmp, "p%d" % n, ["-r", "100"])
        box = non_white_box(printed)
        if box is None:
            fail("%s: page %d is blank" % (tag, n))
            continue
        x0, y0, x1, y1 = box
        pw, ph = printed[0], printed[1]
        # Centred within the page: equal margins left and right, or top
        # and bottom, within 1 px (the printable area's own margins are
        # symmetric on the PDF printer).
        if abs(x0 - (pw - x1)) > 1 and abs(y0 - (ph - y1)) > 1:
            fail("%s: page %d not centred: %s in %dx%d" % (tag, n, box, pw, ph))
        dw, dh = (h, w) if rotate in (90, 270) else (w, h)
        turned = dw != dh and (dw > dh) != (pw > ph)
        bw, bh = x1 - x0, y1 - y0
        sw, sh = (bh, bw) if turned else (bw, bh)
        # pdftoppm's -scale-to sizes are those of the unrotated page.
        ux, uy = (sh, sw) if rotate in (90, 270) else (sw, sh)
        source = render(src, n, tmp, "s%d" % n, ["-scale-to-x", str(ux), "-scale-to-y", str(uy)])
        if source[:2] != (sw, sh):
            fail("%s: page %d: the source drawn %dx%d" % (tag, n, source[0], source[1]))
            continue
        if turned:
            source = rotate_cw(source)
        if grey_job:
            if pikepdf is None:
                continue
            sw2, sh2, raw = source
            raw = Image.frombytes("RGB", (sw2, sh2), raw).convert("L", matrix=(11 / 32, 16 / 32, 5 / 32, 0))
            source = (sw2, sh2, raw.convert("RGB").tobytes())
        value = psnr(ppmimage.crop(printed, x0, y0, bw, bh), source[2])
        if value < 28:
            fail("%s: page %d (rotate %d) PSNR %.1f dB" % (tag, n, rotate, value))


# A raw queue's job data, as the scheduler hands it to the device, written to
# the file named in the device URI. (cupsd's own file: device writes nothing
# for a raw job, which has no filter to write it.)
CAPTURE_BACKEND = """#!/bin/sh
if [ $# -eq 0 ]; then echo 'file capture "Unknown" "Job capture"'; exit 0; fi
dest=${DEVICE_URI#capture:}
if [ $# -ge 6 ]; then cat "$6" > "$dest.part"; else cat > "$dest.part"; fi && mv "$dest.part" "$dest"
"""


class CupsQueue:
    """A CUPS scheduler of its own (private configuration, file devices on,
    a Unix socket in tmp) with one raw queue whose jobs land in job_file."""

    def __init__(self, tmp):
        self.root = os.path.join(tmp, "cups")
        self.printer = "tavro-raw"
        self.job_file = os.path.join(self.root, "out", "job.pdf")
        self.socket = os.path.join(self.root, "cups.sock")
        self.env = dict(os.environ, CUPS_SERVER=self.socket)
        self.process = None

    def start(self):
        """False, with the reason printed, when no scheduler can run here."""
        exec_helper = "/usr/lib/cups/daemon/cups-exec"
        if shutil.which("cupsd", path="/usr/sbin:/sbin:" + os.environ.get("PATH", "")) is None \
                or shutil.which("lpadmin", path="/usr/sbin:/sbin:" + os.environ.get("PATH", "")) is None \
                or not os.path.exists(exec_helper):
            skips.missing_tool("cupsd, lpadmin or cups-exec (cups-daemon, cups-client)", "printing through CUPS")
            return False
        r = self.root
        for d in ("spool", "cache", "state", "log", "out", "serverbin/backend", "serverbin/daemon"):
            os.makedirs(os.path.join(r, d), exist_ok=True)
        os.chmod(os.path.join(r, "out"), 0o777)
        with open(os.path.join(r, "cupsd.conf"), "w") as f:
            f.write("Listen %s\nLogLevel warn\nBrowsing No\nDefaultAuthType None\nWebInterface No\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n" % self.socket)
        with open(os.path.join(r, "cups-files.conf"), "w") as f:
            f.write("FileDevice Yes\nServerRoot %s\nServerBin %s/serverbin\nRequestRoot %s/spool\n"
                    "CacheDir %s/cache\nStateDir %s/state\nErrorLog %s/log/error_log\n"
                    "AccessLog %s/log/access_log\nPageLog %s/log/page_log\n" % ((r,) * 8))
        backend = os.path.join(r, "serverbin", "backend", "capture")
        with open(backend, "w") as f:
            f.write(CAPTURE_BACKEND)
        os.chmod(backend, 0o700)
        shutil.copy(exec_helper, os.path.join(r, "serverbin", "daemon", "cups-exec"))
        cupsd = shutil.which("cupsd", path="/usr/sbin:/sbin:" + os.environ.get("PATH", ""))
        self.process = subprocess.Popen([cupsd, "-f", "-c", os.path.join(r, "cupsd.conf"),
                                         "-s", os.path.join(r, "cups-files.conf")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        lpadmin = shutil.which("lpadmin", path="/usr/sbin:/sbin:" + os.environ.get("PATH", ""))
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self.process.poll() is None:
            if os.path.exists(self.socket):
                rc, _, err = run([lpadmin, "-h", self.socket, "-p", self.printer,
                                  "-v", "capture:" + self.job_file, "-E"], timeout=30)
                if rc == 0:
                    return True
            time.sleep(0.2)
        skips.tool_failed("cupsd", "printing through CUPS: the private scheduler", self.log_tail())
        self.stop()
        return False

    def wait_for_job(self, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if os.path.exists(self.job_file):
                return True
            time.sleep(0.2)
        return False

    def log_tail(self):
        try:
            with open(os.path.join(self.root, "log", "error_log"), errors="replace") as f:
                return " | ".join(l.strip() for l in f.readlines()[-5:])
        except OSError:
            return "no log"

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.process = None


def check_ranges(tavro_qt, src, tmp):
    out = os.path.join(tmp, "range.pdf")
    cases = [
        (["--current", "3"], 0, "printed: 1 pages", 1),
        (["--pages", "2-4"], 0, "printed: 3 pages", 3),
        (["--pages", "5-9"], 1, "", None),
    ]
    for extra, want_rc, want_out, pages in cases:
        if os.path.exists(out):
            os.remove(out)
        rc, stdout, err = run([tavro_qt, "print", src, "-o", out] + extra)
        if rc != want_rc or stdout.strip() != want_out:
            fail("%s: %d %r %r" % (extra, rc, stdout, err))
            continue
        if pages is not None:
            _, info = pdfinfo(out)
            if info.get("Pages") != str(pages):
                fail("%s: %s pages" % (extra, info.get("Pages")))
        if "a second print was started" in err:
            fail("%s: a second print was not refused" % extra)

    # The image size follows --dpi (the printable area at that resolution).
    for dpi in (72, 200):
        rc, _, err = run([tavro_qt, "print", src, "-o", out, "--current", "1", "--dpi", str(dpi)])
        _, listing, _ = run(["pdfimages", "-list", out])
        rows = [line.split() for line in listing.splitlines()[2:] if line.strip()]
        if rc != 0 or len(rows) != 1:
            fail("--dpi %d: %d %s" % (dpi, rc, err))
            continue
        width = int(rows[0][3])
        # Letter at most 8.5 in wide; the printable area a little less.
        if not (7.0 * dpi <= width <= 8.5 * dpi + 1):
            fail("--dpi %d: image %d px wide" % (dpi, width))

    rc, stdout, err = run([tavro_qt, "print", src, "-o", out, "--cancel-after", "2"])
    _, info = pdfinfo(out)
    qrc, _, qerr = run(["qpdf", "--check", out])
    if rc != 0 or info.get("Pages") not in ("2", "3") or qrc != 0:
        fail("--cancel-after 2: %d %r %r, %s pages, qpdf %s" % (rc, stdout, err, info.get("Pages"), qerr))
    elif stdout.strip() != "printed: %s pages" % info.get("Pages"):
        fail("--cancel-after 2: %r against %s pages" % (stdout, info.get("Pages")))

    rc, _, _ = run([tavro_qt, "print", os.path.join(tmp, "missing.pdf"), "-o", out])
    if rc != 1:
        fail("a missing file: exit %d" % rc)

    # An output file that cannot be made is a failure with its error, not a
    # print of pages nobody gets.
    unwritable = os.path.join(tmp, "no such folder", "out.pdf")
    rc, stdout, err = run([tavro_qt, "print", src, "-o", unwritable])
    if rc != 1 or stdout.strip() or not err.strip() or os.path.exists(unwritable):
        fail("an output that cannot be made: exit %d, %r, %r" % (rc, stdout, err))


def peak_rss_run(args):
    """(exit code, stdout, peak RSS in bytes) of a child."""
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen(args, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        return p.returncode, out.read().decode("utf-8", "replace"), usage.ru_maxrss * 1024


def check_long_document(tavro_qt, tmp):
    content = 200
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               content: pdfwrite.stream(b"", b"0.8 g 0 0 612 792 re f 0 g 100 100 200 300 re f")}
    kids = []
    for i in range(1000):
        objects[1000 + i] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R >>" % content
        kids.append(b"%d 0 R" % (1000 + i))
    objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count 1000 >>"
    src = os.path.join(tmp, "long.pdf")
    pdfwrite.write(src, objects)
    rc, stdout, rss = peak_rss_run([tavro_qt, "print", src, "-o", os.path.join(tmp, "long-out.pdf"), "--dpi", "150"])
    image = int(8.5 * 150) * int(11 * 150) * 3
    if rc != 0 or stdout.strip() != "printed: 1000 pages":
        fail("1,000 pages: %d %r" % (rc, stdout))
    elif rss > image + (150 << 20):
        fail("1,000 pages: peak RSS %d MB" % (rss >> 20))


def field_ap(color, w, h, extra=b""):
    return pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 %d %d] /Resources << /Font << /Helv 9 0 R >> >>"
                           % (w, h), b"%s rg 0 0 %d %d re f 0 G 2 w 1 1 %d %d re S %s" % (color, w, h, w - 2, h - 2, extra))


# (name, Rect, annotation flags, printed): a text field and a check box that
# print, a push button kept off paper, a hidden text field, a widget with no
# field type that prints.
FORM_WIDGETS = [("name", (100, 600, 300, 630), 4, True), ("agree", (100, 500, 130, 530), 4, True),
                ("button", (100, 400, 300, 440), 0, False), ("secret", (100, 300, 300, 330), 6, False),
                ("plain", (350, 600, 500, 640), 4, True)]


def write_form_fixture(path, with_form=True):
    """Page 1 upright with the widgets; page 2 at /Rotate 90 with the first
    two printed ones. Without the form the catalog has no AcroForm."""
    objects = {2: b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
               4: pdfwrite.stream(b"", b"0.9 g 0 0 612 792 re f 0 g 72 700 m 540 700 l S"),
               9: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}
    fields, annots = [], {3: [], 5: []}
    num = 20
    for page, widgets in ((3, FORM_WIDGETS), (5, FORM_WIDGETS[:2])):
        for name, (x0, y0, x1, y1), flags, _ in widgets:
            w, h = x1 - x0, y1 - y0
            common = b"/Type /Annot /Subtype /Widget /T (%s%d) /Rect [%d %d %d %d] /F %d /P %d 0 R" % (
                name.encode(), page, x0, y0, x1, y1, flags, page)
            if name == "agree":
                objects[num] = b"<< %s /FT /Btn /V /Yes /AS /Yes /AP << /N << /Yes %d 0 R /Off %d 0 R >> >> >>" % (
                    common, num + 1, num + 2)
                objects[num + 1] = field_ap(b"1 1 0", w, h, b"0 g 5 5 20 20 re f")
                objects[num + 2] = field_ap(b"1 1 1", w, h)
            elif name == "button":
                objects[num] = b"<< %s /FT /Btn /Ff 65536 /AP << /N %d 0 R >> >>" % (common, num + 1)
                objects[num + 1] = field_ap(b"1 0 0", w, h)
            elif name == "plain":
                objects[num] = b"<< %s /AP << /N %d 0 R >> >>" % (common, num + 1)
                objects[num + 1] = field_ap(b"0.8 0.3 0.8", w, h, b"0 g 10 10 m 140 30 l S")
            else:
                text = b"BT /Helv 12 Tf 0 g 4 9 Td (Hello) Tj ET" if name == "name" else b""
                objects[num] = b"<< %s /FT /Tx /V (Hello) /DA (/Helv 12 Tf 0 g) /AP << /N %d 0 R >> >>" % (
                    common, num + 1)
                objects[num + 1] = field_ap(b"0.2 0.4 1" if name == "name" else b"0 1 0", w, h, text)
            fields.append(b"%d 0 R" % num)
            annots[page].append(b"%d 0 R" % num)
            num += 3
    for page, rotate in ((3, 0), (5, 90)):
        objects[page] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate %d /Contents 4 0 R " \
                        b"/Annots [%s] >>" % (rotate, b" ".join(annots[page]))
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%s] /DA (/Helv 12 Tf 0 g) " \
                 b"/DR << /Font << /Helv 9 0 R >> >> >> >>" % b" ".join(fields)
    if not with_form:
        objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    pdfwrite.write(path, objects)


def near_mismatches(printed, reference, box=None):
    """(values more than 8 outside the range of the reference's 3 x 3
    pixels around each pixel, values compared) within box."""
    from PIL import ImageFilter
    lo, hi = reference.filter(ImageFilter.MinFilter(3)), reference.filter(ImageFilter.MaxFilter(3))
    if box is not None:
        printed, lo, hi = printed.crop(box), lo.crop(box), hi.crop(box)
    p, l, h = printed.tobytes(), lo.tobytes(), hi.tobytes()
    bad = sum(1 for v, a, b in zip(p, l, h) if v < a - 8 or v > b + 8)
    return bad, len(p)


def check_form_fields(tavro_qt, tmp):
    if pikepdf is None:
        skips.missing_tool("pikepdf or Pillow", "form fields")
        return
    for with_form in (True, False):
        check_form_file(tavro_qt, tmp, with_form)


def check_form_file(tavro_qt, tmp, with_form):
    tag = "form" if with_form else "no-form"
    src, out = os.path.join(tmp, tag + ".pdf"), os.path.join(tmp, tag + "-out.pdf")
    write_form_fixture(src, with_form)
    label = "form fields" if with_form else "widgets without a form"
    rc, stdout, err = run([tavro_qt, "print", src, "-o", out, "--dpi", "100"])
    if rc != 0 or stdout.strip() != "printed: 2 pages":
        fail("%s: %d %r %r" % (label, rc, stdout, err[-300:]))
        return
    prefix = os.path.join(tmp, tag + "-img")
    rc, _, err = run(["pdfimages", "-png", out, prefix])
    if rc != 0:
        fail(label + ": pdfimages: %s" % err)
        return
    for n in (1, 2):
        printed = Image.open("%s-%03d.png" % (prefix, n - 1)).convert("RGB")
        turned = n == 2  # the landscape page on portrait paper
        w, h = printed.size[::-1] if turned else printed.size
        # pdftoppm scales the unrotated page: /Rotate 90 swaps the sides.
        scale = (h, w) if turned else (w, h)
        refs = {}
        for kind, extra in (("shown", []), ("bare", ["-hide-annotations"])):
            image = "%s-%s-%d" % (prefix, kind, n)
            rc, err = ppm(["pdftoppm", "-f", str(n), "-l", str(n), "-singlefile", "-png", "-scale-to-x", str(scale[0]),
                           "-scale-to-y", str(scale[1])] + extra + [src, image])
            if rc != 0:
                fail(label + ": pdftoppm: %s" % err)
                return
            refs[kind] = Image.open(image + ".png").convert("RGB")
            if turned:
                refs[kind] = refs[kind].transpose(Image.Transpose.ROTATE_270)
            if refs[kind].size != printed.size:
                fail(label + ": page %d printed %s, pdftoppm %s" % (n, printed.size, refs[kind].size))
                return
        if turned:
            # Both printed widgets: the whole page as pdftoppm shows it.
            bad, total = near_mismatches(printed, refs["shown"])
            if bad > total // 100:
                fail(label + ": the turned page differs from pdftoppm in %d of %d values" % (bad, total))
            continue
        # The reference: the bare page with pdftoppm's printed widgets laid in.
        reference = refs["bare"].copy()
        sx, sy = w / 612.0, h / 792.0
        for name, (x0, y0, x1, y1), _, printed_flag in FORM_WIDGETS:
            box = (int(x0 * sx) - 1, int((792 - y1) * sy) - 1, int(math.ceil(x1 * sx)) + 1,
                   int(math.ceil((792 - y0) * sy)) + 1)
            if printed_flag:
                reference.paste(refs["shown"].crop(box), box[:2])
                bad, total = near_mismatches(printed, refs["shown"], box)
                if bad > total // 100:
                    fail(label + ": %s differs from pdftoppm in %d of %d values" % (name, bad, total))
            else:
                bad, total = near_mismatches(printed, refs["bare"], box)
                if bad:
                    fail(label + ": %s is kept off paper, yet %d of %d values differ from the bare page"
                         % (name, bad, total))
        bad, total = near_mismatches(printed, reference)
        if bad > total // 1000:
            fail(label + ": the upright page differs from its reference in %d of %d values" % (bad, total))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    for tool in ("qpdf", "pdfinfo", "pdftoppm", "pdfimages", "convert"):
        if shutil.which(tool) is None:
            skips.missing_tool(tool)
            return SKIP
    tavro_qt, tavro_tool = sys.argv[1], sys.argv[2]
    os.environ["QT_QPA_PLATFORM"] = "offscreen"
    with tempfile.TemporaryDirectory() as tmp:
        os.environ["XDG_DATA_HOME"] = os.path.join(tmp, "data")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(tmp, "config")
        src = os.path.join(tmp, "arrows.pdf")
        write_fixture(src)
        check_pages(tavro_qt, tavro_tool, src, tmp, "letter", False)
        check_pages(tavro_qt, tavro_tool, src, tmp, "a4", True)
        queue = CupsQueue(tmp)
        if queue.start():
            try:
                check_pages(tavro_qt, tavro_tool, src, tmp, "letter", False, queue)
            finally:
                queue.stop()
        check_ranges(tavro_qt, src, tmp)
        check_long_document(tavro_qt, tmp)
        check_form_fields(tavro_qt, tmp)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
