"""Pictures as (width, height, RGB bytes) through ImageMagick's PPM, for the
checks that look at grabs and screens."""
import subprocess


def read_ppm(path):
    """(width, height, bytes) of an image through ImageMagick's PPM."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def pixel(image, x, y):
    width, _, raw = image
    o = (y * width + x) * 3
    return tuple(raw[o:o + 3])


def crop(image, x, y, w, h):
    """The RGB bytes of a rectangle inside the image."""
    width, _, raw = image
    return b"".join(raw[((y + j) * width + x) * 3:((y + j) * width + x + w) * 3] for j in range(h))
