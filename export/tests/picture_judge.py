"""Pillow's side of the picture codec tests.

make FOLDER       writes the source pictures the outside tools start from
raw FILE OUT      writes what Pillow decodes of FILE's first picture as RGBA:
                  the text "width height\\n" and then the bytes
quant FILE        prints the first entry of a JPEG's first quantisation table
"""
import sys

from PIL import Image


def make(folder):
    w, h = 61, 37
    rgb = Image.new("RGB", (w, h))
    rgba = Image.new("RGBA", (w, h))
    for y in range(h):
        for x in range(w):
            r, g, b = (x * 255) // (w - 1), (y * 255) // (h - 1), ((x + y) * 97) % 256
            if 20 <= x < 40 and 10 <= y < 25:
                r, g, b = 250, 30, 40
            rgb.putpixel((x, y), (r, g, b))
            rgba.putpixel((x, y), (r, g, b, (x * 7 + y * 3) % 256))
    rgb.save(folder + "/src.png")
    rgb.save(folder + "/src.ppm")
    rgba.save(folder + "/alpha.png")
    second = Image.new("RGB", (w, h), (10, 200, 90))
    second.save(folder + "/second.png")
    # A palette picture of 16 colours with a ramp in it.
    pal = rgb.quantize(colors=16, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    pal.save(folder + "/pal.png")
    # 16 bits a channel: Pillow writes 16-bit RGB as a PPM of maxval 65535.
    with open(folder + "/src16.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n65535\n" % (w, h))
        for y in range(h):
            for x in range(w):
                for v in rgb.getpixel((x, y)):
                    v16 = min(65535, v * 257 + ((x * 31 + y * 17) % 200))
                    f.write(bytes([v16 >> 8, v16 & 255]))


def raw(path, out):
    im = Image.open(path)
    im.seek(0)
    im = im.convert("RGBA")
    with open(out, "wb") as f:
        f.write(b"%d %d\n" % im.size)
        f.write(im.tobytes())


def quant(path):
    im = Image.open(path)
    print(im.quantization[0][0])


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "raw":
        raw(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "quant":
        quant(sys.argv[2])
