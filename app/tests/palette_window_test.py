#!/usr/bin/python3
"""The Palette window of the real program under Xvfb, driven with xdotool.

Run by CTest (see app/CMakeLists.txt) as
    palette_window_test.py --exe build/app/quorel --out build/palette_window_test
The program opens the 16 x 16 test picture of canvas_window_test.py (256
colours, pixel n in colour n). Through the test folder the test reads where
the Palette window drew its colour grid, the history and the picture as the
canvas shows it. Pictures of the Palette window with its sections open, the
Palette library and the true-colour picker are kept in the --out folder.
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402


def palette_slots(state_path):
    with open(state_path) as f:
        for line in f.read().splitlines():
            if line.startswith("paletteslots "):
                x, y, side, step, columns = line.split()[1:]
                if int(columns) > 0:
                    return float(x), float(y), float(side), float(step), int(columns)
    return None


class PaletteWindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = cw.tempfile.TemporaryDirectory()
        self.program = cw.Program(self.tmp.name)
        self.files = 0

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def path(self, name):
        self.files += 1
        return os.path.join(self.tmp.name, "%d-%s" % (self.files, name))

    def wait_file(self, path):
        end = time.time() + 20
        while not os.path.exists(path) and time.time() < end:
            self.program.nudge_now_and_then()
            time.sleep(0.05)
        time.sleep(0.1)

    def history(self):
        path = self.path("dump.txt")
        self.program.command("dump " + path)
        self.wait_file(path)
        with open(path) as f:
            for line in f.read().splitlines():
                if line.startswith("history"):
                    return [x for x in line[len("history"):].split("|") if x]
        return []

    def picture(self):
        path = self.path("picture.rgba")
        self.program.command("picture " + path)
        self.wait_file(path)
        with open(path, "rb") as f:
            return f.read()

    def slots(self):
        state = os.path.join(self.program.hook, "canvas.txt")
        end = time.time() + 30
        while time.time() < end:
            self.program.nudge_now_and_then()
            found = palette_slots(state) if os.path.exists(state) else None
            if found:
                return found
            time.sleep(0.2)
        raise AssertionError("the Palette window drew no colour grid")

    def slot_centre(self, n):
        x, y, side, step, columns = self.slots()
        return x + (n % columns) * step + side / 2, y + (n // columns) * step + side / 2

    def test_dragging_colour_2_onto_5_is_one_move_and_the_picture_stays(self):
        p = self.program
        p.find_window()
        p.settled(p.wait_for("the test picture's window", cw.picture_view))
        before = self.picture()
        self.assertEqual(len(before), 16 * 16 * 4)
        self.assertEqual(self.history(), [])

        sx, sy = self.slot_centre(2)
        tx, ty = self.slot_centre(5)
        p.move_to(sx, sy)
        time.sleep(0.2)
        cw.xdotool("mousedown", "1")
        time.sleep(0.2)
        for k in range(1, 9):
            p.move_to(sx + (tx - sx) * k / 8, sy + (ty - sy) * k / 8 + 1)
            time.sleep(0.1)
        p.move_to(tx, ty)
        time.sleep(0.3)
        cw.xdotool("mouseup", "1")
        time.sleep(0.4)
        p.nudge()

        end = time.time() + 60
        history = []
        while time.time() < end:
            history = self.history()
            if history:
                break
            time.sleep(0.2)
        self.assertEqual(history, ["Move colour"])
        self.assertEqual(self.picture(), before)
        state = p.state()
        self.assertTrue(any("moved to 5" in v.get("status", "") for v in state.values())
                        or "Colour 2 moved to 5" in open(os.path.join(p.hook, "canvas.txt")).read())

    def test_screenshots_of_the_palette_windows(self):
        p = self.program
        p.find_window()
        p.settled(p.wait_for("the test picture's window", cw.picture_view))
        self.slots()
        p.command("palette-sections 1")
        time.sleep(0.5)
        image = p.screenshot("palette_window.png")
        self.assertGreater(image.size[0], 100)
        p.command("palette-library 1")
        time.sleep(0.8)
        p.screenshot("palette_library.png")
        p.command("palette-library 0")
        p.command("true-colour")
        time.sleep(0.5)
        p.screenshot("true_colour_picker.png")
        self.assertNotIn("rror", p.output())


def main():
    cw.run_tests()

if __name__ == "__main__":
    main()
