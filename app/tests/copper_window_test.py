#!/usr/bin/python3
"""The Copper window and the Colour cycling panel of the real program under
Xvfb, with the copper shown on the canvas.

Run by CTest (see app/CMakeLists.txt) as
    copper_window_test.py --exe build/app/quorel --out build/copper_window_test
Through the test folder of canvas_window_test.py the program shows the Copper
window with row 8 of the 16 x 16 test picture (colours 129 to 143) turned
yellow from line 8 down, one undo step; the canvas shows the change on that
row and not on the row above, and shows it no more once the copper is off.
Then the Colour cycling panel comes to the front with two ranges added, each
one undo step. Pictures of both windows are kept in the --out folder.
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as canvas  # noqa: E402
from canvas_window_test import Program, picture_view, screen_point, xdotool  # noqa: E402

YELLOW = (255, 255, 0)


def app_values(program):
    """The "app" line of the state file as a dictionary, and the boxes."""
    with open(os.path.join(program.hook, "canvas.txt")) as f:
        lines = f.read().splitlines()
    values, boxes = {}, {}
    for line in lines:
        words = line.split(" ")
        if words[0] == "app":
            values = dict(zip(words[1::2], words[2::2]))
        elif words[0] == "box":
            boxes[words[1]] = tuple(float(v) for v in words[2:6])
    return values, boxes


def distinct_colours(image, box):
    region = image.crop(tuple(int(v) for v in box))
    return len(set(region.getdata()))


class CopperWindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.program = Program(self.tmp.name)
        p = self.program
        p.find_window()
        self.vid = p.wait_for("the test picture's window", picture_view)
        self.view = p.settled(self.vid)
        xdotool("windowfocus", "--sync", p.window)

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def wait_app(self, what, test):
        p = self.program
        return p.wait_for(what, lambda s: (lambda v: v if test(*v) else None)(app_values(p)))

    def test_copper_window_and_the_canvas(self):
        p = self.program
        undo = int(app_values(p)[0]["undo"])
        p.command("copper on")
        values, boxes = self.wait_app("the Copper window", lambda v, b: b["copper"][2] > b["copper"][0]
                                      and int(v["undo"]) == undo + 1)
        view = p.settled(self.vid)
        image = p.screenshot("copper.png")
        for x in (3, 9, 15):
            self.assertEqual(image.getpixel(tuple(int(c) for c in screen_point(view, x, 8))), YELLOW,
                             "row 8, column %d, through the copper" % x)
            self.assertNotEqual(image.getpixel(tuple(int(c) for c in screen_point(view, x, 7))), YELLOW,
                                "row 7, column %d, above the change" % x)
        self.assertGreater(distinct_colours(image, boxes["copper"]), 8, "the Copper window is drawn")

        p.command("copper off")
        self.wait_app("the copper off", lambda v, b: int(v["undo"]) == undo + 2)
        image = p.screenshot("copper off.png")
        self.assertNotEqual(image.getpixel(tuple(int(c) for c in screen_point(p.settled(self.vid), 9, 8))), YELLOW,
                            "the copper off shows the palette")

    def test_colour_cycling_panel(self):
        p = self.program
        undo = int(app_values(p)[0]["undo"])
        p.command("cycling")
        values, boxes = self.wait_app("two ranges added", lambda v, b: int(v["undo"]) == undo + 2
                                      and b["cycling"][2] > b["cycling"][0])
        p.settled(self.vid)
        image = p.screenshot("cycling.png")
        self.assertGreater(distinct_colours(image, boxes["cycling"]), 8, "the Colour cycling panel is drawn")


if __name__ == "__main__":
    canvas.main()
