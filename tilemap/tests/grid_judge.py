#!/usr/bin/env python3
"""An outside judge of map grids, written from the plain geometry of the four
grid kinds rather than from the editor's code.

Each cell is a convex outline inside a w x h box:
  square     the box itself;
  isometric  the diamond touching the middle of each side of the box, cells
             placed at ((x - y) * w/2, (x + y) * h/2);
  staggered  the same diamond, every other row (or column) moved by half a
             cell, rows h/2 apart (columns w/2 apart);
  hexagonal  a hexagon with straight sides of length s: vertical sides when
             the rows are staggered (pointed top), horizontal ones when the
             columns are (flat top); rows (h + s)/2 apart, columns (w + s)/2.
The stagger index says which rows (columns) move: 0 the odd ones, 1 the even.
The map's pixels start at the top-left of the bounding box of its cells.

Every answer is found from the outlines alone: a cell's neighbours are the
cells whose outline shares an edge with it, and a pixel belongs to the cell
whose outline holds the pixel's centre. All arithmetic is exact (coordinates
doubled, so half pixels are whole numbers).

Usage: grid_judge.py W H KIND AXIS INDEX SIDE STEPW STEPH [KIND AXIS ...]
KIND is square, isometric, staggered or hexagonal; AXIS x or y.

Output, for each shape in turn:
  shape N
  size PW PH                     pixel size of the W x H map
  cell X Y OX OY                 origin (top-left of the box) of each cell
  corners X Y x0 y0 x1 y1 ...    outline, clockwise from the top, relative
                                 to the origin (top-left corner first when
                                 the top is flat)
  near X Y x0 y0 x1 y1 ...       cells sharing an edge, in any order
  region LEFT TOP WIDTH HEIGHT   pixels answered below
  row PY c c c ...               the cell of each pixel of the row as X,Y;
                                 "?" when the centre lies on an outline
  end
"""
import math
import sys


