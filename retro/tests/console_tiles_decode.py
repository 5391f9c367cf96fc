#!/usr/bin/python3
"""Reads Mega Drive and SNES tile data back, written from the consoles'
published layouts alone: the VDP's 4-bit packed tiles, plane name-table words
and CRAM words, and the PPU's planar tiles, background map screens and CGRAM
words.

Usage, one file a run, the answer as lines of decimal numbers:
  md-tiles FILE             a line a tile: its 64 colour numbers, rows from the top
  snes-tiles BITS FILE      the same for 2, 4 or 8 bits a pixel
  md-plane FILE             a line a name-table word: tile hflip vflip palette priority
  snes-map WIDTH HEIGHT FILE
                            a line a map cell in reading order (tile hflip vflip
                            palette priority), then "padding N": how many places of
                            the 32 x 32 screens outside the map aren't 0
  md-cram FILE              a line a word: red green blue (0-7) and the unused bits
  snes-cgram FILE           a line a word: red green blue (0-31) and bit 15
Anything malformed ends with "error ..." and exit status 1.
"""
import sys


def fail(why):
    print("error " + why)
    sys.exit(1)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def md_tiles(data):
    # 32 bytes a tile: 8 rows of 4 bytes, each byte two pixels, the left one
    # in the high nibble.
    if len(data) % 32:
        fail("tile data of %d bytes" % len(data))
    out = []
    for t in range(0, len(data), 32):
        pixels = []
        for b in data[t:t + 32]:
            pixels += [b >> 4, b & 15]
        out.append(pixels)
    return out


def snes_tiles(data, bits):
    # Planes come in pairs: 8 rows of (plane 2k byte, plane 2k+1 byte), then
    # the next pair; bit 7 of each byte is the leftmost pixel.
    size = 8 * bits
    if bits not in (2, 4, 8) or len(data) % size:
        fail("tile data of %d bytes at %d bits" % (len(data), bits))
    out = []
    for t in range(0, len(data), size):
        tile = data[t:t + size]
        pixels = [0] * 64
        for plane in range(bits):
            pair, upper = divmod(plane, 2)
            for row in range(8):
                byte = tile[pair * 16 + row * 2 + upper]
                for column in range(8):
                    if byte & (0x80 >> column):
                        pixels[row * 8 + column] |= 1 << plane
        out.append(pixels)
    return out


def md_entry(word):
    # Name table: priority 15, palette 14-13, vflip 12, hflip 11, tile 10-0.
    return [word & 0x7FF, word >> 11 & 1, word >> 12 & 1, word >> 13 & 3, word >> 15 & 1]


def snes_entry(word):
    # BG map: vflip 15, hflip 14, priority 13, palette 12-10, tile 9-0.
    return [word & 0x3FF, word >> 14 & 1, word >> 15 & 1, word >> 10 & 7, word >> 13 & 1]


def words(data, big):
    if len(data) % 2:
        fail("odd length %d" % len(data))
    order = "big" if big else "little"
    return [int.from_bytes(data[i:i + 2], order) for i in range(0, len(data), 2)]


def snes_map(data, width, height):
    across = (width + 31) // 32
    down = (height + 31) // 32
    entries = words(data, False)
    if len(entries) != across * down * 1024:
        fail("%d entries for %d x %d screens" % (len(entries), across, down))
    cells = [None] * (width * height)
    padding = 0
    for screen in range(across * down):
        sy, sx = divmod(screen, across)
        for place in range(1024):
            row, column = divmod(place, 32)
            x, y = sx * 32 + column, sy * 32 + row
            word = entries[screen * 1024 + place]
            if x < width and y < height:
                cells[y * width + x] = snes_entry(word)
            elif word:
                padding += 1
    return cells, padding


def main(argv):
    if len(argv) < 3:
        fail("usage")
    kind = argv[1]
    lines = []
    if kind == "md-tiles":
        lines = md_tiles(read(argv[2]))
    elif kind == "snes-tiles":
        lines = snes_tiles(read(argv[3]), int(argv[2]))
    elif kind == "md-plane":
        lines = [md_entry(w) for w in words(read(argv[2]), True)]
    elif kind == "snes-map":
        cells, padding = snes_map(read(argv[4]), int(argv[2]), int(argv[3]))
        lines = cells + [["padding", padding]]
    elif kind == "md-cram":
        # 0000 BBB0 GGG0 RRR0
        lines = [[w >> 1 & 7, w >> 5 & 7, w >> 9 & 7, w & 0xF111] for w in words(read(argv[2]), True)]
    elif kind == "snes-cgram":
        # 0BBBBBGG GGGRRRRR
        lines = [[w & 31, w >> 5 & 31, w >> 10 & 31, w >> 15] for w in words(read(argv[2]), False)]
    else:
        fail("unknown kind " + kind)
    for line in lines:
        print(" ".join(str(v) for v in line))


if __name__ == "__main__":
    main(sys.argv)
