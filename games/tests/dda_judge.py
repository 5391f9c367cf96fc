#!/usr/bin/env python3
"""A reference grid raycaster (DDA, as published for grid-based first-person
views) and the Mode 7 projection, written in numpy apart from the program.

Input file, whitespace separated:
  raycast: "R" mapW mapH tileW tileH then mapW*mapH tile numbers, then the
           camera x y angle fov distance w
  mode7:   "M" mapW mapH tileW tileH then the tiles, then x y angle fov height
           horizon w h; tile t's pixel (px, py) is colour t*1000 + py*tileW + px
Output: raycast: one line per column "distance side texX tile";
        mode7: one line per pixel row, the colours (-1 for outside, -2 sky).
"""
import math
import sys

import numpy as np


def raycast(tok):
    mw, mh, tw, th = (int(v) for v in tok[:4])
    tiles = np.array([int(v) for v in tok[4:4 + mw * mh]], dtype=np.int64).reshape(mh, mw)
    x, y, angle, fov, dist, w = (float(v) for v in tok[4 + mw * mh:])
    w = int(w)
    pos = np.array([x / tw, y / th])
    a = angle * math.pi / 180
    direction = np.array([math.cos(a), math.sin(a)])
    t = math.tan(fov * math.pi / 360)
    plane = np.array([-math.sin(a) * t, math.cos(a) * t])
    maxd = max(dist, 1.0)
    out = []
    for c in range(w):
        cam = (c + 0.5) * 2 / w - 1
        ray = direction + plane * cam
        cell = np.floor(pos).astype(np.int64)
        delta = np.array([1e30 if ray[i] == 0 else abs(1 / ray[i]) for i in range(2)])
        step = np.where(ray < 0, -1, 1)
        side_dist = np.where(ray < 0, (pos - cell) * delta, (cell + 1 - pos) * delta)
        hit = None
        while True:
            if maxd <= min(side_dist[0], side_dist[1]):
                break
            axis = 1 if side_dist[1] <= side_dist[0] else 0
            side_dist[axis] += delta[axis]
            cell[axis] += step[axis]
            cx, cy = int(cell[0]), int(cell[1])
            if 0 <= cx < mw and 0 <= cy < mh and tiles[cy, cx] != -1:
                d = max(0.0001, side_dist[axis] - delta[axis])
                hit = (d, axis, int(tiles[cy, cx]))
                break
        if hit is None:
            out.append("%r 0 0 -1" % maxd)
            continue
        d, side, tile = hit
        along = d * ray[1] + pos[1] if side == 0 else d * ray[0] + pos[0]
        u = along - math.floor(along)
        tex = min(max(int(u * tw), 0), tw - 1)
        if (side == 0 and ray[0] < 0) or (side == 1 and ray[1] > 0):
            tex = tw - 1 - tex
        out.append("%r %d %d %d" % (d, side, tex, tile))
    return out


def mode7(tok):
    mw, mh, tw, th = (int(v) for v in tok[:4])
    tiles = np.array([int(v) for v in tok[4:4 + mw * mh]], dtype=np.int64).reshape(mh, mw)
    x, y, angle, fov, height, horizon, w, h = (float(v) for v in tok[4 + mw * mh:])
    w, h, horizon = int(w), int(h), int(horizon)
    a = angle * math.pi / 180
    sa, ca = math.sin(a), math.cos(a)
    f = w * 0.5 / math.tan(fov * math.pi / 360)
    hz = h // 3 if horizon < 0 else min(horizon, h - 1)
    scale = max(height, 0.01) * f
    out = []
    cols = np.arange(w, dtype=np.float64)
    for r in range(h):
        if r <= hz:
            out.append(" ".join(["-2"] * w))
            continue
        d = scale / ((r - hz) + 0.5)
        centre_x, centre_y = x + d * ca, y + d * sa
        s = (cols + 0.5 - w / 2) / f * d
        gx = np.floor(centre_x - s * sa)
        gy = np.floor(centre_y + s * ca)
        row = np.full(w, -1, dtype=np.int64)
        inside = (gx >= 0) & (gy >= 0) & (gx < mw * tw) & (gy < mh * th)
        px = gx[inside].astype(np.int64)
        py = gy[inside].astype(np.int64)
        t = tiles[py // th, px // tw]
        colour = np.where(t == -1, -1, t * 1000 + (py % th) * tw + (px % tw))
        row[inside] = colour
        out.append(" ".join(str(v) for v in row))
    return out


def main():
    tok = open(sys.argv[1]).read().split()
    lines = raycast(tok[1:]) if tok[0] == "R" else mode7(tok[1:])
    sys.stdout.write("\n".join(lines) + "\n")


main()
