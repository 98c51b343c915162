"""Pictures as (width, height, RGB bytes): binary PPM files, and other
formats through ImageMagick's PPM, for the checks that look at pixels."""
import struct
import subprocess
import zlib


def parse_ppm(data):
    """(width, height, bytes) of a binary PPM's bytes."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def read_ppm(path):
    """(width, height, bytes) of an image through ImageMagick's PPM."""
    return parse_ppm(subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout)


def pixel(image, x, y):
    width, _, raw = image
    o = (y * width + x) * 3
    return tuple(raw[o:o + 3])


def painted_inside(path, rect, page_height, scale):
    """Whether any pixel strictly inside a PDF rectangle (x0, y0, x1, y1 of
    an upright page page_height high, drawn at scale pixels a point) is not
    white."""
    image = read_ppm(path)
    width, height, _ = image
    x0, y0, x1, y1 = rect
    for y in range(max(int((page_height - y1) * scale) + 1, 0), min(int((page_height - y0) * scale) - 1, height)):
        for x in range(max(int(x0 * scale) + 1, 0), min(int(x1 * scale) - 1, width)):
            if pixel(image, x, y) != (255, 255, 255):
                return True
    return False


def crop(image, x, y, w, h):
    """The RGB bytes of a rectangle inside the image."""
    width, _, raw = image
    return b"".join(raw[((y + j) * width + x) * 3:((y + j) * width + x + w) * 3] for j in range(h))


def read_png(path):
    """(width, height, channels, bytes) of an 8-bit, non-interlaced PNG (gray,
    gray with alpha, RGB or RGBA), every filter undone."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (0, 2, 4, 6) or interlace:
                raise ValueError("%s: unexpected PNG format" % path)
            channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    out = bytearray()
    prev = bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += line
        prev = line
    return width, height, channels, bytes(out)
