"""Pillow's showing of animated GIF files, for the GIF writer's tests.

  gif_shown_pillow.py FILE...   prints one JSON list, an entry a file: the
                                loop count, and for every frame its duration
                                (ms) and the frame as Pillow shows it, as
                                RGBA bytes in hex, every see-through pixel
                                given as 00000000

Pillow draws each frame over what the frame before left, as a player does.
"""
import json
import sys

from PIL import Image, ImageSequence


def describe(path):
    im = Image.open(path)
    entry = {"loop": im.info.get("loop", -1), "frames": []}
    for frame in ImageSequence.Iterator(im):
        rgba = bytearray(frame.convert("RGBA").tobytes())
        for at in range(0, len(rgba), 4):
            if rgba[at + 3] == 0:
                rgba[at:at + 4] = b"\0\0\0\0"
        entry["frames"].append({"duration": frame.info.get("duration", -1), "rgba": bytes(rgba).hex()})
    return entry


if __name__ == "__main__":
    print(json.dumps([describe(path) for path in sys.argv[1:]]))
