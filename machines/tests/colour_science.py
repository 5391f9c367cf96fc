#!/usr/bin/env python3
"""Colour pairs with their L*a*b* and CIEDE2000 difference as scikit-image
computes them, and their Oklab from the published matrices, one pair a line:
r1 g1 b1 r2 g2 b2 L1 a1 b1 L2 a2 b2 dE00 okL1 oka1 okb1 (sRGB bytes, then
numbers with 12 decimals). The pairs come from a fixed seed, and the first ones
are the corners of the colour cube."""
import random
import sys

import numpy as np
from skimage.color import deltaE_ciede2000, rgb2lab

def linear(c):
    c = c / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)

def oklab(rgb):
    r, g, b = linear(np.asarray(rgb, dtype=np.float64))
    l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b
    m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b
    s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b
    l, m, s = np.cbrt(l), np.cbrt(m), np.cbrt(s)
    return (0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)

rng = random.Random(1931)
corners = [(r, g, b) for r in (0, 255) for g in (0, 255) for b in (0, 255)]
pairs = [(corners[i], corners[(i + 3) % 8]) for i in range(8)]
while len(pairs) < 300:
    pairs.append((tuple(rng.randrange(256) for _ in range(3)), tuple(rng.randrange(256) for _ in range(3))))
for c1, c2 in pairs:
    lab1 = rgb2lab(np.array([[c1]], dtype=np.float64) / 255.0)[0, 0]
    lab2 = rgb2lab(np.array([[c2]], dtype=np.float64) / 255.0)[0, 0]
    d = float(deltaE_ciede2000(lab1, lab2))
    ok = oklab(c1)
    numbers = list(lab1) + list(lab2) + [d] + list(ok)
    sys.stdout.write(" ".join(str(v) for v in c1 + c2) + " " + " ".join("%.12f" % v for v in numbers) + "\n")
