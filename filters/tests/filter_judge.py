#!/usr/bin/python3
"""Outside judge for the filter tests: works out a filter with scipy/Pillow.

Usage: filter_judge.py OP WIDTH HEIGHT IN.raw OUT.raw [numbers...]
IN.raw and OUT.raw hold RGB bytes, row by row.
  blur R           three box blurs of radius R (window cut to the picture)
  unsharp A R      v + (v - blur_R(v)) * A / 100
  levels IB IW G OB OW   the levels ramp on every channel
  grey             Pillow's convert("L") spread back to three channels
  cube N PATH      writes a graded N-step .cube table to PATH (OUT.raw unused)
"""
import sys

import numpy as np
from PIL import Image
from scipy import ndimage


def box3(img, r):
    out = img.astype(np.float64)
    ones = np.ones(img.shape[:2], dtype=np.float64)
    for _ in range(3):
        for axis in (1, 0):
            s = ndimage.uniform_filter1d(out, 2 * r + 1, axis=axis, mode="constant", cval=0.0)
            n = ndimage.uniform_filter1d(ones, 2 * r + 1, axis=axis, mode="constant", cval=0.0)
            out = s / n[..., None]
    return out


def main():
    op, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    src, dst = sys.argv[4], sys.argv[5]
    args = [float(a) for a in sys.argv[6:]] if op != "cube" else sys.argv[6:]
    if op == "cube":
        n, path = int(args[0]), args[1]
        with open(path, "w") as f:
            f.write("# graded test table\nTITLE \"judge\"\nLUT_3D_SIZE %d\n" % n)
            for b in range(n):
                for g in range(n):
                    for r in range(n):
                        x, y, z = r / (n - 1), g / (n - 1), b / (n - 1)
                        f.write("%.6f %.6f %.6f\n" % (x ** 0.5, (y + z) / 2, 1 - x * z))
        return
    img = np.frombuffer(open(src, "rb").read(), dtype=np.uint8).reshape(h, w, 3)
    if op == "blur":
        out = box3(img, int(args[0]))
    elif op == "unsharp":
        blurred = box3(img, int(args[1]))
        out = img + (img - blurred) * args[0] / 100.0
    elif op == "levels":
        ib, iw, gamma, ob, ow = args
        t = np.clip((np.arange(256) - ib) / (iw - ib), 0, 1)
        table = np.clip(np.floor((ow - ob) * t ** (1 / gamma) + ob + 0.5), 0, 255)
        out = table[img]
    elif op == "grey":
        grey = np.asarray(Image.fromarray(img, "RGB").convert("L"))
        out = np.repeat(grey[..., None], 3, axis=2)
    else:
        raise SystemExit("unknown op " + op)
    with open(dst, "wb") as f:
        f.write(np.clip(np.floor(out + 0.5), 0, 255).astype(np.uint8).tobytes())


main()
