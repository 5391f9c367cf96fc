#!/usr/bin/python3
"""Drawing and turning a map object with the mouse in the real program under Xvfb.

Run by CTest (see app/CMakeLists.txt) as
    map_object_window_test.py --exe build/app/quorel --out build/map_object_window_test
The test writes a Tiled map of 8 x 6 cells of 16 x 16 pixels with a tile
layer and an empty object layer (made here with Pillow), opens it over the
program's MCP socket, drags out a rectangle on the object layer with
xdotool, turns it by its turn handle, looks at the window's pixels, saves
the map as a project, opens the saved copy and reads its objects back.
"""
import json
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402

CELL = 16
ACROSS, DOWN = 8, 6
TILE = (40, 40, 200)


def write_map(folder):
    """A map whose cells all hold a blue tile, with an empty object layer
    "Things" above its tile layer; the map file's path."""
    return cw.write_tiled_map(folder, "things", CELL, ACROSS, DOWN, [TILE], 1, objects="Things")


def map_view(state):
    return cw.view_sized(state, "128 x 96")


class MapObjectWindowTest(cw.McpProgramTest):
    def objects(self, want=None):
        """The object lists of the active map's object layers (parsed JSON),
        waiting up to a minute for them to equal `want` when it is given."""
        path = os.path.join(self.tmp.name, "objects.txt")
        end = time.time() + 60
        while True:
            if os.path.exists(path):
                os.remove(path)
            self.program.command("map-objects " + path)
            while not os.path.exists(path) and time.time() < end:
                self.program.nudge()
                time.sleep(0.05)
            if not os.path.exists(path):
                raise AssertionError("no objects were written; output: " + self.program.output())
            with open(path) as f:
                lines = f.read().splitlines()
            lists = [json.loads(line) for line in lines[:-1]]
            if want is None or lists == want or time.time() > end:
                return lists
            time.sleep(0.2)

    def drag(self, view, start, end):
        p = self.program
        p.move_to(*cw.screen_point(view, *start))
        time.sleep(0.2)
        cw.xdotool("mousedown", "1")
        time.sleep(0.2)
        p.move_to(*cw.screen_point(view, (start[0] + end[0]) // 2, (start[1] + end[1]) // 2))
        time.sleep(0.2)
        p.move_to(*cw.screen_point(view, *end))
        time.sleep(0.2)
        cw.xdotool("mouseup", "1")
        time.sleep(0.3)
        p.nudge()

    def test_an_object_drawn_turned_saved_and_reopened(self):
        p = self.program
        p.find_window()
        p.run("file.open", path=write_map(self.tmp.name))
        vid = p.wait_for("the map's window", map_view)
        view = p.settled(vid)
        p.command("map-layer 1")
        p.command("object-snap 1")
        p.command("object-mode 1")

        # A rectangle dragged out from inside cell (1, 1) to inside cell (3, 1):
        # snapped to the cells, from (16, 16) to (64, 32).
        self.drag(view, (18, 18), (62, 30))
        drawn = self.objects()
        self.assertEqual(len(drawn), 1)
        self.assertEqual(len(drawn[0]), 1, drawn)
        o = drawn[0][0]
        self.assertEqual((o["x"], o["y"], o["w"], o["h"]), (16, 16, 48, 16))
        self.assertIn("New object", p.run("history.list"))

        image = p.screenshot("drawn.png")
        inside = image.getpixel(tuple(int(v) for v in cw.screen_point(view, 30, 24)))
        outside = image.getpixel(tuple(int(v) for v in cw.screen_point(view, 30, 60)))
        self.assertLess(max(abs(a - b) for a, b in zip(outside, TILE)), 12, outside)
        # The fill is the layer's grey over the tile: redder than the tile alone.
        self.assertGreater(inside[0], outside[0] + 12, (inside, outside))

        # Turned by the circle above its top edge to point right: 90 degrees
        # about its centre (40, 24), which stays where it was.
        p.command("object-mode 0")
        knob = cw.screen_point(view, 40, 16)
        p.move_to(knob[0], knob[1] - 18)
        time.sleep(0.2)
        cw.xdotool("mousedown", "1")
        time.sleep(0.2)
        p.move_to(*cw.screen_point(view, 70, 20))
        time.sleep(0.2)
        p.move_to(*cw.screen_point(view, 100, 24))
        time.sleep(0.2)
        cw.xdotool("mouseup", "1")
        time.sleep(0.3)
        p.nudge()
        turned = self.objects()
        o = turned[0][0]
        self.assertEqual(o.get("rotation"), 90, o)
        self.assertEqual((o["x"], o["y"], o["w"], o["h"]), (48, 0, 48, 16))
        self.assertIn("Turn object", p.run("history.list"))
        image = p.screenshot("turned.png")
        now_inside = image.getpixel(tuple(int(v) for v in cw.screen_point(view, 40, 40)))
        now_outside = image.getpixel(tuple(int(v) for v in cw.screen_point(view, 20, 24)))
        self.assertGreater(now_inside[0], outside[0] + 12, now_inside)
        self.assertLess(max(abs(a - b) for a, b in zip(now_outside, TILE)), 12, now_outside)

        # Saved as a project and a copy of it opened: the same objects.
        saved = os.path.join(self.tmp.name, "things.qrx")
        p.run("file.save", path=saved)
        copy = os.path.join(self.tmp.name, "again.qrx")
        shutil.copy(saved, copy)
        p.run("file.open", path=copy)
        self.assertEqual(self.objects(want=turned), turned)
        self.assertNotIn("rror", p.output())


def main():
    cw.run_tests()


if __name__ == "__main__":
    main()
