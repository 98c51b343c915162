#!/usr/bin/env python3
"""The side panel docks and the digital signatures panel, checked from outside.

    qt-panels-check.py TAVRO_QT TAVRO_TOOL

  docks       tavro-qt docks: both tab bars 36 x 144 at scale 1; choosing
              "collapsed" leaves only the left tab bar column (the stack
              hidden, the dock 36 wide); the sampled backgrounds of the
              selected and other tabs, the spacer and the last right tab
              equal colour roles 7, 20 and 35 in both themes.
  signatures  tavro-qt panel --signatures on files signed by tavro-tool
              field-sign with the test certificates (trusted through the
              user's root folder): one row per signature where pdfsig lists
              one, STATUS 1 or 2 where pdfsig says "Signature is Valid.",
              and the signer equal to pdfsig's "Signer Certificate Common
              Name", also when the dictionary's Name claims someone else.
  certificates fill --sign with a certificate without key usage signs (the
              field then shows the signer's name and the date); one whose
              key usage forbids signing, or a wrong password, says why.
  fill        tavro-qt fill of a text field and a check box: tavro-tool fields
              of OUT shows the new values, with --undo 2 FILE's values;
              qpdf --check is clean (without qpdf it is left out); a radio
              group across two pages, a list box and a combo box filled
              through their items equal tavro-tool field-set's values and
              radio states. A radio group whose kids carry a DA of their
              own saves one choice (parent V, every kid's AS, in unison
              too) and one undo restores it: qpdf --json, pdftoppm.
  focus-walk  a file whose only sized field is of no supported kind ends
              within the time limit with no item; over three pages the walk
              goes in page and field order and starts again at page 1.

  outline     tavro-qt panel --outline --expand all: the titles, levels and
              pages of mutool show FILE outline; --click of a page item goes
              there (goto N), of an https item asks (confirm URI ...), of a
              file: item asks nothing and opens nothing; a 100,000-item
              outline and a 1,000-deep one end within their time limits, one
              whose item names an ancestor as a kid ends too.
  attachments tavro-qt panel --attachments: the names of pdfdetach -list and
              the sizes of its saved files; --sort 3 orders by size as a
              number; attach --export equals pdfdetach -save (cmp), and over
              an existing file with writes failing (RLIMIT_FSIZE) leaves it
              byte-identical and reports an error; --save-all into a folder
              holding a.txt numbers the names and writes nothing outside;
              --open with no writes nothing, with yes opens one local URL
              whose folder is gone once the tab has closed; 100,000 files
              list and sort by size within the time limit.
  annotations tavro-qt panel --annotations: authors, contents, states and
              nesting of the threads against tavro-tool annots --detail (an
              author "<b>x</b>" shown as it is); --request prints the
              signal sent (text once, and nothing for unchanged text); a
              100,000-reply chain fills within the time limit, cut and
              nested 16 levels deep.
  features    tavro-qt panel --features: banners without img are left out, a
              picture stays inside its folder, only the https link opens.

Skips (77) without pdfsig for the signatures part; each part without its
reference tool (mutool, pdfdetach) leaves that comparison out.
"""

import glob
import json
import os
import re
import resource
import signal
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
import skips  # noqa: E402

SKIP = 77
FAILURES = []
SIGN_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "sign")
# Role: (dark, light) grey levels, or an RGB in both themes.
ROLE7 = (66, 224)
ROLE20 = (55, 215)
ROLE35 = (48, 191, 191)


def fail(message):
    FAILURES.append(message)
    print("FAIL: " + message)


def run(args, env, timeout=180):
    try:
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        return -1, "", "did not end within %d s" % timeout
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def plain(path, signature_field=False, name=None):
    objects = {
        1: "<< /Type /Catalog /Pages 2 0 R%s >>" % (" /AcroForm << /Fields [10 0 R] >>" if signature_field else ""),
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
        3: "<< /Type /Page /Parent 2 0 R%s >>" % (" /Annots [10 0 R]" if signature_field else ""),
    }
    if signature_field:
        objects[10] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [20 20 200 80] /P 3 0 R /F 4 >>"
    pdfwrite.write(path, objects)


def docks_lines(text):
    out = {}
    for line in text.splitlines():
        m = re.match(r"dock (\S+): (-?\d+) (-?\d+) (\d+) (\d+)$", line)
        if m:
            out[m.group(1)] = tuple(int(v) for v in m.groups()[1:])
        elif re.match(r"dock (\S+): hidden$", line):
            out[line.split()[1][:-1]] = None
    return out


def colour_equals(image, x, y, want, what):
    width, height, channels, data = image
    if not (0 <= x < width and 0 <= y < height):
        fail("%s: (%d, %d) lies outside the grab" % (what, x, y))
        return
    o = (y * width + x) * channels
    got = tuple(data[o:o + 3])
    if len(want) == 1:
        want = (want[0],) * 3
    if any(abs(a - b) > 1 for a, b in zip(got, want)):
        fail("%s: pixel (%d, %d) is %s, not %s" % (what, x, y, got, want))


