#!/usr/bin/env python3
"""Writes the small encrypted files of this folder from scratch.

Run from this folder: ./make-fixtures.py. The output is fixed (static file
identifiers, vectors derived from the object numbers), so a rerun gives the
same bytes. AES goes through the openssl command; RC4 and the key derivation
of the standard security handler are written out here.

- v4-aes-crypt-identity.pdf: AESV2 default filter; the Metadata stream names
  the Identity crypt filter (/Filter /Crypt, DecodeParms << /Name /Identity >>)
  and is stored plain.
- v4-rc4-crypt-array.pdf: RC4 crypt filter (CFM /V2); streams with
  /Filter [/Crypt /FlateDecode], Identity and the default filter named
  explicitly, and a Metadata stream with a one-element [/Crypt] array.
- v4-aes-named-filter.pdf: two crypt filters in CF, StdCF (AESV2, the default)
  and RC4CF (V2); streams naming each of them explicitly.
- rc4-40-id36.pdf: revision 2, 40-bit RC4, empty user password, a file
  identifier of two 36-character literal strings.
All open with the empty user password; the owner password is "devowner".
"""
import hashlib
import os
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import pdfwrite  # noqa: E402
from pdfwrite import stream  # noqa: E402

PAD = bytes.fromhex("28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a")
OWNER = b"devowner"


def md5(b):
    return hashlib.md5(b).digest()


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 255
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for c in data:
        i = (i + 1) & 255
        j = (j + s[i]) & 255
        s[i], s[j] = s[j], s[i]
        out.append(c ^ s[(s[i] + s[j]) & 255])
    return bytes(out)


def aes_cbc(key, iv, data):
    """AES-128-CBC with PKCS#7 padding, the vector in front."""
    out = subprocess.run(["openssl", "enc", "-aes-128-cbc", "-K", key.hex(), "-iv", iv.hex()],
                         input=data, stdout=subprocess.PIPE, check=True).stdout
    return iv + out


def padded(password):
    return (password + PAD)[:32]


class Security:
    """The standard security handler's values for the empty user password."""

    def __init__(self, revision, bits, first_id, p=-4):
        self.revision, self.n, self.id, self.p = revision, bits // 8, first_id, p
        # The owner value: the padded user password under a key from the owner password.
        k = md5(padded(OWNER))
        if revision >= 3:
            for _ in range(50):
                k = md5(k[: self.n])
        k = k[: self.n]
        o = rc4(k, padded(b""))
        if revision >= 3:
            for i in range(1, 20):
                o = rc4(bytes(c ^ i for c in k), o)
        self.o = o
        # The file key and the user value.
        d = md5(padded(b"") + o + (p & 0xFFFFFFFF).to_bytes(4, "little") + first_id)
        if revision >= 3:
            for _ in range(50):
                d = md5(d[: self.n])
        self.key = d[: self.n]
        if revision == 2:
            self.u = rc4(self.key, PAD)
        else:
            u = rc4(self.key, md5(PAD + first_id))
            for i in range(1, 20):
                u = rc4(bytes(c ^ i for c in self.key), u)
            self.u = u + bytes(16)

    def object_key(self, num, aes):
        b = self.key + num.to_bytes(3, "little") + (0).to_bytes(2, "little") + (b"sAlT" if aes else b"")
        return md5(b)[: 16 if aes else min(self.n + 5, 16)]

    def crypt(self, num, data, method):
        if method == "Identity":
            return data
        if method == "AESV2":
            return aes_cbc(self.object_key(num, True), md5(b"iv" + bytes([num]))[:16], data)
        return rc4(self.object_key(num, False), data)


def hexstr(b):
    return b"<" + b.hex().encode() + b">"


def write_pdf(name, objects, trailer, version=b"1.6"):
    """objects: list of (number, bytes of the object body). Classic table."""
    pdfwrite.write(name, dict(objects), trailer=trailer, version=version)


CONTENT = b"BT /F1 18 Tf 72 720 Td (Encrypted sample) Tj ET\n"
METADATA = (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">'
            b'<dc:title>Plain metadata</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>\n'
            b'<?xpacket end="w"?>')