def outline(kind, axis, side, w, h):
    """The cell's corners in doubled pixels, relative to its box."""
    W, H, S = 2 * w, 2 * h, 2 * side
    if kind == "square":
        pts = [(0, 0), (W, 0), (W, H), (0, H)]
    elif kind == "hexagonal" and side > 0 and axis == "y":
        top = (H - S) // 2
        pts = [(W // 2, 0), (W, top), (W, top + S), (W // 2, H), (0, top + S), (0, top)]
    elif kind == "hexagonal" and side > 0 and axis == "x":
        left = (W - S) // 2
        pts = [(left, 0), (left + S, 0), (W, H // 2), (left + S, H), (left, H), (0, H // 2)]
    else:
        pts = [(W // 2, 0), (W, H // 2), (W // 2, H), (0, H // 2)]
    return clockwise_from_top(pts)


def clockwise_from_top(pts):
    cx = sum(p[0] for p in pts) / len(pts)
    cy = sum(p[1] for p in pts) / len(pts)
    # y grows down, so growing angles run clockwise on the screen.
    pts = sorted(pts, key=lambda p: math.atan2(p[1] - cy, p[0] - cx))
    first = min(range(len(pts)), key=lambda i: (pts[i][1], pts[i][0]))
    return pts[first:] + pts[:first]


def shifted(n, index):
    odd = n % 2 == 1  # Python's % keeps -1 odd
    return odd if index == 0 else not odd


def raw_box(kind, axis, index, side, w, h, x, y):
    """Top-left of the cell's box in doubled pixels, before the map is moved
    to start at 0, 0."""
    if kind == "square":
        return (2 * x * w, 2 * y * h)
    if kind == "isometric":
        return ((x - y) * w, (x + y) * h)
    s = side if kind == "hexagonal" else 0
    if axis == "y":
        pitch = h + s  # doubled (h + s) / 2
        return (2 * x * w + (w if shifted(y, index) else 0), y * pitch)
    pitch = w + s
    return (x * pitch, 2 * y * h + (h if shifted(x, index) else 0))


def inside(poly, px, py):
    """1 inside, 0 on the outline, -1 outside (convex, clockwise)."""
    signs = set()
    n = len(poly)
    for i in range(n):
        ax, ay = poly[i]
        bx, by = poly[(i + 1) % n]
        c = (bx - ax) * (py - ay) - (by - ay) * (px - ax)
        signs.add((c > 0) - (c < 0))
    if -1 in signs and 1 in signs:
        return -1
    return 0 if 0 in signs else 1


def half(v):
    return str(v // 2) if v % 2 == 0 else repr(v / 2)


def judge(number, cols, rows, kind, axis, index, side, w, h, out):
    shape = outline(kind, axis, side, w, h)
    boxes = {}
    for y in range(rows):
        for x in range(cols):
            boxes[(x, y)] = raw_box(kind, axis, index, side, w, h, x, y)
    left = min(b[0] for b in boxes.values())
    top = min(b[1] for b in boxes.values())

    def box(x, y):
        bx, by = raw_box(kind, axis, index, side, w, h, x, y)
        return bx - left, by - top

    def poly(x, y):
        bx, by = box(x, y)
        return [(bx + px, by + py) for px, py in shape]

    right = max(box(x, y)[0] + 2 * w for x, y in boxes)
    bottom = max(box(x, y)[1] + 2 * h for x, y in boxes)
    out.append("shape %d" % number)
    out.append("size %s %s" % (half(right), half(bottom)))
    for (x, y) in sorted(boxes, key=lambda c: (c[1], c[0])):
        bx, by = box(x, y)
        out.append("cell %d %d %s %s" % (x, y, half(bx), half(by)))
        out.append("corners %d %d %s" % (x, y, " ".join(half(p[0]) + " " + half(p[1]) for p in shape)))
        edges = set()
        mine = poly(x, y)
        for i in range(len(mine)):
            edges.add(frozenset((mine[i], mine[(i + 1) % len(mine)])))
        near = []
        for ny in range(y - 2, y + 3):
            for nx in range(x - 2, x + 3):
                if (nx, ny) == (x, y):
                    continue
                theirs = poly(nx, ny)
                for i in range(len(theirs)):
                    if frozenset((theirs[i], theirs[(i + 1) % len(theirs)])) in edges:
                        near.append((nx, ny))
                        break
        out.append("near %d %d %s" % (x, y, " ".join("%d %d" % c for c in near)))

    # Every pixel of the bounding box and one cell around it.
    rl, rt = -w, -h
    rw, rh = right // 2 + 2 * w, bottom // 2 + 2 * h
    answer = [[None] * rw for _ in range(rh)]
    span = 2 * max(cols, rows) + 4
    for cy in range(-span, span + rows):
        for cx in range(-span, span + cols):
            bx, by = box(cx, cy)
            x0, y0 = max(bx // 2, rl), max(by // 2, rt)
            x1, y1 = min((bx + 2 * w) // 2 + 1, rl + rw), min((by + 2 * h) // 2 + 1, rt + rh)
            if x0 >= x1 or y0 >= y1:
                continue
            p = poly(cx, cy)
            for py in range(y0, y1):
                line = answer[py - rt]
                for px in range(x0, x1):
                    where = inside(p, 2 * px + 1, 2 * py + 1)
                    if where > 0:
                        line[px - rl] = "%d,%d" % (cx, cy) if line[px - rl] is None else "?"
                    elif where == 0:
                        line[px - rl] = "?"
    out.append("region %d %d %d %d" % (rl, rt, rw, rh))
    for py in range(rh):
        out.append("row %d %s" % (rt + py, " ".join(a if a is not None else "?" for a in answer[py])))
    out.append("end")


def main(argv):
    cols, rows = int(argv[1]), int(argv[2])
    out = []
    args = argv[3:]
    for n in range(len(args) // 6):
        kind, axis, index, side, w, h = args[6 * n:6 * n + 6]
        judge(n, cols, rows, kind, axis, int(index), int(side), int(w), int(h), out)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv)
