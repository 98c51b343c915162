#!/usr/bin/env python3
"""Checks `tavro-tool layout-util compose` and `decompose` against Python's
Unicode data: every composition row of an accent with a combining
counterpart gives the canonical composition (NFC) of the base letter and that
counterpart; the rows outside that rule give the results listed below; every
expansion equals the character's compatibility decomposition.

Usage: layout-compose-check.py TAVRO_TOOL."""

import subprocess
import sys
import unicodedata

COUNTERPART = {0xB4: 0x301, 0x2C6: 0x302, 0xA8: 0x308, 0x60: 0x300, 0x2DA: 0x30A, 0x2DC: 0x303, 0x2C9: 0x304,
               0x2D8: 0x306, 0x2DB: 0x328, 0x2C7: 0x30C, 0x30F: 0x30F, 0x311: 0x311, 0xB8: 0x327, 0x2D9: 0x307,
               0x2CA: 0x301, 0x2DD: 0x30B}
RULE_BASES = {0xB4: "ACEIOUYaceouy", 0x2C6: "ACEGHIJOSUWYaceghosuwy", 0xA8: "AEIOUYaeouy", 0x60: "AEIOUaeou",
              0x2DA: "AUau", 0x2DC: "AINOUanou", 0x2C9: "AEIOUaeou", 0x2D8: "AEGIOUaegou", 0x2DB: "AEIOUaeou",
              0x2C7: "ACDEGIKLNORSTUZacegklnorstuz", 0x30F: "AEIORUaeoru", 0x311: "AEIORUaeoru", 0xB8: "Cc",
              0x2D9: "CEGIZcegz", 0x2CA: "GLNRSZglnrsz", 0x2DD: "OUou"}


def others():
    rows = {}
    for base in "Cc":
        for mark in (0x25CB, 0x25E6, 0x25EF, 0x20DD):
            rows[(ord(base), mark)] = 0xA9
    for mark in (0x25CB, 0x25E6, 0x25EF, 0x20DD):
        rows[(ord("R"), mark)] = 0xAE
    for base, result in (("D", 0xD0), ("T", 0x166), ("t", 0x167), ("Z", 0x1B5), ("z", 0x1B6)):
        rows[(ord(base), 0x2D)] = rows[(ord(base), 0xAD)] = result
    rows[(ord("+"), 0x2D)] = rows[(ord("+"), 0x5F)] = 0xB1
    for base, result in zip("GKLNRSTklnrst", (0x122, 0x136, 0x13B, 0x145, 0x156, 0x15E, 0x162, 0x137, 0x13C, 0x146,
                                             0x157, 0x15F, 0x163)):
        rows[(ord(base), 0x2C)] = result
    for base, result in zip("LOcl=o", (0x141, 0xD8, 0xA2, 0x142, 0x2260, 0xF8)):
        rows[(ord(base), 0x2F)] = result
    for base, result in zip("Hdh", (0x126, 0x111, 0x127)):
        rows[(ord(base), 0x2C9)] = result
    rows[(ord("d"), 0x2BC)] = 0x10F
    rows[(ord("g"), 0x2BB)] = 0x123
    rows[(ord("Y"), 0x3D)] = 0xA5
    for mark, result in ((0xB4, 0xED), (0x2C6, 0xEE), (0xA8, 0xEF), (0x60, 0xEC), (0x2DC, 0x129), (0x2C9, 0x12B),
                         (0x2D8, 0x12D), (0x2DB, 0x12F), (0x2C7, 0x1D0), (0x30F, 0x209), (0x311, 0x20B)):
        rows[(0x131, mark)] = result
    rows[(0xF6BE, 0x2C6)] = 0x135
    rows[(0xF6BE, 0x2C7)] = 0x1F0
    return rows


def tool_lines(tool, what):
    out = subprocess.run([tool, "layout-util", what], stdout=subprocess.PIPE, check=True, timeout=60)
    return out.stdout.decode().splitlines()


def cp(text):
    return int(text[2:], 16)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    failures = 0
    rule = other = 0
    table = others()
    seen = set()
    for line in tool_lines(tool, "compose"):
        left, right = line.split(" -> ")
        base, mark = (cp(t) for t in left.split())
        result = cp(right)
        if mark in COUNTERPART and chr(base) in RULE_BASES[mark] and (base, mark) not in seen:
            want = unicodedata.normalize("NFC", chr(base) + chr(COUNTERPART[mark]))
            rule += 1
        else:
            want = chr(table.get((base, mark), 0)) if (base, mark) in table else None
            if want is None and (base, mark) in seen:
                want = chr(seen_results[(base, mark)])
            other += 1
        seen.add((base, mark))
        seen_results[(base, mark)] = result
        if want is None or len(want) != 1 or ord(want) != result:
            print("FAIL compose %s: expected %s" % (line, want and " ".join("U+%04X" % ord(c) for c in want)))
            failures += 1
    if (rule, other) != (174, 66):
        print("FAIL compose: %d rule rows and %d others, expected 174 and 66" % (rule, other))
        failures += 1
    expansions = 0
    for line in tool_lines(tool, "decompose"):
        left, right = line.split(" ->")
        want = [int(t, 16) for t in unicodedata.decomposition(chr(cp(left))).split() if not t.startswith("<")]
        if [cp(t) for t in right.split()] != want:
            print("FAIL decompose %s: Unicode gives %s" % (line, " ".join("U+%04X" % c for c in want)))
            failures += 1
        expansions += 1
    print("%d composition rows (%d by rule), %d expansions, %d failures" % (rule + other, rule, expansions, failures))
    return 1 if failures else 0


seen_results = {}

if __name__ == "__main__":
    sys.exit(main())