def check_docks(qt, tmp, env):
    src = os.path.join(tmp, "plain.pdf")
    plain(src)
    for theme, shade in (("dark", 0), ("light", 1)):
        png = os.path.join(tmp, "docks-%s.png" % theme)
        rc, out, err = run([qt, "docks", src, "-o", png, "--theme", theme], env)
        if rc != 0:
            fail("docks %s: exit %d: %s" % (theme, rc, err[:300]))
            continue
        d = docks_lines(out)
        for bar in ("left-tabs", "right-tabs"):
            if d.get(bar) is None or d[bar][2:] != (36, 144):
                fail("docks %s: %s is %s, not 36 x 144" % (theme, bar, d.get(bar)))
        if d.get("left-tabs") is None or d.get("right-tabs") is None:
            continue
        image = ppmimage.read_png(png)
        lx, ly = d["left-tabs"][:2]
        colour_equals(image, lx + 3, ly + 3, (ROLE7[shade],), "%s selected left tab" % theme)
        colour_equals(image, lx + 3, ly + 48 + 3, (ROLE20[shade],), "%s left tab" % theme)
        colour_equals(image, lx + 3, ly + 144 + 8, (ROLE20[shade],), "%s left spacer" % theme)
        rx, ry = d["right-tabs"][:2]
        if rx + 5 < image[0]:
            colour_equals(image, rx + 5, ry + 96 + 5, ROLE35, "%s last right tab" % theme)
        else:
            print("docks %s: the right tab bar lies beyond the offscreen screen's grab" % theme)
    # Each panel's own background is colour role 7 in both themes.
    for theme, shade in (("dark", 0), ("light", 1)):
        for left, right in (("outline", "annotations"), ("attachments", "features")):
            png = os.path.join(tmp, "panels-%s-%s.png" % (theme, left))
            rc, out, err = run([qt, "docks", src, "-o", png, "--theme", theme, "--left", left, "--right", right], env)
            d = docks_lines(out)
            if rc != 0 or d.get("left-stack") is None:
                fail("docks %s %s: exit %d, %s %s" % (theme, left, rc, d, err[:200]))
                continue
            image = ppmimage.read_png(png)
            x, y, w, _ = d["left-stack"]
            colour_equals(image, x + w // 2, y + 3, (ROLE7[shade],), "%s %s panel" % (theme, left))
            if d.get("right-stack") is not None and d["right-stack"][0] + 3 < image[0]:
                rx, ry = d["right-stack"][:2]
                colour_equals(image, rx + 3, ry + 3, (ROLE7[shade],), "%s %s panel" % (theme, right))
    rc, out, err = run([qt, "docks", src, "-o", os.path.join(tmp, "collapsed.png"), "--left", "collapsed",
                        "--right", "collapsed"], env)
    d = docks_lines(out)
    if rc != 0 or d.get("left-stack", 0) is not None or d.get("right-stack", 0) is not None:
        fail("docks collapsed: exit %d, %s %s" % (rc, d, err[:200]))
    elif d.get("left") is None or d["left"][2] != 36:
        fail("docks collapsed: the left dock is %s, not 36 wide" % (d.get("left"),))


def user_data_dir(qt, tmp, env):
    """The reader's per-user folder under XDG_DATA_HOME, made by one run."""
    probe = os.path.join(tmp, "probe.pdf")
    plain(probe)
    run([qt, "panel", probe, "--signatures"], env)
    for log in glob.glob(os.path.join(env["XDG_DATA_HOME"], "**", "Main.log*"), recursive=True):
        return os.path.dirname(log)
    return None


def check_signatures(qt, tool, tmp, env):
    if not shutil.which("pdfsig"):
        skips.missing_tool("pdfsig", "signatures")
        return
    data = user_data_dir(qt, tmp, env)
    if data is None:
        fail("signatures: no user data folder under XDG_DATA_HOME")
        return
    root = os.path.join(data, "Certificates", "Root")
    os.makedirs(root, exist_ok=True)
    for pem in ("root.pem", "rsa-cert.pem"):
        shutil.copy(os.path.join(SIGN_DATA, pem), root)
    src = os.path.join(tmp, "empty-sig.pdf")
    plain(src, signature_field=True)
    for p12, password in (("rsa.p12", "rsa-pass"), ("chain.p12", "chain-pass")):
        signed = os.path.join(tmp, "signed-" + p12 + ".pdf")
        rc, out, err = run([tool, "field-sign", src, signed, "sig", "--p12", os.path.join(SIGN_DATA, p12),
                            "--p12-password", password], env)
        if rc != 0:
            fail("%s: field-sign: %s" % (p12, err[:300]))
            continue
        files = [signed]
        # The same file whose dictionary claims another signer's name.
        with open(signed, "rb") as f:
            body = f.read()
        claimed = re.sub(rb"/Name \((?:[^()\\]|\\.)*\)", b"/Name (Mallory)", body, count=1)
        if claimed != body and len(claimed) == len(body):
            path = os.path.join(tmp, "claimed-" + p12 + ".pdf")
            with open(path, "wb") as f:
                f.write(claimed)
            files.append(path)
        for path in files:
            _, sig, _ = run(["pdfsig", path], env)
            valid = sig.count("Signature is Valid.")
            names = re.findall(r"Signer Certificate Common Name: (.*)", sig)
            rc, out, err = run([qt, "panel", path, "--signatures"], env)
            rows = [line for line in out.splitlines() if not line.startswith(" ")]
            if rc != 0 or len(rows) != len(names):
                fail("%s: panel rows %r, pdfsig signatures %d (%s)" % (path, rows, len(names), err[:200]))
                continue
            for row, name in zip(rows, names):
                m = re.match(r"(\S+): (\d) signer: (.*) time: (\S+) modified: (yes|no)$", row)
                if not m:
                    fail("%s: row %r" % (path, row))
                    continue
                if valid and m.group(2) not in ("1", "2"):
                    fail("%s: status %s where pdfsig says valid" % (path, m.group(2)))
                if m.group(3) != name.strip():
                    fail("%s: signer %r, pdfsig %r" % (path, m.group(3), name.strip()))


def check_fill(qt, tool, tmp, env):
    w = "/Type /Annot /Subtype /Widget /P 3 0 R /F 4"
    src = os.path.join(tmp, "fill.pdf")
    pdfwrite.write(src, {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R] /DA (/Helv 10 Tf 0 g) "
           "/DR << /Font << /Helv 5 0 R >> >> >> >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
        3: "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R] >>",
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        10: "<< /FT /Tx /T (name) /V (old) /Rect [20 240 160 262] %s >>" % w,
        11: "<< /FT /Btn /T (cb) /V /Off /AS /Off /Rect [20 200 40 220] /AP << /N << /Yes 12 0 R /Off 12 0 R >> >> "
            "%s >>" % w,
        12: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]", b""),
    })
    _, before, _ = run([tool, "fields", src], env)
    for undo, steps, want in ((0, 2, "name Tx Hello\ncb Btn Yes\n"), (2, 0, before)):
        out = os.path.join(tmp, "filled-%d.pdf" % undo)
        rc, text, err = run([qt, "fill", src, out, "name", "Hello", "cb", "on", "--undo", str(undo)], env)
        if rc != 0 or text.strip() != "undo steps %d" % steps:
            fail("fill --undo %d: exit %d, %r %s" % (undo, rc, text, err[:200]))
            continue
        _, fields, _ = run([tool, "fields", out], env)
        if fields != want:
            fail("fill --undo %d: fields %r, not %r" % (undo, fields, want))
        if undo == 0:
            # The text field's look changes; the check box's two looks are alike.
            check_fill_pixels(src, out, [(20, 240, 160, 262)], tmp, env, allowed=[(20, 200, 40, 220)])
        if shutil.which("qpdf"):
            rc, text, err = run(["qpdf", "--check", out], env)
            if rc != 0:
                fail("fill --undo %d: qpdf --check: %s" % (undo, (text + err)[:300]))


