#!/usr/bin/python3
"""Checks a picture against a colour-cell rule, on its own reading of the
PNG: every cell of CW x CH pixels (clipped at the edges) may hold at most N
distinct RGB colours. With --bright, also that the colours other than black
come from one brightness half (every channel 0 or 215, or every channel 0
or 255). Prints the number of cells that break the rule."""
import argparse

from PIL import Image

p = argparse.ArgumentParser()
p.add_argument("png")
p.add_argument("cw", type=int)
p.add_argument("ch", type=int)
p.add_argument("n", type=int)
p.add_argument("--bright", action="store_true")
a = p.parse_args()

img = Image.open(a.png).convert("RGB")
w, h = img.size
px = img.load()
bad = 0
for cy in range(0, h, a.ch):
    for cx in range(0, w, a.cw):
        colours = {px[x, y] for y in range(cy, min(cy + a.ch, h)) for x in range(cx, min(cx + a.cw, w))}
        broken = len(colours) > a.n
        if a.bright:
            halves = {max(c) for c in colours if c != (0, 0, 0)}
            broken = broken or len(halves) > 1
        bad += broken
print(bad)
