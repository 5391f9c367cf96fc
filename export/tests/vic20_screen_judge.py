#!/usr/bin/python3
"""Draws VIC-20 screens as the VIC chip shows them, written from the chip's
published behaviour alone, and prints each as JSON (one object a file, in a
list): 184 rows of 176 colour numbers (0-15) as hex digits.

A file holds the 506 screen codes (22 x 23, row after row), the 506 colour
RAM nibbles, the values of registers 36879 and 36878, then the character
set, 8 bytes a character from code 0. Register 36879: screen (background)
colour in bits 4-7, bit 3 normal (not inverted), border colour in bits 0-2.
Register 36878: auxiliary colour in bits 4-7. A cell whose colour RAM has bit
3 set is multicolour: each bit pair of its character lines, from the top,
is one double-wide pixel: 00 screen, 01 border, 10 the cell's colour (bits
0-2), 11 auxiliary. Otherwise each bit is a pixel, 1 the cell's colour and 0
the screen colour.
"""
import json
import sys


def draw(data):
    codes, ram = data[0:506], data[506:1012]
    r36879, r36878 = data[1012], data[1013]
    chars = data[1014:]
    screen, border, aux = r36879 >> 4, r36879 & 7, r36878 >> 4
    rows = []
    for y in range(184):
        line = []
        for column in range(22):
            cell = (y // 8) * 22 + column
            code, colour = codes[cell], ram[cell]
            at = code * 8 + y % 8
            if at >= len(chars):
                return None, "character %d is missing" % code
            bits = chars[at]
            if colour & 8:
                for k in range(4):
                    pair = (bits >> (6 - 2 * k)) & 3
                    c = (screen, border, colour & 7, aux)[pair]
                    line += [c, c]
            else:
                for k in range(8):
                    line.append(colour & 7 if bits & (0x80 >> k) else screen)
        rows.append("".join("%x" % c for c in line))
    return rows, None


def read(path):
    data = open(path, "rb").read()
    out = {"file": path}
    if len(data) < 1014 or (len(data) - 1014) % 8 != 0:
        out["error"] = "size %d isn't 1014 and whole characters" % len(data)
        return out
    out["characters"] = (len(data) - 1014) // 8
    out["normal"] = bool(data[1012] & 8)
    rows, error = draw(data)
    if error:
        out["error"] = error
    else:
        out["rows"] = rows
    return out


if __name__ == "__main__":
    print(json.dumps([read(p) for p in sys.argv[1:]]))
