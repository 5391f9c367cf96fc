"""Pillow's side of the GIF tests.

  gif_pillow.py describe FILE   prints JSON: the screen size, each frame's
                                duration in ms, and the first frame's colour
                                numbers and palette as Pillow decodes them
  gif_pillow.py make FILE       writes an animation with Pillow's encoder:
                                frames of their own durations and disposals,
                                a see-through colour and cropped frames
"""
import json
import sys

from PIL import Image, ImageSequence


def describe(path):
    im = Image.open(path)
    first = {"mode": im.mode, "indices": list(im.getdata()), "palette": (im.getpalette() or [])}
    durations = [frame.info.get("duration", 0) for frame in ImageSequence.Iterator(im)]
    print(json.dumps({"width": im.size[0], "height": im.size[1], "durations": durations, "first": first}))


def make(path):
    palette = [0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 128, 64, 0, 90, 90, 90]
    frames = []
    for k in range(5):
        im = Image.new("P", (48, 36), 0)
        im.putpalette(palette)
        px = im.load()
        for y in range(36):
            for x in range(48):
                px[x, y] = 1 + (x // 6 + y // 6) % 3
        for y in range(4 + k * 3, 14 + k * 3):
            for x in range(5 + k * 6, 20 + k * 6):
                px[x, y] = 4 + (x + y + k) % 4
        for y in range(30, 36):
            for x in range(0, 10 + 7 * k):
                px[x, y] = 0  # the see-through colour
        frames.append(im)
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=[30, 0, 10, 120, 1000],
                   disposal=[1, 2, 3, 1, 2], transparency=0, loop=0, optimize=False)


if __name__ == "__main__":
    {"describe": describe, "make": make}[sys.argv[1]](sys.argv[2])
