"""Outside judges of the files the export rows write.

For each file named, prints one JSON object of a list (in order):
  pillow: {mode, w, h, frames, indices (hex, palette pictures), rgb (hex)}
          or {error}; a file Pillow can't read (IFF ILBM) goes through
          netpbm's ilbmtoppm first when that is installed
  magick: {w, h, rgb (hex)} of ImageMagick's first picture, or {error}
A file name may be given as "magick-only:PATH" or "pillow-only:PATH".
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

CONVERT = "/usr/local/bin/convert"


def pillow(path):
    try:
        if path.lower().endswith((".iff", ".lbm")):
            tool = shutil.which("ilbmtoppm")
            if not tool:
                return {"error": "ilbmtoppm is not installed"}
            with tempfile.NamedTemporaryFile(suffix=".ppm", delete=False) as f:
                ppm = f.name
            with open(path, "rb") as src, open(ppm, "wb") as dst:
                subprocess.run([tool], stdin=src, stdout=dst, stderr=subprocess.DEVNULL, check=True)
            try:
                return pillow(ppm)
            finally:
                os.unlink(ppm)
        im = Image.open(path)
        frames = getattr(im, "n_frames", 1)
        im.seek(0)
        im.load()
        d = {"mode": im.mode, "w": im.size[0], "h": im.size[1], "frames": frames}
        if im.mode == "P":
            d["indices"] = bytes(im.getdata()).hex()
        d["rgb"] = im.convert("RGB").tobytes().hex()
        return d
    except Exception as e:  # noqa: BLE001 - the test shows what went wrong
        return {"error": str(e)}


def magick(path):
    if not os.path.exists(CONVERT):
        return {"error": "ImageMagick is not installed"}
    try:
        size = subprocess.run([CONVERT, path + "[0]", "-format", "%w %h", "info:"], capture_output=True, check=True)
        w, h = (int(v) for v in size.stdout.split())
        rgb = subprocess.run([CONVERT, path + "[0]", "-depth", "8", "rgb:-"], capture_output=True, check=True)
        return {"w": w, "h": h, "rgb": rgb.stdout.hex()}
    except Exception as e:  # noqa: BLE001
        return {"error": str(e)}


out = []
for arg in sys.argv[1:]:
    which, _, path = arg.partition(":") if arg.startswith(("magick-only:", "pillow-only:")) else ("", "", arg)
    entry = {}
    if which != "magick-only":
        entry["pillow"] = pillow(path)
    if which != "pillow-only":
        entry["magick"] = magick(path)
    out.append(entry)
print(json.dumps(out))
