"""Prints what Pillow reads from each picture file named: a JSON list of
{mode, w, h, indices (hex, palette pictures only), rgb (hex)}."""
import json
import sys

from PIL import Image

out = []
for path in sys.argv[1:]:
    try:
        im = Image.open(path)
        im.load()
        d = {"mode": im.mode, "w": im.size[0], "h": im.size[1]}
        if im.mode == "P":
            d["indices"] = bytes(im.getdata()).hex()
        d["rgb"] = im.convert("RGB").tobytes().hex()
    except Exception as e:  # noqa: BLE001 - the test shows what went wrong
        d = {"error": str(e)}
    out.append(d)
print(json.dumps(out))
