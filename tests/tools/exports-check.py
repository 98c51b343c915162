#!/usr/bin/env python3
"""Checks that the reader program offers the conversion library's two
drawing-exchange entry points in its dynamic symbol table, by their C++
names, and nothing else of that library.

Usage: exports-check.py TAVRO. Exits 77 (skipped) without nm."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skips  # noqa: E402

WANTED = [
    "Corvane::Morx::TeighaDo(std::__cxx11::basic_string<wchar_t, std::char_traits<wchar_t>, std::allocator<wchar_t> > const&, "
    "std::__cxx11::basic_string<wchar_t, std::char_traits<wchar_t>, std::allocator<wchar_t> > const&, bool)",
    "Corvane::Morx::TeighaUnInit()",
]


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    if shutil.which("nm") is None:
        return skips.missing_tool("nm", "exported entry points")
    out = subprocess.run(["nm", "-D", "--defined-only", "-C", sys.argv[1]], check=True, capture_output=True,
                         text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in ("T", "W"):
            names.add(parts[2])
    failed = [w for w in WANTED if w not in names]
    for w in failed:
        print("not exported: %s" % w)
    morx = sorted(n for n in names if n.startswith("Corvane::Morx::") and n not in WANTED)
    for n in morx:
        print("exported besides: %s" % n)
    return 1 if failed or morx else 0


if __name__ == "__main__":
    sys.exit(main())
