"""Writes PNG files of every kind the PNG reader must open into a folder, with
the pixels each should give in "expect.json".

Most files are written by Pillow. Pillow cannot write interlaced PNGs or
16-bit RGB, so those are put together here chunk by chunk and checked by
reading them back with Pillow.

Usage: png_make_samples.py FOLDER
Each entry of expect.json: {"file", "width", "height", "kind"} and
  kind "palette": "indices", "palette" (r, g, b lists), "seeThrough" (-1 none)
  kind "rgba": "rgba" (r, g, b, a lists; the 8 high bits of 16-bit samples),
  and "trueColour": true where only a true-colour picture can hold them
"""
import json
import os
import struct
import sys
import zlib

from PIL import Image

W, H = 13, 7


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def pack_row(samples, depth):
    """Samples of one row to bytes: 8 or 16 bits big-endian, or packed below 8."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def hand_png(path, width, height, colour_type, depth, pixels, channels, interlace, plte=None, trns=None):
    """pixels: rows of tuples of `channels` samples."""
    raw = bytearray()
    if interlace:
        for x0, y0, dx, dy in ADAM7:
            xs = list(range(x0, width, dx))
            if not xs:
                continue
            for y in range(y0, height, dy):
                samples = [s for x in xs for s in pixels[y][x]]
                raw += b"\0" + pack_row(samples, depth)
    else:
        for y in range(height):
            samples = [s for x in range(width) for s in pixels[y][x]]
            raw += b"\0" + pack_row(samples, depth)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlace else 0))
    if plte:
        data += chunk(b"PLTE", bytes(c for rgb in plte for c in rgb))
    if trns:
        data += chunk(b"tRNS", bytes(trns))
    data += chunk(b"IDAT", zlib.compress(bytes(raw)))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def rgba_of(im):
    rgba = im.convert("RGBA")
    return [list(rgba.getpixel((x, y))) for y in range(rgba.height) for x in range(rgba.width)]


def main():
    folder = sys.argv[1]
    expect = []

    def path(name):
        return os.path.join(folder, name)

    # Palette, 8 bits, with a tRNS chunk whose one fully clear entry is 5.
    pal = [(i * 9 % 256, i * 37 % 256, 255 - i * 5) for i in range(20)]
    pal[7] = pal[2]  # one colour twice: pixels must keep their own numbers
    im = Image.new("P", (W, H))
    im.putpalette([c for rgb in pal for c in rgb])
    indices = [(x * 3 + y * 5) % 20 for y in range(H) for x in range(W)]
    im.putdata(indices)
    im.save(path("palette8.png"), transparency=bytes([255] * 5 + [0] + [255] * 14))
    check = Image.open(path("palette8.png"))
    assert list(check.getdata()) == indices
    expect.append({"file": "palette8.png", "width": W, "height": H, "kind": "palette", "indices": indices,
                   "palette": [list(c) for c in pal], "seeThrough": 5})

    # The same with partly see-through entries, and two clear ones: every
    # alpha value is kept, as only a true-colour picture can.
    im.save(path("palette8_alpha.png"), transparency=bytes([255, 200, 128, 255, 40, 0, 0] + [255] * 13))
    expect.append({"file": "palette8_alpha.png", "width": W, "height": H, "kind": "rgba",
                   "rgba": rgba_of(Image.open(path("palette8_alpha.png"))), "trueColour": True})
    # Two clear entries and no partial alpha: the same.
    im.save(path("palette8_clear2.png"), transparency=bytes([0, 255, 255, 0] + [255] * 16))
    expect.append({"file": "palette8_clear2.png", "width": W, "height": H, "kind": "rgba",
                   "rgba": rgba_of(Image.open(path("palette8_clear2.png"))), "trueColour": True})

    # Palette, 4 bits, no transparency.
    im4 = Image.new("P", (W, H))
    pal4 = [(i * 16, 255 - i * 16, i * 7) for i in range(16)]
    im4.putpalette([c for rgb in pal4 for c in rgb])
    idx4 = [(x + 2 * y) % 16 for y in range(H) for x in range(W)]
    im4.putdata(idx4)
    im4.save(path("palette4.png"), bits=4)
    assert Image.open(path("palette4.png")).info.get("transparency") is None
    expect.append({"file": "palette4.png", "width": W, "height": H, "kind": "palette", "indices": idx4,
                   "palette": [list(c) for c in pal4], "seeThrough": -1})

    # Palette, 2 bits, interlaced (made by hand).
    pal2 = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)]
    idx2 = [[((x * y) + x) % 4 for x in range(W)] for y in range(H)]
    hand_png(path("palette2_interlaced.png"), W, H, 3, 2, [[(v,) for v in row] for row in idx2], 1, True,
             plte=pal2, trns=[255, 0])
    check = Image.open(path("palette2_interlaced.png"))
    assert list(check.getdata()) == [v for row in idx2 for v in row]
    expect.append({"file": "palette2_interlaced.png", "width": W, "height": H, "kind": "palette",
                   "indices": [v for row in idx2 for v in row], "palette": [list(c) for c in pal2],
                   "seeThrough": 1})

    # Grey, grey with alpha, grey with a transparent value.
    grey = Image.new("L", (W, H))
    grey.putdata([(x * 19 + y * 7) % 256 for y in range(H) for x in range(W)])
    grey.save(path("grey8.png"))
    expect.append({"file": "grey8.png", "width": W, "height": H, "kind": "rgba", "rgba": rgba_of(grey)})
    la = Image.new("LA", (W, H))
    la.putdata([((x * 30) % 256, 255 if (x + y) % 3 else 0) for y in range(H) for x in range(W)])
    la.save(path("grey_alpha.png"))
    expect.append({"file": "grey_alpha.png", "width": W, "height": H, "kind": "rgba", "rgba": rgba_of(la)})
    grey.save(path("grey_trns.png"), transparency=19)
    rgba = rgba_of(grey)
    for p in rgba:
        if p[0] == 19:
            p[3] = 0
    expect.append({"file": "grey_trns.png", "width": W, "height": H, "kind": "rgba", "rgba": rgba})

    # 16-bit grey: the reader keeps the high byte.
    g16 = [(x * 5000 + y * 1234 + 77) % 65536 for y in range(H) for x in range(W)]
    im16 = Image.new("I;16", (W, H))
    im16.putdata(g16)
    im16.save(path("grey16.png"))
    check = Image.open(path("grey16.png"))
    assert list(check.getdata()) == g16, "Pillow wrote 16-bit grey differently"
    expect.append({"file": "grey16.png", "width": W, "height": H, "kind": "rgba",
                   "rgba": [[v >> 8, v >> 8, v >> 8, 255] for v in g16]})

    # RGB and RGBA with many colours.
    rgb = Image.new("RGB", (W, H))
    rgb.putdata([((x * 20) % 256, (y * 40) % 256, (x * y * 3) % 256) for y in range(H) for x in range(W)])
    rgb.save(path("rgb.png"))
    expect.append({"file": "rgb.png", "width": W, "height": H, "kind": "rgba", "rgba": rgba_of(rgb)})
    rgba_im = Image.new("RGBA", (W, H))
    rgba_im.putdata([((x * 20) % 256, (y * 40) % 256, 90, (x * 17 + y) % 256) for y in range(H) for x in range(W)])
    rgba_im.save(path("rgba.png"))
    expect.append({"file": "rgba.png", "width": W, "height": H, "kind": "rgba", "rgba": rgba_of(rgba_im)})

    # 16-bit RGB, interlaced (made by hand), and 16-bit RGBA.
    px16 = [[((x * 4000 + 300) % 65536, (y * 9000 + 5) % 65536, (x * y * 700) % 65536) for x in range(W)]
            for y in range(H)]
    hand_png(path("rgb16_interlaced.png"), W, H, 2, 16, px16, 3, True)
    check = Image.open(path("rgb16_interlaced.png")).convert("RGB")
    want = [[r >> 8, g >> 8, b >> 8, 255] for row in px16 for (r, g, b) in row]
    assert [list(p) + [255] for p in check.getdata()] == want, "hand-made 16-bit PNG reads back wrong"
    expect.append({"file": "rgb16_interlaced.png", "width": W, "height": H, "kind": "rgba", "rgba": want})
    px16a = [[(r, g, b, (x * 8000) % 65536) for x, (r, g, b) in enumerate(row)] for row in px16]
    hand_png(path("rgba16.png"), W, H, 6, 16, px16a, 4, False)
    expect.append({"file": "rgba16.png", "width": W, "height": H, "kind": "rgba",
                   "rgba": [[r >> 8, g >> 8, b >> 8, a >> 8] for row in px16a for (r, g, b, a) in row]})

    # Interlaced RGB of 8 bits, 1 x 1 and 9 x 1 (passes left empty).
    for w, h in ((1, 1), (9, 1), (1, 9)):
        px = [[((x * 50 + y) % 256, (y * 60) % 256, 7) for x in range(w)] for y in range(h)]
        name = "rgb_interlaced_%dx%d.png" % (w, h)
        hand_png(path(name), w, h, 2, 8, px, 3, True)
        check = Image.open(path(name)).convert("RGBA")
        assert [list(p) for p in check.getdata()] == [[r, g, b, 255] for row in px for (r, g, b) in row]
        expect.append({"file": name, "width": w, "height": h, "kind": "rgba",
                       "rgba": [[r, g, b, 255] for row in px for (r, g, b) in row]})

    with open(path("expect.json"), "w") as f:
        json.dump(expect, f)


if __name__ == "__main__":
    main()
