#!/usr/bin/python3
"""The Convert window's background job on a 4,096 x 4,096 photo-like picture,
in the real program under Xvfb, driven with xdotool.

Run by CTest (see app/CMakeLists.txt) as
    convert_job_window_test.py --exe build/app/quorel --out build/convert_job_test
The test writes the picture (smooth gradients with noise, made with Pillow),
opens it with the file.open command, opens "Convert to another machine" on it
through the test folder of canvas_window_test.py ("convert MACHINE MODE"),
and reads the window's job area each frame: its stage text, fraction,
elapsed time and button, and where it drew the bar and the button. It stops
the job with the Cancel button and, in a second run, with Escape, measures
how long the job takes to go (written to cancel_seconds.txt in the --out
folder), and checks that nothing is left: no result canvas, no new canvas, no
undo step, the source picture's bytes as before. Pictures of the window are
kept in the --out folder.
"""
import os
import sys
import tempfile
import time
import unittest

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as canvas  # noqa: E402
from canvas_window_test import Program, picture_view, xdotool  # noqa: E402

SIDE = 4096
# Every text the job's stage line can show, in the order the conversion goes
# through them: "Starting..." until the work names its first stage.
STAGES = ("Starting...", "Converting...", "Choosing the colours...", "Fitting the pixels...",
          "Fixing colour cells...", "Finishing...")


def photo(path):
    """Red across, green down, a soft bright disc in blue, and noise: many
    thousands of colours and no flat areas."""
    red = Image.linear_gradient("L").rotate(90).resize((SIDE, SIDE), Image.BILINEAR)
    green = Image.linear_gradient("L").resize((SIDE, SIDE), Image.BILINEAR)
    blue = Image.radial_gradient("L").resize((SIDE, SIDE), Image.BILINEAR)
    noise = Image.effect_noise((SIDE, SIDE), 10)
    bands = [ImageChops.add(band, noise, 1.0, -128) for band in (red, green, blue)]
    Image.merge("RGB", bands).save(path, compress_level=1)


def read_state(program):
    """The Convert window's line, its texts, the canvases and the status message."""
    lines = canvas.hook_lines(program)
    if lines is None:
        return None
    state = {"sessions": {}, "message": None}
    for line in lines:
        words = line.split(" ")
        if words[0] == "convert":
            for i in range(1, 17, 2):
                state[words[i]] = float(words[i + 1]) if words[i] == "fraction" else int(words[i + 1])
            rest = words[17:]
            for i in range(0, len(rest), 5):
                state[rest[i]] = tuple(float(v) for v in rest[i + 1:i + 5])
        elif words[0].startswith("convert"):
            state[words[0][len("convert"):]] = line.split(" ", 1)[1] if len(words) > 1 else ""
        elif words[0] == "session":
            state["sessions"][int(words[1])] = (int(words[3]), int(words[4]))
        elif words[0] == "message":
            state["until"] = float(words[1])
            state["message"] = line.split(" ", 2)[2] if len(words) > 2 else ""
    return state if "open" in state else None


def wait_state(program, what, test, timeout=60, nudge=True):
    end = time.time() + timeout
    last = None
    while time.time() < end:
        if program.process.poll() is not None:
            raise AssertionError("the program ended: " + program.output())
        if nudge:
            program.nudge_now_and_then()
        last = read_state(program)
        if last and test(last):
            return last
        time.sleep(0.02)
    raise AssertionError("timed out waiting for %s; last state %r" % (what, last))


class ConvertJobWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = tempfile.TemporaryDirectory()
        cls.picture = os.path.join(cls.files.name, "photo.png")
        photo(cls.picture)

    @classmethod
    def tearDownClass(cls):
        cls.files.cleanup()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.program = Program(self.tmp.name, mcp=True)
        p = self.program
        p.find_window()
        p.settled(p.wait_for("the test picture's window", picture_view))
        p.run("file.open", path=self.picture)
        state = wait_state(p, "the photo's canvas", lambda s: (SIDE, SIDE) in s["sessions"].values())
        self.source = next(i for i, size in state["sessions"].items() if size == (SIDE, SIDE))
        self.canvases = set(state["sessions"])

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def document(self, name):
        path = os.path.join(self.tmp.name, name)
        self.program.command("document %d %s" % (self.source, path))
        end = time.time() + 30
        while not os.path.exists(path) and time.time() < end:
            self.program.nudge_now_and_then()
            time.sleep(0.05)
        with open(path, "rb") as f:
            return f.read()

    def start(self, machine=0):
        """Opens the window with a machine's first mode; returns the state
        once its job runs and the window shows it."""
        p = self.program
        p.command("convert %d 0" % machine)
        return wait_state(p, "the conversion's job in the window",
                          lambda s: s["open"] and s["shown"] and s["job"] and s["button"][2] > s["button"][0])

    def stop_and_time(self, how):
        """Cancels the running job (a click on Cancel, or Escape) and returns the
        seconds until it was gone and the state then."""
        p = self.program
        job = read_state(p)
        if how == "click":
            x0, y0, x1, y1 = job["button"]
            p.move_to((x0 + x1) / 2, (y0 + y1) / 2)
            time.sleep(0.1)
            asked = time.time()
            xdotool("click", "1")
        else:
            # The window has the keys once clicked on its title bar.
            x0, y0, x1, _ = job["window"]
            p.move_to(x0 + (x1 - x0) * 0.6, y0 + 8)
            xdotool("click", "1")
            xdotool("windowfocus", "--sync", p.window)
            asked = time.time()
            xdotool("key", "Escape")
        # Without nudges: the window draws frames by itself while a job runs.
        stopping = wait_state(p, "Stopping...", lambda s: s["stopping"] or not s["job"], timeout=60, nudge=False)
        seen = time.time() - asked
        if stopping["job"]:
            self.assertEqual(stopping["label"], "Stopping...")
        gone = wait_state(p, "the job's end", lambda s: not s["job"], timeout=90, nudge=False)
        return seen, time.time() - asked, gone

    def assertLeftNothing(self, state, before):
        self.assertEqual(state["result"], -1, "no result canvas")
        self.assertEqual(set(state["sessions"]), self.canvases, "no new canvas")
        self.assertEqual(state["sourceundo"], 0, "no undo step")
        self.assertEqual(state["note"], "Cancelled.")
        self.assertEqual(self.document("after.bin"), before, "the source picture, byte for byte")

    def test_cancel_and_escape_stop_the_job_and_leave_nothing(self):
        p = self.program
        before = self.document("before.bin")
        # The program read the picture Pillow wrote: its 32-bit colours follow a
        # 24-byte head and the palette.
        rgba = Image.open(self.picture).convert("RGBA").tobytes()
        self.assertEqual(before[-len(rgba):], rgba)

        first = self.start()
        self.assertEqual(first["source"], self.source)
        # The window may first be seen before the work set its first stage or in
        # any stage after it, as fast as the machine happens to be.
        self.assertIn(first["text"], STAGES)
        self.assertRegex(first["percent"], r"^\d+%$")
        self.assertRegex(first["elapsed"], r"^0:0\d$")
        self.assertEqual(first["label"], "Cancel")
        moved = wait_state(p, "the progress to move", lambda s: s["job"] and s["fraction"] > first["fraction"],
                           timeout=90)
        self.assertEqual(moved["stopping"], 0)
        p.screenshot("convert_job_working.png")
        # How soon the job goes once asked is measured (and kept under a
        # second) by the CancelWait4096 benchmark; here it goes and leaves nothing.
        seen_click, seconds_click, gone = self.stop_and_time("click")
        gone = wait_state(p, "\"Cancelled.\"", lambda s: s["message"] == "Cancelled.")
        self.assertLeftNothing(gone, before)
        p.screenshot("convert_job_cancelled.png")

        # Opening the window again converts again, here to the second machine
        # (colour cells); Escape stops it the same way in the last stage, the
        # clash fix, which must look at the request as it goes.
        self.start(1)
        fixing = wait_state(p, "the clash fix", lambda s: s["job"] and s["text"] == "Fixing colour cells...",
                            timeout=120, nudge=False)
        self.assertGreaterEqual(fixing["fraction"], 0.9)
        seen_escape, seconds_escape, gone = self.stop_and_time("escape")
        self.assertLeftNothing(wait_state(p, "the note", lambda s: s["note"] == "Cancelled."), before)

        with open(os.path.join(canvas.OUT, "cancel_seconds.txt"), "w") as f:
            f.write("button %.3f (\"Stopping...\" after %.3f)\nescape %.3f (\"Stopping...\" after %.3f)\n"
                    % (seconds_click, seen_click, seconds_escape, seen_escape))


if __name__ == "__main__":
    canvas.main()
