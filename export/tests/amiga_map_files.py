"""Ame and Tame map files written by hand from their layouts, and read back
independently of the program.

  amiga_map_files.py make FOLDER
      writes four maps into FOLDER and prints, as JSON, what each holds:
      {name: {format, width, height, cells: [[tile, bank, attr], ...],
              palette: [[r, g, b], ...], tiles: count, tile_hex: {n: hex}}}
  amiga_map_files.py tame FOLDER STEM       reads STEM.dat/.map/.blk (2,048 mode)
  amiga_map_files.py tame4096 FOLDER STEM   the same in 4,096-tile mode
  amiga_map_files.py ame FOLDER LETTER      reads MapL.chr and its ChrLn.iff
                                            pictures (through netpbm's ilbmtoppm)
each printing what it read as JSON.

The layouts: big-endian words; colours 0x0RGB; 128-byte planar tiles of 16
rows, each four plane words, bit 15 the leftmost pixel.
"""
import json
import os
import struct
import subprocess
import sys


def word(v):
    return struct.pack(">H", v & 0xFFFF)


def colour_word(r, g, b):
    return (r << 8) | (g << 4) | b


def planar(pixels):
    out = bytearray()
    for y in range(16):
        for p in range(4):
            w = 0
            for x in range(16):
                if pixels[y * 16 + x] >> p & 1:
                    w |= 1 << (15 - x)
            out += word(w)
    return bytes(out)


def unplanar(record):
    pixels = [0] * 256
    for y in range(16):
        for p in range(4):
            (w,) = struct.unpack_from(">H", record, y * 8 + p * 2)
            for x in range(16):
                if w >> (15 - x) & 1:
                    pixels[y * 16 + x] |= 1 << p
    return pixels


