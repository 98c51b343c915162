#!/usr/bin/env python3
"""Reads an FDF file the way a form server would and prints its fields.

Only the standard library, and only the syntax such a file uses: the header,
numbered objects, an optional classic cross-reference table, the trailer and
its Root, the catalog's FDF dictionary and the Fields array. Each field is
printed as "T <hex of name> V <kind> <hex of value>"; any structural fault
ends the run with a message and exit status 1.
"""
import re
import sys

WS = b"\x00\t\n\x0c\r "
DELIM = b"()<>[]{}/%"
ESCAPES = {ord("n"): b"\n", ord("r"): b"\r", ord("t"): b"\t", ord("b"): b"\b", ord("f"): b"\f",
           ord("("): b"(", ord(")"): b")", ord("\\"): b"\\"}


class Fault(Exception):
    pass


def need(cond, what):
    if not cond:
        raise Fault(what)


def skip(d, i):
    while i < len(d):
        if d[i] in WS:
            i += 1
        elif d[i] == ord("%"):
            while i < len(d) and d[i] not in b"\r\n":
                i += 1
        else:
            break
    return i


def literal(d, i):
    out, depth = bytearray(), 1
    while True:
        need(i < len(d), "unterminated string")
        c = d[i]
        i += 1
        if c == ord("\\"):
            need(i < len(d), "unterminated string")
            e = d[i]
            i += 1
            if e in ESCAPES:
                out += ESCAPES[e]
            elif e in b"01234567":
                digits = bytes([e])
                while len(digits) < 3 and i < len(d) and d[i] in b"01234567":
                    digits += d[i:i + 1]
                    i += 1
                out.append(int(digits, 8) & 0xFF)
            elif e == ord("\r"):
                if i < len(d) and d[i] == ord("\n"):
                    i += 1
            elif e != ord("\n"):
                out.append(e)
        elif c == ord("("):
            depth += 1
            out.append(c)
        elif c == ord(")"):
            depth -= 1
            if depth == 0:
                return ("str", bytes(out)), i
            out.append(c)
        elif c == ord("\r"):
            if i < len(d) and d[i] == ord("\n"):
                i += 1
            out += b"\n"
        else:
            out.append(c)


def token(d, i):
    i = skip(d, i)
    need(i < len(d), "unexpected end of file")
    if d.startswith(b"<<", i) or d.startswith(b">>", i):
        return (d[i:i + 2].decode(), None), i + 2
    c = d[i:i + 1]
    if c in (b"[", b"]"):
        return (c.decode(), None), i + 1
    if c == b"(":
        return literal(d, i + 1)
    if c == b"<":
        end = d.index(b">", i)
        hexits = bytes(b for b in d[i + 1:end] if b not in WS)
        return ("str", bytes.fromhex((hexits + b"0" * (len(hexits) % 2)).decode())), end + 1
    if c == b"/":
        j, out = i + 1, bytearray()
        while j < len(d) and d[j] not in WS and d[j] not in DELIM:
            if d[j] == ord("#"):
                out.append(int(d[j + 1:j + 3], 16))
                j += 3
            else:
                out.append(d[j])
                j += 1
        return ("name", bytes(out)), j
    j = i
    while j < len(d) and d[j] not in WS and d[j] not in DELIM:
        j += 1
    need(j > i, "stray delimiter at %d" % i)
    word = d[i:j]
    if re.fullmatch(rb"[+-]?\d+", word):
        return ("int", int(word)), j
    return ("kw", word), j


def value(d, i):
    (kind, v), i = token(d, i)
    if kind == "<<":
        out = {}
        while True:
            (k, key), j = token(d, i)
            if k == ">>":
                return ("dict", out), j
            need(k == "name", "dictionary key is not a name")
            out[key], i = value(d, j)
    if kind == "[":
        out = []
        while True:
            (k, _), j = token(d, i)
            if k == "]":
                return ("array", out), j
            item, i = value(d, i)
            out.append(item)
    if kind == "int":
        try:
            (k2, gen), j = token(d, i)
            (k3, r), j = token(d, j)
            if k2 == "int" and k3 == "kw" and r == b"R":
                return ("ref", (v, gen)), j
        except Fault:
            pass
    return (kind, v), i


def main(path):
    d = open(path, "rb").read()
    need(d.startswith(b"%FDF-1.2\r\n%\xe2\xe3\xcf\xd3\r\n"), "bad header")
    need(d.endswith(b"\r\n%%EOF\r\n"), "bad end marker")
    offsets = {}
    sx = d.rfind(b"startxref ")
    if sx >= 0:
        start = int(d[sx + 10:].split()[0])
        need(d.startswith(b"xref\r\n", start), "startxref does not point at xref")
        i = start + 6
        while not d.startswith(b"trailer\r\n", i):
            end = d.index(b"\r\n", i)
            first, count = (int(x) for x in d[i:end].split())
            i = end + 2
            for n in range(first, first + count):
                line = d[i:i + 20]
                m = re.fullmatch(rb"(\d{10}) (\d{5}) ([nf])\r\n", line)
                need(m, "bad xref line %r" % line)
                if m.group(3) == b"n":
                    offsets[n] = (int(m.group(1)), int(m.group(2)))
                i += 20
        trailer, _ = value(d, i + 9)
        size = trailer[1].get(b"Size")
        need(size and size[1] == n + 1, "Size does not match the table")
    else:
        t = d.rfind(b"trailer\r\n")
        need(t >= 0, "no trailer")
        trailer, _ = value(d, t + 9)
        for m in re.finditer(rb"(?:(?<=\n)|^)(\d+) (\d+) obj\r\n", d):
            offsets[int(m.group(1))] = (m.start(), int(m.group(2)))
    need(trailer[0] == "dict", "trailer is not a dictionary")

    def load(ref):
        need(ref[0] == "ref", "expected a reference")
        num, gen = ref[1]
        need(num in offsets and offsets[num][1] == gen, "object %d %d missing" % (num, gen))
        at = offsets[num][0]
        head = b"%d %d obj" % (num, gen)
        need(d.startswith(head, at), "object %d not at its offset" % num)
        obj, j = value(d, at + len(head))
        (k, word), _ = token(d, j)
        need(k == "kw" and word == b"endobj", "no endobj after object %d" % num)
        return obj

    def resolve(v):
        return load(v) if v[0] == "ref" else v

    for num, (at, gen) in offsets.items():
        load(("ref", (num, gen)))
    root = load(trailer[1].get(b"Root", ("none", None)))
    need(root[0] == "dict", "catalog is not a dictionary")
    need(root[1].get(b"Version") == ("name", b"1.2"), "catalog Version is not /1.2")
    fdf = resolve(root[1][b"FDF"])
    fields = resolve(fdf[1][b"Fields"])
    need(fields[0] == "array", "Fields is not an array")
    for f in fields[1]:
        f = resolve(f)
        t = f[1][b"T"]
        need(t[0] == "str", "T is not a string")
        v = f[1].get(b"V", ("none", b""))
        print("T %s V %s %s" % (t[1].hex(), v[0], v[1].hex()))


if __name__ == "__main__":
    try:
        main(sys.argv[1])
    except (Fault, ValueError, KeyError, IndexError) as e:
        print("FAULT %s: %s" % (type(e).__name__, e))
        sys.exit(1)
