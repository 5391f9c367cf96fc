"""An independent rasteriser for the coverage of a model: reads JSON
{width, height, yaw, pitch, vertices: [[x, y, z]...], triangles: [[a, b, c]...]}
on standard input, frames the model by its bounds with a margin of 0.08,
projects it orthographically (yaw about the vertical axis, then pitch), and
fills every triangle with edge functions at pixel centres and a depth buffer.
Prints one line of 0 and 1 a row."""
import json
import sys

import numpy as np

job = json.load(sys.stdin)
w, h = job["width"], job["height"]
v = np.array(job["vertices"], dtype=np.float64)
lo, hi = v.min(axis=0), v.max(axis=0)
centre = (lo + hi) / 2
radius = max(np.sqrt(((v - centre) ** 2).sum(axis=1)).max(), 1e-6)
scale = (1 - 2 * 0.08) * min(w, h) / (2 * radius)
yaw, pitch = np.radians(job["yaw"]), np.radians(job["pitch"])
p = v - centre
x1 = p[:, 0] * np.cos(yaw) + p[:, 2] * np.sin(yaw)
z1 = p[:, 2] * np.cos(yaw) - p[:, 0] * np.sin(yaw)
y2 = p[:, 1] * np.cos(pitch) - z1 * np.sin(pitch)
depth = z1 * np.cos(pitch) + p[:, 1] * np.sin(pitch)
sx, sy = x1 * scale + w / 2, h / 2 - y2 * scale
px, py = np.meshgrid(np.arange(w) + 0.5, np.arange(h) + 0.5)
zbuf = np.full((h, w), -np.inf)
for a, b, c in job["triangles"]:
    def edge(i, j):
        return (sx[j] - sx[i]) * (py - sy[i]) - (sy[j] - sy[i]) * (px - sx[i])
    area = (sx[b] - sx[a]) * (sy[c] - sy[a]) - (sy[b] - sy[a]) * (sx[c] - sx[a])
    if abs(area) < 1e-9:
        continue
    e0, e1, e2 = edge(b, c) / area, edge(c, a) / area, edge(a, b) / area
    inside = (e0 >= 0) & (e1 >= 0) & (e2 >= 0)
    d = e0 * depth[a] + e1 * depth[b] + e2 * depth[c]
    nearer = inside & (d > zbuf)
    zbuf[nearer] = d[nearer]
for row in np.isfinite(zbuf):
    print("".join("1" if x else "0" for x in row))
