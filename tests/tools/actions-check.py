#!/usr/bin/env python3
"""Checks the action commands of tavro-tool against qpdf, pdfinfo, mutool
and xmllint on generated files, and against a local HTTP server:

  actions            uri lines equal pdfinfo -url; every kind agrees with
                     /S in qpdf --json; nothing is run
  actions --rewrite  qpdf --check is clean, and actions, pdfinfo -url and
                     pdfinfo -js are unchanged on the rewritten file
  fields-reset       V equals DV (or Off) on the reset fields in qpdf
                     --json, the signed field keeps its value
  submit --url       a server on 127.0.0.1 gets exactly one request with
                     the method, path, Content-Type and body expected (FDF
                     byte for byte, XFDF through xmllint with the values
                     back, the pairs through urllib.parse.parse_qsl); file:,
                     ftp:, javascript:, a relative URL and a --url other
                     than the target send nothing and exit 1, nor does an
                     https server whose certificate is not trusted
  fields-export/import  the fields listing of FILE comes back after an
                     export, a reset and an import (FDF, XFDF, HTML)

Usage: actions-check.py TAVRO_TOOL. Exits 77 (skipped) when a reference
tool is missing."""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77
ENV = dict(os.environ, TZ="UTC", LC_ALL="C")
FAILURES = []


def fail(message):
    FAILURES.append(message)
    print("FAIL: " + message)


def run(args, ok=(0,)):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
    if r.returncode not in ok:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")[:800]))
    return r.stdout.decode("utf-8", "replace")


