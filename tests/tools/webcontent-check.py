#!/usr/bin/env python3
"""Downloaded content against a local HTTPS server, checked from outside.

    webcontent-check.py TAVRO_QT

  A test authority and a server certificate for 127.0.0.1 are made with
  openssl (and an expired one with openssl ca -enddate); a python HTTPS
  server on 127.0.0.1 (port 0) logs every request. tavro-qt trusts the
  authority through --ca.

  download: a complete resource is announced from its staging folder and
  is in "WebContent" after the run, the staging folder gone; a self
  reference is asked for once; a picture that answers 404 logs
  "QNetworkReply::ContentNotFoundError" and the older copy is announced;
  302, ../x, %2e%2e/x, sub/x and https://other/x cause no request and no
  file outside the resource folder; a 10 MB body fails at the cap; a silent
  server fails (the run ends); the expired certificate gives
  "QSslError::CertificateExpired"; two processes stage apart.
  resource: "CMaps\\X" asks for /download/CMaps/X and stores the body byte
  for byte into the data folder's "CMaps"; 404 or a body cut off leaves no
  file; ".." sends nothing; a space goes as %20. A print of a font whose
  predefined CMap is missing asks for it once, through the settings file.
  banner and notification: entries shown, web links opened, file: and
  javascript: never; a dismissed notification stays away; "discount"
  content is not kept.
  With the hosts empty, strace shows no inet connection (but the local
  print service's on the loopback), also for the main window with its
  start page, a print and the copy of a scanned page.

Skips (77) without openssl.
"""

import http.server
import os
import re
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
import qtcheck  # noqa: E402
import skips  # noqa: E402

SKIP = 77
FAILURES = []
CONTENT = "/download/QXV/content/2.0.14/"


def fail(message):
    FAILURES.append(message)
    print("FAIL: " + message)


def check(cond, message):
    if not cond:
        fail(message)


