#!/usr/bin/env python3
"""Starts tavro under a virtual X server (xvfb-run -a) once per theme, grabs
the screen with xwd once the program's log says its event loop is idle, and
checks that the middle of the main window, which shows the start page with
no file given, has the start page's colour in that theme (grey 224 in the
light theme, 66 in the dark one). Then SIGTERM must
end the program with exit status 0.

Usage: window-grab-check.py TAVRO. Exits 77 (skipped) without xvfb-run or xwd."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import skips

SKIP = 77
THEMES = {0: 66, 1: 224}  # theme number: grey of the start page's background

SCRIPT = r'''
"$TAVRO" & p=$!
i=0
while [ $i -lt 600 ] && ! grep -q "Event loop idle" "$LOG" 2>/dev/null; do sleep 0.1; i=$((i+1)); done
sleep 0.5
xwd -root -silent > "$OUT"
kill -TERM $p
wait $p
echo "exit $?" > "$OUT.status"
'''


def pixel(path, x, y):
    """The (r, g, b) of one pixel of a TrueColor XWD file."""
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, byte_order = fields[0], fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32):
        raise SystemExit("unexpected XWD depth %d" % bits_per_pixel)
    offset = header_size + ncolors * 12 + y * bytes_per_line + x * bits_per_pixel // 8
    raw = data[offset:offset + bits_per_pixel // 8]
    value = int.from_bytes(raw, "big" if byte_order == 1 else "little")

    def channel(mask):
        shift = (mask & -mask).bit_length() - 1
        return (value & mask) >> shift

    return channel(red_mask), channel(green_mask), channel(blue_mask)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    for tool in ("xvfb-run", "xwd"):
        if shutil.which(tool) is None:
            skips.missing_tool(tool)
            return SKIP
    failures = 0
    for theme, grey in THEMES.items():
        with tempfile.TemporaryDirectory() as tmp:
            data = os.path.join(tmp, "data")
            folder = os.path.join(data, "Corvane", "QXV", "2.0")
            os.makedirs(folder)
            for sub in ("home", "tmp", "runtime"):
                os.makedirs(os.path.join(tmp, sub), mode=0o700)
            with open(os.path.join(folder, "Options.UI.xml"), "w") as f:
                f.write('<?xml version="1.0"?><Qira xml:lang="en-CA"><Options><UI>'
                        "<UIScaleFactor>1</UIScaleFactor><ContentScaleFactor>0</ContentScaleFactor>"
                        "<UITheme>%d</UITheme></UI></Options></Qira>" % theme)
            out = os.path.join(tmp, "screen.xwd")
            env = dict(os.environ, XDG_DATA_HOME=data, HOME=os.path.join(tmp, "home"),
                       TMPDIR=os.path.join(tmp, "tmp"), XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"),
                       TAVRO=sys.argv[1], LOG=os.path.join(folder, "Main.log"), OUT=out)
            env.pop("QT_QPA_PLATFORM", None)
            subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "sh", "-c", SCRIPT],
                           env=env, timeout=120, check=False)
            status = open(out + ".status").read().strip() if os.path.exists(out + ".status") else "none"
            if status != "exit 0":
                print("theme %d: tavro ended with %s" % (theme, status))
                failures += 1
                continue
            # The window sits at the top left corner (no window manager); its
            # middle is free of any frame.
            rgb = pixel(out, 400, 300)
            if rgb != (grey, grey, grey):
                print("theme %d: window colour %s, expected grey %d" % (theme, rgb, grey))
                failures += 1
            else:
                print("theme %d: window colour grey %d" % (theme, grey))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
