#!/usr/bin/python3
"""Writes pigment_curves.cpp, the constants of pigment mixing:

- the colour-matching table: the CIE 1931 2-degree observer's x, y and z
  functions times the CIE D65 illuminant's relative power, 380..750 nm in
  10 nm steps, scaled so that the y row sums to 1;
- seven base reflectance curves (white, cyan, magenta, yellow, red, green,
  blue), each the smoothest curve that the table and the XYZ-to-linear-sRGB
  matrix turn back into its colour exactly. "Smoothest" is the least squared
  slope of the curve's logarithm (white, which must reach a little above 1)
  or of the inverse hyperbolic tangent of 2R - 1 (the six colours, which keeps
  them strictly between 0 and 1), found by Newton's method on the Lagrangian.

The observer and illuminant come from Debian's python3-colormath.
Run from this folder:  /usr/bin/python3 pigment_curves.py > pigment_curves.cpp
"""
import numpy as np
from colormath import spectral_constants as sc

# colormath tabulates 340..830 nm in 10 nm steps; 380 nm is the fifth entry.
WAVES = slice(4, 42)
x, y, z, d65 = (np.array(t, dtype=float)[WAVES] for t in
                (sc.STDOBSERV_X2, sc.STDOBSERV_Y2, sc.STDOBSERV_Z2, sc.REFERENCE_ILLUM_D65))
CMF = np.vstack([x * d65, y * d65, z * d65])
CMF /= CMF[1].sum()

XYZ_TO_RGB = np.array([
    [3.2409699419045226, -1.537383177570094, -0.4986107602930034],
    [-0.9692436362808796, 1.8759675015077202, 0.04155505740717559],
    [0.05563007969699366, -0.20397695888897652, 1.0569715142428786]])
T = XYZ_TO_RGB @ CMF  # reflectance curve -> linear sRGB
N = T.shape[1]
SLOPE = np.diag(np.full(N, 4.0)) - 2 * np.eye(N, k=1) - 2 * np.eye(N, k=-1)
SLOPE[0, 0] = SLOPE[-1, -1] = 2


def smoothest_curve(rgb, bounded):
    """The curve R = f(z) with T R = rgb and the least sum((z[i+1] - z[i])^2)."""
    zz = np.zeros(N)
    lam = np.zeros(3)
    for _ in range(200):
        if bounded:
            th = np.tanh(zz)
            r, dr, d2r = (th + 1) / 2, (1 - th * th) / 2, -(1 - th * th) * th
        else:
            r = dr = d2r = np.exp(zz)
        tl = T.T @ lam
        f = np.concatenate([SLOPE @ zz + dr * tl, T @ r - rgb])
        j = np.block([[SLOPE + np.diag(d2r * tl), dr[:, None] * T.T], [T * dr[None, :], np.zeros((3, 3))]])
        step = np.linalg.solve(j, -f)
        zz += step[:N]
        lam += step[N:]
        if np.abs(step).max() < 1e-13:
            break
    assert np.abs(T @ r - rgb).max() < 1e-12, "no curve found"
    return r


CURVES = [("white", (1, 1, 1)), ("cyan", (0, 1, 1)), ("magenta", (1, 0, 1)), ("yellow", (1, 1, 0)),
          ("red", (1, 0, 0)), ("green", (0, 1, 0)), ("blue", (0, 0, 1))]


def rows(values):
    parts = [repr(float(v)) for v in values]
    lines = [", ".join(parts[i:i + 4]) for i in range(0, len(parts), 4)]
    return "{" + ",\n     ".join(lines) + "}"


def main():
    print("// Made by pigment_curves.py from the CIE 1931 2-degree observer and D65; do not edit.")
    print('#include "palette/pigment_curves.h"\n')
    print("namespace qrl::spectral {\n")
    print("const double kColourMatching[3][kWaves] = {")
    for row in CMF:
        print("    " + rows(row) + ",")
    print("};\n")
    print("const double kBaseCurves[7][kWaves] = {")
    for name, rgb in CURVES:
        curve = smoothest_curve(np.array(rgb, dtype=float), bounded=name != "white")
        print("    " + rows(curve) + ",  // " + name)
    print("};\n")
    print("}  // namespace qrl::spectral")


if __name__ == "__main__":
    main()