def run(args, env, timeout=120):
    try:
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        return -1, "", "did not end within %d s" % timeout
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def openssl(args, cwd):
    subprocess.run(["openssl"] + args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(d):
    """ca.pem, server.pem/server.key (valid) and expired.pem (expired)."""
    openssl(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", "/CN=Tavro Test CA"], d)
    with open(os.path.join(d, "ext.cnf"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl(["req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
             "-subj", "/CN=127.0.0.1"], d)
    openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
             "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"], d)
    # An expired certificate through openssl ca, which takes explicit dates.
    os.makedirs(os.path.join(d, "newcerts"), exist_ok=True)
    open(os.path.join(d, "index.txt"), "w").close()
    with open(os.path.join(d, "serial"), "w") as f:
        f.write("1000\n")
    with open(os.path.join(d, "ca.cnf"), "w") as f:
        f.write("[ca]\ndefault_ca=test\n[test]\ndir=.\ndatabase=index.txt\nserial=serial\nnew_certs_dir=newcerts\n"
                "default_md=sha256\npolicy=any\nunique_subject=no\ncopy_extensions=copy\n"
                "[any]\ncommonName=supplied\n[ext]\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl(["ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in", "server.csr",
             "-out", "expired.pem", "-startdate", "20200101000000Z", "-enddate", "20200201000000Z",
             "-extensions", "ext", "-notext"], d)


class Server:
    """HTTPS on 127.0.0.1 from a table of routes: path -> (status, body,
    headers, mode); mode "stall" sends nothing for a while, "cut" half the
    body, "together" holds the answer until a second request for the path
    has come (two processes are then surely running at once). Every request
    path is logged."""

    def __init__(self, certfile, keyfile):
        self.routes = {}
        self.barriers = {}
        self.log = []
        self.lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                with server.lock:
                    server.log.append(self.path)
                    route = server.routes.get(self.path, (404, b"no", {}, None))
                status, body, headers, mode = route
                if mode == "stall":
                    time.sleep(40)
                    return
                if mode == "together":
                    try:
                        server.barriers[self.path].wait(timeout=8)
                    except threading.BrokenBarrierError:
                        pass
                self.send_response(status)
                self.send_header("Content-Length", str(len(body) * (2 if mode == "cut" else 1)))
                self.send_header("Connection", "close")
                for k, v in headers.items():
                    self.send_header(k, v)
                self.end_headers()
                try:
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                    pass
                self.close_connection = True

        class Threaded(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.httpd = Threaded(("127.0.0.1", 0), Handler)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(certfile, keyfile)
        self.httpd.socket = ctx.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def host(self):
        return "127.0.0.1:%d" % self.port

    def route(self, path, status=200, body=b"", headers=None, mode=None):
        with self.lock:
            self.routes[path] = (status, body, headers or {}, mode)
            if mode == "together":
                self.barriers[path] = threading.Barrier(2)

    def requests(self):
        with self.lock:
            return list(self.log)

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def serve(server, name, files):
    for letter in ("d", "l"):
        for fname, entry in files.items():
            status, body = entry if isinstance(entry, tuple) else (200, entry)
            server.route(CONTENT + "%s/%s/%s" % (letter, name, fname), status, body)


def user_data(env):
    return os.path.join(env["XDG_DATA_HOME"], "Corvane", "QXV", "2.0")


def store(env, name, files):
    for letter in ("d", "l"):
        folder = os.path.join(user_data(env), "WebContent", letter, name)
        os.makedirs(folder, exist_ok=True)
        for fname, body in files.items():
            with open(os.path.join(folder, fname), "wb") as f:
                f.write(body)


def announced(out):
    return [line.split(" ", 2)[2] for line in out.splitlines() if line.startswith("announced ")]


def files_below(root):
    out = []
    for d, _, names in os.walk(root):
        for n in names:
            out.append(os.path.relpath(os.path.join(d, n), root))
    return sorted(out)


def check_downloads(qt, server, tmp, ca):
    opts = ["--host", server.host(), "--ca", ca]

    # A complete resource; the picture names the index and itself again.
    env = qtcheck.environment(os.path.join(tmp, "ok"))
    serve(server, "startPage", {"content.xml": b"<c><img>pic.svg</img><url>https://x/</url></c>",
                                "pic.svg": b"<svg><img>pic.svg</img><img>content.xml</img></svg>"})
    rc, out, err = run([qt, "download", "startPage"] + opts, env)
    paths = announced(out)
    check(rc == 0 and len(paths) == 2, "download: two announcements expected: %s %s" % (out, err))
    check(all("WebContent.tmp." in p for p in paths), "download: announced from staging: %s" % paths)
    for letter in ("d", "l"):
        stored = os.path.join(user_data(env), "WebContent", letter, "startPage", "pic.svg")
        check(os.path.isfile(stored), "download: %s stored after the run" % stored)
        check(server.requests().count(CONTENT + letter + "/startPage/pic.svg") == 1,
              "download: the self reference is asked for once")
    check(not any(n.startswith("WebContent.tmp") for n in os.listdir(user_data(env))),
          "download: the staging folder is gone: %s" % os.listdir(user_data(env)))

    # Failures, each with an older copy that is announced and kept.
    cases = [
        ("missing", {"content.xml": b"<c><img>pic.svg</img></c>", "pic.svg": (404, b"")},
         "QNetworkReply::ContentNotFoundError"),
        ("hostile", {"content.xml": b"<c><img>../x</img><img>%2e%2e/x</img><img>sub/x</img>"
                                    b"<img>https://other/x</img><img>%2E%2E%2Fy</img></c>"}, None),
        ("moved", {"content.xml": b"<c><img>pic.svg</img></c>", "pic.svg": (302, b"")}, None),
        ("large", {"content.xml": b"<c><img>pic.svg</img></c>", "pic.svg": b"p" * (10 << 20)}, None),
    ]
    for name, files, error in cases:
        env = qtcheck.environment(os.path.join(tmp, name))
        serve(server, name, files)
        if name == "moved":
            for letter in ("d", "l"):
                server.route(CONTENT + letter + "/moved/pic.svg", 302, b"",
                             {"Location": "https://%s/elsewhere/pic.svg" % server.host()})
        store(env, name, {"content.xml": b"<old/>"})
        before = len(server.requests())
        rc, out, err = run([qt, "download", name] + opts, env)
        paths = announced(out)
        check(len(paths) == 2 and all("/WebContent/" in p for p in paths),
              "%s: the older copy is announced: %s %s" % (name, out, err))
        if error:
            check("error " + error in out, "%s: %s expected: %s" % (name, error, out))
            with open(os.path.join(user_data(env), "Main.log"), encoding="utf-8", errors="replace") as f:
                log = f.read()
            check(re.search(r"Download of \S*/pic\.svg failed: \S", log) is not None,
                  "%s: the failed download is logged with its reason" % name)
        sent = server.requests()[before:]
        check(all(p.endswith("/content.xml") or p.endswith("/pic.svg") for p in sent),
              "%s: only index and picture asked for: %s" % (name, sent))
        data = user_data(env)
        for rel in files_below(data):
            ok = rel.startswith("WebContent/") and rel.split("/")[-1] in ("content.xml",) or rel == "Main.log"
            check(ok, "%s: unexpected file %s" % (name, rel))
        for letter in ("d", "l"):
            with open(os.path.join(data, "WebContent", letter, name, "content.xml"), "rb") as f:
                check(f.read() == b"<old/>", "%s: the older copy is kept" % name)
    check(not any("elsewhere" in p or "other" in p or "/x" in p for p in server.requests()),
          "no request for refused names or redirect targets: %s" % server.requests())

    # A silent server: the run ends (bounded by the subprocess' time-out).
    env = qtcheck.environment(os.path.join(tmp, "silent"))
    serve(server, "silent", {})
    for letter in ("d", "l"):
        server.route(CONTENT + letter + "/silent/content.xml", mode="stall")
    rc, out, err = run([qt, "download", "silent"] + opts, env, timeout=60)
    check(rc != -1, "silent: the run did not end")
    check("error QNetworkReply::OperationCanceledError" in out or "error QNetworkReply::TimeoutError" in out
          or "error " in out, "silent: an error is reported: %s" % out)

    # Two processes at once stage apart.
    env1 = qtcheck.environment(os.path.join(tmp, "two"))
    for letter in ("d", "l"):
        server.route(CONTENT + letter + "/sidePanel/content.xml", 200, b"<c/>", mode="together")
    procs = [subprocess.Popen([qt, "download", "sidePanel"] + opts, env=env1, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) for _ in range(2)]
    outs = [p.communicate(timeout=120)[0].decode() for p in procs]
    stagings = [set(os.path.dirname(os.path.dirname(os.path.dirname(a))) for a in announced(o)) for o in outs]
    check(all(len(s) == 1 for s in stagings) and stagings[0] != stagings[1],
          "two processes stage apart: %s" % stagings)


def check_expired(qt, tmp, ca, d):
    server = Server(os.path.join(d, "expired.pem"), os.path.join(d, "server.key"))
    try:
        env = qtcheck.environment(os.path.join(tmp, "expired"))
        serve(server, "toolbar", {"content.xml": b"<c/>"})
        store(env, "toolbar", {"content.xml": b"<old/>"})
        rc, out, err = run([qt, "download", "toolbar", "--host", server.host(), "--ca", ca], env)
        check("error QSslError::CertificateExpired" in out, "expired: QSslError::CertificateExpired: %s" % out)
        check(len(announced(out)) == 2 and all("/WebContent/" in p for p in announced(out)),
              "expired: the older copy is announced: %s" % out)
    finally:
        server.stop()


def check_resources(qt, server, tmp, ca):
    opts = ["--host", server.host(), "--ca", ca]
    env = qtcheck.environment(os.path.join(tmp, "res"))
    data = user_data(env)
    body = b"one\ntwo\n\x00\xff"
    server.route("/download/CMaps/X", 200, body)
    server.route("/download/CMaps/a%20b", 200, b"s")
    server.route("/download/CMaps/cut", 200, b"c" * 100000, mode="cut")
    cases = [("CMaps\\X", True, "/download/CMaps/X"), ("CMaps/a b", True, "/download/CMaps/a%20b"),
             ("CMaps/none", False, "/download/CMaps/none"), ("CMaps/cut", False, "/download/CMaps/cut"),
             ("../x", False, None), ("CMaps/../../x", False, None)]
    for name, fetched, path in cases:
        before = len(server.requests())
        rc, out, err = run([qt, "resource", name] + opts, env)
        check(("fetched: yes" if fetched else "fetched: no") in out, "resource %s: %s %s" % (name, out, err))
        sent = server.requests()[before:]
        check(sent == ([path] if path else []), "resource %s: requests %s" % (name, sent))
    with open(os.path.join(data, "CMaps", "X"), "rb") as f:
        check(f.read() == body, "resource: the body is stored byte for byte")
    names = [n for n in files_below(data) if n != "Main.log"]
    check(names == ["CMaps/X", "CMaps/a b"], "resource: no partial files: %s" % names)


def write_settings(env, values):
    """Options.Network.xml as the program writes it (strings only)."""
    from xml.sax.saxutils import escape
    items = "".join("<%s><_type_>10</_type_><_value_>%s</_value_></%s>" % (k, escape(v), k)
                    for k, v in values.items())
    os.makedirs(user_data(env), exist_ok=True)
    with open(os.path.join(user_data(env), "Options.Network.xml"), "w") as f:
        f.write("<QiraSettings><Network>%s</Network></QiraSettings>\n" % items)


def check_library_requests(qt, server, tmp, ca):
    """A font whose predefined CMap no data folder holds: the library asks
    the handler once, through the settings file's host."""
    env = qtcheck.environment(os.path.join(tmp, "cmap"))
    write_settings(env, {"DownloadHost": server.host(), "CAFile": ca})
    pdf = os.path.join(tmp, "cmap.pdf")
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
            b"/Contents 4 0 R >>")
    pdfwrite.write(pdf, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 2 >>",
        3: page,
        8: page,
        4: pdfwrite.stream(b"", b"BT /F1 24 Tf 50 100 Td <0041> Tj ET"),
        5: b"<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /TavroTest-H /DescendantFonts [6 0 R] >>",
        6: b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo /CIDSystemInfo << /Registry (Adobe) "
           b"/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R >>",
        7: b"<< /Type /FontDescriptor /FontName /Foo /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
           b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>",
    })
    before = len(server.requests())
    rc, out, err = run([qt, "print", pdf, "-o", os.path.join(tmp, "cmap-printed.pdf")], env)
    check(rc == 0, "cmap: the print runs: %s %s" % (out, err))
    sent = server.requests()[before:]
    check(sent == ["/download/CMaps/TavroTest-H"], "cmap: asked for once: %s" % sent)
    check(not os.path.exists(os.path.join(user_data(env), "CMaps", "TavroTest-H")), "cmap: a 404 stores nothing")