def check_signing(qt, tool, tmp, env):
    """fill --sign signs the empty field through its item (pdfsig: valid)
    and the panel has its card; with writes failing (RLIMIT_FSIZE) nothing
    is signed. On a signed file, each of the six changes (text, check box,
    radio button, list box, combo box, reset) asks: accepted it is one undo
    step; with --decline-signed there is none and OUT is byte-equal to FILE."""
    w = "/Type /Annot /Subtype /Widget /P 3 0 R /F 4"
    src = os.path.join(tmp, "to-sign.pdf")
    # Beside the signature: one field of each kind a fill changes, and a
    # reset button (the sixth change, asked like the others).
    kid = "/Type /Annot /Subtype /Widget /P 3 0 R /F 4 /Parent 14 0 R"
    pdfwrite.write(src, {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 14 0 R 17 0 R 18 0 R 19 0 R] "
           "/DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
        3: "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R 12 0 R 15 0 R 16 0 R 17 0 R 18 0 R 19 0 R] >>",
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        10: "<< %s /FT /Sig /T (sig) /Rect [20 20 200 80] >>" % w,
        11: "<< %s /FT /Tx /T (name) /V (old) /Rect [20 240 160 262] >>" % w,
        12: "<< %s /FT /Btn /T (cb) /V /Off /AS /Off /Rect [20 200 40 220] /AP << /N << /Yes 13 0 R /Off 13 0 R >> >> >>"
            % w,
        13: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]", b""),
        14: "<< /FT /Btn /Ff 49152 /T (rg) /V /A /Kids [15 0 R 16 0 R] >>",
        15: "<< %s /AS /A /Rect [60 200 80 220] /AP << /N << /A 13 0 R /Off 13 0 R >> >> >>" % kid,
        16: "<< %s /AS /Off /Rect [90 200 110 220] /AP << /N << /B 13 0 R /Off 13 0 R >> >> >>" % kid,
        17: "<< %s /FT /Ch /T (lb) /Opt [(One) (Two) (Three)] /V (One) /Rect [180 200 280 260] >>" % w,
        18: "<< %s /FT /Ch /Ff 131072 /T (co) /Opt [(One) (Two) (Three)] /V (One) /Rect [180 170 280 190] >>" % w,
        19: "<< %s /FT /Btn /Ff 65536 /T (reset) /A << /S /ResetForm >> /Rect [220 20 280 50] "
            "/AP << /N 13 0 R >> >>" % w,
    })
    p12 = ["--p12", os.path.join(SIGN_DATA, "rsa.p12"), "--p12-password", "rsa-pass"]
    out = os.path.join(tmp, "signed-by-qt.pdf")
    rc, text, err = run([qt, "fill", src, out, "--sign", "sig"] + p12, env)
    if rc != 0 or "signed sig" not in text.splitlines() or "cards 1" not in text.splitlines():
        fail("fill --sign: exit %d, %r %s" % (rc, text, err[:300]))
    elif shutil.which("pdfsig"):
        _, sig, _ = run(["pdfsig", out], env)
        if "Signature is Valid." not in sig:
            fail("fill --sign: pdfsig says %r" % sig[:300])

    # Every write past a bound below the signed file's size fails; the
    # program's own folders are fresh, so that its log is short.
    bound = (os.path.getsize(out) if os.path.exists(out) else 8192) - 256

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (bound, bound))

    fresh = os.path.join(tmp, "fresh-user")
    env_fresh = dict(env, XDG_DATA_HOME=os.path.join(fresh, "data"), HOME=os.path.join(fresh, "home"),
                     XDG_CONFIG_HOME=os.path.join(fresh, "config"))
    failing = os.path.join(tmp, "signed-failing.pdf")
    p = subprocess.run([qt, "fill", src, failing, "--sign", "sig"] + p12, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env=env_fresh, preexec_fn=limited, timeout=180)
    text = p.stdout.decode("utf-8", "replace")
    if p.returncode == 0 or "not signed sig" not in text.splitlines() or "cards 0" not in text.splitlines():
        fail("fill --sign with writes failing: exit %d, %r" % (p.returncode, text))

    signed = os.path.join(tmp, "signed-by-tool.pdf")
    rc, _, err = run([tool, "field-sign", src, signed, "sig"] + p12, env)
    if rc != 0:
        fail("field-sign: %s" % err[:300])
        return
    with open(signed, "rb") as f:
        before = f.read()
    # Each change asks first on a signed document: answered yes it is one
    # undo step, declined it changes nothing and OUT is FILE byte for byte.
    for values in (["name", "New"], ["cb", "on"], ["rg", "B"], ["lb", "Two"], ["co", "Two"], ["reset", "press"]):
        accepted = os.path.join(tmp, "accepted.pdf")
        rc, text, err = run([qt, "fill", signed, accepted] + values, env)
        if rc != 0 or text.strip() != "undo steps 1":
            fail("fill %s on a signed file, accepted: exit %d, %r %s" % (" ".join(values), rc, text, err[:200]))
        declined = os.path.join(tmp, "declined.pdf")
        rc, text, err = run([qt, "fill", signed, declined] + values + ["--decline-signed"], env)
        with open(declined, "rb") as f:
            same = f.read() == before
        if rc != 0 or text.strip() != "undo steps 0" or not same:
            fail("fill %s --decline-signed: exit %d, %r, OUT %s FILE %s" % (" ".join(values), rc, text,
                                                                          "equals" if same else "differs from",
                                                                          err[:200]))


def check_fill_keys(qt, tool, tmp, env):
    """Typing through the view's key handling: Tab goes to the first field,
    the keys fill it, a tab moves to the next one; one undo step a field."""
    w = "/Type /Annot /Subtype /Widget /P 3 0 R /F 4 /FT /Tx"
    src = os.path.join(tmp, "keys.pdf")
    pdfwrite.write(src, {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R] /DA (/Helv 10 Tf 0 g) "
           "/DR << /Font << /Helv 5 0 R >> >> >> >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
        3: "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R] >>",
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        10: "<< /T (first) /V (old) /Rect [20 240 160 262] %s >>" % w,
        11: "<< /T (second) /Rect [20 200 160 222] %s >>" % w,
    })
    for keys, steps, want in (("One", 1, "first Tx One\nsecond Tx -\n"), ("One\tTwo", 2, "first Tx One\nsecond Tx Two\n")):
        out = os.path.join(tmp, "keys-out.pdf")
        rc, text, err = run([qt, "fill", src, out, "--keys", keys], env)
        if rc != 0 or text.strip() != "undo steps %d" % steps:
            fail("fill --keys %r: exit %d, %r %s" % (keys, rc, text, err[:200]))
            continue
        _, fields, _ = run([tool, "fields", out], env)
        if fields != want:
            fail("fill --keys %r: fields %r, not %r" % (keys, fields, want))


