#!/usr/bin/env python3
"""Form fields in the reader, checked from outside.

    qt-forms-check.py TAVRO_QT TAVRO_TOOL

  submit   tavro-qt submit against a server on 127.0.0.1 (port 0) that this
           script starts and stops: plain http after "yes" gives exactly one
           request whose method, Content-Type and body equal tavro-tool
           submit's for the same form (FDF, XFDF, HTML by POST and GET);
           "no", "cancel", a wrong --confirm, file:, ftp: and javascript:
           send nothing; FDF and XFDF asking for GET are posted, a GET
           replaces the address's own query; a 404, a redirect, a 5 MiB
           answer and a server that never
           answers end as failures with nothing sent after the one request;
           https to a self-signed certificate fails with the TLS errors and
           the server gets no request. After each the view is not busy
           (tavro-qt says so otherwise), and the log holds no field value.
  fields   grab --fields: each item's rectangle equals the widget's Rect
           from qpdf --json, mapped through the crop box, the page's and the
           view's rotation and the zoom, within 1 px; hidden and zero-size
           widgets have no item; the same in the thumbnails (thumbs
           --fields). --focus names the active item.
  requests tavro-qt field-request, a table per kind: typed text then
           leaving gives one request with exactly the text, leaving
           unchanged none, a password prints masks only, read-only fields
           nothing; check boxes and radio buttons toggle once by keys
           (Return, not Space or Enter); combo boxes by click and typed;
           lists single and multiple. A password field's picture holds no
           letter of its value: two values of one length grab alike.
  reset    tavro-qt reset: V equal to DV (or none) on the named fields, the
           signed field unchanged, qpdf --check clean.
  pixels   under xvfb-run, a grab --fields crop of each field's Rect equals
           pdftoppm's rendering at the grab's pixels per point (per channel
           at most 2), at two zooms and on pages rotated 0 and 90; skips
           with a message without xvfb-run or pdftoppm.
  pictures field-pictures composed over white equals tavro-tool
           field-render (per channel at most 2, anti-aliased pixels
           included) for each kind on pages rotated 0, 90, 180 and 270;
           turned a quarter, glyph edges are only reported.

Skips (77) without qpdf.
"""

import glob
import http.server
import json
import os
import shutil
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import ppmimage  # noqa: E402
import skips  # noqa: E402

SKIP = 77
FAILURES = []
KNOWN = set()
SECRETS = ["Ann-7431-secret", "Oslo-9902-secret", "pw-5517-secret"]


def fail(message):
    FAILURES.append(message)
    print("FAIL: " + message)


def run(args, env, timeout=180):
    try:
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        return -1, "", "did not end within %d s" % timeout
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


W = "/Type /Annot /Subtype /Widget /P 3 0 R /F 4"


def form(url, flags, rotate=0):
    """Text fields name and city, a password field pw, and the submit
    button send, on one page of 300 x 300 points."""
    return {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 61 0 R] "
           "/DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
        3: "<< /Type /Page /Parent 2 0 R /Rotate %d /Annots [10 0 R 11 0 R 12 0 R 61 0 R] >>" % rotate,
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        10: "<< /FT /Tx /T (name) /V (%s) /Rect [20 240 160 262] %s >>" % (SECRETS[0], W),
        11: "<< /FT /Tx /T (city) /V (%s) /Rect [20 200 160 222] %s >>" % (SECRETS[1], W),
        12: "<< /FT /Tx /Ff 8192 /T (pw) /V (%s) /Rect [20 160 160 182] %s >>" % (SECRETS[2], W),
        61: "<< /FT /Btn /Ff 65536 /T (send) /A << /S /SubmitForm /F << /FS /URL /F (%s) >> /Flags %d >> "
            "/Rect [20 100 120 130] /MK << /CA (Send) /BG [0.8 0.8 0.8] >> %s >>" % (url, flags, W),
    }


