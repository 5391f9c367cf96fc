#!/usr/bin/python3
"""What a new user meets in the first hour, in the real program under Xvfb:
the sprite Timeline plays on with no input at all, and Ctrl+1 keeps the tile
brush as quick stamp 1 on a map (zooming to actual pixels on a picture).

Run by CTest (see app/CMakeLists.txt) as
    first_hour_window_test.py --exe build/app/quorel --out build/first_hour_window_test NAME
The program starts on the canvas test's picture (canvas_window_test.py); the
tests read the views, the status message and the Timeline's clock from the
program's test folder.
"""
import os
import sys
import tempfile
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402


def timeline(program):
    """(shown, playing, clock in seconds) as the program last wrote them, or None."""
    for line in cw.hook_lines(program) or []:
        words = line.split()
        if words and words[0] == "timeline" and len(words) >= 4:
            return words[1] == "1", words[2] == "1", float(words[3])
    return None


def message(program):
    """The status message the program shows now ("" for none)."""
    for line in cw.hook_lines(program) or []:
        if line.startswith("message "):
            return line.split(" ", 2)[2] if line.count(" ") >= 2 else ""
    return ""


def write_sheet(folder):
    """A 32 x 16 sheet of two 16 x 16 frames and its Gideros data file."""
    picture = Image.new("RGBA", (32, 16), (0, 0, 0, 0))
    for x in range(16):
        for y in range(16):
            picture.putpixel((x, y), (200, 40, 40, 255))
            picture.putpixel((16 + x, y), (40, 40, 200, 255))
    picture.save(os.path.join(folder, "walk.png"))
    data = os.path.join(folder, "walk.txt")
    with open(data, "w") as f:
        f.write("walk_0001.png, 0, 0, 16, 16, 0, 0, 0, 0\n")
        f.write("walk_0002.png, 16, 0, 16, 16, 0, 0, 0, 0\n")
    return data


class FirstHourWindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.program = cw.Program(self.tmp.name)

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def test_the_timeline_plays_on_with_no_input(self):
        p = self.program
        p.find_window()
        p.wait_for("the test picture's window", cw.picture_view)
        data = write_sheet(self.tmp.name)
        p.command('run sheet.open path="%s"' % data)
        p.wait_for("the sheet's window", lambda s: cw.view_sized(s, "32 x 16"))
        state = p.wait_for("the timeline's state", lambda s: timeline(p))
        if not state[0]:
            p.command("menu Window/Sprite timeline")
        # Playing: its clock moves while the test nudges the program.
        end = time.time() + 30
        first = None
        while time.time() < end:
            p.nudge_now_and_then()
            state = timeline(p)
            if state and state[0] and state[1]:
                if first is None:
                    first = state[2]
                elif state[2] > first:
                    break
            time.sleep(0.1)
        self.assertIsNotNone(first, "the timeline showed and played")
        # No input from here on. Past what follows the last event (a second
        # of frames, the status message's end five seconds after the sheet
        # opened, the few frames that settle the screen after it), the frames
        # that keep coming are the timeline's own, each moving its clock on.
        time.sleep(8)
        clocks = set()
        end = time.time() + 15
        while time.time() < end and len(clocks) < 12:
            clocks.add(timeline(p)[2])
            time.sleep(0.05)
        self.assertGreaterEqual(len(clocks), 12,
                                "with no input the timeline drew only at %r s" % sorted(clocks))

    def press_over(self, view, keys):
        p = self.program
        x0, y0, x1, y1 = view["area"]
        p.move_to((x0 + x1) / 2, (y0 + y1) / 2)
        time.sleep(0.3)
        cw.xdotool("key", "--window", p.window, keys)

    def test_ctrl_1_on_a_map_keeps_quick_stamp_1_and_on_a_picture_zooms(self):
        p = self.program
        p.find_window()
        picture = p.wait_for("the test picture's window", cw.picture_view)
        before = set(p.state())
        p.command("run map.new")
        # The map's window: the new view, in front.
        vid = p.wait_for("the map's window",
                         lambda s: next((v for v, d in s.items()
                                         if v not in before and d.get("active") and d.get("shown")), None))
        view = p.settled(vid)
        self.press_over(view, "ctrl+1")
        p.wait_for("the quick stamp's message",
                   lambda s: (p.nudge_now_and_then() or True) and message(p).startswith("Quick stamp 1: "))
        self.assertEqual(p.state()[vid]["zoom"], view["zoom"], "Ctrl+1 on a map does not zoom")
        # On the picture it zooms to actual pixels.
        p.command("focus %d 3" % picture)
        shown = p.wait_for("the picture in front", lambda s: s.get(picture, {}).get("active") and s[picture])
        self.press_over(shown, "ctrl+1")
        p.wait_for("actual pixels on the picture",
                   lambda s: (p.nudge_now_and_then() or True) and s.get(picture, {}).get("zoom") == 4)


def main():
    cw.run_tests()


if __name__ == "__main__":
    main()
