#!/usr/bin/python3
"""Turns BBC Micro screen memory back into a picture, from the machine's own
layout rather than the encoder's: bitmap modes are rows of 8-byte character
cells, each byte a column of pixels whose bits interleave as the video ULA
reads them; mode 7 is teletext, whose graphics control codes and mosaic
characters give 2 x 3 blocks each.

Usage: bbc_screen_decode.py MODE WIDTH FILE
Prints the picture's colour numbers (logical colours, or teletext colours for
mode 7) as one line of hexadecimal, two digits a pixel, rows from the top.
"""
import sys

BITS = {0: 1, 1: 2, 2: 4, 4: 1, 5: 2}


def logical(byte, bits, slot):
    """The colour of pixel `slot` (0 the leftmost) of a byte: its bits sit at
    7 - slot, then every 8 / bits further down, the highest bit first."""
    step = 8 // bits
    colour = 0
    for k in range(bits):
        colour = (colour << 1) | ((byte >> (7 - slot - k * step)) & 1)
    return colour


def bitmap(mode, width, data):
    bits = BITS[mode]
    per_byte = 8 // bits
    line = width // per_byte * 8  # bytes in a row of character cells
    out = bytearray(width * 256)
    for y in range(256):
        for x in range(width):
            byte = data[(y // 8) * line + (x // per_byte) * 8 + y % 8]
            out[y * width + x] = logical(byte, bits, x % per_byte)
    return out


MOSAIC_BITS = [(0, 0, 1), (1, 0, 2), (0, 1, 4), (1, 1, 8), (0, 2, 16), (1, 2, 64)]


def teletext(data):
    out = bytearray(80 * 75)
    for r in range(25):
        graphics = 0  # alphanumerics at the start of a row
        for c in range(40):
            ch = data[r * 40 + c] & 0x7F
            if 0x11 <= ch <= 0x17:
                graphics = ch - 0x10
                continue  # a control code shows as a space
            if not graphics or not (0x20 <= ch <= 0x3F or 0x60 <= ch <= 0x7F):
                continue
            for dx, dy, bit in MOSAIC_BITS:
                if ch & bit:
                    out[(3 * r + dy) * 80 + 2 * c + dx] = graphics
    return out


def main():
    mode = int(sys.argv[1])
    width = int(sys.argv[2])
    with open(sys.argv[3], "rb") as f:
        data = f.read()
    pixels = teletext(data) if mode == 7 else bitmap(mode, width, data)
    print(pixels.hex())


if __name__ == "__main__":
    main()