def run_code(args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
    return r.returncode, r.stdout, r.stderr.decode("utf-8", "replace")


W = "/Type /Annot /Subtype /Widget /Rect [10 10 60 30] /P 3 0 R"
LINK = "/Type /Annot /Subtype /Link /Rect [10 %d 90 %d] /Border [0 0 0]"


def actions_file():
    """Links of every kind, an outline item, an open action, Next chains
    (single, array, a cycle) and the URI base."""
    links = [
        "<< /S /URI /URI (http://a.example/x?y=1) >>",
        "<< /S /URI /URI (mailto:ann@a.example) >>",
        "<< /S /URI /URI (rel/page.html) >>",
        "<< /S /URI /URI (javascript:alert\\(1\\)) >>",
        "<< /S /URI /URI (file:///etc/passwd) >>",
        "<< /S /GoTo /D [4 0 R /Fit] /Next << /S /URI /URI (https://b.example/) >> >>",
        "<< /S /GoToR /F (sub/other.pdf) /D [2 /Fit] >>",
        "<< /S /Launch /F << /Type /Filespec /F (tools/run.sh) /UF (tools/run.sh) >> "
        "/Win << /F (C:\\\\run.exe) /O (print) >> >>",
        "<< /S /Named /N /NextPage /Next [<< /S /JavaScript /JS (app.alert\\(2\\)) >> 40 0 R] >>",
        "41 0 R",
        "<< /S /GoToR /F << /FS /URL /F (ftp://c.example/f.pdf) >> /D (Ch) >>",
    ]
    objs = {
        1: "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R /OpenAction << /S /GoTo /D [3 0 R /XYZ 0 0 0] >> "
           "/URI << /Base (http://base.example/dir/) >> >>",
        2: "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 400] >>",
        3: "<< /Type /Page /Parent 2 0 R /Annots [%s] >>" % " ".join("%d 0 R" % (50 + i) for i in range(len(links))),
        4: "<< /Type /Page /Parent 2 0 R >>",
        20: "<< /Type /Outlines /First 21 0 R /Last 21 0 R /Count 1 >>",
        21: "<< /Title (Web) /Parent 20 0 R /A << /S /URI /URI (https://o.example/) >> >>",
        40: "<< /S /ResetForm /Next 40 0 R >>",
        41: "<< /S /Named /N /PrevPage /Next 42 0 R >>",
        42: "<< /S /Named /N /FirstPage /Next 41 0 R >>",
    }
    for i, a in enumerate(links):
        objs[50 + i] = "<< %s /A %s >>" % (LINK % (10 + 30 * i, 30 + 30 * i), a)
    return pdfwrite.document(objs)


KIND_OF_S = {"GoTo": "goto", "GoToR": "gotor", "Launch": "launch", "URI": "uri", "SubmitForm": "submit",
             "ResetForm": "reset"}


def qpdf_objects(path):
    data = json.loads(run(["qpdf", "--json", path]))
    objects = {}
    for part in data["qpdf"][1:]:
        for key, value in part.items():
            if key.startswith("obj:"):
                objects[key[4:]] = value.get("value", value.get("stream", {}).get("dict"))
    return objects


def resolve(objects, value):
    while isinstance(value, str) and value.endswith(" R") and value in objects:
        value = objects[value]
    return value


def check_actions(tool, tmp):
    path = os.path.join(tmp, "actions.pdf")
    with open(path, "wb") as f:
        f.write(actions_file())
    out = run([tool, "actions", path])
    lines = out.splitlines()
    tops = [l for l in lines if not l.startswith(" ")]
    # Every link's kind against qpdf's /S, and its URI against pdfinfo.
    objects = qpdf_objects(path)
    annots = resolve(objects, resolve(objects, objects["3 0 R"])["/Annots"])
    link_lines = [l for l in tops if l.startswith("page 1 link ")]
    if len(link_lines) != len(annots):
        fail("actions lists %d links, the file has %d" % (len(link_lines), len(annots)))
    for ref, line in zip(annots, link_lines):
        action = resolve(objects, resolve(objects, ref)["/A"])
        s = action["/S"][1:]
        kind = line.split(": ", 1)[1].split(" ")[0]
        if KIND_OF_S.get(s, "other") != kind or (kind == "other" and not line.endswith(" " + s)):
            fail("kind %r for /S %s" % (line, s))
    ours = [l.split('"')[1] for l in link_lines if ": uri " in l]
    info = [l.split()[-1] for l in run(["pdfinfo", "-url", path]).splitlines()[1:] if l.split()]
    if ours != info:
        fail("uri lines %r, pdfinfo -url %r" % (ours, info))
    expected = {
        "page 1 link 1: uri \"http://a.example/x?y=1\" allowed",
        "page 1 link 2: uri \"mailto:ann@a.example\" allowed",
        "page 1 link 3: uri \"http://base.example/dir/rel/page.html\" allowed",
        "page 1 link 4: uri \"javascript:alert(1)\" refused (scheme)",
        "page 1 link 5: uri \"file:///etc/passwd\" refused (scheme)",
        "page 1 link 6: goto page 2",
        "  uri \"https://b.example/\" allowed",
        "page 1 link 7: gotor file \"%s/sub/other.pdf\" page 3" % os.path.realpath(tmp),
        "page 1 link 8: launch file \"%s/tools/run.sh\" op print" % os.path.realpath(tmp),
        "page 1 link 9: other Named",
        "  other JavaScript",
        "  reset fields 0 exclude",
        "page 1 link 10: other Named",
        "  other Named",
        "page 1 link 11: gotor file \"ftp://c.example/f.pdf\" dest \"Ch\" refused (scheme)",
        "open: goto page 1",
        "outline 1: uri \"https://o.example/\" allowed",
    }
    for e in sorted(expected - set(lines)):
        fail("actions: missing line %r" % e)
    if len(lines) != len(expected):
        fail("actions: %d lines, %d expected:\n%s" % (len(lines), len(expected), out))

    # Written back into their entries: the file stays sound and says the same.
    rewritten = os.path.join(tmp, "actions-rewritten.pdf")
    run([tool, "actions", path, "--rewrite", rewritten])
    check = run(["qpdf", "--check", rewritten], ok=(0, 2, 3))
    if "No syntax or stream encoding errors" not in check:
        fail("qpdf --check on the rewritten file: " + check)
    if run([tool, "actions", rewritten]) != out:
        fail("actions differs after --rewrite")
    for opt in ("-url", "-js"):
        if run(["pdfinfo", opt, rewritten]) != run(["pdfinfo", opt, path]):
            fail("pdfinfo %s differs after --rewrite" % opt)


def form_objects(url, flags, fields="", extra=None):
    """A form: text name, address.city, radio r, check box c, list box l
    (three selections), a signed signature s, a reset button and a submit
    button whose action goes to url."""
    ap = pdfwrite.stream(b"/Type /XObject /Subtype /Form /BBox [0 0 50 20]", b"")
    objs = {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 20 0 R 30 0 R 40 0 R 50 0 R 60 0 R "
           "61 0 R] >> >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
        3: "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 12 0 R 21 0 R 22 0 R 31 0 R 32 0 R 40 0 R 50 0 R 60 0 R "
           "61 0 R] >>",
        10: "<< /FT /Tx /T (name) /V <FEFF00C000260026003C> /DV (Bob) %s >>" % W,
        11: "<< /T (address) /Kids [12 0 R] >>",
        12: "<< /FT /Tx /T (city) /Parent 11 0 R /V (Oslo) %s >>" % W,
        20: "<< /FT /Btn /Ff 49152 /T (r) /V /b /DV /a /Kids [21 0 R 22 0 R] >>",
        21: "<< /Parent 20 0 R /AS /Off /AP << /N << /a 90 0 R /Off 90 0 R >> >> %s >>" % W,
        22: "<< /Parent 20 0 R /AS /b /AP << /N << /b 90 0 R /Off 90 0 R >> >> %s >>" % W,
        30: "<< /FT /Btn /T (c) /V /Yes /DV /Off /Kids [31 0 R 32 0 R] >>",
        31: "<< /Parent 30 0 R /AS /Off /AP << /N << /Yes 90 0 R /Off 90 0 R >> >> %s >>" % W,
        32: "<< /Parent 30 0 R /AS /Yes /AP << /N << /Yes 90 0 R /Off 90 0 R >> >> %s >>" % W,
        40: "<< /FT /Ch /Ff 2097152 /T (l) /Opt [(x) (y) (z)] /V [(x) (y) (z)] /DV (y) /I [0 1 2] %s >>" % W,
        50: "<< /FT /Sig /T (s) /V 51 0 R %s >>" % W,
        51: "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> >>",
        60: "<< /FT /Btn /Ff 65536 /T (clear) /A << /S /ResetForm /Fields [10 0 R 20 0 R 30 0 R 40 0 R 50 0 R] >> %s >>"
            % W,
        61: "<< /FT /Btn /Ff 65536 /T (send) /A << /S /SubmitForm /F << /FS /URL /F (%s) >> /Flags %d %s >> %s >>"
            % (url, flags, fields, W),
        90: ap,
    }
    objs.update(extra or {})
    return objs


def check_reset(tool, tmp):
    path = os.path.join(tmp, "form.pdf")
    pdfwrite.write(path, form_objects("http://127.0.0.1/", 0))
    out = os.path.join(tmp, "form-reset.pdf")
    run([tool, "fields-reset", path, out, "--button", "clear"])
    run(["qpdf", "--check", out], ok=(0, 3))
    objects = qpdf_objects(out)
    get = lambda n: resolve(objects, objects["%d 0 R" % n])
    for n in (10, 20, 40):
        if get(n).get("/V") != get(n).get("/DV"):
            fail("reset: object %d has V %r, DV %r" % (n, get(n).get("/V"), get(n).get("/DV")))
    if get(30).get("/V") != "/Off":
        fail("reset: the check box is %r" % get(30).get("/V"))
    states = [get(n).get("/AS") for n in (21, 22, 31, 32)]
    if states != ["/a", "/Off", "/Off", "/Off"]:
        fail("reset: widget states %r" % states)
    if get(50).get("/V") != "51 0 R":
        fail("reset: the signed field lost its value")
    if get(12).get("/V") != "u:Oslo":
        fail("reset: a field not listed changed: %r" % get(12).get("/V"))


class Recorder(http.server.BaseHTTPRequestHandler):
    requests = []

    def handle_one(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        Recorder.requests.append((self.command, self.path, self.headers.get("Content-Type"), body))
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    do_GET = handle_one
    do_POST = handle_one

    def log_message(self, *args):
        pass


FDF_BODY = (b"%FDF-1.2\r\n%\xe2\xe3\xcf\xd3\r\n1 0 obj\r\n<< /FDF << /F (form.pdf) /Fields 2 0 R >> /Version /1.2 >> "
            b"\r\nendobj\r\n2 0 obj\r\n[ << /T (name) /V (Ann) >> << /T (city) /V (Oslo) >> ] \r\nendobj\r\n"
            b"trailer\r\n<< /Root 1 0 R >> \r\n%%EOF\r\n")


def two_fields(url, flags):
    """The two text fields name and city of the FDF example."""
    return {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 61 0 R] >> >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
        3: "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R 61 0 R] >>",
        10: "<< /FT /Tx /T (name) /V (Ann) %s >>" % W,
        11: "<< /FT /Tx /T (city) /V (Oslo) %s >>" % W,
        61: "<< /FT /Btn /Ff 65536 /T (send) /A << /S /SubmitForm /F << /FS /URL /F (%s) >> /Flags %d >> %s >>"
            % (url, flags, W),
    }


def check_submit(tool, tmp):
    server = http.server.HTTPServer(("127.0.0.1", 0), Recorder)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    path = os.path.join(tmp, "form.pdf")
    try:
        def submit(objects, url, confirm=None, sets=()):
            pdfwrite.write(path, objects)
            Recorder.requests = []
            args = [tool, "submit", path, "--field", "send", "--url", url if confirm is None else confirm]
            for s in sets:
                args += ["--set", s]
            code, out, err = run_code(args)
            return code, out, err, list(Recorder.requests)

        # FDF, byte for byte.
        url = base + "/fdf?a=%26"
        code, out, err, got = submit(two_fields(url, 0), url)
        if code != 0 or len(got) != 1:
            fail("FDF submit: exit %d, %d requests: %s" % (code, len(got), err))
        elif got[0][:3] != ("POST", "/fdf?a=%26", "application/vnd.fdf") or got[0][3] != FDF_BODY:
            fail("FDF submit received %r" % (got[0],))

        # XFDF: well-formed, the values back.
        url = base + "/xfdf"
        code, out, err, got = submit(form_objects(url, 32), url)
        if code != 0 or len(got) != 1 or got[0][:3] != ("POST", "/xfdf", "application/vnd.adobe.xfdf"):
            fail("XFDF submit: exit %d, %r %s" % (code, [g[:3] for g in got], err))
        else:
            xml = os.path.join(tmp, "got.xfdf")
            with open(xml, "wb") as f:
                f.write(got[0][3])
            run(["xmllint", "--noout", xml])
            import xml.etree.ElementTree as ET
            ns = "{http://ns.adobe.com/xfdf/}"
            root = ET.fromstring(got[0][3])
            values = [(e.get("name"), e.find(ns + "value").text or "") for e in root.iter(ns + "field")]
            want = [("name", "\u00c0&&<"), ("address.city", "Oslo"), ("r", "b"), ("c", "Yes"), ("l[]", "x"),
                    ("l[]", "y"), ("l[]", "z")]
            if values != want:
                fail("XFDF values %r" % values)

        # HTML by POST and by GET, through parse_qsl.
        want = [("name", "New value"), ("address.city", "Oslo"), ("r", "b"), ("c", "Yes"), ("l[]", "x"), ("l[]", "y"),
                ("l[]", "z")]
        url = base + "/post"
        code, out, err, got = submit(form_objects(url, 4), url, sets=["name=New value"])
        if code != 0 or len(got) != 1 or got[0][:3] != ("POST", "/post", "application/x-www-form-urlencoded"):
            fail("HTML POST: exit %d, %r %s" % (code, [g[:3] for g in got], err))
        elif urllib.parse.parse_qsl(got[0][3].decode(), keep_blank_values=True) != want:
            fail("HTML POST pairs %r" % got[0][3])
        url = base + "/get"
        code, out, err, got = submit(form_objects(url, 12), url, sets=["name=New value"])
        if code != 0 or len(got) != 1 or got[0][0] != "GET":
            fail("HTML GET: exit %d, %r %s" % (code, [g[:3] for g in got], err))
        else:
            parts = urllib.parse.urlsplit(got[0][1])
            if parts.path != "/get" or urllib.parse.parse_qsl(parts.query, keep_blank_values=True) != want:
                fail("HTML GET query %r" % got[0][1])

        # Nothing is sent anywhere else.
        for target, confirm in (("file:///tmp/x", None), ("ftp://127.0.0.1/x", None), ("javascript:alert(1)", None),
                                ("relative/path", None), (base + "/other", base + "/not-this")):
            code, out, err, got = submit(form_objects(target, 4), target, confirm)
            if code != 1 or got:
                fail("submit to %r (confirmed %r): exit %d, %d requests" % (target, confirm, code, len(got)))
        # https with a certificate no trust anchor vouches for: nothing reaches it.
        if shutil.which("openssl"):
            import ssl
            key, cert = os.path.join(tmp, "key.pem"), os.path.join(tmp, "cert.pem")
            run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-subj",
                 "/CN=127.0.0.1", "-days", "1"])
            tls = http.server.HTTPServer(("127.0.0.1", 0), Recorder)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            tls.socket = context.wrap_socket(tls.socket, server_side=True)
            threading.Thread(target=tls.serve_forever, daemon=True).start()
            try:
                target = "https://127.0.0.1:%d/tls" % tls.server_address[1]
                code, out, err, got = submit(form_objects(target, 4), target)
                if code != 1 or got:
                    fail("https to an untrusted certificate: exit %d, %d requests" % (code, len(got)))
            finally:
                tls.shutdown()
                tls.server_close()
    finally:
        server.shutdown()
        server.server_close()