def changed_pixels(before, after, rects, page_height, scale, margin=2):
    """For two pages drawn alike: whether pixels differ inside each PDF
    rectangle, and whether any differs outside all of them (margin pixels
    around each rectangle count as inside)."""
    width, height, _ = before
    boxes = [(int(x0 * scale) - margin, int((page_height - y1) * scale) - margin,
              int(x1 * scale) + margin, int((page_height - y0) * scale) + margin) for x0, y0, x1, y1 in rects]
    inside, outside = [False] * len(rects), False
    for y in range(height):
        for x in range(width):
            if ppmimage.pixel(before, x, y) == ppmimage.pixel(after, x, y):
                continue
            hit = [i for i, (l, t, r, b) in enumerate(boxes) if l <= x <= r and t <= y <= b]
            for i in hit:
                inside[i] = True
            outside = outside or not hit
    return inside, outside


def check_fill_pixels(src, out, rects, tmp, env, allowed=()):
    """pdftoppm and mutool draw of FILE and OUT at 100 dpi differ inside
    the changed fields' rectangles and nowhere else but in the allowed ones
    (each tool when there)."""
    renderers = []
    if shutil.which("pdftoppm"):
        renderers.append(("pdftoppm", lambda pdf, ppm: ["pdftoppm", "-r", "100", "-f", "1", "-l", "1", "-singlefile",
                                                          pdf, ppm[:-4]]))
    if shutil.which("mutool"):
        renderers.append(("mutool", lambda pdf, ppm: ["mutool", "draw", "-q", "-r", "100", "-o", ppm, pdf, "1"]))
    for name, command in renderers:
        images = []
        for pdf, tag in ((src, "before"), (out, "after")):
            ppm = os.path.join(tmp, "%s-%s.ppm" % (name, tag))
            rc, _, err = run(command(pdf, ppm), env)
            if rc != 0 or not os.path.exists(ppm):
                fail("fill pixels: %s %s: %s" % (name, pdf, err[:200]))
                return
            with open(ppm, "rb") as f:
                images.append(ppmimage.parse_ppm(f.read()))
        inside, outside = changed_pixels(images[0], images[1], list(rects) + list(allowed), 300, 100 / 72.0)
        inside = inside[:len(rects)]
        if not all(inside) or outside:
            fail("fill pixels (%s): changed inside %r, outside %s" % (name, inside, outside))


def widget_states(path, numbers, env):
    """The /AS of the given objects, from qpdf --json."""
    rc, text, _ = run(["qpdf", "--json", "--json-key=qpdf", path], env)
    if rc != 0:
        return None
    objects = json.loads(text)["qpdf"][1]
    return [objects.get("obj:%d 0 R" % n, {}).get("value", {}).get("/AS") for n in numbers]


def check_fill_choices(qt, tool, tmp, env):
    """A radio group across two pages, a list box and a combo box filled
    through their items give the values and states tavro-tool field-set
    writes."""
    w = "/Type /Annot /Subtype /Widget /F 4"
    src = os.path.join(tmp, "choices.pdf")
    pdfwrite.write(src, {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [13 0 R 16 0 R 17 0 R] /DA (/Helv 10 Tf 0 g) "
           "/DR << /Font << /Helv 5 0 R >> >> >> >>",
        2: "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 300] >>",
        3: "<< /Type /Page /Parent 2 0 R /Annots [14 0 R 16 0 R 17 0 R] >>",
        4: "<< /Type /Page /Parent 2 0 R /Annots [15 0 R] >>",
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        12: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]", b""),
        13: "<< /FT /Btn /Ff 49152 /T (r) /V /Off /Kids [14 0 R 15 0 R] >>",
        14: "<< /Parent 13 0 R /P 3 0 R /AS /Off /Rect [20 200 40 220] /AP << /N << /A 12 0 R /Off 12 0 R >> >> "
            "%s >>" % w,
        15: "<< /Parent 13 0 R /P 4 0 R /AS /Off /Rect [20 200 40 220] /AP << /N << /B 12 0 R /Off 12 0 R >> >> "
            "%s >>" % w,
        16: "<< /FT /Ch /Ff 2097152 /T (lb) /Opt [(x) (y) (z)] /Rect [60 150 160 210] /P 3 0 R %s >>" % w,
        17: "<< /FT /Ch /Ff 131072 /T (co) /Opt [(p) (q)] /Rect [60 100 160 120] /P 3 0 R %s >>" % w,
    })
    values = ["r", "B", "lb", "x|z", "co", "q"]
    ours, theirs = os.path.join(tmp, "choices-qt.pdf"), os.path.join(tmp, "choices-tool.pdf")
    rc, text, err = run([qt, "fill", src, ours] + values, env)
    if rc != 0 or text.strip() != "undo steps 3":
        fail("fill choices: exit %d, %r %s" % (rc, text, err[:300]))
        return
    rc, _, err = run([tool, "field-set", src, theirs] + values, env)
    if rc != 0:
        fail("field-set choices: %s" % err[:300])
        return
    a, b = run([tool, "fields", ours], env)[1], run([tool, "fields", theirs], env)[1]
    if a != b:
        fail("fill choices: fields %r, field-set %r" % (a, b))
    if shutil.which("qpdf"):
        states = widget_states(ours, (14, 15), env), widget_states(theirs, (14, 15), env)
        if states[0] != states[1] or states[0] != ["/Off", "/B"]:
            fail("fill choices: radio states %r, field-set %r" % states)
        rc, text, err = run(["qpdf", "--check", ours], env)
        if rc != 0:
            fail("fill choices: qpdf --check: %s" % (text + err)[:300])


