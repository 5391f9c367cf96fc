#!/usr/bin/env python3
"""Reads the screen memories of the CGA, EGA, Sam Coupe, CoCo 3, Enterprise
and Thomson machines back into colour numbers, the way each machine's video
hardware scans them, and their palette registers into gun levels.

    palreg_screens_decode.py KIND WIDTH HEIGHT SCREEN PIXELS REGISTERS

KIND: cga, cga-bsave, ega, sam, coco3-1, coco3-2, coco3-4, enterprise,
mo5, to8-groups, to8-bitmap16, to8-bitmap4, to8-80.
PIXELS receives one byte a pixel (the colour number shown), rows from the
top. REGISTERS receives one line a register: its byte in decimal, then, where
the machine's register holds a colour, its red, green and blue levels.
Exits 1 with a reason on standard error when the file isn't what KIND says.
"""
import sys


def fail(reason):
    sys.stderr.write(reason + "\n")
    sys.exit(1)


def bit(value, n):
    return (value >> n) & 1


def cga(data, width, height, bsave):
    if bsave:
        if len(data) != 7 + 0x4000:
            fail("a BSAVE file of %d bytes" % len(data))
        if data[0] != 0xFD:
            fail("no BSAVE mark")
        segment = data[1] | data[2] << 8
        offset = data[3] | data[4] << 8
        length = data[5] | data[6] << 8
        if (segment, offset, length) != (0xB800, 0, 0x4000):
            fail("BSAVE of %04X:%04X, %d bytes" % (segment, offset, length))
        data = data[7:]
    if len(data) != 0x4000:
        fail("a screen of %d bytes" % len(data))
    bits = 2 if width == 320 else 1
    pixels = []
    for y in range(height):
        # The CRTC scans the even lines from B800:0000, the odd from B800:2000.
        line = data[(y & 1) * 0x2000 + (y >> 1) * 80:][:80]
        for x in range(width):
            per = 8 // bits
            byte = line[x // per]
            shift = 8 - bits * (x % per + 1)
            pixels.append((byte >> shift) & ((1 << bits) - 1))
    return pixels, []


def ega(data, width, height):
    plane = width * height // 8
    if len(data) != 4 * plane + 16:
        fail("an EGA file of %d bytes" % len(data))
    pixels = []
    for y in range(height):
        for x in range(width):
            at = y * (width // 8) + x // 8
            colour = 0
            for p in range(4):
                colour |= bit(data[p * plane + at], 7 - x % 8) << p
            pixels.append(colour)
    registers = []
    for v in data[4 * plane:]:
        if height == 350:
            # rgbRGB: the capitals are the high bits.
            registers.append((v, bit(v, 2) * 2 + bit(v, 5), bit(v, 1) * 2 + bit(v, 4), bit(v, 0) * 2 + bit(v, 3)))
        else:
            registers.append((v,))
    return pixels, registers


def packed(data, width, height, bits):
    row = (width * bits + 7) // 8
    if len(data) < row * height:
        fail("%d bytes for %d rows of %d" % (len(data), height, row))
    pixels = []
    for y in range(height):
        for x in range(width):
            per = 8 // bits
            byte = data[y * row + x // per]
            pixels.append((byte >> (8 - bits * (x % per + 1))) & ((1 << bits) - 1))
    return pixels, row * height


def sam(data, width, height):
    if len(data) != 24576 + 16:
        fail("a mode 4 file of %d bytes" % len(data))
    pixels, used = packed(data, width, height, 4)
    return pixels, [(v,) for v in data[used:]]


def coco3(data, width, height, bits):
    pixels, used = packed(data, width, height, bits)
    if len(data) != used + 16:
        fail("a GIME file of %d bytes" % len(data))
    # The GIME's RGB register: R1 G1 B1 R0 G0 B0 from bit 5 down.
    registers = [(v, bit(v, 5) * 2 + bit(v, 2), bit(v, 4) * 2 + bit(v, 1), bit(v, 3) * 2 + bit(v, 0))
                 for v in data[used:]]
    return pixels, registers


def nick_levels(v):
    # G0 R0 B0 G1 R1 B1 G2 R2 from bit 7 down.
    red = bit(v, 6) | bit(v, 3) << 1 | bit(v, 0) << 2
    green = bit(v, 7) | bit(v, 4) << 1 | bit(v, 1) << 2
    blue = bit(v, 5) | bit(v, 2) << 1
    return red, green, blue


def enterprise(data, width, height):
    colours = {640: 2, 320: 4, 160: 16, 80: 256}[width]
    expected = 20480 + (0 if colours == 256 else 8) + (1 if colours == 16 else 0)
    if height != 256 or len(data) != expected:
        fail("an Enterprise file of %d bytes" % len(data))
    pixels = []
    for y in range(256):
        line = data[y * 80:(y + 1) * 80]
        for x in range(width):
            if colours == 256:
                pixels.append(line[x])
            elif colours == 2:
                pixels.append(bit(line[x // 8], 7 - x % 8))
            elif colours == 4:
                b, f = line[x // 4], x % 4
                pixels.append(bit(b, 7 - f) | bit(b, 3 - f) << 1)
            else:
                b, f = line[x // 2], x % 2
                pixels.append(bit(b, 7 - f) | bit(b, 3 - f) << 1 | bit(b, 5 - f) << 2 | bit(b, 1 - f) << 3)
    registers = [(v,) + nick_levels(v) for v in data[20480:20488]]
    if colours == 16:
        registers.append((data[20488],))
    return pixels, registers


def thomson(data, width, height, mode):
    size = 16000 if mode == "mo5" else 16032
    if len(data) != size:
        fail("a Thomson file of %d bytes" % len(data))
    a, b = data[:8000], data[8000:16000]
    pixels = []
    for y in range(200):
        for x in range(width):
            if mode in ("mo5", "to8-groups"):
                c = y * 40 + x // 8
                form, colour = bit(a[c], 7 - x % 8), b[c]
                if mode == "mo5":
                    ink, paper = colour >> 4, colour & 15
                else:
                    # TO8: bit 7 is the paper's inverted bit 3, bits 6-3 the
                    # ink with its bit 3 inverted.
                    paper = (colour & 7) | (0 if colour & 0x80 else 8)
                    ink = ((colour >> 3) & 15) ^ 8
                pixels.append(ink if form else paper)
            elif mode == "to8-bitmap16":
                c, k = y * 40 + x // 4, x % 4
                byte = a[c] if k < 2 else b[c]
                pixels.append(byte >> 4 if k % 2 == 0 else byte & 15)
            elif mode == "to8-bitmap4":
                c, k = y * 40 + x // 8, x % 8
                pixels.append(bit(a[c], 7 - k) << 1 | bit(b[c], 7 - k))
            else:  # 80 columns: RAM B shows first, then RAM A
                c, k = y * 40 + x // 16, x % 16
                pixels.append(bit(b[c], 7 - k) if k < 8 else bit(a[c], 15 - k))
    registers = []
    for i in range(16000, size, 2):
        blue, green_red = data[i], data[i + 1]
        registers.append((blue, green_red & 15, green_red >> 4, blue & 15))
    return pixels, registers


def main():
    if len(sys.argv) != 7:
        fail(__doc__)
    kind, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(sys.argv[4], "rb") as f:
        data = f.read()
    if kind in ("cga", "cga-bsave"):
        pixels, registers = cga(data, width, height, kind == "cga-bsave")
    elif kind == "ega":
        pixels, registers = ega(data, width, height)
    elif kind == "sam":
        pixels, registers = sam(data, width, height)
    elif kind.startswith("coco3-"):
        pixels, registers = coco3(data, width, height, int(kind[6:]))
    elif kind == "enterprise":
        pixels, registers = enterprise(data, width, height)
    elif kind == "mo5" or kind.startswith("to8-"):
        pixels, registers = thomson(data, width, height, kind)
    else:
        fail("unknown kind " + kind)
    with open(sys.argv[5], "wb") as f:
        f.write(bytes(pixels))
    with open(sys.argv[6], "w") as f:
        for r in registers:
            f.write(" ".join(str(v) for v in r) + "\n")


if __name__ == "__main__":
    main()
