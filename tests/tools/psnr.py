#!/usr/bin/env python3
"""Peak signal-to-noise ratio of two images (PNG, JPEG, PPM...), in dB.

    psnr.py A B [--min DB]

Images with alpha are laid over white first; images whose sizes differ
by a pixel or two are compared on their common part (a larger difference
is a failure). Prints "psnr DB"; exit 1 below --min, 77 without Pillow.
"""

import math
import sys
import skips


def load(path):
    from PIL import Image
    image = Image.open(path)
    image.load()
    if image.mode in ("RGBA", "LA") or (image.mode == "P" and "transparency" in image.info):
        rgba = image.convert("RGBA")
        white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
        white.alpha_composite(rgba)
        image = white
    return image.convert("RGB")


def psnr(path_a, path_b, max_size_difference=2):
    """The PSNR of two image files (inf when equal); ValueError for sizes too far apart."""
    from PIL import ImageChops
    a, b = load(path_a), load(path_b)
    if abs(a.width - b.width) > max_size_difference or abs(a.height - b.height) > max_size_difference:
        raise ValueError("sizes %dx%d and %dx%d" % (a.width, a.height, b.width, b.height))
    w, h = min(a.width, b.width), min(a.height, b.height)
    a, b = a.crop((0, 0, w, h)), b.crop((0, 0, w, h))
    histogram = ImageChops.difference(a, b).histogram()
    squares = sum(count * ((i % 256) ** 2) for i, count in enumerate(histogram))
    mse = squares / float(w * h * 3)
    return float("inf") if mse == 0 else 10 * math.log10(255.0 ** 2 / mse)


def main(argv):
    try:
        import PIL  # noqa: F401
    except ImportError:
        skips.missing_tool("Pillow (python3-pil)")
        return 77
    if len(argv) not in (3, 5) or (len(argv) == 5 and argv[3] != "--min"):
        print(__doc__)
        return 2
    value = psnr(argv[1], argv[2])
    print("psnr %.2f" % value)
    if len(argv) == 5 and value < float(argv[4]):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