def page_objects(sec, method, extra_kids=b""):
    """Catalog 1, pages 2, page 3 with content 4, font 5, Info 6."""
    return [
        (1, b"<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R >>"),
        (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> >> >>"),
        (4, stream(b"/Filter /FlateDecode", sec.crypt(4, zlib.compress(CONTENT), method))),
        (5, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
        (6, b"<< /Title " + hexstr(sec.crypt(6, b"Crypt filter sample", method)) + b" /Producer "
            + hexstr(sec.crypt(6, b"make-fixtures.py", method)) + b" >>"),
    ]


def v4_encrypt_dict(sec, filters, default):
    cf = b" ".join(b"/%s << /Type /CryptFilter /CFM /%s /AuthEvent /DocOpen /Length 16 >>" % (n.encode(), m.encode())
                   for n, m in filters)
    return (b"<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << " + cf + b" >> /StmF /%s /StrF /%s "
            % (default.encode(), default.encode())
            + b"/O " + hexstr(sec.o) + b" /U " + hexstr(sec.u) + b" /P %d >>" % sec.p)


def v4_file(name, first_id, filters, default, streams):
    sec = Security(4, 128, first_id)
    method = dict(filters)[default]
    objects = page_objects(sec, method) + streams(sec)
    objects.append((20, v4_encrypt_dict(sec, filters, default)))
    trailer = b"/Root 1 0 R /Info 6 0 R /Encrypt 20 0 R /ID [" + hexstr(first_id) + hexstr(first_id) + b"]"
    write_pdf(name, objects, trailer)


XML = b"/Type /Metadata /Subtype /XML"

v4_file("v4-aes-crypt-identity.pdf", md5(b"v4-aes-crypt-identity"), [("StdCF", "AESV2")], "StdCF", lambda sec: [
    (7, stream(XML + b" /Filter /Crypt /DecodeParms << /Type /CryptFilterDecodeParms /Name /Identity >>", METADATA)),
    (8, stream(b"/Subtype /Plain", sec.crypt(8, b"Default crypt filter\n", "AESV2"))),
])

v4_file("v4-rc4-crypt-array.pdf", md5(b"v4-rc4-crypt-array"), [("StdCF", "V2")], "StdCF", lambda sec: [
    (7, stream(XML + b" /Filter [/Crypt] /DecodeParms [<< /Name /Identity >>]", METADATA)),
    (8, stream(b"/Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null]",
               zlib.compress(b"Identity, then Flate\n"))),
    (9, stream(b"/Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /StdCF >> null]",
               sec.crypt(9, zlib.compress(b"StdCF named, then Flate\n"), "V2"))),
])

v4_file("v4-aes-named-filter.pdf", md5(b"v4-aes-named-filter"), [("StdCF", "AESV2"), ("RC4CF", "V2")], "StdCF",
        lambda sec: [
    (7, stream(XML + b" /Filter /Crypt /DecodeParms << /Type /CryptFilterDecodeParms /Name /Identity >>", METADATA)),
    (8, stream(b"/Filter /Crypt /DecodeParms << /Name /StdCF >>", sec.crypt(8, b"StdCF named\n", "AESV2"))),
    (9, stream(b"/Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /RC4CF >> null]",
               sec.crypt(9, zlib.compress(b"RC4CF named, then Flate\n"), "V2"))),
])

# Revision 2 with a 36-byte identifier written as a literal string (as some
# writers put a UUID there).
ID36 = b"6f1c2d3e-4b5a-4978-8a1b-2c3d4e5f6a7b"
assert len(ID36) == 36
sec = Security(2, 40, ID36)
objects = page_objects(sec, "V2")
objects.append((7, stream(XML, sec.crypt(7, METADATA, "V2"))))
objects.append((20, b"<< /Filter /Standard /V 1 /R 2 /Length 40 /O " + hexstr(sec.o) + b" /U " + hexstr(sec.u)
                + b" /P -4 >>"))
write_pdf("rc4-40-id36.pdf", objects,
          b"/Root 1 0 R /Info 6 0 R /Encrypt 20 0 R /ID [(" + ID36 + b") (" + ID36 + b")]", b"1.4")
