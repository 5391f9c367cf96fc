#!/usr/bin/env python3
"""Writes three game levels byte by byte from their layouts' descriptions, and
the map each describes (expected.json), into the folder given.

nes:     metatiles of 4 tile bytes (top-left, bottom-left, top-right,
         bottom-right), one palette byte a metatile, a byte a metatile in the
         layout (12 across), 2-bit planar art.
s3k:     Mega Drive tile words (big-endian: priority 15, palette 13-14,
         flip y 12, flip x 11, tile 0-10) in 2 x 2 blocks (block 0 empty),
         8 x 8 chunks of block words (solidity 12-15, flip y 11, flip x 10,
         block 0-9; chunk 0 empty and written), a layout of sizes, 32 pairs of
         row pointers (0x8000 + offset) and rows of chunk bytes. No packing.
metroid: macros of 4 tile bytes in rows, structures, rooms and a world map.
zelda:   squares as nes metatiles, columns of 11 squares (bit 7 starts a
         column, bit 6 puts a square twice), 16 directories of 16 columns,
         screens of 16 column bytes, a byte a screen in the layout.
"""
import json
import os
import random
import struct
import sys

out = sys.argv[1]
rng = random.Random(46)
levels = []


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes(data))


def cell(tile, fx=0, fy=0, bank=0, prio=0):
    return [tile, fx, fy, bank, prio]


# --- nes ---------------------------------------------------------------------
metatiles = [[rng.randrange(256) for _ in range(4)] for _ in range(20)]
palettes = [rng.randrange(4) for _ in range(20)]
across, down = 12, 5
layout = [rng.randrange(20) for _ in range(across * down)]
write("nes.blocks.bin", [t for m in metatiles for t in m])
write("nes.palettes.bin", palettes)
write("nes.layout.bin", layout)
art = []
for t in range(3):
    pixels = [rng.randrange(4) for _ in range(64)]
    for plane in range(2):
        for y in range(8):
            art.append(sum(((pixels[y * 8 + x] >> plane) & 1) << (7 - x) for x in range(8)))
