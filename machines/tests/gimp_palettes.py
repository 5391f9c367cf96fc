#!/usr/bin/python3
"""Prints the colours Pillow's GimpPaletteFile reads from each .gpl file named.

One line a file: the path, a tab, the number of colour lines in the whole
file, a tab, then the colours Pillow read as RRGGBB words in file order, or
"unreadable" in place of the count when Pillow refuses the file. Pillow reads
only the 256 lines after the header, filling a 256-entry palette by line
number and leaving the entries of field and comment lines as they were; the
colours are the entries of the other lines.
"""
import re
import sys

from PIL.GimpPaletteFile import GimpPaletteFile


def is_colour_line(line):
    return line.strip() and not re.match(rb"\w+:|#", line)


for path in sys.argv[1:]:
    try:
        with open(path, "rb") as f:
            palette = GimpPaletteFile(f).palette
    except (SyntaxError, ValueError):
        print(path + "\tunreadable\t")
        continue
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")[1:]
    colours = [palette[i * 3:i * 3 + 3].hex().upper()
               for i, line in enumerate(lines[:256]) if is_colour_line(line)]
    total = sum(1 for line in lines if is_colour_line(line))
    print(path + "\t" + str(total) + "\t" + " ".join(colours))
