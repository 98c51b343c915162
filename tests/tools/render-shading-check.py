#!/usr/bin/env python3
"""tavro-tool render against mutool draw and pdftoppm on generated shadings.

usage: render-shading-check.py TAVRO_TOOL

Each fixture is one page painted with smooth shadings through sh, as
pattern fills and strokes and under clips: function-based shadings with a
Matrix and Domain and with a function array; axial shadings with the four
Extend pairs, a Domain of 0 to 10 and a nearly vertical axis; radial
shadings nested, apart, touching, shrinking (nested and apart) and of
equal radii with the four Extend pairs; shading patterns with a graphics
state of their own (alpha, blend mode) over a backdrop, against the
peers' drawing of the same painting by sh under a clip and gs; free-form triangle meshes with flags 0, 1 and 2, with one
function and with a function array; a lattice mesh; Coons and
tensor-product patch meshes with flags 0 to 3. Ours, drawn with
`tavro-tool render` at 150 dpi, are held to 30 dB (28 for meshes) against
`mutool draw -r 150`, and axial ones also against `pdftoppm -r 150`;
radial ones against either (both are printed). Exits 77 (skipped)
without mutool.
"""

import importlib.util
import math
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdfwrite  # noqa: E402
import skips  # noqa: E402

_spec = importlib.util.spec_from_file_location("render_images_check", os.path.join(HERE, "render-images-check.py"))
images_check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(images_check)

SMOOTH = ["--min-psnr", "30"]
MESH = ["--min-psnr", "28"]
RED_BLUE = b"<< /FunctionType 2 /Domain [0 1] /C0 [1 0.1 0] /C1 [0 0.3 1] /N 1 >>"
ARRAY = (b"[<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> "
         b"<< /FunctionType 2 /Domain [0 1] /C0 [0.2] /C1 [0.8] /N 1 >> "
         b"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]")


def write(path, content, shading, pattern_extra=b"", extra_objects=None):
    body = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 192 192] /Contents 4 0 R "
           b"/Resources << /Shading << /Sh 10 0 R >> /Pattern << /P0 11 0 R >> >> >>",
        4: pdfwrite.stream(b"", content),
        10: shading,
        11: b"<< /Type /Pattern /PatternType 2 /Shading 10 0 R " + pattern_extra + b" >>",
    }
    body.update(extra_objects or {})
    pdfwrite.write(path, body)


def extend(pair):
    return b"/Extend [%s %s]" % tuple(b"true" if e else b"false" for e in pair)


PAIRS = [(False, False), (True, False), (False, True), (True, True)]


