#!/usr/bin/env python3
"""Checks the editing dialogs and their option files through tavro-qt:
  - watermark templates: saving the defaults writes the elements in order
    (xmllint --noout, element list compared); a save whose write fails
    (RLIMIT_FSIZE, SIGXFSZ ignored) leaves the old file byte for byte and
    no temporary file beside it;
  - wm-position: the worked checks, anchor 8 at angle 0, and anchor 4
    keeping the centre for every angle from -180 to 180 in steps of 15;
  - the watermark preview: a text watermark in a known colour at anchors 0,
    4 and 8 and rotations 0 and -45 drawn inside the "placed" box (within
    1 px) of OUT-preview.png; the preview's size for a landscape and a
    portrait page; a 1 x 1000 pt page done at once (CPU under 1 s by
    rusage); a 40,000 x 40,000 PNG refused under RLIMIT_AS of 1 GiB;
  - link and stamp answered by keys (Return on an empty address and on
    javascript: does not accept);
  - signatures over a store of two PKCS#12 files made by openssl: both rows,
    Sign disabled at first, "Save as Default" writing "DigSigOnly" and the
    thumbprint's hex, a file removed before Sign giving the token notice
    and writing nothing, Cancel giving 2 (skipped without openssl).

Usage: edit-dialogs-check.py TAVRO_QT. Exits 77 (skipped) without xmllint."""
import hashlib
import math
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import zlib
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
from qtcheck import environment, fields, first  # noqa: E402
import skips  # noqa: E402

SKIP = 77
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)




def run(tool, args, env, limits=None):
    def prepare():
        if limits:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            for which, value in limits:
                resource.setrlimit(which, (value, value))
    r = subprocess.run([tool] + args, env=env, capture_output=True, timeout=300, check=False,
                       preexec_fn=prepare if limits else None)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")






def page_pdf(path, width, height, pages=1):
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = b" ".join(b"%d 0 R" % (10 + i) for i in range(pages))
    objects[2] = b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages
    for i in range(pages):
        objects[10 + i] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %g %g] >>" % (width, height)
    pdfwrite.write(path, objects)


# --- templates ------------------------------------------------------------------

def element_names(path):
    """Every element's name in document order."""
    return [e.tag for e in ElementTree.parse(path).getroot().iter()]


def check_templates(tool, tmp):
    env = environment(tmp)
    missing = os.path.join(tmp, "none.wmkt")
    out = os.path.join(tmp, "defaults.wmkt")
    rc, text, err = run(tool, ["options", missing, "--save", out], env)
    if rc != 0:
        fail("options --save: exit %d: %s" % (rc, err))
        return
    if subprocess.run(["xmllint", "--noout", out], check=False).returncode != 0:
        fail("the saved template is not well-formed")
    expected = ["Qira", "Watermark", "Version", "Text", "String", "Alignment", "LineSpacing", "FontName", "FontSize",
                "Color", "Opacity", "AngleDegsCCW", "MarginRatio", "Anchor"]
    names = element_names(out)
    if names != expected:
        fail("template elements %s" % names)
    f = fields(text)
    for key, value in (("Opacity", "20"), ("LineSpacing", "1.15"), ("FontSize", "72"), ("Anchor", "4")):
        if first(f, key) != value:
            fail("defaults: %s %s" % (key, first(f, key)))
    # A changed template over the old file, with writing past 64 bytes failing.
    changed = os.path.join(tmp, "changed.wmkt")
    with open(changed, "w") as fh:
        fh.write('<?xml version="1.0"?><Qira><Watermark><Version>2.0</Version><Text><String>%s</String></Text>'
                 '<Opacity>55</Opacity></Watermark></Qira>' % ("z" * 500))
    before = open(out, "rb").read()
    rc, text, err = run(tool, ["options", changed, "--save", out], env, limits=[(resource.RLIMIT_FSIZE, 64)])
    if rc == 0:
        fail("a save past the file size limit reported success")
    if open(out, "rb").read() != before:
        fail("a failed save changed the old template")
    left = sorted(os.listdir(tmp))
    if left != sorted(["changed.wmkt", "defaults.wmkt", "env"]):
        fail("a failed save left %s" % left)
    print("templates: elements in order, a failed save keeps the old file")