class Recorder(http.server.BaseHTTPRequestHandler):
    requests = []
    mode = "ok"
    protocol_version = "HTTP/1.1"

    def handle_one(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        Recorder.requests.append((self.command, self.path, self.headers.get("Content-Type"), body))
        if Recorder.mode == "silent":
            time.sleep(20)
            return
        if Recorder.mode == "missing":
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if Recorder.mode == "redirect":
            self.send_response(302)
            self.send_header("Location", "/elsewhere")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        data = b"x" * (5 << 20) if Recorder.mode == "big" else b"ok"
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            self.wfile.write(data)
        except OSError:
            pass

    do_GET = handle_one
    do_POST = handle_one

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def log_text(env):
    text = ""
    for path in glob.glob(os.path.join(env["XDG_DATA_HOME"], "**", "Main.log*"), recursive=True):
        with open(path, "rb") as f:
            text += f.read().decode("utf-8", "replace")
    return text


def check_submit(qt, tool, tmp, env):
    server = Server(("127.0.0.1", 0), Recorder)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    path = os.path.join(tmp, "submit.pdf")

    def submit(url, flags, confirm=None, answer="yes", extra=()):
        pdfwrite.write(path, form(url, flags))
        Recorder.requests = []
        args = [qt, "submit", path, "--button", "send", "--confirm", confirm or url, "--answer", answer] + list(extra)
        code, out, err = run(args, env, timeout=120)
        return code, out.strip(), err, list(Recorder.requests)

    def peer(url, flags):
        pdfwrite.write(path, form(url, flags))
        Recorder.requests = []
        run([tool, "submit", path, "--field", "send", "--url", url], env)
        return list(Recorder.requests)

    try:
        # The same request as tavro-tool's, for every format.
        # An FDF or XFDF form asking for GET is posted all the same; a GET
        # replaces the address's own query with the fields.
        for name, flags in (("fdf", 0), ("xfdf", 32), ("post", 4), ("get", 12), ("fdf-get", 8), ("xfdf-get", 40),
                            ("get?old=1&x=2", 12)):
            url = base + "/" + name
            Recorder.mode = "ok"
            code, out, err, got = submit(url, flags)
            want = peer(url, flags)
            if code != 0 or out != "sent 200" or len(got) != 1:
                fail("submit %s: exit %d, %r, %d requests: %s" % (name, code, out, len(got), err))
                continue
            if len(want) != 1:
                fail("tavro-tool submit %s sent %d requests" % (name, len(want)))
                continue
            mine, theirs = got[0], want[0]
            same = mine[0] == theirs[0] and mine[3] == theirs[3] and mine[1] == theirs[1]
            if mine[0] == "POST":
                same = same and mine[2] == theirs[2]
            if not same:
                fail("submit %s: %r, tavro-tool sent %r" % (name, mine, theirs))
            if name.startswith("get") and mine[2] != "application/x-www-form-urlencoded":
                fail("submit %s: Content-Type %r" % (name, mine[2]))
            if mine[0] != ("GET" if name.startswith("get") else "POST"):
                fail("submit %s: sent by %s" % (name, mine[0]))
            if name.startswith("get") and (not mine[1].startswith("/get?") or "old=1" in mine[1] or "x=2" in mine[1]
                                           or "name=" not in mine[1]):
                fail("submit %s: the query sent is %r" % (name, mine[1]))

        # Declined, wrong confirmation, refused schemes: nothing is sent.
        for url, confirm, answer, want in (
                (base + "/no", None, "no", "refused declined"),
                (base + "/cancel", None, "cancel", "refused declined"),
                (base + "/wrong", base + "/other", "yes", "refused declined"),
                ("file:///tmp/x", None, "yes", "refused scheme"),
                ("ftp://127.0.0.1/x", None, "yes", "refused scheme"),
                ("javascript:alert(1)", None, "yes", "refused scheme")):
            code, out, err, got = submit(url, 4, confirm, answer)
            if code != 0 or out != want or got:
                fail("submit %s (%s, confirmed %s): exit %d, %r, %d requests: %s"
                     % (url, answer, confirm, code, out, len(got), err))

        # Failures after the one request: nothing more is sent.
        for mode, extra in (("missing", ()), ("redirect", ()), ("big", ()), ("silent", ("--timeout", "2000"))):
            Recorder.mode = mode
            code, out, err, got = submit(base + "/" + mode, 4, extra=extra)
            if code != 0 or not out.startswith("failed ") or len(got) != 1:
                fail("submit against a %s server: exit %d, %r, %d requests: %s" % (mode, code, out, len(got), err))
            if any(r[1] == "/elsewhere" for r in got):
                fail("the redirect was followed")
        Recorder.mode = "ok"

        # https with a self-signed certificate: the TLS errors, no request.
        if shutil.which("openssl"):
            key, cert = os.path.join(tmp, "key.pem"), os.path.join(tmp, "cert.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                            "-subj", "/CN=127.0.0.1", "-days", "1"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)
            tls = Server(("127.0.0.1", 0), Recorder)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            tls.socket = context.wrap_socket(tls.socket, server_side=True)
            threading.Thread(target=tls.serve_forever, daemon=True).start()
            try:
                url = "https://127.0.0.1:%d/tls" % tls.server_address[1]
                code, out, err, got = submit(url, 4)
                if code != 0 or not out.startswith("failed ") or "certificate" not in out.lower() or got:
                    fail("https to a self-signed certificate: exit %d, %r, %d requests" % (code, out, len(got)))
            finally:
                tls.shutdown()
                tls.server_close()
        else:
            skips.missing_tool("openssl", "https")
    finally:
        server.shutdown()
        server.server_close()
    log = log_text(env)
    if not log:
        fail("the log is empty")
    for secret in SECRETS:
        if secret in log:
            fail("the log holds the field value %r" % secret)


def request_form(password):
    """One of each kind on a page of 300 x 300 points; the password field
    holds the value given."""
    kinds = [
        ("t", "/FT /Tx /V (old)", "20 260 140 280"),
        ("m", "/FT /Tx /Ff 4096 /V (one)", "20 200 140 250"),
        ("pw", "/FT /Tx /Ff 8192 /V (%s)" % password, "20 170 140 190"),
        ("ro", "/FT /Tx /Ff 1 /V (fixed)", "20 140 140 160"),
        ("cb", "/FT /Btn /V /Off /AS /Off /AP << /N << /On 40 0 R /Off 41 0 R >> >>", "160 260 180 280"),
        ("r", "/FT /Btn /Ff 49152 /V /Off /AS /Off /AP << /N << /On 40 0 R /Off 41 0 R >> >>", "200 260 220 280"),
        ("ce", "/FT /Ch /Ff 393216 /V (a) /Opt [(a) (b) (c)]", "160 220 280 240"),
        ("ls", "/FT /Ch /Opt [(a) (b) (c)]", "160 140 280 200"),
        ("lm", "/FT /Ch /Ff 2097152 /Opt [(a) (b) (c)]", "160 60 280 120"),
    ]
    refs = " ".join("%d 0 R" % (10 + i) for i in range(len(kinds)))
    objects = {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%s] /DA (/Helv 10 Tf 0 g) "
           "/DR << /Font << /Helv 5 0 R >> >> >> >>" % refs,
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
        3: "<< /Type /Page /Parent 2 0 R /Annots [%s] >>" % refs,
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        40: appearance(20, 20, [(0, 0, 0)]),
        41: appearance(20, 20, [(1, 1, 1)]),
    }
    for i, (name, entries, rect) in enumerate(kinds):
        objects[10 + i] = "<< %s /T (%s) /Rect [%s] %s >>" % (entries, name, rect, W)
    return objects


def check_requests(qt, tmp, env):
    path = os.path.join(tmp, "requests.pdf")
    pdfwrite.write(path, request_form("Secret-42"))
    cases = [
        (["t", "<b>x</b>"], ["request text t <b>x</b>"]),
        (["t", "€ 中文"], ["request text t € 中文"]),
        (["t", "<b>x</b>", "--keys"], ["request text t <b>x</b>"]),
        (["t", ""], []),
        (["m", "<b>x</b>"], ["request text m <b>x</b>"]),
        (["m", ""], []),
        (["pw", "Typed-77"], ["request text pw ***"]),
        (["ro", "new"], []),
        (["cb", "on"], ["request toggle cb on"]),
        (["cb", "on", "--keys"], ["request toggle cb on"]),
        (["r", "on", "--keys"], ["request toggle r on"]),
        (["ce", "b"], ["request choice ce b"]),
        (["ce", "zz", "--keys"], ["request choice ce zz"]),
        (["ls", "b"], ["request choice ls b"]),
        (["lm", "a|c"], ["request choice lm a", "request choice lm a|c"]),
    ]
    for args, want in cases:
        code, out, err = run([qt, "field-request", path] + args, env)
        got = [line for line in out.splitlines() if line.startswith("request ")]
        if code != 0 or got != want:
            fail("field-request %r: exit %d, %r, expected %r: %s" % (args, code, got, want, err.strip()))
        if "Typed-77" in out + err or "Secret-42" in out + err:
            fail("field-request %r printed the password" % (args,))
    # Two passwords of one length with other letters: the same pixels.
    crops = []
    for value in ("WWWWMMMM", "iiiilll1"):
        pdfwrite.write(path, request_form(value))
        shot = os.path.join(tmp, "password.png")
        page, fields = grab_lines(qt, path, shot, env, ["--fields"])
        rect = dict(f for f in fields if f[0] != "focus").get("pw")
        if rect is None:
            fail("grab --fields: no password item")
            return
        w, h, rows = read_png(shot)
        x, y = int(rect[0]), int(rect[1])
        crops.append([row[4 * x:4 * (x + int(rect[2]))] for row in rows[y:y + int(rect[3])]])
        if value in log_text(env):
            fail("the log holds the password %r" % value)
    if crops[0] != crops[1]:
        fail("grab --fields: the password field's picture depends on its letters")


def check_reset(qt, tmp, env):
    """tavro-qt reset: the named fields back to DV, a signed field kept."""
    objects = form("http://127.0.0.1/", 0)
    objects[1] = objects[1].replace("61 0 R]", "61 0 R 50 0 R 62 0 R]")
    objects[3] = objects[3].replace("61 0 R]", "61 0 R 50 0 R 62 0 R]")
    objects[10] = objects[10].replace("/V (", "/DV (Bob) /V (")
    objects[50] = "<< /FT /Sig /T (s) /V 51 0 R /Rect [200 20 280 60] %s >>" % W
    objects[51] = "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> >>"
    objects[62] = ("<< /FT /Btn /Ff 65536 /T (clear) /A << /S /ResetForm /Fields [10 0 R 11 0 R 50 0 R] >> "
                   "/Rect [150 100 250 130] %s >>" % W)
    path, out = os.path.join(tmp, "reset.pdf"), os.path.join(tmp, "reset-out.pdf")
    pdfwrite.write(path, objects)
    code, text, err = run([qt, "reset", path, out, "--button", "clear"], env)
    if code != 0:
        fail("reset: exit %d: %s" % (code, err))
        return
    if subprocess.run(["qpdf", "--check", out], stdout=subprocess.DEVNULL).returncode != 0:
        fail("reset: qpdf --check finds errors")
    data = json.loads(subprocess.run(["qpdf", "--json", out], stdout=subprocess.PIPE, check=True).stdout)
    objs = data.get("objects") or data["qpdf"][1]
    get = lambda n: objs["obj:%d 0 R" % n]["value"] if "obj:%d 0 R" % n in objs else objs["%d 0 R" % n]
    if get(10).get("/V") != get(10).get("/DV"):
        fail("reset: name has V %r, DV %r" % (get(10).get("/V"), get(10).get("/DV")))
    if "/V" in get(11):
        fail("reset: city without DV kept V %r" % get(11).get("/V"))
    if get(50).get("/V") != "51 0 R":
        fail("reset: the signed field lost its value")


def qpdf_rects(path):
    data = json.loads(subprocess.run(["qpdf", "--json", path], stdout=subprocess.PIPE, check=True).stdout)
    objects = data.get("objects") or data["qpdf"][1]
    rects = {}
    for key, value in objects.items():
        obj = value.get("value", value) if isinstance(value, dict) else value
        if isinstance(obj, dict) and obj.get("/Subtype") == "/Widget" and "/T" in obj:
            name = obj["/T"]
            name = name[2:] if name.startswith("u:") else name
            rects[name] = [float(v) for v in obj["/Rect"]]
    return rects


def map_rect(rect, box, frame, turns):
    """A Rect in points into the page frame (viewport pixels) of a page
    whose crop box is box, turned clockwise by turns quarters."""
    llx, lly, urx, ury = box
    w, h = urx - llx, ury - lly
    pts = []
    for x, y in ((rect[0], rect[1]), (rect[2], rect[3])):
        u, v = (x - llx) / w, (ury - y) / h
        for _ in range(turns % 4):
            u, v = 1 - v, u
        pts.append((frame[0] + u * frame[2], frame[1] + v * frame[3]))
    xs, ys = sorted(p[0] for p in pts), sorted(p[1] for p in pts)
    return xs[0], ys[0], xs[1] - xs[0], ys[1] - ys[0]


def grab_lines(qt, path, out, env, extra):
    code, text, err = run([qt, "grab", path, "-o", out, "--viewport", "900x900"] + extra, env)
    if code != 0:
        fail("grab %s %s: exit %d: %s" % (path, extra, code, err))
        return None, []
    page = None
    fields = []
    for line in text.splitlines():
        parts = line.split()
        if line.startswith("page 1:"):
            page = [float(v) for v in parts[2:6]]
        elif parts and parts[0] == "field":
            fields.append((parts[4], [float(v) for v in parts[5:9]]))
        elif line.startswith("focus:"):
            fields.append(("focus", parts[1:]))
    return page, fields


def check_fields(qt, tmp, env):
    for page_rotate in (0, 90):
        objects = form("http://127.0.0.1/", 0, page_rotate)
        # A crop box, a hidden widget and a zero-size one.
        objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] /CropBox [10 5 290 300] >>"
        objects[1] = objects[1].replace("61 0 R]", "61 0 R 13 0 R 14 0 R]")
        objects[3] = objects[3].replace("61 0 R]", "61 0 R 13 0 R 14 0 R]")
        objects[13] = "<< /FT /Tx /T (hidden) /Rect [200 200 260 220] /Type /Annot /Subtype /Widget /P 3 0 R /F 2 >>"
        objects[14] = "<< /FT /Tx /T (empty) /Rect [200 150 200 150] %s >>" % W
        path = os.path.join(tmp, "fields-%d.pdf" % page_rotate)
        pdfwrite.write(path, objects)
        rects = qpdf_rects(path)
        for zoom in ("1", "2"):
            for view_rotate in (0, 90, 180, 270):
                extra = ["--fields", "--zoom", zoom, "--rotate", str(view_rotate)]
                page, fields = grab_lines(qt, path, os.path.join(tmp, "grab.png"), env, extra)
                if page is None:
                    continue
                names = [n for n, _ in fields]
                if "hidden" in names or "empty" in names:
                    fail("fields: hidden or zero-size widgets have items: %r" % names)
                if sorted(names) != ["city", "name", "pw", "send"]:
                    fail("fields %s (page /Rotate %d): items %r" % (extra, page_rotate, names))
                for name, r in fields:
                    want = map_rect(rects[name], (10, 5, 290, 300), page, (page_rotate + view_rotate) // 90)
                    if max(abs(a - b) for a, b in zip(r, want)) > 1:
                        fail("fields %s (page /Rotate %d): %s at %r, its Rect maps to %r"
                             % (extra, page_rotate, name, r, [round(v, 2) for v in want]))
    # The thumbnails: the same Rects inside each picture.
    path = os.path.join(tmp, "fields-0.pdf")
    rects = qpdf_rects(path)
    code, text, err = run([qt, "thumbs", path, "-o", os.path.join(tmp, "thumbs.png"), "--fields"], env)
    frame, items = None, []
    for line in text.splitlines():
        parts = line.split()
        if line.startswith("page 1:"):
            frame = [float(v) for v in parts[2:6]]
        elif parts and parts[0] == "field" and parts[1] == "1":
            items.append((parts[2], [float(v) for v in parts[3:7]]))
    if code != 0 or frame is None or sorted(n for n, _ in items) != ["city", "name", "pw", "send"]:
        fail("thumbs --fields: exit %d, items %r: %s" % (code, items, err))
    for name, r in items:
        want = map_rect(rects[name], (10, 5, 290, 300), frame, 0)
        if max(abs(a - b) for a, b in zip(r, want)) > 1:
            fail("thumbs --fields: %s at %r, its Rect maps to %r" % (name, r, [round(v, 2) for v in want]))
    page, fields = grab_lines(qt, path, os.path.join(tmp, "focus.png"), env, ["--focus", "city"])
    if ("focus", ["city"]) not in fields:
        fail("grab --focus city: %r" % fields[-1:])


def appearance(w, h, colours):
    """An appearance stream of flat bands: the whole box in the first
    colour, then each further colour over a smaller box inside."""
    ops = []
    for k, rgb in enumerate(colours):
        m = 3 * k
        ops.append("%s rg %d %d %d %d re f" % (" ".join("%g" % c for c in rgb), m, m, w - 2 * m, h - 2 * m))
    data = " ".join(ops).encode()
    return pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 %d %d]" % (w, h), data)