def check_banner_and_notification(qt, server, tmp, ca):
    env = qtcheck.environment(os.path.join(tmp, "banner"))
    toolbar = (b"<c><banner><line1>&lt;b&gt;Hi</line1><line2>two</line2><url>https://site.example/a</url></banner>"
               b"<banner><line1>x</line1><line2>y</line2><url>file:///etc/passwd</url></banner></c>")
    serve(server, "toolbar", {"content.xml": toolbar})
    rc, out, err = run([qt, "banner", "--click", "--host", server.host(), "--ca", ca], env)
    check("entry <b>Hi|two|https://site.example/a" in out and "banner: shown" in out,
          "banner: entries shown as plain text: %s %s" % (out, err))
    check("opened https://site.example/a" in out, "banner: the web link opens: %s" % out)
    check("opened file:" not in out, "banner: file: opens nothing")
    for link in ("file:///etc/passwd", "javascript:alert(1)"):
        e = qtcheck.environment(os.path.join(tmp, "banner-" + link[:4]))
        serve(server, "toolbar", {"content.xml": b"<c><banner><line1>a</line1><line2>b</line2><url>" +
                                  link.encode() + b"</url></banner></c>"})
        rc, out, err = run([qt, "banner", "--click", "--host", server.host(), "--ca", ca], e)
        check("opened" not in out, "banner: %s opens nothing: %s" % (link, out))
    # "discount" content is shown but not kept.
    e = qtcheck.environment(os.path.join(tmp, "discount"))
    serve(server, "toolbar", {"content.xml": b"<c><banner><line1>a</line1><line2>b</line2>"
                                             b"<url>https://site.example/DisCount</url></banner></c>"})
    rc, out, err = run([qt, "banner", "--host", server.host(), "--ca", ca], e)
    check("banner: shown" in out, "discount: shown: %s" % out)
    check(not os.path.exists(os.path.join(user_data(e), "WebContent", "d", "toolbar")),
          "discount: the staged copy is deleted at exit")
    check(not any(n.startswith("WebContent.tmp") for n in os.listdir(user_data(e))),
          "discount: no staging folder left")

    env = qtcheck.environment(os.path.join(tmp, "pn"))
    server.route("/pn/GrevikProFull-2", 200,
                 b"<Qira><PN><ID>n7</ID><Line1><Style>b</Style><Text>New</Text></Line1>"
                 b"<URL>https://site.example/offer</URL></PN></Qira>")
    opts = ["--pn-host", server.host(), "--site", "site.example", "--ca", ca]
    rc, out, err = run([qt, "notification", "--click"] + opts, env)
    check("notification: n7" in out and "line 1 New" in out, "notification: shown: %s %s" % (out, err))
    check("opened https://site.example/offer" in out and "dismissed: yes" in out,
          "notification: opened and dismissed: %s" % out)
    rc, out, err = run([qt, "notification"] + opts, env)
    check("notification: none" in out, "notification: a dismissed one stays away: %s" % out)
    rc, out, err = run([qt, "notification", "--pn-host", server.host(), "--ca", ca],
                       qtcheck.environment(os.path.join(tmp, "pn2")))
    check("notification: none" in out, "notification: no site host refuses the link: %s" % out)