def gradient_fixtures():
    """(name, content, shading) of axial and radial shadings."""
    out = []
    for pair in PAIRS:
        tag = "".join("1" if e else "0" for e in pair)
        out.append(("axial-" + tag, b"/Sh sh",
                    b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 30 150 120] /Function " + RED_BLUE +
                    b" " + extend(pair) + b" >>"))
        out.append(("radial-nested-" + tag, b"/Sh sh",
                    b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [96 96 10 100 90 150] /Function " + RED_BLUE +
                    b" " + extend(pair) + b" >>"))
        out.append(("radial-apart-" + tag, b"/Sh sh",
                    b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 60 10 130 120 40] /Function " +
                    RED_BLUE + b" " + extend(pair) + b" >>"))
        # The end circle the smaller: the colours run from the larger circle
        # inwards, nested (the larger holding the whole page, so that only
        # the colours and the end inside are compared) and apart.
        out.append(("radial-shrinking-" + tag, b"/Sh sh",
                    b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [96 96 150 110 100 12] /Function " +
                    RED_BLUE + b" " + extend(pair) + b" >>"))
        out.append(("radial-apart-shrinking-" + tag, b"/Sh sh",
                    b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [130 120 40 50 60 10] /Function " +
                    RED_BLUE + b" " + extend(pair) + b" >>"))
    out += [
        ("axial-domain", b"/Sh sh",
         b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 170 0] /Domain [0 10] /Extend [true true] "
         b"/Function << /FunctionType 2 /Domain [0 10] /C0 [1 0 0] /C1 [0.9 0.05 0.1] /N 1 >> >>"),
        ("axial-vertical", b"/Sh sh",
         b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [96 10 96.01 180] /Extend [true true] /Function " +
         RED_BLUE + b" >>"),
        ("axial-clip", b"30 30 m 160 60 l 100 170 l h W n /Sh sh",
         b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 192 192] /Extend [true true] /Function " +
         RED_BLUE + b" >>"),
        ("axial-array", b"/Sh sh",
         b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [9.6 0 177.6 0] /Extend [true true] /Function " + ARRAY + b" >>"),
        ("radial-touching", b"/Sh sh",
         b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [40 96 0 100 96 60] /Function " +
         RED_BLUE + b" >>"),
        ("radial-shrinking", b"/Sh sh",
         b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [96 96 80 110 100 5] /Extend [true true] /Function " +
         RED_BLUE + b" >>"),
        ("radial-equal", b"/Sh sh",
         b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [60 80 30 130 110 30] /Function " + RED_BLUE + b" >>"),
        ("pattern-fill", b"/Pattern cs /P0 scn 20 20 m 180 40 l 120 180 l h f",
         b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [96 96 0 96 96 90] /Function " + RED_BLUE + b" >>"),
        ("pattern-stroke", b"/Pattern CS /P0 SCN 12 w 20 20 m 170 60 l 60 170 l S",
         b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 192 0] /Function " + RED_BLUE + b" >>"),
    ]
    return out


# Shading patterns with a graphics state of their own, over a backdrop
# they must show through or blend with: (name, content with the pattern,
# the same painting by sh under a clip and the pattern's state by gs,
# shading, the state's keys). Neither mutool nor pdftoppm applies a
# pattern's ExtGState (both paint such a pattern opaque and Normal), so
# they draw the second content, which paints what the pattern stands for.
BACKDROP = b"0.2 0.8 0.3 rg 0 0 192 96 re f 0.9 0.9 0.2 rg 0 96 192 96 re f "
TRIANGLE = b"20 20 m 180 40 l 120 180 l h "
PATTERN_STATES = [
    ("pattern-state-alpha", BACKDROP + b"/Pattern cs /P0 scn " + TRIANGLE + b"f",
     BACKDROP + b"q " + TRIANGLE + b"W n /GS0 gs /Sh sh Q",
     b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] /Function " + RED_BLUE + b" >>",
     b"<< /Type /ExtGState /ca 0.5 /CA 0.5 >>"),
    ("pattern-state-multiply", BACKDROP + b"/Pattern cs /P0 scn " + TRIANGLE + b"f",
     BACKDROP + b"q " + TRIANGLE + b"W n /GS0 gs /Sh sh Q",
     b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [96 96 0 96 96 90] /Extend [true true] /Function " +
     RED_BLUE + b" >>", b"<< /BM /Multiply >>"),
    # A stroke takes the stroking alpha CA; sh paints with ca.
    ("pattern-state-stroke", BACKDROP + b"/Pattern CS /P0 SCN 14 w 20 80 m 170 80 l S",
     BACKDROP + b"q 20 73 150 14 re W n /GS1 gs /Sh sh Q",
     b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 192 0] /Function " + RED_BLUE + b" >>",
     b"<< /CA 0.4 /ca 0.9 >>"),
]


def check_state(tool, tmp, name, content, same, shading, state, references):
    """Ours of the pattern against each reference's drawing of the same
    painting by sh; True when within SMOOTH of every one."""
    ours_pdf, same_pdf = os.path.join(tmp, name + ".pdf"), os.path.join(tmp, name + "-same.pdf")
    write(ours_pdf, content, shading, b"/ExtGState 12 0 R", {12: state})
    write(same_pdf, same, shading, extra_objects={
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 192 192] /Contents 4 0 R "
           b"/Resources << /Shading << /Sh 10 0 R >> /ExtGState << /GS0 12 0 R /GS1 13 0 R >> >> >>", 12: state,
        13: b"<< /ca 0.4 >>"})
    ours = os.path.join(tmp, name + "-ours.ppm")
    run = subprocess.run([tool, "render", ours_pdf, "-o", ours], capture_output=True, text=True, timeout=120)
    if run.returncode != 0 or run.stderr:
        print(f"FAIL {name}: render exit {run.returncode}: {run.stderr.strip()}")
        return False
    ok, lines = True, []
    for program in references:
        ref = os.path.join(tmp, name + "-" + program + ".ppm")
        images_check.reference(program, same_pdf, ref, False)
        cmp = subprocess.run([tool, "compare", ours, ref] + SMOOTH, capture_output=True, text=True, timeout=60)
        ok = ok and cmp.returncode == 0
        lines.append(program + ": " + " ".join(cmp.stdout.split()) + cmp.stderr.strip())
    print(f"{'ok' if ok else 'FAIL'} {name}: {'; '.join(lines)}")
    return ok