def check_fill_radio(qt, tmp, env):
    """A radio group whose kids carry a DA and MK of their own (as many
    producers write them) saves one choice: the click sets the parent's V
    and every kid's AS (the clicked one on, the others Off; in unison the
    kids of the same on state together), no kid gets a V, and one undo
    brings all of them back. qpdf --json reads the states, pdftoppm draws
    exactly the chosen kids on."""
    if not shutil.which("qpdf"):
        skips.missing_tool("qpdf", "fill radio")
        return
    w = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /DA (/ZaDb 0 Tf 0 g) /MK << /CA (l) >>"
    for unison in (False, True):
        src = os.path.join(tmp, "radio-%d.pdf" % unison)
        kids = {14: ("A", 20), 15: ("B", 60), 16: ("A", 100)} if unison else {14: ("A", 20), 15: ("B", 60)}
        objects = {
            1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [13 0 R] >> >>",
            2: "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
            3: "<< /Type /Page /Parent 2 0 R /Annots [%s] >>" % " ".join("%d 0 R" % n for n in kids),
            7: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]", b"0 0 1 rg 2 2 16 16 re f"),
            8: pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]", b"0 g 0.5 w 0.5 0.5 19 19 re s"),
            13: "<< /FT /Btn /Ff %d /T (r) /V /B /Kids [%s] >>" % (49152 | (0x2000000 if unison else 0),
                                                                  " ".join("%d 0 R" % n for n in kids)),
        }
        for n, (state, x) in kids.items():
            objects[n] = ("<< /Parent 13 0 R /AS /%s /Rect [%d 150 %d 170] /AP << /N << /%s 7 0 R /Off 8 0 R >> >> "
                          "%s >>" % ("B" if state == "B" else "Off", x, x + 20, state, w))
        pdfwrite.write(src, objects)
        on_after = ["/A" if kids[n][0] == "A" else "/Off" for n in kids]
        on_before = ["/B" if kids[n][0] == "B" else "/Off" for n in kids]
        for undo, want_v, want_as in ((0, "/A", on_after), (1, "/B", on_before)):
            out = os.path.join(tmp, "radio-%d-out%d.pdf" % (unison, undo))
            rc, text, err = run([qt, "fill", src, out, "r", "A", "--undo", str(undo)], env)
            if rc != 0:
                fail("fill radio (unison %s, undo %d): exit %d, %r %s" % (unison, undo, rc, text, err[:300]))
                continue
            rc, dump, _ = run(["qpdf", "--json", "--json-key=qpdf", out], env)
            objs = json.loads(dump)["qpdf"][1] if rc == 0 else {}
            value = lambda n, k: objs.get("obj:%d 0 R" % n, {}).get("value", {}).get(k)
            got = (value(13, "/V"), [value(n, "/AS") for n in kids], [value(n, "/V") for n in kids])
            if got != (want_v, want_as, [None] * len(kids)):
                fail("fill radio (unison %s, undo %d): V, AS, kids' V %r, not %r" %
                     (unison, undo, got, (want_v, want_as, [None] * len(kids))))
            if shutil.which("pdftoppm"):
                ppm = os.path.join(tmp, "radio.ppm")
                rc, _, err = run(["pdftoppm", "-r", "72", "-singlefile", out, ppm[:-4]], env)
                if rc != 0:
                    fail("fill radio: pdftoppm: %s" % err[:200])
                    continue
                with open(ppm, "rb") as f:
                    image = ppmimage.parse_ppm(f.read())
                drawn = ["/%s" % kids[n][0] if ppmimage.pixel(image, kids[n][1] + 10, 140)[2] > 200 and
                         ppmimage.pixel(image, kids[n][1] + 10, 140)[0] < 60 else "/Off" for n in kids]
                if drawn != want_as:
                    fail("fill radio (unison %s, undo %d): pdftoppm draws %r on, not %r" % (unison, undo, drawn, want_as))


def check_signing_certificates(qt, tmp, env):
    """fill --sign with certificates made by openssl: one without the
    key-usage extension signs (no extension, no restriction); one whose key
    usage allows only certificate signing is refused with the reason; a
    wrong password says that the password of that file is not correct."""
    if not shutil.which("openssl"):
        print("signing certificates skipped: openssl missing")
        return
    src = os.path.join(tmp, "cert-sig.pdf")
    plain(src, signature_field=True)
    # name: (extra openssl req arguments, password given, signed, what standard error says)
    cases = {
        "no-usage": ([], "secret", True, None),
        "ca-only": (["-addext", "keyUsage=critical,keyCertSign"], "secret", False,
                    "its key usage does not allow signing"),
        "wrong": ([], "not-it", False, "the password of %s is not correct"),
    }
    for name, (extra, password, signs, says) in cases.items():
        key, cert, p12 = (os.path.join(tmp, name + ext) for ext in (".key", ".pem", ".p12"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "365", "-subj", "/CN=Signer " + name] + extra, capture_output=True, check=True)
        subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12, "-passout",
                        "pass:secret"], capture_output=True, check=True)
        out = os.path.join(tmp, "cert-signed-%s.pdf" % name)
        rc, text, err = run([qt, "fill", src, out, "--sign", "sig", "--p12", p12, "--p12-password", password], env)
        done = rc == 0 and "signed sig" in text.splitlines()
        if done != signs:
            fail("fill --sign with %s: exit %d, %r %s" % (name, rc, text, err[:300]))
        if done and shutil.which("pdftotext"):
            _, shown, _ = run(["pdftotext", out, "-"], env)
            if "Digitally signed by Signer %s" % name not in shown or "Date: " not in shown:
                fail("fill --sign with %s: the field shows %r" % (name, shown))
        if says and (says % p12 if "%s" in says else says) not in err:
            fail("fill --sign with %s does not say %r: %s" % (name, says, err[:300]))


def check_focus_walk(qt, tmp, env):
    path = os.path.join(tmp, "unknown-only.pdf")
    pdfwrite.write(path, {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>",
        2: "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 300] >>",
        3: "<< /Type /Page /Parent 2 0 R /Annots [10 0 R] >>",
        4: "<< /Type /Page /Parent 2 0 R >>",
        5: "<< /Type /Page /Parent 2 0 R >>",
        10: "<< /Type /Annot /Subtype /Widget /FT /Xx /T (odd) /Rect [20 20 200 80] /P 3 0 R /F 4 >>",
    })
    rc, out, err = run([qt, "focus-walk", path, "3"], env, timeout=60)
    if rc != 0 or out.splitlines() != ["- -1 -"] * 3:
        fail("focus-walk without a supported field: exit %d, %r %s" % (rc, out, err[:200]))
    # Two fields on page 1, none on page 2, one on page 3: the walk visits
    # them in page and field order, then page 1 again.
    path = os.path.join(tmp, "walk.pdf")
    pdfwrite.write(path, {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R] >> >>",
        2: "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 300] >>",
        3: "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R] >>",
        4: "<< /Type /Page /Parent 2 0 R >>",
        5: "<< /Type /Page /Parent 2 0 R /Annots [12 0 R] >>",
        10: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [20 200 200 230] /P 3 0 R /F 4 >>",
        11: "<< /Type /Annot /Subtype /Widget /FT /Btn /T (b) /Rect [20 100 40 120] /P 3 0 R /F 4 >>",
        12: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (c) /Rect [20 20 200 50] /P 5 0 R /F 4 >>",
    })
    rc, out, err = run([qt, "focus-walk", path, "4"], env, timeout=60)
    if rc != 0 or out.splitlines() != ["1 0 a", "1 1 b", "3 0 c", "1 0 a"]:
        fail("focus-walk over three pages: exit %d, %r %s" % (rc, out, err[:200]))


