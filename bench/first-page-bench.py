#!/usr/bin/python3
"""Start-up figures beside the peers, in one run:

1. `tavro-tool render` of a one-page file with an embedded font at 100 dpi to PPM, against `mutool draw` the same
   way (whole process, alternating runs, medians, pinned to one core).
2. The window's first page of a 466-page text document and of a heavy photo page (`issue5481.pdf` of the render set:
   a 1.7 MB JPEG), against qpdfview: from the start of the process until the first page is on the screen. Both run on one virtual screen (Xvfb with openbox, white root: -wr); the screen is read
   every few milliseconds and the page counts as drawn when the big black block of its first page shows (for the
   photo: when six tenths of the dark pixels show that the reader shows once it has drawn, found by a first start of
   each).

usage: first-page-bench.py BUILD_DIR [--pdf ONE_PAGE_EMBEDDED.pdf] [--photo PHOTO.pdf] [--runs 11] [--starts 5]
                           [--core 3]
Runs under `xvfb-run -a` itself when DISPLAY is not set. The cores given (one, or a list in taskset's form such as
10-13, which lets a reader decode on several threads as it would unpinned) should be quiet.
"""
import argparse, ctypes, ctypes.util, os, shutil, statistics, subprocess, sys, tempfile, time


def timed(cmd, core):
    t0 = time.perf_counter()
    subprocess.run(["taskset", "-c", str(core)] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - t0) * 1000


def text_document(path, pages=466):
    """Pages of Helvetica text; the first also holds a black block the size of half the page."""
    objs = {}
    kids = []
    n = 4
    for p in range(pages):
        lines = ["BT /F1 10 Tf 72 740 Td 12 TL"]
        for i in range(50):
            lines.append("(Page %d, line %d: the quick brown fox jumps over the lazy dog again and again.) '" % (p + 1, i))
        lines.append("ET")
        if p == 0:
            lines.append("0 g 100 200 412 400 re f")
        content = "\n".join(lines).encode()
        objs[n] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
        objs[n + 1] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R >>" % n
        kids.append(n + 1)
        n += 2
    objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = b"<< /Type /Pages /Count %d /Kids [%s] /Resources << /Font << /F1 3 0 R >> >> >>" % (
        pages, b" ".join(b"%d 0 R" % k for k in kids))
    objs[3] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    out = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for k in sorted(objs):
        offsets[k] = len(out)
        out += b"%d 0 obj\n" % k + objs[k] + b"\nendobj\n"
    xref = len(out)
    count = max(objs) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for k in range(1, count):
        out += b"%010d 00000 n \n" % offsets[k]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    with open(path, "wb") as f:
        f.write(out)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.d = self.x.XOpenDisplay(None)
        if not self.d:
            raise SystemExit("no display")
        self.root = self.x.XDefaultRootWindow(self.d)
        self.dark = bytes(range(48))

    def dark_pixels(self, w=1280, h=1024):
        img = self.x.XGetImage(self.d, self.root, 0, 0, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return 0
        im = img.contents
        buf = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        # Blue bytes of 32-bit pixels (every fourth): dark where the block is.
        blue = buf[0::4]
        ctypes.CDLL(None).free(ctypes.c_void_p(im.data))
        return len(blue) - len(blue.translate(None, self.dark))


def first_page(cmd, screen, env, threshold):
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ms = None
    while time.perf_counter() - t0 < 30:
        if screen.dark_pixels() >= threshold:
            ms = (time.perf_counter() - t0) * 1000
            break
        time.sleep(0.002)
    p.terminate()
    try:
        p.wait(5)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    # The screen is white again before the next start.
    t1 = time.perf_counter()
    while screen.dark_pixels() >= threshold and time.perf_counter() - t1 < 5:
        time.sleep(0.01)
    return ms


def settled_dark(cmd, screen, env, wait=8.0):
    """The dark pixels on the screen once the reader has had time to draw its first page."""
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(wait)
    n = screen.dark_pixels()
    p.terminate()
    try:
        p.wait(5)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    t1 = time.perf_counter()
    while screen.dark_pixels() >= 20000 and time.perf_counter() - t1 < 5:
        time.sleep(0.01)
    return n


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--pdf", default="../shared/render-set/Embedded_font.pdf")
    ap.add_argument("--photo", default="../shared/render-set/issue5481.pdf")
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--starts", type=int, default=5)
    ap.add_argument("--core", default="3", help="a core, or cores in taskset's form (10-13)")
    ap.add_argument("--in-x", action="store_true", help=argparse.SUPPRESS)
    a = ap.parse_args()
    if "DISPLAY" not in os.environ and not a.in_x:
        if not shutil.which("xvfb-run"):
            raise SystemExit("xvfb-run is missing")
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -wr", sys.executable] + sys.argv + ["--in-x"])
    build = os.path.abspath(a.build)
    tool, reader = os.path.join(build, "tools", "tavro-tool"), os.path.join(build, "bin", "tavro")
    tmp = tempfile.mkdtemp(prefix="fpb-")
    print("load %.1f %.1f %.1f" % os.getloadavg())

    ours, peer = [], []
    for _ in range(a.runs):
        peer.append(timed(["mutool", "draw", "-q", "-r", "100", "-o", os.path.join(tmp, "m-%d.ppm"), a.pdf, "1"], a.core))
        ours.append(timed([tool, "render", a.pdf, "-o", os.path.join(tmp, "t-%d.ppm"), "--dpi", "100"], a.core))
    print("one-page render, embedded font (%s), median of %d: tavro-tool %.1f ms, mutool draw %.1f ms"
          % (os.path.basename(a.pdf), a.runs, statistics.median(ours), statistics.median(peer)))

    if not shutil.which("qpdfview") or not shutil.which("openbox"):
        print("window first page: skipped (qpdfview or openbox missing)")
        return
    doc = os.path.join(tmp, "text-466.pdf")
    text_document(doc)
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    screen = Screen()
    env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"))
    shown = lambda t: "%.0f ms" % statistics.median(t) if None not in t else "not drawn in 30 s"

    def compare(label, path, threshold, peer_threshold=None):
        t_ours, t_peer = [], []
        for _ in range(a.starts):
            t_peer.append(first_page(["taskset", "-c", str(a.core), "qpdfview", path], screen, env,
                                     peer_threshold or threshold))
            t_ours.append(first_page(["taskset", "-c", str(a.core), reader, path], screen, env, threshold))
        print("window first page, %s, median of %d starts: tavro %s %s, qpdfview %s %s"
              % (label, a.starts, shown(t_ours), [round(x) if x else None for x in t_ours], shown(t_peer),
                 [round(x) if x else None for x in t_peer]))

    compare("466-page text document", doc, 20000)
    if os.path.exists(a.photo):
        # What each reader shows once it has drawn (its zoom and panels differ: our thumbnails show the photo too):
        # its page counts as drawn when six tenths of its own settled count shows, which the page alone reaches.
        ours_settled = settled_dark([reader, a.photo], screen, env)
        peer_settled = settled_dark(["qpdfview", a.photo], screen, env)
        if min(ours_settled, peer_settled) < 20000:
            print("window first page, photo: skipped (too few dark pixels once drawn: %d, %d)"
                  % (ours_settled, peer_settled))
        else:
            compare("photo page (%s)" % os.path.basename(a.photo), a.photo, int(ours_settled * 0.6),
                    int(peer_settled * 0.6))
    else:
        print("window first page, photo: skipped (%s not found)" % a.photo)
    wm.terminate()
    shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
