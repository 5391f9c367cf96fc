#!/usr/bin/python3
"""Cuts every frame of a packed sprite sheet out of the sheet picture with
Pillow, as an engine would from a TexturePacker JSON (hash) data file, and
compares it with the sprite's own picture.

usage: sheet_cut_pillow.py SHEET.png DATA.json SPRITES_FOLDER

Each frame is cut from the sheet as the engines' published loaders cut it
(PixiJS's Spritesheet parser, Phaser 3's JSON parsers): "frame" gives the
frame's size upright, so a "rotated" frame, stored turned a quarter
clockwise, takes "frame"'s "h" columns by its "w" rows of the sheet and is
turned back anticlockwise; the
result goes into a see-through picture of "sourceSize" at the top-left given
by "spriteSourceSize". When the frame has "vertices" (packed by outlines,
where neighbouring rectangles may overlap), only the pixels whose centres lie
inside that polygon are taken. The sprite's own picture is
SPRITES_FOLDER/<frame name>.png. Prints one line per frame, "ok NAME" or
"bad NAME: why", then "frames N".
"""
import json
import sys

from PIL import Image

ROTATE_BACK = getattr(Image, "Transpose", Image).ROTATE_90  # anticlockwise


def inside(poly, x, y):
    """Even-odd rule for the point (x, y)."""
    result = False
    n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            cross = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < cross:
                result = not result
    return result


def main():
    sheet = Image.open(sys.argv[1]).convert("RGBA")
    with open(sys.argv[2], encoding="utf-8") as f:
        data = json.load(f)
    folder = sys.argv[3]
    frames = data["frames"]
    if isinstance(frames, dict):
        frames = [dict(v, filename=k) for k, v in frames.items()]
    meta = data.get("meta", {}).get("size", {})
    if meta and (meta.get("w"), meta.get("h")) != sheet.size:
        print("bad sheet: the data says %sx%s, the picture is %sx%s" % (meta.get("w"), meta.get("h"), *sheet.size))
    for fr in frames:
        name = fr["filename"]
        r = fr["frame"]
        across, down = (r["h"], r["w"]) if fr.get("rotated") else (r["w"], r["h"])
        piece = sheet.crop((r["x"], r["y"], r["x"] + across, r["y"] + down))
        if fr.get("rotated"):
            piece = piece.transpose(ROTATE_BACK)
        size = fr["sourceSize"]
        at = fr["spriteSourceSize"]
        whole = Image.new("RGBA", (size["w"], size["h"]), (0, 0, 0, 0))
        whole.paste(piece, (at["x"], at["y"]))
        if "vertices" in fr:
            poly = fr["vertices"]
            px = whole.load()
            for y in range(whole.height):
                for x in range(whole.width):
                    if not inside(poly, x + 0.5, y + 0.5):
                        px[x, y] = (0, 0, 0, 0)
        own = Image.open("%s/%s.png" % (folder, name)).convert("RGBA")
        if own.size != whole.size:
            print("bad %s: size %s, its picture is %s" % (name, whole.size, own.size))
        elif list(own.getdata()) != list(whole.getdata()):
            diff = sum(1 for a, b in zip(own.getdata(), whole.getdata()) if a != b)
            print("bad %s: %d pixels differ" % (name, diff))
        else:
            print("ok %s" % name)
    print("frames %d" % len(frames))


if __name__ == "__main__":
    main()