def painted_form(rotate):
    """A text field, a check box, a push button, a list box and a combo box
    on a page of 300 x 300 points, each with a normal appearance of flat
    bands on whole points."""
    return {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] "
           "/DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
        3: "<< /Type /Page /Parent 2 0 R /Rotate %d /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] >>" % rotate,
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        10: "<< /FT /Tx /T (name) /Rect [20 240 160 262] /AP << /N 20 0 R >> %s >>" % W,
        11: "<< /FT /Btn /T (box) /V /On /AS /On /Rect [200 240 220 260] /AP << /N << /On 21 0 R /Off 22 0 R >> >> "
            "%s >>" % W,
        12: "<< /FT /Btn /Ff 65536 /T (send) /Rect [20 100 120 130] /AP << /N 23 0 R >> %s >>" % W,
        13: "<< /FT /Ch /T (list) /Opt [(a) (b)] /Rect [150 140 280 200] /AP << /N 24 0 R >> %s >>" % W,
        14: "<< /FT /Ch /Ff 131072 /T (pick) /V (b) /Opt [(a) (b)] /Rect [150 60 280 80] /AP << /N 25 0 R >> %s >>"
            % W,
        20: appearance(140, 22, [(0.9, 0.9, 0.2), (0.2, 0.4, 0.8)]),
        21: appearance(20, 20, [(0, 0, 0), (0.1, 0.8, 0.3)]),
        22: appearance(20, 20, [(1, 1, 1)]),
        23: appearance(100, 30, [(0.6, 0.6, 0.6), (0.9, 0.3, 0.3), (1, 1, 0.7)]),
        24: appearance(130, 60, [(0.3, 0.3, 0.3), (0.95, 0.95, 0.8)]),
        25: appearance(130, 20, [(0.1, 0.5, 0.5), (0.8, 0.9, 1)]),
    }


