#!/usr/bin/python3
"""Painting on the canvas of the real program under Xvfb, driven with xdotool.

Run by CTest (see app/CMakeLists.txt) as
    paint_window_test.py --exe build/app/quorel --out build/paint_window_test
The program opens the 16 x 16 test picture of canvas_window_test.py; through
the test folder the test picks tools, records strokes and reads back the
layer, the tool-preview plane, the selection and the history ("dump"); the
selection keys and the magic wand are pressed and clicked. Screenshots of the
Tools and Paint options windows are kept in the --out folder.
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402


class PaintWindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = cw.tempfile.TemporaryDirectory()
        self.program = cw.Program(self.tmp.name)
        self.dumps = 0

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def dump(self):
        self.dumps += 1
        path = os.path.join(self.tmp.name, "dump%d.txt" % self.dumps)
        self.program.command("dump " + path)
        end = time.time() + 20
        while not os.path.exists(path) and time.time() < end:
            self.program.nudge_now_and_then()
            time.sleep(0.05)
        result = {}
        with open(path) as f:
            for line in f.read().splitlines():
                if line.startswith("history"):
                    result["history"] = [x for x in line[len("history"):].split("|") if x]
                else:
                    words = line.split()
                    result[words[0]] = [int(v) for v in words[1:]]
        return result

    def dump_until(self, test, timeout=60):
        """Dumps until `test` holds: a release or a key can reach the program
        in the same frame as the dump, which is written before the canvas
        windows handle them. The last dump is returned either way."""
        end = time.time() + timeout
        while True:
            result = self.dump()
            if test(result) or time.time() > end:
                return result
            time.sleep(0.2)

    def press(self, view, px, py):
        self.program.move_to(*cw.screen_point(view, px, py))
        time.sleep(0.15)
        cw.xdotool("mousedown", "1")
        time.sleep(0.15)

    def move(self, view, points):
        for px, py in points:
            self.program.move_to(*cw.screen_point(view, px, py))
            time.sleep(0.12)

    def release(self):
        cw.xdotool("mouseup", "1")
        time.sleep(0.3)
        self.program.nudge()
        time.sleep(0.2)

    def drag(self, view, points):
        self.press(view, *points[0])
        self.move(view, points[1:])
        self.release()

    def test_strokes_make_one_step_each_and_escape_undoes_nothing(self):
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", cw.picture_view)
        view = p.settled(vid)
        p.command("record")
        p.command("tool 0")
        p.command("brush 2")
        start = self.dump()

        # Freehand: one "Freehand" step, the pixels of the same stroke painted by the core.
        self.drag(view, [(2, 2), (4, 3), (7, 5), (9, 9), (12, 12)])
        after = self.dump_until(lambda d: d["history"])
        self.assertEqual(after["history"], ["Freehand"])
        self.assertNotEqual(after["layer"], start["layer"])
        self.assertEqual(after["layer"], after["core"])

        # A line: mid-drag the preview plane shows exactly what the release paints.
        p.command("tool 3")
        self.press(view, 1, 14)
        self.move(view, [(5, 10), (14, 3)])
        middle = self.dump_until(lambda d: d["preview"][3 * 16 + 14] and d["preview"][14 * 16 + 1])
        self.release()
        line = self.dump_until(lambda d: len(d["history"]) == 2)
        self.assertEqual(line["history"], ["Freehand", "Line"])
        shown = [i for i, v in enumerate(middle["preview"]) if v]
        self.assertGreater(len(shown), 8)
        for i, v in enumerate(middle["preview"]):
            self.assertEqual(line["layer"][i], v - 1 if v else after["layer"][i], "pixel %d" % i)

        # A filled rectangle, then a fill with four-way symmetry: one step each.
        p.command("tool 6")
        self.drag(view, [(9, 1), (11, 2), (13, 4)])
        p.command("tool 13")
        p.command("symmetry 3")
        self.drag(view, [(1, 8)])
        p.command("symmetry 0")
        steps = self.dump_until(lambda d: len(d["history"]) == 4)
        self.assertEqual(steps["history"], ["Freehand", "Line", "Filled rectangle", "Fill"])

        # Escape mid-drag: the bytes and the history as they were.
        for tool in (0, 2, 5):
            p.command("tool %d" % tool)
            self.press(view, 3, 12)
            self.move(view, [(6, 12), (12, 7)])
            cw.xdotool("key", "Escape")
            time.sleep(0.3)
            self.release()
            escaped = self.dump_until(lambda d: d["layer"] == steps["layer"])
            self.assertEqual(escaped["history"], steps["history"], "tool %d" % tool)
            self.assertEqual(escaped["layer"], steps["layer"], "tool %d" % tool)

    def key(self, *keys):
        for k in keys:
            cw.xdotool("key", "--delay", "60", k)
            time.sleep(0.15)
            self.program.nudge()

    def test_selection_keys_and_the_wand(self):
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", cw.picture_view)
        view = p.settled(vid)
        # The 16 x 16 test picture has a colour of its own in every pixel.
        steps = [
            ("ctrl+a", [256, 0, 0, 15, 15], "Select all"),
            ("ctrl+shift+i", [0], "Invert selection"),
            ("ctrl+a", [256, 0, 0, 15, 15], "Select all"),
            ("ctrl+d", [0], "Select none"),
        ]
        history = []
        for key, selection, label in steps:
            self.key(key)
            history.append(label)
            got = self.dump_until(lambda d: d["history"] == history)
            self.assertEqual(got["history"], history, key)
            self.assertEqual(got["selection"][:len(selection)], selection, key)

        # The wand: a click selects the pixel's colour, Shift+click adds, Escape deselects.
        p.command("tool 20")
        self.drag(view, [(3, 4)])
        history.append("Magic wand")
        got = self.dump_until(lambda d: d["history"] == history)
        self.assertEqual(got["history"], history)
        self.assertEqual(got["selection"], [1, 3, 4, 3, 4])
        cw.xdotool("keydown", "shift")
        try:
            self.drag(view, [(5, 6)])
        finally:
            cw.xdotool("keyup", "shift")
        history.append("Magic wand")
        got = self.dump_until(lambda d: d["history"] == history)
        self.assertEqual(got["selection"], [2, 3, 4, 5, 6])
        self.key("Escape")
        history.append("Select none")
        got = self.dump_until(lambda d: d["history"] == history)
        self.assertEqual(got["history"], history)
        self.assertEqual(got["selection"][0], 0)
        self.assertNotIn("There's no command", p.output())

    def test_picked_up_brush_flips_with_x_and_full_stop_puts_the_built_in_one_back(self):
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", cw.picture_view)
        view = p.settled(vid)

        # B, then a box dragged over columns 2..5 of rows 3..5: a 4 x 3 brush
        # of those pixels (pixel i of the test picture holds colour i).
        cw.xdotool("key", "--window", p.window, "b")
        self.dump_until(lambda d: d["tool"] == [15])
        self.drag(view, [(2, 3), (4, 4), (5, 5)])
        picked = self.dump_until(lambda d: d["brush"][:3] == [4, 3, 1])
        rows = [[y * 16 + x for x in range(2, 6)] for y in range(3, 6)]
        self.assertEqual(picked["brush"], [4, 3, 1] + sum(rows, []))

        # X flips it across: every row reversed.
        cw.xdotool("key", "--window", p.window, "x")
        flipped_rows = [list(reversed(r)) for r in rows]
        flipped = self.dump_until(lambda d: d["brush"][3:] == sum(flipped_rows, []))
        self.assertEqual(flipped["brush"], [4, 3, 1] + sum(flipped_rows, []))

        # A click with Freehand stamps the flipped brush in its own colours,
        # its centre pixel (1, 1) on the click.
        self.assertEqual(flipped["tool"], [0])
        self.drag(view, [(10, 10)])
        painted = self.dump_until(lambda d: d["history"])
        self.assertEqual(painted["history"], ["Freehand"])
        for y in range(3):
            for x in range(4):
                self.assertEqual(painted["layer"][(9 + y) * 16 + 9 + x], flipped_rows[y][x], "pixel %d, %d" % (x, y))

        # Full stop: the built-in brush of size 1 again, painting in the left colour.
        cw.xdotool("key", "--window", p.window, "period")
        built_in = self.dump_until(lambda d: d["brush"][:3] == [1, 1, 0])
        self.assertEqual(built_in["brush"], [1, 1, 0, 0])

    def test_escape_during_an_object_drag_puts_it_back(self):
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", cw.picture_view)
        view = p.settled(vid)
        # An object layer with a text at (1, 1) and an ellipse at (4, 6).
        p.command("objects")
        start = self.dump_until(lambda d: len(d["history"]) == 3)
        self.assertEqual(start["objects"], [1, 1, 4, 6])
        # The Pointer drags the ellipse; Escape before the release.
        p.command("tool 19")
        self.press(view, 10, 12)
        self.move(view, [(8, 10), (5, 7), (3, 4)])
        self.dump_until(lambda d: d["objects"] != start["objects"])
        cw.xdotool("key", "Escape")
        time.sleep(0.3)
        self.release()
        escaped = self.dump_until(lambda d: d["objects"] == start["objects"])
        self.assertEqual(escaped["objects"], start["objects"])
        self.assertEqual(escaped["history"], start["history"])
        # A freehand stroke on the pixel layer afterwards is one whole step.
        p.command("active-layer 0")
        p.command("tool 0")
        self.drag(view, [(2, 13), (8, 13), (14, 13)])
        after = self.dump_until(lambda d: len(d["history"]) == 4)
        self.assertEqual(after["history"], start["history"] + ["Freehand"])
        painted = [x for x in range(16) if after["layer"][13 * 16 + x] != start["layer"][13 * 16 + x]]
        self.assertGreaterEqual(len(painted), 10)

    def test_a_quick_drag_paints_its_whole_line(self):
        # Press, moves and release sent at once, as a quick flick of a pen
        # gives them: every part of the drag reaches a frame of its own.
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", cw.picture_view)
        view = p.settled(vid)
        p.command("record")
        p.command("tool 0")
        p.command("brush 1")
        self.dump()
        points = [cw.screen_point(view, x, 8) for x in (2, 7, 13)]
        words = []
        for i, (x, y) in enumerate(points):
            words += ["mousemove", "--window", p.window, str(int(x)), str(int(y))]
            words += ["mousedown", "1"] if i == 0 else []
        cw.xdotool(*words, "mouseup", "1")
        p.nudge()
        after = self.dump_until(lambda d: d["history"])
        self.assertEqual(after["history"], ["Freehand"])
        row = after["layer"][8 * 16:9 * 16]
        self.assertEqual(row[2:14], [row[2]] * 12, "row 8 from x = 2 to 13 in one colour")
        self.assertNotIn(row[2], range(8 * 16 + 2, 8 * 16 + 14))
        self.assertEqual(after["layer"], after["core"])

    def test_boxes_paths_guides_and_corners_show_while_they_are_drawn(self):
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", cw.picture_view)
        view = p.settled(vid)
        f = cw.ZOOMS[view["zoom"]]
        self.assertGreaterEqual(f, 16, "a picture pixel is big enough to look inside")
        before = p.screenshot("marks_before.png")

        def changed(image, points):
            return sum(1 for xy in points if image.getpixel(xy) != before.getpixel(xy))

        def column(x, y0, y1):
            return [(int(x) + dx, int(y)) for dx in (-1, 0) for y in range(int(y0) + 3, int(y1) - 3)]

        left, top = cw.screen_point(view, 0, 0)
        left, top = left - f / 2, top - f / 2

        # Select rectangle: mid-drag, the box from the press to the pointer.
        p.command("tool 16")
        self.press(view, 2, 3)
        self.move(view, [(6, 5), (10, 9)])
        box = p.screenshot("marks_select_box.png")
        self.release()
        edge = column(left + 2 * f, top + 3 * f, top + 10 * f)
        self.assertGreater(changed(box, edge), len(edge) * 3 // 4, "the box's left side shows")
        inside = column(left + 6 * f, top + 4 * f, top + 9 * f)
        self.assertEqual(changed(box, inside), 0, "inside the box the picture shows as it is")
        self.key("ctrl+d")

        # Select lasso: mid-drag, its path.
        p.command("tool 17")
        self.press(view, 3, 2)
        self.move(view, [(3, 8), (3, 13)])
        lasso = p.screenshot("marks_lasso.png")
        self.release()
        path = column(left + 3.5 * f, top + 3 * f, top + 13 * f)
        self.assertGreater(changed(lasso, path), len(path) * 3 // 4, "the lasso's path shows")
        self.key("ctrl+d")

        # Symmetry: a guide through the picture's middle.
        p.command("symmetry 1")
        time.sleep(0.3)
        guide = p.screenshot("marks_symmetry.png")
        p.command("symmetry 0")
        middle = column(left + 8 * f, top, top + 16 * f)
        self.assertGreater(changed(guide, middle), len(middle) // 3, "the mirror's guide shows")

        # A polygon under way: its corners, the first one larger, marked in
        # the middle of their pixels.
        p.command("tool 11")
        for corner in ((3, 12), (12, 12)):
            self.drag(view, [corner])
        corners = p.screenshot("marks_polygon.png")
        for (x, y), half in (((3, 12), 5), ((12, 12), 3)):
            cx, cy = (int(v) for v in cw.screen_point(view, x, y))
            mark, beside = corners.getpixel((cx, cy)), corners.getpixel((cx + half + 2, cy + half + 2))
            self.assertNotEqual(mark, beside, "corner %d, %d is marked" % (x, y))
        self.key("Escape")

        # The selection's box: while its right side is dragged, the new size
        # shows on a dark label beside the pointer.
        p.command("tool 16")
        self.drag(view, [(2, 2), (6, 6), (9, 9)])
        p.command("tool 19")
        time.sleep(0.3)
        grab = (left + 10 * f, top + 6 * f)
        p.move_to(*grab)
        time.sleep(0.3)
        cw.xdotool("mousedown", "1")
        time.sleep(0.2)
        for step in (1, 2):
            p.move_to(grab[0] + step * f, grab[1])
            time.sleep(0.15)
        dragged = p.screenshot("marks_transform.png")
        cw.xdotool("mouseup", "1")
        spot = (int(grab[0] + 2 * f + 16), int(grab[1] + 15))
        self.assertNotEqual(dragged.getpixel(spot), before.getpixel(spot))
        self.assertTrue(all(v < 70 for v in dragged.getpixel(spot)), "a dark label beside the pointer")
        self.key("Escape")

    def test_tools_and_paint_options_screenshots(self):
        p = self.program
        p.find_window()
        p.wait_for("the test picture's window", cw.picture_view)
        for icons in (1, 0):
            p.command("icons %d" % icons)
            time.sleep(0.3)
            image = p.screenshot("tools_%s.png" % ("icons" if icons else "list"))
            self.assertGreater(image.size[0], 100)
        self.assertNotIn("rror", p.output())


def main():
    cw.run_tests()

if __name__ == "__main__":
    main()
