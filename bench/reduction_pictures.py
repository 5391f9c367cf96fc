#!/usr/bin/python3
"""Writes the true-colour pictures of the colour-reduction benchmark as PNG
files into the folder given and prints their paths, one a line.

Photos: python3-skimage's test images. Pixel art: a sheet of small icons
from Debian's icon themes, each scaled up 4 times by repeating pixels, and
the skimage logo and GIMP's mascot. Pictures whose package is missing are
left out.
"""
import glob
import os
import sys

from PIL import Image


def photos():
    try:
        from skimage import data
    except ImportError:
        return
    for name in ("astronaut", "chelsea", "coffee", "rocket", "hubble_deep_field", "retina", "logo"):
        try:
            pixels = getattr(data, name)()
        except Exception:  # an image that needs a download is left out
            continue
        yield name, Image.fromarray(pixels).convert("RGBA")


def icon_sheet():
    icons = sorted(glob.glob("/usr/share/icons/*/32x32/*/*.png"))
    icons = [p for p in icons if "symbolic" not in p][:64]
    if not icons:
        return
    sheet = Image.new("RGBA", (8 * 32, ((len(icons) + 7) // 8) * 32), (255, 255, 255, 255))
    for i, path in enumerate(icons):
        icon = Image.open(path).convert("RGBA").resize((32, 32), Image.NEAREST)
        sheet.alpha_composite(icon, (i % 8 * 32, i // 8 * 32))
    yield "icons", sheet.resize((sheet.width * 4, sheet.height * 4), Image.NEAREST)


def debian_files():
    for path in ("/usr/share/gimp/2.0/images/wilber.png", "/usr/share/pixmaps/debian-logo.png"):
        if os.path.exists(path):
            yield os.path.splitext(os.path.basename(path))[0], Image.open(path).convert("RGBA")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for source in (photos(), icon_sheet(), debian_files()):
        for name, picture in source:
            path = os.path.join(out, name + ".png")
            picture.save(path)
            print(path)


if __name__ == "__main__":
    main()