def pages_pdf(n=3, extra=None, catalog=""):
    kids = " ".join("%d 0 R" % (10 + i) for i in range(n))
    objects = {1: "<< /Type /Catalog /Pages 2 0 R %s >>" % catalog,
               2: "<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 300 300] >>" % (kids, n)}
    for i in range(n):
        objects[10 + i] = "<< /Type /Page /Parent 2 0 R >>"
    objects.update(extra or {})
    return objects


def outline_rows(text):
    rows = []
    for line in text.splitlines():
        m = re.match(r"( *)(\+ )?(\d+(?:\.\d+)*) (.*) -> (page (\d+)|action (\S+)|none)$", line)
        if m:
            rows.append((len(m.group(1)) // 2, m.group(4), int(m.group(6)) if m.group(6) else None))
    return rows


def mutool_rows(text):
    rows = []
    for line in text.splitlines():
        m = re.match(r"[|+-](\t+)\"(.*)\"\t(.*)$", line)
        if m:
            page = re.match(r"#page=(\d+)", m.group(3))
            rows.append((len(m.group(1)) - 1, m.group(2), int(page.group(1)) if page else None))
    return rows


def check_outline(qt, tmp, env):
    src = os.path.join(tmp, "outline.pdf")
    pdfwrite.write(src, pages_pdf(3, {
        99: "<< /Type /Outlines /First 100 0 R /Last 102 0 R /Count 3 >>",
        100: "<< /Title (A) /Parent 99 0 R /Next 101 0 R /Dest [11 0 R /Fit] >>",
        101: "<< /Title (B) /Parent 99 0 R /Prev 100 0 R /Next 102 0 R /First 110 0 R /Last 111 0 R /Count -2 "
             "/Dest [10 0 R /Fit] >>",
        110: "<< /Title (B1) /Parent 101 0 R /Next 111 0 R /Dest [12 0 R /Fit] >>",
        111: "<< /Title (B2) /Parent 101 0 R /Prev 110 0 R /A << /S /URI /URI (https://example.org/) >> >>",
        102: "<< /Title (C) /Parent 99 0 R /Prev 101 0 R /A << /S /URI /URI (file:///etc/passwd) >> >>",
    }, "/Outlines 99 0 R"))
    rc, out, err = run([qt, "panel", src, "--outline"], env)
    if rc != 0 or "+ 2 B -> page 1" not in out or "2.1" in out:
        fail("outline closed: exit %d, %r %s" % (rc, out, err[:200]))
    rc, out, err = run([qt, "panel", src, "--outline", "--expand", "all"], env)
    rows = outline_rows(out)
    if rc != 0 or len(rows) != 5:
        fail("outline --expand all: exit %d, %r %s" % (rc, out, err[:200]))
    elif shutil.which("mutool"):
        _, ref, _ = run(["mutool", "show", src, "outline"], env)
        if rows != mutool_rows(ref):
            fail("outline: %r, mutool %r" % (rows, mutool_rows(ref)))
    rc, out, err = run([qt, "panel", src, "--outline", "--click", "2.1", "--click", "2.2", "--click", "3"], env)
    lines = [l for l in out.splitlines() if l.startswith(("goto", "confirm"))]
    if rc != 0 or lines != ["goto 3", "confirm URI https://example.org/"]:
        fail("outline clicks: exit %d, %r %s" % (rc, lines, err[:200]))
    elif "The action is not supported." not in err:
        fail("outline file: URI: no refusal shown (%s)" % err[:200])

    # A kid that names an ancestor, a 100,000-item and a 1,000-deep outline.
    loop = os.path.join(tmp, "outline-loop.pdf")
    pdfwrite.write(loop, pages_pdf(1, {
        99: "<< /Type /Outlines /First 100 0 R >>",
        100: "<< /Title (P) /Parent 99 0 R /First 101 0 R /Count 1 >>",
        101: "<< /Title (K) /Parent 100 0 R /First 100 0 R /Count 1 >>",
    }, "/Outlines 99 0 R"))
    rc, out, err = run([qt, "panel", loop, "--outline", "--expand", "all"], env, timeout=60)
    if rc != 0 or [r[:2] for r in outline_rows(out)] != [(0, "P"), (1, "K")]:
        fail("outline loop: exit %d, %r %s" % (rc, out[:200], err[:200]))
    for name, count, deep in (("wide", 100000, False), ("deep", 1000, True)):
        objects = {99: "<< /Type /Outlines /First 1000 0 R >>"}
        for i in range(count):
            n = 1000 + i
            more = ""
            if i + 1 < count:
                more = (" /First %d 0 R /Count 1" if deep else " /Next %d 0 R") % (n + 1)
            parent = (n - 1 if deep and i else 99)
            objects[n] = "<< /Title (t%d) /Parent %d 0 R%s >>" % (i, parent, more)
        path = os.path.join(tmp, "outline-%s.pdf" % name)
        pdfwrite.write(path, pages_pdf(1, objects, "/Outlines 99 0 R"))
        rc, out, err = run([qt, "panel", path, "--outline", "--expand", "all"], env, timeout=300)
        if rc != 0 or len(out.splitlines()) != count:
            fail("outline %s: exit %d, %d rows %s" % (name, rc, len(out.splitlines()), err[:200]))


def attachments_pdf(path, files):
    objects, names = {}, []
    for i, (name, data) in enumerate(files):
        n = 100 + 2 * i
        esc = name.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        objects[n] = "<< /Type /Filespec /F (%s) /UF (%s) /EF << /F %d 0 R >> >>" % (esc, esc, n + 1)
        objects[n + 1] = pdfwrite.stream(b"/Type /EmbeddedFile", data)
        names.append("(k%03d) %d 0 R" % (i, n))
    objects[99] = "<< /Names [%s] >>" % " ".join(names)
    pdfwrite.write(path, pages_pdf(1, objects, "/Names << /EmbeddedFiles 99 0 R >>"))


def check_attachments(qt, tmp, env):
    src = os.path.join(tmp, "attach.pdf")
    files = [("big.bin", bytes(range(256)) * 600), ("small.txt", b"small"), ("mid.dat", b"m" * 2000)]
    attachments_pdf(src, files)
    rc, out, err = run([qt, "panel", src, "--attachments"], env)
    rows = [l.split("\t") for l in out.splitlines()]
    if rc != 0 or len(rows) != 3 or any(len(r) != 5 for r in rows):
        fail("attachments: exit %d, %r %s" % (rc, out, err[:200]))
        return
    if shutil.which("pdfdetach"):
        _, listing, _ = run(["pdfdetach", "-list", src], env)
        names = [re.sub(r"^\d+: ", "", l) for l in listing.splitlines()[1:]]
        if [r[0] for r in rows] != names:
            fail("attachments names %r, pdfdetach %r" % ([r[0] for r in rows], names))
        for i, row in enumerate(rows):
            saved = os.path.join(tmp, "ref-%d" % i)
            run(["pdfdetach", "-save", str(i + 1), "-o", saved, src], env)
            mine = os.path.join(tmp, "mine-%d" % i)
            rc, text, err = run([qt, "attach", src, "--export", str(i + 1), mine], env)
            if rc != 0 or text.strip() != "written " + mine:
                fail("attach --export %d: exit %d, %r %s" % (i + 1, rc, text, err[:200]))
            elif open(saved, "rb").read() != open(mine, "rb").read():
                fail("attach --export %d differs from pdfdetach -save" % (i + 1))
    rc, out, _ = run([qt, "panel", src, "--attachments", "--sort", "3", "asc"], env)
    if [l.split("\t")[0] for l in out.splitlines()] != ["small.txt", "mid.dat", "big.bin"]:
        fail("attachments --sort 3 asc: %r" % out)

    # Over an existing file, with every write past 64 KiB failing.
    keep = os.path.join(tmp, "keep.bin")
    with open(keep, "wb") as f:
        f.write(b"old contents")

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))

    p = subprocess.run([qt, "attach", src, "--export", "1", keep], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=env, preexec_fn=limited, timeout=180)
    text = p.stdout.decode("utf-8", "replace")
    if open(keep, "rb").read() != b"old contents" or not text.startswith("error " + keep):
        fail("attach --export under RLIMIT_FSIZE: %r, file now %r" % (text, open(keep, "rb").read()[:20]))

    dup = os.path.join(tmp, "dup.pdf")
    attachments_pdf(dup, [("a.txt", b"first"), ("a.txt", b"second"), ("../../x", b"escape")])
    out_dir = os.path.join(tmp, "save", "all")
    os.makedirs(out_dir)
    with open(os.path.join(out_dir, "a.txt"), "wb") as f:
        f.write(b"mine")
    before = set(os.listdir(tmp))
    rc, text, err = run([qt, "attach", dup, "--save-all", out_dir], env)
    want = {"a.txt": b"mine", "a (2).txt": b"first", "a (3).txt": b"second", "x": b"escape"}
    got = {n: open(os.path.join(out_dir, n), "rb").read() for n in os.listdir(out_dir)}
    if rc != 0 or got != want or len(text.splitlines()) != 3 or set(os.listdir(tmp)) != before:
        fail("attach --save-all: exit %d, %r, %r %s" % (rc, got, text, err[:200]))

    tmpdir = os.path.join(tmp, "tmpdir")
    os.makedirs(tmpdir, exist_ok=True)
    env_tmp = dict(env, TMPDIR=tmpdir)
    rc, text, err = run([qt, "attach", src, "--open", "2", "--answer", "no"], env_tmp)
    if rc != 0 or text.strip() or glob.glob(os.path.join(tmpdir, "**", "small.txt"), recursive=True):
        fail("attach --open no: exit %d, %r %s" % (rc, text, err[:200]))
    rc, text, err = run([qt, "attach", src, "--open", "2", "--answer", "yes"], env_tmp)
    m = re.match(r"opened file://(/.*small\.txt)$", text.strip())
    if rc != 0 or not m:
        fail("attach --open yes: exit %d, %r %s" % (rc, text, err[:200]))
    elif os.path.exists(os.path.dirname(m.group(1))):
        fail("attach --open yes: %s is left after the tab closed" % os.path.dirname(m.group(1)))


