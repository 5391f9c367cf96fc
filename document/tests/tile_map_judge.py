"""Makes a palette picture from a known tile set and map, for the test that
turns pictures back into tile maps.

Usage: tile_map_judge.py OUT_DIR SEED

Writes OUT_DIR/picture.png (8-bit palette, colour 0 see-through) and
OUT_DIR/expected.json: the tile size, the map's columns and rows, every
tile's pixels drawn in each of the eight orientations, and each cell's tile
and orientation. An orientation is flip_x + 2 * flip_y + 4 * turn: the tile is
turned 90 degrees clockwise first, then mirrored. Pillow draws the cells;
nothing here comes from the program.

Exits with status 3 when Pillow is missing.
"""
import json
import random
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit(3)

TILE = 8
COLUMNS, ROWS = 16, 12
TILES = 24
COLOURS = 12


def oriented(tile_image, orientation):
    img = tile_image
    if orientation & 4:
        img = img.transpose(Image.Transpose.ROTATE_270)  # 90 degrees clockwise
    if orientation & 1:
        img = img.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
    if orientation & 2:
        img = img.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
    return img


def main():
    out_dir, seed = sys.argv[1], int(sys.argv[2])
    rng = random.Random(seed)
    palette = [0, 0, 0]
    for _ in range(1, 256):
        palette += [rng.randrange(256) for _ in range(3)]

    tiles, seen = [], set()
    while len(tiles) < TILES:
        img = Image.new("P", (TILE, TILE))
        img.putdata([rng.randrange(COLOURS) for _ in range(TILE * TILE)])
        views = [tuple(oriented(img, o).getdata()) for o in range(8)]
        # Only tiles that no orientation makes into themselves or another tile.
        if len(set(views)) != 8 or any(v in seen for v in views):
            continue
        seen.update(views)
        tiles.append(img)

    cells = [(k, rng.randrange(8)) for k in range(TILES)]
    cells += [(rng.randrange(TILES), rng.randrange(8)) for _ in range(COLUMNS * ROWS - TILES)]
    rng.shuffle(cells)

    picture = Image.new("P", (COLUMNS * TILE, ROWS * TILE))
    picture.putpalette(palette)
    for i, (tile, orientation) in enumerate(cells):
        x, y = (i % COLUMNS) * TILE, (i // COLUMNS) * TILE
        picture.paste(oriented(tiles[tile], orientation), (x, y))
    picture.save(out_dir + "/picture.png", transparency=0)

    expected = {
        "tileWidth": TILE,
        "tileHeight": TILE,
        "columns": COLUMNS,
        "rows": ROWS,
        "tiles": [[list(oriented(t, o).getdata()) for o in range(8)] for t in tiles],
        "cells": [[t, o] for t, o in cells],
    }
    with open(out_dir + "/expected.json", "w") as f:
        json.dump(expected, f)


if __name__ == "__main__":
    main()
