#!/usr/bin/python3
"""Times an outside tool's blur on a raw RGBA picture for bench_filters.

Usage: filters_bench_tool.py pillow|pillow-invert|magick WIDTH HEIGHT IN.rgba SIGMA [REPEATS]
Prints the seconds the blur itself took (for Pillow, the GaussianBlur call
alone; for pillow-invert, ImageOps.invert of the picture's RGB, the sigma
unused, since Pillow inverts no RGBA; for ImageMagick, the whole convert run reading the raw picture and
throwing the result away, as a user would run it). With REPEATS above 1,
Pillow blurs once unmeasured and then REPEATS times, and the median counts.
"""
import subprocess
import sys
import time

tool, w, h, path, sigma = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
repeats = int(sys.argv[6]) if len(sys.argv) > 6 else 1
if tool == "pillow-invert":
    from PIL import Image, ImageOps

    img = Image.frombytes("RGBA", (w, h), open(path, "rb").read()).convert("RGB")
    ImageOps.invert(img)
    times = []
    for _ in range(max(repeats, 1)):
        start = time.perf_counter()
        ImageOps.invert(img)
        times.append(time.perf_counter() - start)
    print(sorted(times)[len(times) // 2])
elif tool == "pillow":
    from PIL import Image, ImageFilter

    img = Image.frombytes("RGBA", (w, h), open(path, "rb").read())
    if repeats > 1:
        img.filter(ImageFilter.GaussianBlur(float(sigma)))
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        img.filter(ImageFilter.GaussianBlur(float(sigma)))
        times.append(time.perf_counter() - start)
    print(sorted(times)[len(times) // 2])
else:
    start = time.perf_counter()
    subprocess.run(["convert", "-size", "%dx%d" % (w, h), "-depth", "8", "rgba:" + path, "-blur", "0x" + sigma,
                    "rgba:/dev/null"], check=True)
    print(time.perf_counter() - start)