def check_many_attachments(qt, tmp, env):
    """100,000 embedded files (keys out of byte order, as k000..k99999 are):
    the list and a sort by size end within the limit, every row there."""
    src = os.path.join(tmp, "attach-many.pdf")
    count = 100000
    attachments_pdf(src, [("f%06d.txt" % i, b"x" * (i % 97)) for i in range(count)])
    rc, out, err = run([qt, "panel", src, "--attachments", "--sort", "3", "desc"], env, timeout=240)
    rows = out.splitlines()
    if rc != 0 or len(rows) != count:
        fail("attachments of %d files: exit %d, %d rows %s" % (count, rc, len(rows), err[:200]))
    elif not rows[0].startswith("f000096.txt\t") or not rows[-1].endswith("\t0 B\t0 B"):
        fail("attachments of %d files sorted by size: first %r, last %r" % (count, rows[0], rows[-1]))
    elif sorted(r.split("\t")[0] for r in rows) != ["f%06d.txt" % i for i in range(count)]:
        fail("attachments of %d files: the names are not every file's once" % count)
    os.remove(src)


def check_reply_chain(qt, tmp, env):
    """A chain of 100,000 replies: the threads fill within the limit, the
    root and the replies shown (the rest cut), nested at most 16 levels."""
    note = "/Type /Annot /Subtype /Text /Rect [10 10 30 30] /P 10 0 R"
    count = 100000
    objects = {}
    for i in range(count + 1):
        n = 1000 + i
        objects[n] = "<< %s /NM (c%d) /T (A) /Contents (r%d)%s >>" % (note, i, i, " /IRT %d 0 R" % (n - 1) if i else "")
    objects[10] = "<< /Type /Page /Parent 2 0 R /Annots [%s] >>" % " ".join("%d 0 R" % (1000 + i)
                                                                             for i in range(count + 1))
    src = os.path.join(tmp, "chain.pdf")
    pdfwrite.write(src, pages_pdf(1, objects))
    rc, out, err = run([qt, "panel", src, "--annotations"], env, timeout=240)
    heads = [l for l in out.splitlines() if re.match(r" *Text c\d+ author:", l)]
    deepest = max((len(l) - len(l.lstrip(" "))) // 2 for l in heads) if heads else -1
    if rc != 0 or len(heads) != 1001 or not heads[0].startswith("Text c0 ") or deepest != 16:
        fail("reply chain of %d: exit %d, %d comments, %d levels %s" % (count, rc, len(heads), deepest, err[:200]))
    os.remove(src)


def check_annotations(qt, tool, tmp, env):
    note = "/Type /Annot /Subtype /Text /Rect [10 10 30 30] /P 10 0 R"
    src = os.path.join(tmp, "annots.pdf")
    pdfwrite.write(src, pages_pdf(1, {
        10: "<< /Type /Page /Parent 2 0 R /Annots [100 0 R 101 0 R 102 0 R 103 0 R] >>",
        100: "<< %s /NM (n1) /T (<b>x</b>) /Contents (Hello) >>" % note,
        101: "<< /Type /Annot /Subtype /Link /Rect [50 50 80 80] /P 10 0 R >>",
        102: "<< /Type /Annot /Subtype /Square /Rect [100 100 200 120] /P 10 0 R /NM (s1) /T (Ann) >>",
        103: "<< %s /NM (r1) /T (Bob) /Contents (reply) /IRT 100 0 R >>" % note,
    }))
    rc, out, err = run([qt, "panel", src, "--annotations"], env)
    lines = [l for l in out.splitlines() if not l.lstrip().startswith(">")]
    want = [("", "Text", "n1", "<b>x</b>"), ("  ", "Text", "r1", "Bob"), ("", "Square", "s1", "Ann")]
    got = []
    for l in lines:
        m = re.match(r"( *)(\S+) (\S+) author: (.*) date: (.*) review: (\S+) marked: (\S+)$", l)
        if m:
            got.append((m.group(1), m.group(2), m.group(3), m.group(4)))
    if rc != 0 or got != want or "> Hello" not in out or "  > reply" not in out:
        fail("annotations: exit %d, %r %s" % (rc, out, err[:200]))
    # Against annots --detail: each annotation but the link, with its
    # author, contents and states.
    _, detail, _ = run([tool, "annots", src, "--detail"], env)
    ref = {}
    for block in re.split(r"\n(?=\d)", detail.strip()):
        head = block.splitlines()[0].split()
        fields = dict(re.findall(r"^  (nm|title|contents|state) ?(.*)$", block, re.M))
        if head[3] != "Link":
            marked, review = fields.get("state", "- -").split()
            ref[fields.get("nm")] = (fields.get("title") or "-", review, marked)
    mine = {m.group(1): (m.group(2), m.group(4), m.group(5)) for m in
            re.finditer(r"^ *\S+ (\S+) author: (.*) date: (.*) review: (\S+) marked: (\S+)$", out, re.M)}
    if mine != ref:
        fail("annotations: %r, annots --detail %r" % (mine, ref))
    for args, want in ((["reply", "2"], ["AddReplyRequested r1"]),
                       (["delete", "3"], ["DeleteRootAnnotationRequest s1 1"]),
                       (["delete", "2"], ["DeleteReplyRequested r1 n1 0"]),
                       (["text", "1", "Hello"], []),
                       (["text", "1", "New"], ["AnnotationCommentChangeRequested n1 New"]),
                       (["review", "3", "Rejected"], ["ReviewStateSetRequest s1 Rejected"]),
                       (["mark", "1"], ["MarkStateSetRequest n1 Marked"])):
        rc, out, err = run([qt, "panel", src, "--annotations", "--request"] + args, env)
        sent = [l for l in out.splitlines() if re.match(r"[A-Z]\w+Request", l)]
        if rc != 0 or sent != want:
            fail("annotations --request %s: exit %d, %r %s" % (" ".join(args), rc, sent, err[:200]))


def check_features(qt, tmp, env):
    content = os.path.join(tmp, "web")
    folder = os.path.join(content, "sidePanel", "D")
    os.makedirs(folder)
    with open(os.path.join(content, "sidePanel", "secret.png"), "wb") as f:
        f.write(b"no")
    with open(os.path.join(folder, "content.xml"), "w") as f:
        f.write("<content>"
                "<banner><title>One</title><description>d</description><img>../secret.png</img>"
                "<url>file:///etc/passwd</url></banner>"
                "<banner><title>Two</title><description>d</description><url>https://example.org/2</url></banner>"
                "<banner><title>Three</title><description>d</description><img>p.png</img>"
                "<url>javascript:alert(1)</url></banner>"
                "<banner><title>Four</title><description>d</description><img>q.png</img>"
                "<url>https://example.org/4</url></banner></content>")
    rc, out, err = run([qt, "panel", "--features", "--content", content], env)
    cells = [l.split(" | ") for l in out.splitlines() if " | " in l]
    opened = [l for l in out.splitlines() if l.startswith("opened ")]
    if rc != 0 or [c[0] for c in cells] != ["One", "Three", "Four"]:
        fail("features: exit %d, %r %s" % (rc, out, err[:200]))
    elif cells[0][1] != os.path.join(folder, "secret.png"):
        fail("features: the picture %r leaves its folder" % cells[0][1])
    if opened != ["opened https://example.org/4"]:
        fail("features: opened %r" % opened)


def main():
    if len(sys.argv) != 3:
        print("usage: qt-panels-check.py TAVRO_QT TAVRO_TOOL")
        return 2
    qt, tool = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_DATA_HOME=os.path.join(tmp, "data"),
                   HOME=os.path.join(tmp, "home"), XDG_CONFIG_HOME=os.path.join(tmp, "config"))
        check_docks(qt, tmp, env)
        check_signatures(qt, tool, tmp, env)
        check_fill(qt, tool, tmp, env)
        check_fill_choices(qt, tool, tmp, env)
        check_fill_radio(qt, tmp, env)
        check_fill_keys(qt, tool, tmp, env)
        check_signing(qt, tool, tmp, env)
        check_signing_certificates(qt, tmp, env)
        check_focus_walk(qt, tmp, env)
        check_outline(qt, tmp, env)
        check_attachments(qt, tmp, env)
        check_many_attachments(qt, tmp, env)
        check_annotations(qt, tool, tmp, env)
        check_reply_chain(qt, tmp, env)
        check_features(qt, tmp, env)
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        return 1
    print("qt panels: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