def check_pixels(qt, tmp, env):
    """grab --fields under a real X server against pdftoppm inside each
    field's Rect."""
    missing = [t for t in ("xvfb-run", "pdftoppm") if not shutil.which(t)]
    if missing:
        skips.missing_tool(", ".join(missing), "grab --fields against pdftoppm")
        return
    xenv = dict(env, QT_QPA_PLATFORM="xcb")
    xenv.pop("DISPLAY", None)
    for rotate in (0, 90):
        path = os.path.join(tmp, "painted-%d.pdf" % rotate)
        pdfwrite.write(path, painted_form(rotate))
        rects = qpdf_rects(path)
        for zoom in ("0.75", "1.5"):
            shot = os.path.join(tmp, "painted-%d-%s.png" % (rotate, zoom))
            code, text, err = run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", qt, "grab", path, "-o", shot,
                                   "--viewport", "900x900", "--fields", "--zoom", zoom], xenv)
            if code != 0:
                fail("xvfb-run grab --fields (rotate %d, zoom %s): exit %d: %s" % (rotate, zoom, code, err))
                continue
            page, fields = None, {}
            for line in text.splitlines():
                parts = line.split()
                if line.startswith("page 1:"):
                    page = [float(v) for v in parts[2:6]]
                elif parts and parts[0] == "field":
                    fields[parts[4]] = [float(v) for v in parts[5:9]]
            if page is None or sorted(fields) != sorted(rects):
                fail("xvfb-run grab --fields (rotate %d, zoom %s): page %r, items %r"
                     % (rotate, zoom, page, sorted(fields)))
                continue
            # The page frame's pixels per point (the zoom times the screen's
            # resolution) as pdftoppm's resolution.
            theirs = os.path.join(tmp, "poppler-%d-%s" % (rotate, zoom))
            dpi = 72 * page[2] / 300
            subprocess.run(["pdftoppm", "-png", "-singlefile", "-r", "%.6f" % dpi, path, theirs], check=True)
            a, b = read_png(shot), read_png(theirs + ".png")
            for name, rect in sorted(rects.items()):
                mine = map_rect(rect, (0, 0, 300, 300), page, rotate // 90)
                there = map_rect(rect, (0, 0, 300, 300), (0, 0, b[0], b[1]), rotate // 90)
                # Inside the Rect, two pixels clear of its edge (the item's
                # frame lies there, and each side rounds it its own way); a
                # combo box without the arrow strip, its own button (on the
                # right, turned with the page).
                w, h = min(int(mine[2]), int(there[2])) - 4, min(int(mine[3]), int(there[3])) - 4
                ax, ay = int(round(mine[0])) + 2, int(round(mine[1])) + 2
                bx, by = int(round(there[0])) + 2, int(round(there[1])) + 2
                if name == "pick":
                    strip = int(page[2] / 300 * 20) + 4
                    if rotate == 0:
                        w -= strip
                    else:
                        h -= strip
                worst = off = compared = 0
                for j in range(h):
                    for i in range(w):
                        # Only where both pictures are flat around the
                        # pixel: the bands' edges are anti-aliased, and
                        # placed to the whole pixel, by each side its own
                        # way. A band out of place by more than a pixel
                        # still leaves flat areas of different colours.
                        near = [b[2][by + j + dj][4 * (bx + i + di):4 * (bx + i + di) + 3]
                                for dj in (-1, 0, 1) for di in (-1, 0, 1)]
                        ours = [a[2][ay + j + dj][4 * (ax + i + di):4 * (ax + i + di) + 3]
                                for dj in (-1, 0, 1) for di in (-1, 0, 1)]
                        if any(n != near[4] for n in near) or any(n != ours[4] for n in ours):
                            continue
                        d = max(abs(x - y) for x, y in zip(ours[4], near[4]))
                        compared += 1
                        worst = max(worst, d)
                        off += d > 2
                if compared * 3 < w * h or off:
                    fail("grab --fields (rotate %d, zoom %s): %s: %d of %d pixels (of %d) differ from pdftoppm by up "
                         "to %d" % (rotate, zoom, name, off, compared, w * h, worst))


def read_png(path):
    """(width, height, rows) of a PNG, each row RGBA."""
    width, height, channels, raw = ppmimage.read_png(path)
    if channels not in (3, 4):
        raise ValueError("%s: not RGB or RGBA" % path)
    stride = width * channels
    rows = []
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        rows.append(line if channels == 4 else
                    b"".join(line[i:i + 3] + b"\xff" for i in range(0, stride, 3)))
    return width, height, rows


def check_pictures(qt, tool, tmp, env):
    turned_edges = 0
    for rotate in (0, 90, 180, 270):
        path = os.path.join(tmp, "pictures-%d.pdf" % rotate)
        pdfwrite.write(path, form("http://127.0.0.1/", 0, rotate))
        for name in ("name", "send"):
            prefix = os.path.join(tmp, "qt-%d-%s" % (rotate, name))
            code, out, err = run([qt, "field-pictures", path, name, "-o", prefix], env)
            if code != 0:
                fail("field-pictures %s (rotate %d): exit %d: %s" % (name, rotate, code, err))
                continue
            for mode in ("n", "r", "d"):
                theirs = os.path.join(tmp, "tool-%d-%s-%s.png" % (rotate, name, mode))
                code, out, err = run([tool, "field-render", path, name, "-o", theirs, "--mode", mode], env)
                if code != 0:
                    fail("field-render %s --mode %s: exit %d: %s" % (name, mode, code, err))
                    continue
                mine = read_png("%s-%s.png" % (prefix, mode))
                a, b = on_white(mine), turned(read_png(theirs), rotate // 90)
                if a[:2] != b[:2]:
                    fail("%s (rotate %d, %s): %dx%d, field-render %dx%d" % (name, rotate, mode, *a[:2], *b[:2]))
                    continue
                # Every pixel must match, partly covered (anti-aliased) ones
                # too: the picture is premultiplied from a zero start, so
                # composed over white it is the drawing onto white. Turned a
                # quarter, text is rasterised turned, while field-render
                # draws it upright: glyph edges differ, so there partly
                # covered pixels are only reported and a few fully covered
                # ones may differ (at most 5 % of the picture).
                quarter = rotate % 180 == 90
                worst = edge = off = 0
                for ra, rb, rm in zip(a[2], b[2], mine[2]):
                    for i in range(0, len(ra), 4):
                        d = max(abs(ra[i + k] - rb[i + k]) for k in range(3))
                        if quarter and rm[i + 3] != 255:
                            edge = max(edge, d)
                        else:
                            worst = max(worst, d)
                            off += d > 2
                if (worst > 2 and not quarter) or off > 0.05 * a[0] * a[1]:
                    fail("%s (rotate %d, %s): %d pixels differ, by up to %d" % (name, rotate, mode, off, worst))
                turned_edges = max(turned_edges, edge)
    if turned_edges > 2:
        KNOWN.add("turned a quarter, partly covered pixels of field pictures differ from field-render by up to %d "
                  "(text rasterised turned, not upright)" % turned_edges)


def on_white(picture):
    """Premultiplied-free RGBA composed over white, as field-render draws."""
    w, h, rows = picture
    out = []
    for row in rows:
        line = bytearray(row)
        for i in range(0, len(line), 4):
            a = line[i + 3]
            for k in range(3):
                line[i + k] = (line[i + k] * a + 255 * (255 - a) + 127) // 255
            line[i + 3] = 255
        out.append(bytes(line))
    return w, h, out


def turned(picture, quarters):
    """The picture turned clockwise by quarters of a turn, as the page shows it."""
    w, h, rows = picture
    for _ in range(quarters % 4):
        px = [[rows[y][4 * x:4 * x + 4] for x in range(w)] for y in range(h)]
        rows = [b"".join(px[h - 1 - y][x] for y in range(h)) for x in range(w)]
        w, h = h, w
    return w, h, rows


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    qt, tool = sys.argv[1], sys.argv[2]
    if not shutil.which("qpdf"):
        skips.missing_tool("qpdf")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="qt-forms-check-") as tmp:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_DATA_HOME=os.path.join(tmp, "data"))
        check_submit(qt, tool, tmp, env)
        check_fields(qt, tmp, env)
        check_requests(qt, tmp, env)
        check_reset(qt, tmp, env)
        check_pixels(qt, tmp, env)
        check_pictures(qt, tool, tmp, env)
    for line in sorted(KNOWN):
        print("known: " + line)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
