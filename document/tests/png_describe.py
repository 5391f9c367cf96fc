"""Prints what Pillow reads from a PNG file, as JSON, for the PNG writer's
tests: the header's colour type and bit depth, Pillow's mode and size, the
colour numbers and palette of a palette picture with each entry's alpha from
the tRNS chunk, and every pixel as red, green, blue, alpha.

Usage: png_describe.py FILE...   (prints one JSON array, an entry a file)
"""
import json
import struct
import sys

from PIL import Image


def describe(name):
    with open(name, "rb") as f:
        head = f.read(33)
    width, height, depth, colour_type = struct.unpack(">IIBB", head[16:26])
    im = Image.open(name)
    im.load()
    out = {"colourType": colour_type, "bitDepth": depth, "mode": im.mode, "width": im.width,
           "height": im.height, "interlace": head[28]}
    if im.mode == "P":
        out["indices"] = list(im.getdata())
        pal = im.getpalette()
        out["palette"] = [pal[i:i + 3] for i in range(0, len(pal), 3)]
        t = im.info.get("transparency")
        if isinstance(t, bytes):
            out["alpha"] = list(t)
        elif isinstance(t, int):
            out["alpha"] = [255] * t + [0]
    out["rgba"] = [list(p) for p in im.convert("RGBA").getdata()]
    return out


def main():
    print(json.dumps([describe(name) for name in sys.argv[1:]]))


if __name__ == "__main__":
    main()