def check_no_connection(qt, tmp):
    if shutil.which("strace") is None:
        skips.missing_tool("strace", "the empty-hosts check")
        return
    env = qtcheck.environment(os.path.join(tmp, "quiet"))
    # A scanned page: one picture over the whole page, no text.
    pdf = os.path.join(tmp, "scanned.pdf")
    pixels = bytes(range(0, 256, 4)) * 4
    pdfwrite.write(pdf, {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im 5 0 R >> >> "
           b"/Contents 4 0 R >>",
        4: pdfwrite.stream(b"", b"q 200 0 0 200 0 0 cm /Im Do Q"),
        5: pdfwrite.stream(b"/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray "
                           b"/BitsPerComponent 8", pixels),
    })
    runs = (["download", "toolbar"], ["resource", "CMaps/X"], ["banner"], ["notification"],
            ["shot", "--window", "-o", os.path.join(tmp, "shot.png")],
            ["print", pdf, "-o", os.path.join(tmp, "printed.pdf")], ["copy", pdf, "--pages", "1-1"])
    for args in runs:
        log = os.path.join(tmp, "strace-%s.txt" % args[0])
        rc, out, err = run(["strace", "-f", "-qq", "-e", "trace=connect", "-o", log, qt] + args, env)
        with open(log) as f:
            # The local print service (CUPS on the loopback, port 631) is
            # the printing system's own, not a server of the maker's.
            inet = [line for line in f if "AF_INET" in line and not (
                "htons(631)" in line and ("127.0.0.1" in line or '"::1"' in line))]
        check(not inet, "%s with empty hosts connects: %s" % (args[0], inet[:3]))
        if args[0] == "banner":
            check("banner: hidden" in out, "banner: hidden while the hosts are empty: %s" % out)
        if args[0] == "copy":
            check("scanned page 1" in out, "copy: the page counts as scanned: %s %s" % (out, err))
        if args[0] in ("shot", "print"):
            check(rc == 0, "%s with empty hosts: %s" % (args[0], err))


def main():
    if len(sys.argv) < 2:
        print("usage: webcontent-check.py TAVRO_QT")
        return 2
    qt = sys.argv[1]
    if shutil.which("openssl") is None:
        skips.missing_tool("openssl")
        return SKIP
    tmp = tempfile.mkdtemp(prefix="tavro-webcontent-")
    try:
        certs = os.path.join(tmp, "certs")
        os.makedirs(certs)
        make_certificates(certs)
        ca = os.path.join(certs, "ca.pem")
        server = Server(os.path.join(certs, "server.pem"), os.path.join(certs, "server.key"))
        try:
            check_downloads(qt, server, tmp, ca)
            check_resources(qt, server, tmp, ca)
            check_library_requests(qt, server, tmp, ca)
            check_banner_and_notification(qt, server, tmp, ca)
        finally:
            server.stop()
        check_expired(qt, tmp, ca, certs)
        check_no_connection(qt, tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        return 1
    print("all downloaded-content checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