def tile_pattern(t):
    return [(x + 2 * y + t) % 16 for y in range(16) for x in range(16)]


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def make(folder):
    out = {}

    # Tame, 2,048-tile mode, sharing level00.dat; names in mixed case.
    w, h = 5, 3
    colours = [(j % 16, 15 - j % 16, j % 7) for j in range(32)]
    cells = []
    words = bytearray()
    for i in range(w * h):
        tile, bank, attr = i % 6, (i // 2) % 2, i % 16
        cells.append([tile, bank, attr])
        words += word((tile * 2 + bank) * 16 + attr)
    write(folder, "Level12.MAP", bytes(words))
    write(folder, "level00.dat", word(w) + word(h) + b"".join(word(colour_word(*c)) for c in colours))
    write(folder, "LEVEL12.blk", b"".join(planar(tile_pattern(t)) for t in range(6)))
    out["Level12.MAP"] = {"format": 2, "width": w, "height": h, "cells": cells,
                          "palette": [[r * 17, g * 17, b * 17] for r, g, b in colours], "tiles": 6,
                          "tile_hex": {str(t): bytes(tile_pattern(t)).hex() for t in range(6)}}

    # Ame's map: .inf, .map and .blk; two all-zero records at the end are
    # dropped (the largest tile used is 2).
    w, h = 4, 2
    colours = [(j, j // 2, 15 - j) for j in range(16)]
    inf = bytearray(40)
    inf[2:4] = word(w)
    inf[4:6] = word(h)
    for j, c in enumerate(colours):
        inf[8 + 2 * j:10 + 2 * j] = word(colour_word(*c))
    cells = []
    words = bytearray()
    for i in range(w * h):
        tile, attr = i % 3, (i * 9) % 64
        cells.append([tile, 0, attr])
        words += word(tile << 6 | attr)
    write(folder, "AME1.INF", bytes(inf))
    write(folder, "Ame1.map", bytes(words))
    write(folder, "ame1.blk", b"".join(planar(tile_pattern(t + 3)) for t in range(3)) + bytes(256))
    out["Ame1.map"] = {"format": 1, "width": w, "height": h, "cells": cells,
                       "palette": [[r * 17, g * 17, b * 17] for r, g, b in colours], "tiles": 3,
                       "tile_hex": {str(t): bytes(tile_pattern(t + 3)).hex() for t in range(3)}}

    # Ame's Chr map: 20 x 10 two-byte cells of which the file holds 7 rows;
    # its tiles come from ChrA1.raw, four planes of 8,000 bytes and 16 colours.
    w, h, rows = 20, 10, 7
    header = word(0x1234) + bytes([w, h, 2, ord("A") - ord("1")])
    cells = []
    words = bytearray()
    for i in range(w * h):
        tile, attr = (i * 7) % 240, i % 64
        if i < w * rows:
            words += word(attr << 10 | tile)
            cells.append([tile, 0, attr])
        else:
            cells.append([0, 0, 0])
    write(folder, "MapA.chr", header + bytes(words))
    planes = [bytearray(8000) for _ in range(4)]

    def raw_pixel(x, y):
        return (x // 16 + 3 * (y // 16) + x + y) % 16

    for y in range(200):
        for x in range(320):
            v = raw_pixel(x, y)
            for p in range(4):
                if v >> p & 1:
                    planes[p][y * 40 + x // 8] |= 1 << (7 - x % 8)
    colours = [(j, 15 - j, (j * 5) % 16) for j in range(16)]
    write(folder, "ChrA1.raw", b"".join(bytes(p) for p in planes) + b"".join(word(colour_word(*c)) for c in colours))
    hexes = {}
    for t in (0, 1, 20, 239):
        tx, ty = (t % 20) * 16, (t // 20) * 16
        hexes[str(t)] = bytes(raw_pixel(tx + i, ty + j) for j in range(16) for i in range(16)).hex()
    out["MapA.chr"] = {"format": 0, "width": w, "height": h, "cells": cells,
                       "palette": [[r * 17, g * 17, b * 17] for r, g, b in colours], "tiles": 240,
                       "tile_hex": hexes}

    # Tame in 4,096-tile mode: 3,000 tiles say so whatever the cells hold.
    w, h = 4, 4
    colours = [(j % 16, j % 16, 15 - j % 16) for j in range(32)]
    cells = []
    words = bytearray()
    for i in range(w * h):
        tile, attr = (i * 211) % 3000, i % 16
        cells.append([tile, 0, attr])
        words += word(tile * 16 + attr)
    write(folder, "big.map", bytes(words))
    write(folder, "big.dat", word(w) + word(h) + b"".join(word(colour_word(*c)) for c in colours) + bytes(2))
    write(folder, "big.blk", b"".join(planar(tile_pattern(t)) for t in range(3000)))
    out["big.map"] = {"format": 3, "width": w, "height": h, "cells": cells,
                      "palette": [[r * 17, g * 17, b * 17] for r, g, b in colours[:16]], "tiles": 3000,
                      "tile_hex": {str(t): bytes(tile_pattern(t)).hex() for t in (0, 2047, 2999)}}
    print(json.dumps(out))


def read_tame(folder, stem, tiles4096):
    def data(ext):
        with open(os.path.join(folder, stem + ext), "rb") as f:
            return f.read()

    dat, cells_bytes, blk = data(".dat"), data(".map"), data(".blk")
    w, h = struct.unpack_from(">HH", dat, 0)
    palette = []
    for j in range(32):
        (c,) = struct.unpack_from(">H", dat, 4 + 2 * j)
        palette.append([(c >> 8 & 15) * 17, (c >> 4 & 15) * 17, (c & 15) * 17])
    cells = []
    for i in range(w * h):
        (v,) = struct.unpack_from(">H", cells_bytes, 2 * i)
        cells.append([v >> 4, 0, v & 15] if tiles4096 else [v >> 5, v >> 4 & 1, v & 15])
    tiles = [unplanar(blk[i:i + 128]) for i in range(0, len(blk) - 127, 128)]
    return {"format": 3 if tiles4096 else 2, "width": w, "height": h, "cells": cells, "palette": palette,
            "tiles": len(tiles), "tile_hex": {str(t): bytes(p).hex() for t, p in enumerate(tiles)},
            "dat_length": len(dat)}


def ppm_pixels(data):
    """The width, height and RGB bytes of a binary PPM (P6, maxval 255)."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            while data[at:at + 1] not in (b"\n", b""):
                at += 1
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    assert fields[0] == b"P6" and int(fields[3]) == 255
    return int(fields[1]), int(fields[2]), data[at + 1:]


def read_ame(folder, letter):
    """MapL.chr's header and cell words, and the tiles of its ChrLn.iff
    pictures as RGB (netpbm's ilbmtoppm reads the IFF ILBM files)."""
    with open(os.path.join(folder, "Map" + letter + ".chr"), "rb") as f:
        data = f.read()
    (magic,) = struct.unpack_from(">H", data, 0)
    w = data[2] | (data[4] >> 6 & 3) << 8
    h = data[3] | (data[4] >> 4 & 3) << 8
    words = [struct.unpack_from(">H", data, 6 + 2 * i)[0] for i in range(w * h)]
    tiles = []
    n = 1
    size = None
    while os.path.exists(os.path.join(folder, "Chr%s%d.iff" % (letter, n))):
        ppm = subprocess.run(["ilbmtoppm", os.path.join(folder, "Chr%s%d.iff" % (letter, n))],
                             capture_output=True, check=True).stdout
        pw, ph, rgb = ppm_pixels(ppm)
        size = [pw, ph]
        for ty in range(12):
            for tx in range(20):
                tile = bytearray()
                for j in range(16):
                    row = (ty * 16 + j) * pw + tx * 16
                    tile += rgb[row * 3:(row + 16) * 3]
                tiles.append(bytes(tile).hex())
        n += 1
    return {"magic": magic, "width": w, "height": h, "cell_size": data[4] & 15, "set": data[5], "words": words,
            "pictures": n - 1, "size": size, "tile_rgb": {str(t): hx for t, hx in enumerate(tiles)}}


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "make":
        make(sys.argv[2])
    elif command in ("tame", "tame4096"):
        print(json.dumps(read_tame(sys.argv[2], sys.argv[3], command == "tame4096")))
    elif command == "ame":
        print(json.dumps(read_ame(sys.argv[2], sys.argv[3])))
