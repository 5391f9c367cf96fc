#!/usr/bin/python3
"""Writes photo_fixture.png: a 120 x 80 picture with the traits of a photo
(smooth sky, soft shapes, fine noise, thousands of colours), used by the
conversion and colour-cell tests. Run once; the file is kept in the tree."""
import math
import random
import sys

from PIL import Image

W, H = 120, 80
random.seed(19)
img = Image.new("RGB", (W, H))
px = img.load()
for y in range(H):
    for x in range(W):
        t = y / H
        r, g, b = 90 + 100 * t, 140 + 60 * t, 235 - 80 * t  # sky
        hill = 48 + 9 * math.sin(x / 11.0) + 4 * math.sin(x / 3.7)
        if y > hill:
            k = (y - hill) / (H - hill)
            r, g, b = 40 + 90 * k, 110 + 40 * math.sin(x / 7.0), 30 + 20 * k
        d = math.hypot(x - 88, y - 20)
        if d < 11:  # a sun with a soft edge
            s = min(1.0, (11 - d) / 3)
            r, g, b = r + (255 - r) * s, g + (220 - g) * s, b + (90 - b) * s
        n = random.uniform(-9, 9)
        px[x, y] = tuple(max(0, min(255, int(v + n))) for v in (r, g, b))
img.save(sys.argv[1] if len(sys.argv) > 1 else "photo_fixture.png")
