#!/usr/bin/python3
"""Judges a map's collision outlines with Shapely.

Reads a JSON file: {"width": w, "height": h, "shapes": [WKT polygons],
"areas": [expected area of each], "total": expected area of their union}.
Every outline must be a valid, non-empty polygon of its expected area lying
inside the map (0, 0) - (w, h), and their union must have the total area, so
no two overlap. Exits 0 when all holds; otherwise prints each fault and
exits 1.
"""
import json
import sys

from shapely import wkt
from shapely.geometry import box
from shapely.ops import unary_union


def main(path):
    with open(path) as f:
        data = json.load(f)
    faults = []
    shapes = [wkt.loads(text) for text in data["shapes"]]
    if len(shapes) != len(data["areas"]):
        faults.append("%d outlines for %d areas" % (len(shapes), len(data["areas"])))
    bounds = box(0, 0, data["width"], data["height"])
    for i, (shape, area) in enumerate(zip(shapes, data["areas"])):
        if shape.is_empty or not shape.is_valid:
            faults.append("outline %d is not a valid polygon: %s" % (i, shape.wkt))
            continue
        if abs(shape.area - area) > 1e-6 * max(1.0, area):
            faults.append("outline %d has area %.9g, not %.9g" % (i, shape.area, area))
        if not bounds.buffer(1e-9).contains(shape):
            faults.append("outline %d leaves the map: %s" % (i, shape.wkt))
    union = unary_union([s for s in shapes if s.is_valid and not s.is_empty])
    if abs(union.area - data["total"]) > 1e-6 * max(1.0, data["total"]):
        faults.append("the outlines cover %.9g, not %.9g (some overlap)" % (union.area, data["total"]))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
