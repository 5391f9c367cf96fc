#!/usr/bin/python3
"""A macro recorded and played back in the real program under Xvfb.

Run by CTest (see app/CMakeLists.txt) as
    macro_window_test.py --exe build/app/quorel --out build/macro_window_test
The program opens the 16 x 16 test picture of canvas_window_test.py. Edit >
Record a macro is chosen, a stroke is painted with the mouse (xdotool), a
layer is added from the Layer menu and the left colour set by a command
line, a line is drawn with the mouse on the new layer, and Edit > Stop
recording saves the macro through the Save dialog (answered from a file).
Everything is undone, Edit > Play a macro plays the file (the Open dialog
answered the same way), and the picture's bytes must equal those of the
recording.
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402
# The module, not its test class: a class named in this module would have
# unittest run every painting test here a second time.
import paint_window_test as pw  # noqa: E402

HEADER = "# Quorel macro: one command a line (Edit > Command palette lists them all)"


class MacroWindowTest(unittest.TestCase):
    # The stroke helpers and the dumps of the painting test.
    dump = pw.PaintWindowTest.dump
    dump_until = pw.PaintWindowTest.dump_until
    press = pw.PaintWindowTest.press
    move = pw.PaintWindowTest.move
    release = pw.PaintWindowTest.release
    drag = pw.PaintWindowTest.drag

    def setUp(self):
        self.tmp = cw.tempfile.TemporaryDirectory()
        self.macro = os.path.join(self.tmp.name, "strokes.qrlmacro")
        answers = os.path.join(self.tmp.name, "answers.txt")
        with open(answers, "w") as f:
            f.write(self.macro + "\n" + self.macro + "\n")  # the Save dialog, then the Open dialog
        os.environ["QUOREL_TEST_DIALOG_ANSWERS"] = answers
        try:
            self.program = cw.Program(self.tmp.name)
        finally:
            os.environ.pop("QUOREL_TEST_DIALOG_ANSWERS", None)
        self.dumps = 0

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def picture(self, name):
        """The picture as the active view shows it: raw RGBA bytes."""
        path = os.path.join(self.tmp.name, name)
        self.program.command("picture " + path)
        end = time.time() + 20
        while not os.path.exists(path) and time.time() < end:
            self.program.nudge_now_and_then()
            time.sleep(0.05)
        time.sleep(0.2)
        with open(path, "rb") as f:
            data = f.read()
        with open(os.path.join(cw.OUT, name), "wb") as f:
            f.write(data)
        return data

    def test_a_recorded_macro_plays_back_to_the_same_picture(self):
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", cw.picture_view)
        view = p.settled(vid)
        p.command("tool 0")
        p.command("brush 1")
        start = self.dump()
        original = self.picture("original.rgba")

        p.command("menu Edit/Record a macro")
        self.drag(view, [(2, 2), (4, 3), (7, 5), (9, 9), (12, 12)])
        self.dump_until(lambda d: d["history"] == ["Freehand"])
        p.command("menu Layer/New layer")
        p.command("run colour.left index=200")
        p.command("tool 3")
        self.drag(view, [(1, 14), (6, 10), (14, 3)])
        recorded = self.dump_until(lambda d: d["history"] == ["Freehand", "New layer", "Line"])
        self.assertEqual(recorded["history"], ["Freehand", "New layer", "Line"])
        p.command("menu Edit/Stop recording (4 so far)...")
        end = time.time() + 20
        while not os.path.exists(self.macro) and time.time() < end:
            p.nudge_now_and_then()
            time.sleep(0.05)
        with open(self.macro, encoding="utf-8") as f:
            lines = f.read().split("\n")
        self.assertEqual(lines[0], HEADER)
        self.assertEqual(len(lines), 6, lines)  # the header, four commands, the last line end
        self.assertTrue(lines[1].startswith("paint.stroke ") and "tool=Freehand" in lines[1], lines[1])
        self.assertEqual(lines[2:4], ["layer.add", "colour.left index=200"])
        self.assertTrue(lines[4].startswith("paint.stroke ") and "tool=Line" in lines[4], lines[4])
        self.assertEqual(lines[5], "")
        made = self.picture("recorded.rgba")
        self.assertNotEqual(made, original)

        # Everything undone: the picture as it was, the three steps left to redo.
        for _ in range(3):
            p.command("run edit.undo")
        undone = self.dump_until(lambda d: d["done"] == [0])
        self.assertEqual(undone["done"], [0])
        self.assertEqual(undone["history"], recorded["history"])
        self.assertEqual(undone["layer"], start["layer"])
        self.assertEqual(self.picture("undone.rgba"), original)

        # Played back: the same bytes, the same steps.
        p.command("tool 5")
        p.command("menu Edit/Play a macro...")
        # Until played, the undone steps are in the history too, to be redone.
        played = self.dump_until(lambda d: d["done"] == [3] and d["history"] == recorded["history"])
        self.assertEqual(played["done"], [3])
        self.assertEqual(played["history"], recorded["history"])
        self.assertEqual(played["layer"], recorded["layer"])
        self.assertEqual(self.picture("played.rgba"), made)
        self.assertEqual(played["tool"], [5])  # the strokes put the tool back
        self.assertNotIn("rror", p.output())


def main():
    cw.run_tests()


if __name__ == "__main__":
    main()
