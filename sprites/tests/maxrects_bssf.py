#!/usr/bin/python3
"""An outside judge for the sheet packer: the maximal-rectangles bin packer
with the best-short-side-fit rule, written from the published description of
the method (the free space is a list of maximal free rectangles; a rectangle
goes where the leftover on its shorter side is least, ties by the leftover on
the longer side; every free rectangle it overlaps is split into up to four
maximal pieces; free rectangles held by another are dropped), and a checker
for placements made by another packer.

Rectangles here are x, y, w, h with exclusive ends.

    maxrects_bssf.py SETS.json

SETS.json: {"sets": [{"name": text, "sizes": [[w, h], ...],
                      "ours": {"side": n, "placements": [[x, y, turned], ...]}}]}
("ours" may be left out). For every set, the sprites are sorted by longer side,
then shorter side, largest first, then by their place in the list; the sheet is
square, its side starting at the least multiple of 8 that is at least the
square root of the sprites' total area and at least every sprite's longer side,
and growing by 8 until every sprite fits, turning allowed. Prints one JSON list,
one object a set: "name", "side" and "area" of this packer's sheet, "seconds"
it took (the whole search), "ours_area" when given, and "problems": sentences
about the given placements (outside the sheet, wrong count, overlapping) and
about this packer's own (which should never have any).
"""
import json
import math
import sys
import time


class MaxRectsBssf:
    def __init__(self, width, height):
        self.free = [(0, 0, width, height)]

    def insert(self, w, h, may_turn):
        """(x, y, turned) or None."""
        best = None
        best_short = best_long = math.inf
        for fx, fy, fw, fh in self.free:
            tries = [(w, h, False)]
            if may_turn and w != h:
                tries.append((h, w, True))
            for rw, rh, turned in tries:
                if rw > fw or rh > fh:
                    continue
                short = min(fw - rw, fh - rh)
                long_ = max(fw - rw, fh - rh)
                if short < best_short or (short == best_short and long_ < best_long):
                    best_short, best_long = short, long_
                    best = (fx, fy, rw, rh, turned)
        if best is None:
            return None
        x, y, rw, rh, turned = best
        self._place((x, y, rw, rh))
        return x, y, turned

    def _place(self, used):
        ux, uy, uw, uh = used
        kept = []
        pieces = []
        for f in self.free:
            fx, fy, fw, fh = f
            if ux >= fx + fw or ux + uw <= fx or uy >= fy + fh or uy + uh <= fy:
                kept.append(f)
                continue
            # The free rectangle overlaps the used one: what remains of it
            # above, below, left and right, each as large as it can be.
            if uy > fy:
                pieces.append((fx, fy, fw, uy - fy))
            if uy + uh < fy + fh:
                pieces.append((fx, uy + uh, fw, fy + fh - (uy + uh)))
            if ux > fx:
                pieces.append((fx, fy, ux - fx, fh))
            if ux + uw < fx + fw:
                pieces.append((ux + uw, fy, fx + fw - (ux + uw), fh))
        # A piece lies inside the rectangle it came from, so it can never hold
        # a rectangle that was already maximal; only the pieces need checking,
        # against the kept rectangles and against each other.
        survivors = []
        for i, p in enumerate(pieces):
            if any(inside(p, k) for k in kept):
                continue
            if any(inside(p, q) and (p != q or j < i) for j, q in enumerate(pieces) if j != i):
                continue
            survivors.append(p)
        self.free = kept + survivors


def inside(a, b):
    """a lies wholly within b."""
    return a[0] >= b[0] and a[1] >= b[1] and a[0] + a[2] <= b[0] + b[2] and a[1] + a[3] <= b[1] + b[3]


def sorted_order(sizes):
    return sorted(range(len(sizes)),
                  key=lambda i: (-max(sizes[i]), -min(sizes[i]), i))


def first_side(sizes):
    area = sum(w * h for w, h in sizes)
    side = max([math.isqrt(area - 1) + 1 if area > 0 else 1] + [max(w, h) for w, h in sizes])
    return (side + 7) // 8 * 8


def pack(sizes):
    """(side, placements by input index)."""
    order = sorted_order(sizes)
    side = first_side(sizes)
    while True:
        packer = MaxRectsBssf(side, side)
        placements = [None] * len(sizes)
        for i in order:
            spot = packer.insert(sizes[i][0], sizes[i][1], True)
            if spot is None:
                break
            placements[i] = spot
        else:
            return side, placements
        side += 8


def problems_of(sizes, side, placements, who):
    found = []
    if len(placements) != len(sizes):
        return ["%s placed %d sprites of %d" % (who, len(placements), len(sizes))]
    boxes = []
    for i, ((w, h), (x, y, turned)) in enumerate(zip(sizes, placements)):
        bw, bh = (h, w) if turned else (w, h)
        if x < 0 or y < 0 or x + bw > side or y + bh > side:
            found.append("%s put sprite %d (%d x %d) at %d, %d, outside the %d-pixel sheet" % (who, i, bw, bh, x, y, side))
        boxes.append((x, y, bw, bh, i))
    # Sweep across: sort by left edge and compare each box with the ones that
    # start before it ends.
    boxes.sort()
    for a in range(len(boxes)):
        ax, ay, aw, ah, ai = boxes[a]
        for b in range(a + 1, len(boxes)):
            bx, by, bw, bh, bi = boxes[b]
            if bx >= ax + aw:
                break
            if by < ay + ah and ay < by + bh:
                found.append("%s overlaps sprites %d and %d" % (who, min(ai, bi), max(ai, bi)))
                if len(found) > 20:
                    return found
    return found


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        sets = json.load(f)["sets"]
    out = []
    for s in sets:
        sizes = [tuple(v) for v in s["sizes"]]
        start = time.perf_counter()
        side, placements = pack(sizes)
        seconds = time.perf_counter() - start
        report = {"name": s["name"], "side": side, "area": side * side, "seconds": seconds,
                  "problems": problems_of(sizes, side, placements, "the judge")}
        ours = s.get("ours")
        if ours is not None:
            report["ours_area"] = ours["side"] * ours["side"]
            report["problems"] += problems_of(sizes, ours["side"], [tuple(p) for p in ours["placements"]], "ours")
        out.append(report)
    json.dump(out, sys.stdout)
    print()


if __name__ == "__main__":
    main()