write("nes.art.bin", art)
grid = []
for y in range(down * 2):
    for x in range(across * 2):
        m = layout[(y // 2) * across + x // 2]
        # In columns: top-left, bottom-left, top-right, bottom-right.
        grid.append(cell(metatiles[m][(x % 2) * 2 + (y % 2)], bank=palettes[m]))
levels.append({"name": "nes", "preset": "nes", "across": across, "width": across * 2, "height": down * 2,
               "cells": grid, "artTiles": 3})

# --- s3k -----------------------------------------------------------------------
words = [[(rng.randrange(2) << 15) | (rng.randrange(4) << 13) | (rng.randrange(2) << 12) |
          (rng.randrange(2) << 11) | rng.randrange(2048) for _ in range(4)] for _ in range(30)]
write("s3k.blocks.bin", b"".join(struct.pack(">4H", *([0] * 4 if i == 0 else words[i - 1]))
                                 for i in range(31)))
chunks = []
for c in range(6):
    entries = []
    for _ in range(64):
        if rng.randrange(6) == 0:
            entries.append(0)
        else:
            entries.append((rng.randrange(16) << 12) | (rng.randrange(2) << 11) | (rng.randrange(2) << 10) |
                           (rng.randrange(30) + 1))
    chunks.append(entries)
write("s3k.chunks.bin", b"".join(struct.pack(">64H", *e) for e in [[0] * 64] + chunks))
fg_across, fg_rows, bg_across, bg_rows = 5, 3, 2, 2
fg = [[rng.randrange(7) for _ in range(fg_across)] for _ in range(fg_rows)]
fg[-1][-1] = 1
bg = [[rng.randrange(7) for _ in range(bg_across)] for _ in range(bg_rows)]
header = struct.pack(">4H", fg_across, bg_across, fg_rows, bg_rows)
pointers = b""
offset = 136
for r in range(32):
    fp = 0x8000 + offset + r * fg_across if r < fg_rows else 0
    bp = 0x8000 + offset + fg_rows * fg_across + r * bg_across if r < bg_rows else 0
    pointers += struct.pack(">2H", fp, bp)
write("s3k.layout.bin", header + pointers + bytes(v for row in fg for v in row) + bytes(v for row in bg for v in row))


def s3k_map(rows, n_across):
    w, h = n_across * 16, len(rows) * 16
    g = [cell(-1) for _ in range(w * h)]
    for cy, row in enumerate(rows):
        for cx, c in enumerate(row):
            if c == 0:
                continue
            for e, word in enumerate(chunks[c - 1]):
                n = word & 0x3FF
                if n == 0:
                    continue
                bfx, bfy = (word >> 10) & 1, (word >> 11) & 1
                bx, by = e % 8, e // 8
                for y in range(2):
                    for x in range(2):
                        sx, sy = (1 - x if bfx else x), (1 - y if bfy else y)
                        t = words[n - 1][sy * 2 + sx]
                        g[(cy * 16 + by * 2 + y) * w + cx * 16 + bx * 2 + x] = cell(
                            t & 0x7FF, ((t >> 11) & 1) ^ bfx, ((t >> 12) & 1) ^ bfy, (t >> 13) & 3, t >> 15)
    return w, h, g


w, h, g = s3k_map(fg, fg_across)
levels.append({"name": "s3k", "preset": "sonic3k", "across": 0, "width": w, "height": h, "cells": g,
               "background": {"width": 32, "height": 32, "cells": s3k_map(bg, bg_across)[2]}})

# --- zelda ---------------------------------------------------------------------
squares = [[rng.randrange(256) for _ in range(4)] for _ in range(64)]
square_palettes = [rng.randrange(4) for _ in range(64)]
write("zelda.blocks.bin", [t for s in squares for t in s])
write("zelda.palettes.bin", square_palettes)
columns = []
column_bytes = []
offsets = []
for c in range(40):
    col = []
    encoded = []
    while len(col) < 11:
        s = rng.randrange(64)
        twice = len(col) < 10 and rng.randrange(3) == 0
        b = s | (0x40 if twice else 0) | (0x80 if not col else 0)
        col += [s, s] if twice else [s]
        encoded.append(b)
    offsets.append(len(column_bytes))
    column_bytes += encoded
    columns.append(col)
write("zelda.columns.bin", column_bytes)
write("zelda.column_dirs.bin",
      b"".join(struct.pack("<H", offsets[16 * d] if 16 * d < len(offsets) else len(column_bytes)) for d in range(16)))
screens = [[rng.randrange(40) for _ in range(16)] for _ in range(5)]
# A screen byte is the column's directory x 16 + its place.
write("zelda.screens.bin", [c for s in screens for c in s])
screens_across, screen_rows = 3, 2
layout = [rng.randrange(5) for _ in range(screens_across * screen_rows)]
write("zelda.layout.bin", layout)
w, h = screens_across * 16 * 2, screen_rows * 11 * 2
g = [cell(-1) for _ in range(w * h)]
for i, n in enumerate(layout):
    k, l = divmod(i, screens_across)
    for m, c in enumerate(screens[n]):
        for r, s in enumerate(columns[c]):
            for y in range(2):
                for x in range(2):
                    g[(k * 22 + r * 2 + y) * w + (l * 16 + m) * 2 + x] = cell(squares[s][x * 2 + y],
                                                                               bank=square_palettes[s])
levels.append({"name": "zelda", "preset": "zelda", "across": screens_across, "width": w, "height": h, "cells": g})

# --- metroid -------------------------------------------------------------------
# Macros of 4 tile bytes in rows; structures are rows of a byte (count in the
# low four bits, 0 meaning 16; the column offset in the high four) and their
# macros, FF after the last; a room is 0, objects of 3 bytes (position yx,
# structure, palette) and FD; pointer tables of little-endian offsets; the
# world map 32 x 32 room numbers (FF none).
macros = [[rng.randrange(256) for _ in range(4)] for _ in range(30)]
write("metroid.blocks.bin", [t for m in macros for t in m])
structures = []
for _ in range(6):
    rows = []
    for _ in range(rng.randrange(1, 4)):
        count = rng.randrange(1, 17)
        rows.append((rng.randrange(3), [rng.randrange(30) for _ in range(count)]))
    structures.append(rows)
structure_bytes, structure_ptrs = [], b""
for rows in structures:
    structure_ptrs += struct.pack("<H", len(structure_bytes))
    for shift, ms in rows:
        structure_bytes += [(shift << 4) | (len(ms) & 15)] + ms
    structure_bytes.append(0xFF)
rooms = []
for _ in range(3):
    rooms.append([(rng.randrange(15) << 4 | rng.randrange(16), rng.randrange(6), rng.randrange(4))
                  for _ in range(rng.randrange(1, 5))])
room_bytes, room_ptrs = [], b""
for objects in rooms:
    room_ptrs += struct.pack("<H", len(room_bytes))
    room_bytes += [0] + [b for o in objects for b in o] + [0xFD, 0xFF]
world = [0xFF] * 1024
world[0], world[1], world[32 + 1] = 0, 2, 1
write("metroid.structures.bin", structure_bytes)
write("metroid.structure_ptrs.bin", structure_ptrs)
write("metroid.rooms.bin", room_bytes)
write("metroid.room_ptrs.bin", room_ptrs)
write("metroid.layout.bin", world)
w, h = 2 * 16 * 2, 2 * 15 * 2
placed = {}
for ry in range(2):
    for rx in range(2):
        c = world[ry * 32 + rx]
        if c == 0xFF:
            continue
        for pos, t, pal in rooms[c]:
            py, px = pos >> 4, pos & 15
            for r, (shift, ms) in enumerate(structures[t]):
                for m, macro in enumerate(ms):
                    x, y = px + shift + m, py + r
                    if x < 16 and y < 15:
                        placed[(rx * 16 + x, ry * 15 + y)] = (macro, pal)
g = [cell(-1) for _ in range(w * h)]
for (mx, my), (macro, pal) in placed.items():
    for y in range(2):
        for x in range(2):
            g[(my * 2 + y) * w + mx * 2 + x] = cell(macros[macro][y * 2 + x], bank=pal)
levels.append({"name": "metroid", "preset": "metroid", "across": 0, "width": w, "height": h, "cells": g})

with open(os.path.join(out, "expected.json"), "w") as f:
    json.dump({"levels": levels}, f)
