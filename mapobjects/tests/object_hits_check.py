#!/usr/bin/python3
"""Judges map-object outlines and hit tests with Shapely.

Reads a JSON file: {"cases": [{"name": text, "kind": "exact" or "curve",
"outline": [[x, y], ...], "band": width, "points": [[x, y], ...],
"hits": [true or false, ...]}]}. Each outline is made a Shapely polygon
(self-crossing ones through make_valid, whose "linework" result is the
even-odd region); every point the program called a hit must lie in it and
every other point outside it, except points nearer to its boundary than
`band` (rounding for straight sides; for an ellipse drawn as a polygon, the
gap between the curve and its chords). Prints each fault and exits 1 when
there is any; exits 0 otherwise, printing how many points each case had
inside.
"""
import json
import sys

from shapely.geometry import Point, Polygon
from shapely.prepared import prep
from shapely.validation import make_valid


def main(path):
    with open(path) as f:
        data = json.load(f)
    faults = []
    for case in data["cases"]:
        polygon = Polygon(case["outline"])
        if not polygon.is_valid:
            polygon = make_valid(polygon)
        boundary = polygon.boundary
        prepared = prep(polygon)
        band = case["band"]
        wrong = inside = 0
        for (x, y), hit in zip(case["points"], case["hits"]):
            p = Point(x, y)
            truth = prepared.contains(p)
            inside += truth
            if truth != hit and boundary.distance(p) > band:
                wrong += 1
                if wrong <= 3:
                    faults.append("%s: point %.9g, %.9g is %s by Shapely but %s by the program"
                                  % (case["name"], x, y, "inside" if truth else "outside",
                                     "hit" if hit else "missed"))
        if wrong:
            faults.append("%s: %d of %d points disagree" % (case["name"], wrong, len(case["points"])))
        if inside == 0 or inside == len(case["points"]):
            faults.append("%s: the points don't straddle the outline (%d inside)" % (case["name"], inside))
        print("%s: %d of %d inside" % (case["name"], inside, len(case["points"])))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