def check_round_trip(tool, tmp):
    path = os.path.join(tmp, "form.pdf")
    pdfwrite.write(path, form_objects("http://127.0.0.1/", 0))
    before = run([tool, "fields", path])
    reset = os.path.join(tmp, "round-reset.pdf")
    run([tool, "fields-reset", path, reset, "--button", "clear"])
    if run([tool, "fields", reset]) == before:
        fail("the reset changed no field")
    for option in ("--fdf", "--xfdf", "--html"):
        data = os.path.join(tmp, "export" + option[2:])
        out = os.path.join(tmp, "import" + option[2:] + ".pdf")
        run([tool, "fields-export", path, option, data])
        code, _, err = run_code([tool, "fields-import", reset, data, out])
        if code != 0:
            fail("fields-import %s: exit %d: %s" % (option, code, err))
            continue
        after = run([tool, "fields", out])
        if after != before:
            fail("fields after the %s round trip:\n%s\nexpected:\n%s" % (option, after, before))
        run(["qpdf", "--check", out], ok=(0, 3))
        run(["pdfinfo", out])
        run(["mutool", "info", out])


def check_xfdf_import(tool, tmp):
    """Hand-written XFDF: names as written with a namespace prefix, a value's
    first run of text (entities joined; a comment or CDATA ends it), nested
    fields; external entities, entity expansion and deep nesting refused with
    a message, within a memory and time budget."""
    import resource
    path = os.path.join(tmp, "xfdf-form.pdf")
    pdfwrite.write(path, form_objects("http://127.0.0.1/", 0))
    head = '<?xml version="1.0" encoding="UTF-8"?>\n'
    good = [
        ('<xfdf xmlns="http://ns.adobe.com/xfdf/"><fields><field name="name"><value>A&amp;B<!-- x -->C</value>'
         '</field><field name="address"><field name="city"><value><![CDATA[no]]>Rome</value></field></field>'
         '</fields></xfdf>', ["A&B", "Rome"]),
        ('<xfdf><x:fields xmlns:x="urn:x"/><fields><field name="name"><value>\u00c5se</value></field></fields>'
         '</xfdf>', ["\u00c5se"]),
    ]
    for i, (body, values) in enumerate(good):
        data = os.path.join(tmp, "good-%d.xfdf" % i)
        with open(data, "w", encoding="utf-8") as f:
            f.write(head + body)
        out = os.path.join(tmp, "good-%d.pdf" % i)
        code, _, err = run_code([tool, "fields-import", path, data, out])
        if code != 0:
            fail("XFDF import %d: exit %d: %s" % (i, code, err))
            continue
        listing = run([tool, "fields", out])
        for v in values:
            if v not in listing:
                fail("XFDF import %d: %r not in\n%s" % (i, v, listing))
    laughs = "<!DOCTYPE xfdf [<!ENTITY a \"aaaaaaaaaa\">" + "".join(
        "<!ENTITY %s \"%s\">" % (chr(98 + k), ("&%s;" % chr(97 + k)) * 10) for k in range(9)) + "]>"
    bad = [
        ('<!DOCTYPE xfdf [<!ENTITY e SYSTEM "file:///etc/passwd">]><xfdf><fields><field name="name">'
         '<value>&e;</value></field></fields></xfdf>', "external entity"),
        ("<xfdf><fields>" + "<field name=\"n\">" * 300 + "</field>" * 300 + "</fields></xfdf>", "nested"),
        (laughs + '<xfdf><fields><field name="name"><value>&j;</value></field></fields></xfdf>', "XFDF"),
        ('<xfdf><fields><field name="name"><value>x</fields></xfdf>', "XFDF"),
    ]

    def limits():
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
        resource.setrlimit(resource.RLIMIT_CPU, (20, 21))
    for i, (body, words) in enumerate(bad):
        data = os.path.join(tmp, "bad-%d.xfdf" % i)
        with open(data, "w", encoding="utf-8") as f:
            f.write(head + body)
        out = os.path.join(tmp, "bad-%d.pdf" % i)
        try:
            r = subprocess.run([tool, "fields-import", path, data, out], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=ENV, preexec_fn=limits, timeout=60)
        except subprocess.TimeoutExpired:
            fail("hostile XFDF %d: no answer in 60 s" % i)
            continue
        err = r.stderr.decode("utf-8", "replace")
        if r.returncode != 1 or words not in err or os.path.exists(out):
            fail("hostile XFDF %d: exit %d, wrote %s: %s" % (i, r.returncode, os.path.exists(out), err[:300]))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    for t in ("qpdf", "pdfinfo", "mutool", "xmllint"):
        if not shutil.which(t):
            skips.missing_tool(t)
            return SKIP
    tool = sys.argv[1]
    tmp = tempfile.mkdtemp(prefix="actions-check-")
    try:
        for check in (check_actions, check_reset, check_submit, check_round_trip, check_xfdf_import):
            try:
                check(tool, tmp)
            except Exception as e:  # noqa: BLE001 - a failed step is reported, the others still run
                fail("%s: %s" % (check.__name__, e))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
