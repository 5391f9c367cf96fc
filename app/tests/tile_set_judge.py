#!/usr/bin/python3
"""Outside judge of the tile-set maker's reduction, with Pillow, numpy and
scikit-image.

    tile_set_judge.py make FOLDER
        Writes the fixture pictures as PNG files into FOLDER and prints one
        line a picture: "NAME PATH TILE_WIDTH TILE_HEIGHT". Pixel-art levels
        are laid out from the tile sets of Debian's tiled examples (random
        cells, runs of one tile and mirrored tiles); photos are scikit-image's
        test images, one of a size that isn't a multiple of the tile.

    tile_set_judge.py judge ORIGINAL REBUILT TILE_WIDTH TILE_HEIGHT
        Prints one JSON object: "exact_tiles", the number of different tiles
        of ORIGINAL found by a plain exact-duplicate finder (tiles compared
        byte for byte, the ragged right and bottom cells padded); and between
        ORIGINAL and REBUILT, "ciede2000" the mean CIEDE2000 difference a
        pixel, "cie76" the mean CIE76 (Euclidean L*a*b*) difference a pixel
        and "most_pixels_changed" the most pixels that differ within one cell.
"""
import json
import random
import sys

import numpy as np
from PIL import Image
from skimage import color

EXAMPLES = "/usr/share/doc/tiled/examples/"


def cut_tiles(path, size, spacing=0, margin=0):
    sheet = Image.open(path).convert("RGB")
    tiles = []
    y = margin
    while y + size <= sheet.height:
        x = margin
        while x + size <= sheet.width:
            tiles.append(sheet.crop((x, y, x + size, y + size)))
            x += size + spacing
        y += size + spacing
    return tiles


def lay_out(tiles, size, columns, rows, seed):
    rnd = random.Random(seed)
    level = Image.new("RGB", (columns * size, rows * size))
    # A few tiles are common (ground), the rest sprinkled; runs repeat a tile.
    common = rnd.sample(range(len(tiles)), min(4, len(tiles)))
    for r in range(rows):
        c = 0
        while c < columns:
            index = rnd.choice(common) if rnd.random() < 0.6 else rnd.randrange(len(tiles))
            tile = tiles[index]
            if rnd.random() < 0.15:
                tile = tile.transpose(Image.FLIP_LEFT_RIGHT)
            for _ in range(rnd.randint(1, 4)):
                if c < columns:
                    level.paste(tile, (c * size, r * size))
                    c += 1
    return level


def make(folder):
    import os
    os.makedirs(folder, exist_ok=True)
    pictures = [
        ("level_buch", lay_out(cut_tiles(EXAMPLES + "buch-outdoor.png", 16), 16, 60, 40, 1), 16),
        ("level_desert", lay_out(cut_tiles(EXAMPLES + "tmw_desert_spacing.png", 32, 1, 1), 32, 30, 20, 2), 32),
        ("level_sewer", lay_out(cut_tiles(EXAMPLES + "sewer_tileset.png", 24), 24, 40, 25, 3), 24),
    ]
    from skimage import data
    pictures.append(("photo_astronaut", Image.fromarray(data.astronaut()), 8))
    pictures.append(("photo_chelsea", Image.fromarray(data.chelsea()), 8))  # 451 x 300: ragged cells
    for name, picture, size in pictures:
        path = os.path.join(folder, name + ".png")
        picture.convert("RGB").save(path)
        print(name, path, size, size)


def padded(pixels, tw, th):
    h, w = pixels.shape[:2]
    rows, columns = -(-h // th), -(-w // tw)
    out = np.zeros((rows * th, columns * tw, 3), dtype=np.uint8)
    out[:h, :w] = pixels
    return out, rows, columns


def judge(original, rebuilt, tw, th):
    a = np.asarray(Image.open(original).convert("RGB"))
    b = np.asarray(Image.open(rebuilt).convert("RGB"))
    pa, rows, columns = padded(a, tw, th)
    cells = pa.reshape(rows, th, columns, tw, 3).transpose(0, 2, 1, 3, 4).reshape(rows * columns, -1)
    exact = len({cell.tobytes() for cell in cells})
    la = color.rgb2lab(a)
    lb = color.rgb2lab(b)
    de2000 = float(np.mean(color.deltaE_ciede2000(la, lb)))
    de76 = float(np.mean(np.sqrt(np.sum((la - lb) ** 2, axis=2))))
    differ = np.any(a != b, axis=2).astype(np.int32)
    pd, _, _ = padded(np.repeat(differ[:, :, None], 3, axis=2).astype(np.uint8), tw, th)
    per_cell = pd[:, :, 0].reshape(rows, th, columns, tw).sum(axis=(1, 3))
    print(json.dumps({"exact_tiles": exact, "ciede2000": de2000, "cie76": de76,
                      "most_pixels_changed": int(per_cell.max())}))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        judge(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
