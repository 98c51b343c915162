#!/usr/bin/env python3
"""Checks tavro-tool verify against pdfsig on one signed file and its
changes: each line says on its own whether the digest over the signed
range holds, what the signer's certificate chain is (trusted, untrusted
root) and whether the file goes on after the signed range; the exit status
is the worst signature's (0 valid, 3 updated after signing, 4 untrusted
certificate, 5 invalid). A byte changed inside the signed range reads
differently from the untouched file signed by an unknown signer.

Also: the signed field shows the signer's name and the date (pdftotext
over its Rect); signing with a wrong PKCS#12 password says so in one
sentence and writes nothing; a certificate made without the key-usage
extension signs.

Usage: verify-check.py TAVRO_TOOL. Exits 77 (skipped) without pdfsig or
openssl."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import skips  # noqa: E402

SKIP = 77
SIGN_DATA = os.path.join(HERE, "..", "data", "sign")
failures = []


def run(args, check=False):
    r = subprocess.run(args, capture_output=True)
    if check and r.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")))
    return r


def fail(what):
    failures.append(what)
    print("FAIL " + what)


def make_form(path):
    w = b"/Type /Annot /Subtype /Widget /P 3 0 R /F 4"
    pdfwrite.write(path, {
        1: b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R] /DA (/Helv 10 Tf 0 g) "
           b"/DR << /Font << /Helv 5 0 R >> >> >> >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
        3: b"<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R] /Contents 4 0 R >>",
        4: pdfwrite.stream(b"", b"% page content, kept plain\n0 0 1 rg 20 150 50 50 re f"),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        10: b"<< %s /FT /Sig /T (sig) /Rect [20 20 200 80] >>" % w,
        11: b"<< %s /FT /Tx /T (note) /V (before) /Rect [20 100 200 120] >>" % w,
    })


def changed_inside(signed, out):
    """One byte of the page content (inside the first signed range) changed."""
    with open(signed, "rb") as f:
        data = bytearray(f.read())
    at = data.index(b"kept plain")
    data[at] = ord("K")
    with open(out, "wb") as f:
        f.write(bytes(data))


def verify_line(tool, path, trust):
    args = [tool, "verify", path] + (["--trusted", trust + "/"] if trust else [])
    r = run(args)
    return r.returncode, r.stdout.decode("utf-8", "replace").strip()


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    tool = sys.argv[1]
    for t in ("pdfsig", "openssl"):
        if shutil.which(t) is None:
            skips.missing_tool(t)
            return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "form.pdf")
        make_form(src)
        trust = os.path.join(tmp, "trust")
        os.makedirs(trust)
        shutil.copy(os.path.join(SIGN_DATA, "rsa-cert.pem"), trust)
        signed = os.path.join(tmp, "signed.pdf")
        run([tool, "field-sign", src, signed, "sig", "--p12", os.path.join(SIGN_DATA, "rsa.p12"),
             "--p12-password", "rsa-pass"], check=True)
        # The field shows who signed and when, inside its Rect.
        if shutil.which("pdftotext"):
            shown = run(["pdftotext", "-x", "20", "-y", "220", "-W", "180", "-H", "60", signed, "-"]).stdout.decode(
                "utf-8", "replace")
            if "Digitally signed by Tavro RSA Signer" not in shown or not re.search(r"Date: \d{4}\.\d\d\.\d\d ", shown):
                fail("the signed field shows %r" % shown)
        tampered = os.path.join(tmp, "tampered.pdf")
        changed_inside(signed, tampered)
        updated = os.path.join(tmp, "updated.pdf")
        run([tool, "field-set", signed, updated, "note", "after"], check=True)

        signer = "Tavro RSA Signer"
        # file, trusted folder, exit status, line, what pdfsig says
        cases = [
            (signed, trust, 0, "valid; digest matches; certificate trusted; covers the whole file", "Signature is Valid."),
            (signed, None, 4, "untrusted; digest matches; certificate untrusted root; covers the whole file",
             "Signature is Valid."),
            (tampered, trust, 5, "invalid; digest differs; certificate trusted; covers the whole file",
             "Digest Mismatch."),
            (tampered, None, 5, "invalid; digest differs; certificate untrusted root; covers the whole file",
             "Digest Mismatch."),
            (updated, trust, 3, "updated; digest matches; certificate trusted; changed after signing",
             "Signature is Valid."),
        ]
        lines = {}
        for path, folder, status, words, peer in cases:
            rc, line = verify_line(tool, path, folder)
            lines[(path, folder)] = line
            want = "sig: %s; signer: %s" % (words, signer)
            if rc != status or line != want:
                fail("%s%s: exit %d %r, not %d %r" % (os.path.basename(path), " (trusted)" if folder else "", rc,
                                                      line, status, want))
            sig = run(["pdfsig", path]).stdout.decode("utf-8", "replace")
            if peer not in sig:
                fail("%s: pdfsig does not say %r: %s" % (os.path.basename(path), peer, sig[:300]))
        if lines[(signed, None)] == lines[(tampered, None)]:
            fail("a changed byte reads as the untouched file of an unknown signer")

        # A wrong password: one sentence naming the file, nothing written.
        wrong = os.path.join(tmp, "wrong.pdf")
        p12 = os.path.join(SIGN_DATA, "rsa.p12")
        r = run([tool, "field-sign", src, wrong, "sig", "--p12", p12, "--p12-password", "not-it"])
        err = r.stderr.decode("utf-8", "replace").strip()
        if r.returncode != 1 or err != "tavro-tool: the password of %s is not correct" % p12 or os.path.exists(wrong):
            fail("wrong password: exit %d, %r" % (r.returncode, err))
        r = run([tool, "sign", src, wrong, "--p12", p12, "--p12-password", "not-it"])
        if r.returncode != 1 or b"password of" not in r.stderr or b"OpenSSL" in r.stderr or os.path.exists(wrong):
            fail("sign with a wrong password: exit %d, %r" % (r.returncode, r.stderr[:300]))

        # A certificate made without the key-usage extension signs.
        key, cert, plain = (os.path.join(tmp, n) for n in ("plain.key", "plain.pem", "plain.p12"))
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
             "365", "-subj", "/CN=Plain Signer"], check=True)
        run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", plain, "-passout", "pass:secret"],
            check=True)
        out = os.path.join(tmp, "plain-signed.pdf")
        r = run([tool, "field-sign", src, out, "sig", "--p12", plain, "--p12-password", "secret"])
        if r.returncode != 0 or "Signature is Valid." not in run(["pdfsig", out]).stdout.decode(errors="replace"):
            fail("a certificate without key usage: exit %d, %r" % (r.returncode, r.stderr[:300]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