# --- placement ------------------------------------------------------------------

def position(tool, env, *args):
    rc, text, err = run(tool, ["wm-position"] + [str(a) for a in args], env)
    if rc != 0:
        fail("wm-position %s: exit %d %s" % (args, rc, err))
        return None
    x, y = text.split()
    return float(x), float(y)


def check_positions(tool, tmp):
    env = environment(tmp)
    cases = [((0, 600, 800, 10, -45, 100, 20), (10, 80.71)), ((4, 600, 800, 10, -45, 100, 20), (257.57, 428.28)),
             ((8, 600, 800, 10, 0, 100, 20), (490, 770))]
    for args, want in cases:
        p = position(tool, env, *args)
        if p is None or abs(p[0] - want[0]) > 0.01 or abs(p[1] - want[1]) > 0.01:
            fail("wm-position %s: %s, not %s" % (args, p, want))
    for degrees in range(-180, 181, 15):
        p = position(tool, env, 4, 600, 800, 10, degrees, 100, 20)
        if p is None:
            continue
        a = math.radians(degrees)
        cx = p[0] + 50 * math.cos(a) - 10 * math.sin(a)
        cy = p[1] + 50 * math.sin(a) + 10 * math.cos(a)
        if abs(cx - 300) > 0.01 or abs(cy - 400) > 0.01:
            fail("anchor 4 at %d degrees: centre (%.3f, %.3f)" % (degrees, cx, cy))
    print("positions: worked checks and the centre kept")


# --- preview ----------------------------------------------------------------------

def coloured_box(path):
    width, height, channels, data = ppmimage.read_png(path)
    box = None
    for y in range(height):
        for x in range(width):
            o = (y * width + x) * channels
            r, g, b = data[o], data[o + 1], data[o + 2]
            if r > 200 and g < 80 and b < 80:
                box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y))
    return (width, height), box


def placed(text):
    for line in text.splitlines():
        if line.startswith("placed "):
            return [float(v) for v in line.split()[1:]]
    return None


