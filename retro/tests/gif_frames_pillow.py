"""Pillow's reading of GIF files, for the GIF writer's tests.

  gif_frames_pillow.py FILE...   prints one JSON list, an entry a file: the
                                 screen size, the loop count, and for every
                                 frame its mode, duration (ms), disposal,
                                 see-through index, and its pixels as hex:
                                 colour numbers with the palette for a "P"
                                 frame, else RGB or RGBA bytes as shown

Frames keep their colour numbers while they use the global table; a frame
with a table of its own comes out in colours, drawn over what the frame
before left.
"""
import json
import sys

from PIL import GifImagePlugin, Image, ImageSequence


def describe(path):
    GifImagePlugin.LOADING_STRATEGY = GifImagePlugin.LoadingStrategy.RGB_AFTER_DIFFERENT_PALETTE_ONLY
    im = Image.open(path)
    entry = {"width": im.size[0], "height": im.size[1], "loop": im.info.get("loop", -1), "frames": []}
    for frame in ImageSequence.Iterator(im):
        frame.load()
        item = {
            "mode": frame.mode,
            "duration": frame.info.get("duration", -1),
            "disposal": getattr(frame, "disposal_method", -1),
            "transparency": frame.info.get("transparency", -1),
            "pixels": frame.tobytes().hex(),
        }
        if frame.mode == "P":
            item["palette"] = bytes(frame.getpalette() or []).hex()
        entry["frames"].append(item)
    return entry


if __name__ == "__main__":
    print(json.dumps([describe(path) for path in sys.argv[1:]]))