def type1_fixtures():
    xy = pdfwrite.stream(b"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", b"{ 2 copy mul }")
    parts = {20: pdfwrite.stream(b"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", b"{ pop }"),
             21: pdfwrite.stream(b"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", b"{ exch pop }"),
             22: pdfwrite.stream(b"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", b"{ mul }")}
    keys = b"/ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [100 30 -20 120 50 20] "
    return [
        ("function-matrix", b"/Sh sh", b"<< " + keys + b"/Function 20 0 R >>", {20: xy}),
        ("function-array", b"/Sh sh", b"<< " + keys + b"/Function [20 0 R 21 0 R 22 0 R] >>", parts),
        ("function-clip", b"40 40 100 100 re W n /Sh sh", b"<< " + keys + b"/Function 20 0 R >>", {20: xy}),
    ]


class Bits:
    def __init__(self):
        self.value, self.count, self.out = 0, 0, bytearray()

    def put(self, v, n):
        for i in range(n - 1, -1, -1):
            self.value = (self.value << 1) | ((v >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.value)
                self.value, self.count = 0, 0
        return self

    def align(self):
        while self.count:
            self.put(0, 1)
        return self


def coord(v):
    """A coordinate of 16 bits over Decode 0 to 192."""
    return max(0, min(65535, int(round(v / 192 * 65535))))


def mesh(type_, data, keys):
    flag = b"" if type_ == 5 else b"/BitsPerFlag 8 "
    return pdfwrite.stream(b"/ShadingType %d /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                           % type_ + flag + keys, bytes(data))


def triangle_fixtures():
    rgb = b"/Decode [0 192 0 192 0 1 0 1 0 1]"
    t = b"/Decode [0 192 0 192 0 1] /Function " + RED_BLUE
    arr = b"/Decode [0 192 0 192 0 1] /Function " + ARRAY
    verts = [(0, 20, 20, (255, 0, 0)), (0, 170, 30, (0, 255, 0)), (0, 40, 160, (0, 0, 255)),
             (1, 180, 170, (255, 255, 0)), (2, 188, 90, (0, 255, 255)), (1, 190, 186, (255, 0, 255))]

    def free(colour):
        b = Bits()
        for flag, x, y, c in verts:
            b.put(flag, 8).put(coord(x), 16).put(coord(y), 16)
            if colour:
                for v in c:
                    b.put(v, 8)
            else:
                b.put(int((x + y) / 380 * 255), 8)
        return b.out

    lattice = Bits()
    for r in range(4):
        for c in range(5):
            x, y = 15 + c * 40 + (8 if r % 2 else 0), 15 + r * 50 + (c % 2) * 6
            lattice.put(coord(x), 16).put(coord(y), 16)
            for v in ((r * 80) % 256, (c * 60) % 256, 255 - c * 50):
                lattice.put(v, 8)
    return [
        ("mesh4-flags", b"/Sh sh", mesh(4, free(True), rgb)),
        ("mesh4-function", b"/Sh sh", mesh(4, free(False), t)),
        ("mesh4-array", b"/Sh sh", mesh(4, free(False), arr)),
        ("mesh4-clip", b"50 20 90 150 re W n /Sh sh", mesh(4, free(True), rgb)),
        ("mesh5", b"/Sh sh", mesh(5, lattice.out, rgb + b" /VerticesPerRow 5")),
        ("mesh5-pattern", b"/Pattern cs /P0 scn 30 30 m 170 50 l 90 170 l h f",
         mesh(5, lattice.out, rgb + b" /VerticesPerRow 5")),
    ]


def patch_fixtures():
    """Four patches: the first with flag 0, then flags 1, 2 and 3, each
    grown outwards from the edge it shares."""
    # Stream order of the 16 points as (row, column).
    order = [(0, 0), (0, 1), (0, 2), (0, 3), (1, 3), (2, 3), (3, 3), (3, 2), (3, 1), (3, 0), (2, 0), (1, 0),
             (1, 1), (1, 2), (2, 2), (2, 1)]
    shared = {1: [3, 4, 5, 6], 2: [6, 7, 8, 9], 3: [9, 10, 11, 0]}

    def grid_of(edge, v, bend):
        # Rows step along v away from the shared edge (row 0); a bend
        # curves the middle rows.
        g = {}
        for r in range(4):
            for c in range(4):
                ex, ey = edge[c]
                off = bend if r in (1, 2) and c in (1, 2) else 0
                g[(r, c)] = (ex + v[0] * r / 3 + off, ey + v[1] * r / 3 - off)
        return g

    def build(tensor, colours_of):
        b = Bits()
        first = [(60, 60 + 20 * c) for c in range(4)]
        g = grid_of(first, (45, 0), 4)
        pts = [g[o] for o in order]
        b.put(0, 8)
        for x, y in pts[:16 if tensor else 12]:
            b.put(coord(x), 16).put(coord(y), 16)
        for c in colours_of(0):
            for v in c:
                b.put(v, 8)
        b.align()
        prev = pts
        for flag in (1, 2, 3):
            edge = [prev[i] for i in shared[flag]]
            cx = sum(p[0] for p in prev[:12]) / 12
            cy = sum(p[1] for p in prev[:12]) / 12
            dx, dy = edge[3][0] - edge[0][0], edge[3][1] - edge[0][1]
            n = (dy, -dx)
            length = math.hypot(*n) or 1
            mx, my = (edge[0][0] + edge[3][0]) / 2, (edge[0][1] + edge[3][1]) / 2
            if (mx - cx) * n[0] + (my - cy) * n[1] < 0:
                n = (-n[0], -n[1])
            v = (n[0] / length * 35, n[1] / length * 35)
            g = grid_of(edge, v, -3)
            pts = [g[o] for o in order]
            b.put(flag, 8)
            for x, y in pts[4:16 if tensor else 12]:
                b.put(coord(x), 16).put(coord(y), 16)
            for c in colours_of(flag)[2:]:
                for v_ in c:
                    b.put(v_, 8)
            b.align()
            prev = pts
        return b.out

    def rgb(i):
        base = [(255, 0, 0), (0, 200, 0), (0, 0, 255), (255, 220, 0)]
        return [base[(i + k) % 4] for k in range(4)]

    def t(i):
        return [(v,) for v in ((i * 60) % 256, 255, (i * 90 + 40) % 256, 0)]

    rgbd = b"/Decode [0 192 0 192 0 1 0 1 0 1]"
    td = b"/Decode [0 192 0 192 0 1] /Function " + RED_BLUE
    return [
        ("mesh6-flags", b"/Sh sh", mesh(6, build(False, rgb), rgbd)),
        ("mesh6-function", b"/Sh sh", mesh(6, build(False, t), td)),
        ("mesh7-flags", b"/Sh sh", mesh(7, build(True, rgb), rgbd)),
        ("mesh6-clip", b"70 40 60 120 re W n /Sh sh", mesh(6, build(False, rgb), rgbd)),
    ]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    if shutil.which("mutool") is None:
        skips.missing_tool("mutool")
        return 77
    pdftoppm = shutil.which("pdftoppm") is not None
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        def check(name, content, shading, objects, limits, references, either=False):
            pdf = os.path.join(tmp, name + ".pdf")
            write(pdf, content, shading, extra_objects=objects)
            passed = [images_check.measure(tool, tmp, name, pdf, [program], limits) for program in references]
            return 0 if (any(passed) if either else all(passed)) else 1

        # Radial shadings are held to either reference: pdftoppm draws the
        # edges of the cone of two circles apart a pixel or two inside the
        # circles' common tangents, where mutool and ours draw them on.
        for name, content, shading in gradient_fixtures():
            failures += check(name, content, shading, None, SMOOTH, ["mutool"] + (["pdftoppm"] if pdftoppm else []),
                              either=name.startswith("radial"))
        for name, content, same, shading, state in PATTERN_STATES:
            failures += 0 if check_state(tool, tmp, name, content, same, shading, state,
                                         ["mutool"] + (["pdftoppm"] if pdftoppm else [])) else 1
        for name, content, shading, objects in type1_fixtures():
            failures += check(name, content, shading, objects, SMOOTH, ["mutool"])
        for name, content, shading in triangle_fixtures() + patch_fixtures():
            failures += check(name, content, shading, None, MESH, ["mutool"])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