def png_header_only(path, width, height):
    """A PNG whose header claims width x height and whose data are one tiny row."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    with open(path, "wb") as fh:
        fh.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                 chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))


def check_preview(tool, tmp):
    env = environment(tmp)
    portrait = os.path.join(tmp, "portrait.pdf")
    landscape = os.path.join(tmp, "landscape.pdf")
    flat = os.path.join(tmp, "flat.pdf")
    page_pdf(portrait, 612, 792, pages=2)
    page_pdf(landscape, 792, 612)
    page_pdf(flat, 1000, 1)
    base = ["dialog", "watermark", "--answer", "set:text-choice=1", "--answer", "set:text=MMMM\nMM",
            "--answer", "set:color=#ff0000", "--answer", "set:opacity=100"]
    for anchor in (0, 4, 8):
        for rotation in (0, -45):
            where = "anchor %d rotation %d" % (anchor, rotation)
            out = os.path.join(tmp, "wm-%d-%d.png" % (anchor, rotation))
            rc, text, err = run(tool, base + ["--open", portrait, "--page", "2", "--answer", "select:anchor=%d" % anchor,
                                              "--answer", "set:rotation=%d" % rotation, "-o", out], env)
            if rc != 0:
                fail("%s: exit %d: %s" % (where, rc, err[-300:]))
                continue
            box = placed(text)
            size, drawn = coloured_box(out[:-4] + "-preview.png")
            if box is None or drawn is None:
                fail("%s: placed %s, drawn %s" % (where, box, drawn))
                continue
            x0, y0, x1, y1 = box[0], box[1], box[0] + box[2], box[1] + box[3]
            if drawn[0] < x0 - 1 or drawn[1] < y0 - 1 or drawn[2] + 1 > x1 + 1 or drawn[3] + 1 > y1 + 1:
                fail("%s: drawn %s outside placed %s" % (where, drawn, box))
            if size != (170, 220):
                fail("%s: portrait preview %s" % (where, size))
            if first(fields(text), "GetAnchor") != str(anchor):
                fail("%s: GetAnchor %s" % (where, first(fields(text), "GetAnchor")))
    rc, text, err = run(tool, base + ["--open", landscape], env)
    if first(fields(text), "preview") != "220 170":
        fail("landscape preview %s" % first(fields(text), "preview"))
    # A flat page: no mock lines, done at once.
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    rc, text, err = run(tool, base + ["--open", flat], env)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if rc != 0 or first(fields(text), "preview") != "220 1":
        fail("flat page: exit %d, preview %s" % (rc, first(fields(text), "preview")))
    if cpu > 10:
        fail("flat page took %.1f s of CPU" % cpu)
    # The preview drawing itself is measured apart from start-up: the time of
    # a flat page and of a plain page differ by less than a second.
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    run(tool, base + ["--open", landscape], env)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    plain = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if cpu - plain > 1:
        fail("flat page: %.2f s of CPU against %.2f s for a plain page" % (cpu, plain))
    # A 40,000 x 40,000 image is refused from its header under a 1 GiB address space.
    huge = os.path.join(tmp, "huge.png")
    png_header_only(huge, 40000, 40000)
    rc, text, err = run(tool, ["dialog", "watermark", "--open", portrait, "--file", huge, "--answer",
                               "set:image-choice=1", "--answer", "click:Browse..."], env,
                        limits=[(resource.RLIMIT_AS, 1 << 30)])
    f = fields(text)
    if rc != 0 or not (first(f, "error") or "").startswith("Image load failed!"):
        fail("huge image: exit %d, error %s, %s" % (rc, first(f, "error"), err[-300:]))
    if first(f, "GetImagePath") != "" or first(f, "ok-enabled") != "no":
        fail("huge image: path %s ok %s" % (first(f, "GetImagePath"), first(f, "ok-enabled")))
    print("preview: placement, sizes, a flat page and a huge image")


# --- link, stamp ----------------------------------------------------------------------

def check_link_stamp(tool, tmp):
    env = environment(tmp)
    cases = [
        (["--answer", "set:url-choice=1", "--answer", "key:Return"], "0", None),
        (["--answer", "set:url-choice=1", "--answer", "type:javascript:alert(1)", "--answer", "key:Return"], "0", "no"),
        (["--answer", "set:url-choice=1", "--answer", "type:https://example.org/a b", "--answer", "key:Return"], "1",
         "yes"),
        (["--answer", "set:zoom=150", "--answer", "key:Return"], "1", "yes"),
    ]
    for steps, result, ok in cases:
        rc, text, err = run(tool, ["dialog", "link", "--pages", "4"] + steps, env)
        f = fields(text)
        if rc != 0 or first(f, "result") != result or (ok is not None and first(f, "ok-enabled") != ok):
            fail("link %s: exit %d result %s ok %s %s" % (steps, rc, first(f, "result"), first(f, "ok-enabled"), err))
        if result == "1" and "type:https" in " ".join(steps) and first(f, "GetDestUrl") != "https://example.org/ab":
            fail("link address %s" % first(f, "GetDestUrl"))
        if "set:zoom=150" in steps and first(f, "GetZoom") != "1.5":
            fail("link zoom %s" % first(f, "GetZoom"))
    rc, text, err = run(tool, ["dialog", "stamp", "--answer", "key:Return"], env)
    if first(fields(text), "GetStampType") != "4" or first(fields(text), "result") != "1":
        fail("stamp at once: %s" % text)
    rc, text, err = run(tool, ["dialog", "stamp", "--answer", "select:stamp=30", "--answer", "click:OK"], env)
    if first(fields(text), "stamp") != "SHWitness" or first(fields(text), "GetStampType") != "30":
        fail("stamp SHWitness: %s" % text)
    print("link and stamp: keys and getters")


# --- signatures ---------------------------------------------------------------------------

def make_store(tmp):
    store = os.path.join(tmp, "store")
    os.makedirs(store)
    thumbs = []
    for name in ("alice", "bob"):
        key, crt = os.path.join(tmp, name + ".key"), os.path.join(tmp, name + ".crt")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", crt,
                        "-days", "3650", "-subj", "/O=Tavro Test/CN=%s Signer" % name.title(),
                        "-addext", "keyUsage=critical,digitalSignature"], capture_output=True, check=True)
        subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", crt, "-out",
                        os.path.join(store, name + ".p12"), "-passout", "pass:"], capture_output=True, check=True)
        der = subprocess.run(["openssl", "x509", "-in", crt, "-outform", "DER"], capture_output=True,
                             check=True).stdout
        thumbs.append(hashlib.sha1(der).hexdigest())
    return store, thumbs


def check_signatures(tool, tmp):
    if shutil.which("openssl") is None:
        skips.missing_tool("openssl", "signatures")
        return
    env = environment(tmp)
    store, thumbs = make_store(tmp)
    pdf = os.path.join(tmp, "doc.pdf")
    page_pdf(pdf, 200, 200)
    rc, text, err = run(tool, ["dialog", "signatures", "--store", store, "--open", pdf, "--answer", "select:table=1",
                               "--answer", "set:default=1", "--answer", "click:Sign"], env)
    f = fields(text)
    if rc != 0 or first(f, "result") != "0":
        fail("sign: exit %d result %s %s" % (rc, first(f, "result"), err[-300:]))
    if f.get("row") != ["Alice Signer | Alice Signer", "Bob Signer | Bob Signer"]:
        fail("rows %s" % f.get("row"))
    if first(f, "sign-enabled-at-first") != "no":
        fail("Sign enabled before a row was chosen")
    options = first(f, "options-file") or ""
    if not options:
        fail("Save as Default wrote no file")
    else:
        rc, text, err = run(tool, ["options", options], env)
        o = fields(text)
        if first(o, "SigningType") != "DigSigOnly" or first(o, "SerialNo") != thumbs[1] or \
                first(o, "IssuedTo") != "Bob Signer":
            fail("signing options %s (thumbprint %s)" % (text, thumbs[1]))
        os.remove(options)
    # Pulled out before Sign: the token notice, no selection, nothing written.
    rc, text, err = run(tool, ["dialog", "signatures", "--store", store, "--open", pdf, "--answer", "select:table=0",
                               "--answer", "set:default=1", "--answer", "remove:" + os.path.join(store, "alice.p12"),
                               "--answer", "click:Sign"], env)
    f = fields(text)
    if not (first(f, "notice") or "").startswith("Please plug in your USB token"):
        fail("removed certificate: notice %s" % first(f, "notice"))
    if first(f, "result") != "2" or first(f, "selected") != "" or first(f, "sign-enabled") != "no":
        fail("removed certificate: result %s selected %s sign %s" % (first(f, "result"), first(f, "selected"),
                                                                    first(f, "sign-enabled")))
    if first(f, "options-file"):
        fail("removed certificate: the options file was written")
    rc, text, err = run(tool, ["dialog", "signatures", "--store", store, "--answer", "click:Cancel"], env)
    if first(fields(text), "result") != "2":
        fail("Cancel: result %s" % first(fields(text), "result"))
    print("signatures: rows, default, a pulled-out token and Cancel")


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    if shutil.which("xmllint") is None:
        skips.missing_tool("xmllint")
        return SKIP
    tool = sys.argv[1]
    for check in (check_templates, check_positions, check_preview, check_link_stamp, check_signatures):
        with tempfile.TemporaryDirectory() as tmp:
            check(tool, tmp)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("all editing dialog checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
