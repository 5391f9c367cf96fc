"""Pillow's side of the GIF tests.

  gif_pillow.py describe FILE   prints JSON: the screen size, each frame's
                                duration in ms, and the first frame's colour
                                numbers and palette as Pillow decodes them
  gif_pillow.py make FILE       writes an animation with Pillow's encoder:
                                frames of their own durations and disposals,
                                a see-through colour and cropped frames
  gif_pillow.py opaque FOLDER   writes pictures that name no see-through
                                colour: still.gif (GIF87a), anim.gif (frames
                                over a background of colour 0), all256.png
                                (256 different colours, every one used) and
                                twin256.png (256 used, two of one colour)
  gif_pillow.py rgba FILE...    prints JSON: for each file the hex RGBA of
                                every frame as Pillow shows it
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


def opaque(folder):
    still = Image.new("P", (32, 16), 0)
    still.putpalette([0, 0, 0, 200, 30, 30, 30, 200, 30, 250, 250, 250])
    px = still.load()
    for y in range(16):
        for x in range(32):
            px[x, y] = (x // 4 + y // 4) % 4
    still.save(folder + "/still.gif")
    with open(folder + "/still.gif", "r+b") as f:
        assert f.read(6) in (b"GIF87a", b"GIF89a")
        f.seek(0)
        f.write(b"GIF87a")  # no extension follows: a sound GIF87a
    frames = []
    palette = [0, 0, 0] + [(i * 37) % 256 for i in range(3, 48)]
    for k in range(6):
        im = Image.new("P", (60, 40), 0)
        im.putpalette(palette)
        px = im.load()
        for y in range(40):
            for x in range(60):
                if (x // 5 + y // 5) % 2:
                    px[x, y] = 1 + (x // 5) % 5
        for y in range(10):
            for x in range(10):
                px[4 + k * 8 + x, 15 + y] = 0 if (x + y) % 3 == 0 else 7 + k % 4
        frames.append(im)
    frames[0].save(folder + "/anim.gif", save_all=True, append_images=frames[1:], duration=100, loop=0)
    for name, twin in (("all256.png", False), ("twin256.png", True)):
        im = Image.new("P", (16, 16))
        entries = []
        for i in range(256):
            entries += [i, (i * 7) % 256, 255 - i]
        if twin:
            entries[255 * 3:256 * 3] = entries[0:3]
        im.putpalette(entries)
        im.putdata(list(range(256)))
        im.save(folder + "/" + name)


def rgba(paths):
    print(json.dumps([[frame.convert("RGBA").tobytes().hex() for frame in ImageSequence.Iterator(Image.open(p))]
                      for p in paths]))


if __name__ == "__main__":
    if sys.argv[1] == "rgba":
        rgba(sys.argv[2:])
    else:
        {"describe": describe, "make": make, "opaque": opaque}[sys.argv[1]](sys.argv[2])
