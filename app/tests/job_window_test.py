#!/usr/bin/python3
"""The "Working" window of the real program under Xvfb, driven with xdotool.

Run by CTest (see app/CMakeLists.txt) as
    job_window_test.py --exe build/app/quorel --out build/job_window_test
Through the test folder of canvas_window_test.py the program starts a test
job ("job FRACTION LINGER SECONDS": it reports FRACTION until a stop is asked,
then lingers LINGER seconds before it returns, or ends by itself after
SECONDS). The test reads where the window put its bar and its button, clicks
Cancel or presses Escape, and checks pictures of the window and the status
message. A tile set made over MCP opens the "Tile set made" window with the
keys in it, and Escape closes it. Pictures of each state are kept in the
--out folder.
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as canvas  # noqa: E402
from canvas_window_test import Program, picture_view, xdotool  # noqa: E402


def job_state(program):
    """The job line and the status message the program wrote last frame."""
    lines = canvas.hook_lines(program)
    if lines is None:
        return None
    state = {"message": None}
    for line in lines:
        words = line.split(" ")
        if words[0] == "job":
            state["running"] = words[1] == "1"
            state["shown"] = words[3] == "1"
            rest = words[4:]
            if rest[0] == "percent":
                state["percent"] = rest[1]
                state["stopping"] = rest[3] == "1"
                rest = rest[4:]
            boxes = {}
            for i in range(0, len(rest), 5):
                boxes[rest[i]] = tuple(float(v) for v in rest[i + 1:i + 5])
            state.update(boxes)
        elif words[0] == "message":
            state["until"] = float(words[1])
            state["message"] = line.split(" ", 2)[2] if len(words) > 2 else ""
    return state if "running" in state else None


def wait_job(program, what, test, timeout=90):
    end = time.time() + timeout
    last = None
    while time.time() < end:
        if program.process.poll() is not None:
            raise AssertionError("the program ended: " + program.process.stderr.read().decode())
        program.nudge_now_and_then()
        last = job_state(program)
        if last and test(last):
            return last
        time.sleep(0.05)
    raise AssertionError("timed out waiting for %s; last state %r" % (what, last))


def screen_width(program):
    """The main window's width, from the geometry xdotool reports."""
    out = subprocess.run(["xdotool", "getwindowgeometry", program.window], capture_output=True, text=True).stdout
    return int(re.search(r"Geometry: (\d+)x", out).group(1))


def distinct(image, box):
    """How many colours a box of the picture holds."""
    return len(set(image.crop(tuple(int(v) for v in box)).getdata()))


class JobWindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.program = Program(self.tmp.name)
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", picture_view)
        self.view = p.settled(vid)

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def test_out_of_memory_in_a_frame_leaves_the_program_running(self):
        p = self.program
        p.command("out-of-memory")
        sentence = "That operation needed more memory than there is free, so it stopped."
        end = time.time() + 20
        state = None
        while time.time() < end:
            self.assertIsNone(p.process.poll(), "the program ended")
            p.nudge_now_and_then()
            lines = canvas.hook_lines(p) or []
            state = [line for line in lines if line.startswith("message ")]
            if state and state[0].endswith(sentence):
                break
            time.sleep(0.05)
        else:
            self.fail("no sentence in the status line: %r" % state)
        # The canvas in front stays in front, showing the sentence.
        p.wait_for("the test picture's window again", picture_view)
        # Frames go on: the window still answers and draws.
        frame = int(canvas.hook_lines(p)[0].split(" ")[1])
        end = time.time() + 60
        while time.time() < end and int((canvas.hook_lines(p) or ["frame 0"])[0].split(" ")[1]) <= frame + 2:
            p.nudge()
            time.sleep(0.05)
        self.assertGreater(int(canvas.hook_lines(p)[0].split(" ")[1]), frame + 2)
        self.assertIsNone(p.process.poll())
        p.screenshot("out_of_memory.png")

    def start_job(self, command):
        self.program.command(command)
        # Dear ImGui lays a new window out unseen in its first frame: wait for it in place.
        width = screen_width(self.program)
        return wait_job(self.program, "the Working window", lambda s: s["running"] and s["shown"]
                        and abs((s["window"][0] + s["window"][2]) / 2 - width / 2) <= 1)

    def test_cancel_button_and_escape_stop_the_job(self):
        p = self.program
        before = p.screenshot("job_0_before.png")

        # A job at half way: the modal window in the middle of the main window.
        job = self.start_job("job 0.5 6")
        self.assertEqual(job["percent"], "50%")
        self.assertFalse(job["stopping"])
        image = p.screenshot("job_1_working.png")
        x0, y0, x1, y1 = job["window"]
        width, height = image.size
        self.assertAlmostEqual(x1 - x0, 440, delta=1)
        self.assertAlmostEqual((x0 + x1) / 2, width / 2, delta=1)
        self.assertAlmostEqual((y0 + y1) / 2, height / 2, delta=1)
        # The bar is filled over its left half: two colours either side of
        # the middle (the label "50%" sits in the middle).
        bx0, by0, bx1, by1 = job["bar"]
        self.assertTrue(x0 < bx0 < bx0 + 380 < bx1 < x1, job)  # the whole width inside the padding
        row = int(by0) + 3
        at = lambda f: image.getpixel((int(bx0 + (bx1 - bx0) * f), row))
        self.assertEqual(at(0.1), at(0.3))
        self.assertEqual(at(0.7), at(0.9))
        self.assertNotEqual(at(0.1), at(0.9))
        # Text in the window's title row, in its own title and text lines, and on the button.
        self.assertGreater(distinct(image, (x0 + 8, y0 + 2, x0 + 120, y0 + 18)), 4)
        self.assertGreater(distinct(image, (x0 + 8, y0 + 24, x0 + 200, by0 - 2)), 4)
        self.assertGreater(distinct(image, job["button"]), 4)
        # The rest of the interface is dimmed behind the modal window.
        corner = (int(self.view["area"][0]) + 5, int(self.view["area"][3]) - 5)
        self.assertNotEqual(image.getpixel(corner), before.getpixel(corner))

        # Cancel, clicked: "Stopping..." until the work has ended, then "Cancelled.".
        bx0, by0, bx1, by1 = job["button"]
        button_before = image.crop(tuple(int(v) for v in job["button"]))
        p.move_to((bx0 + bx1) / 2, (by0 + by1) / 2)
        time.sleep(0.2)
        xdotool("click", "1")
        stopping = wait_job(p, "Stopping...", lambda s: s["running"] and s.get("stopping"))
        self.assertTrue(stopping["shown"])
        image = p.screenshot("job_2_stopping.png")
        self.assertNotEqual(list(image.crop(tuple(int(v) for v in job["button"])).getdata()),
                            list(button_before.getdata()), "the button reads \"Stopping...\"")
        done = wait_job(p, "the job's end", lambda s: not s["running"])
        done = wait_job(p, "the status message", lambda s: s["message"] is not None)
        self.assertEqual(done["message"], "Cancelled.")
        self.assertFalse(done["shown"])
        p.move_to(self.view["area"][0] + 10, self.view["area"][1] + 10)
        image = p.screenshot("job_3_cancelled.png")
        self.assertEqual(image.getpixel(corner), before.getpixel(corner))  # the window and its dimming are gone

        # Escape stops the next one the same way (a new message, not the last one).
        first_until = done["until"]
        self.start_job("job 0.25 3")
        xdotool("windowfocus", "--sync", p.window)  # no window manager gives it the keyboard
        xdotool("key", "Escape")  # a quick tap: pressed and let go between two frames
        wait_job(p, "Stopping... after Escape", lambda s: s["running"] and s.get("stopping"))
        wait_job(p, "the job's end after Escape", lambda s: not s["running"])
        done = wait_job(p, "Cancelled. after Escape",
                        lambda s: s["message"] == "Cancelled." and s["until"] > first_until)
        self.assertFalse(done["shown"])

    def test_a_job_that_ends_runs_its_finishing_function(self):
        p = self.program
        job = self.start_job("job 0.75 0 5.0")
        self.assertEqual(job["percent"], "75%")
        done = wait_job(p, "the job's end", lambda s: not s["running"] and s["message"] is not None)
        self.assertEqual(done["message"], "The test job is done.")
        self.assertFalse(done["shown"])


def made_state(program):
    """The frame, whether the "Tile set made" window is open, and the name of
    the window that has the keys."""
    state = {}
    for line in canvas.hook_lines(program) or []:
        word, _, rest = line.partition(" ")
        if word in ("frame", "tilesetmade", "focusedwindow"):
            state[word] = rest
    return state if "tilesetmade" in state and "focusedwindow" in state else None


class TileSetMadeWindowTest(canvas.McpProgramTest):
    """The window a job opens at its end, with canvases opening beside it."""

    def test_the_tile_set_made_window_takes_the_keys_as_it_opens(self):
        p = self.program
        p.find_window()
        p.settled(p.wait_for("the test picture's window", picture_view))
        # The job's end opens the tile set's canvas and a map of it too; each
        # takes the keys as it first shows, a frame or more after the window.
        self.assertEqual(p.run("tiles.make_set", tile_width=8, tile_height=8), "4 cells became 4 tiles.")
        first = canvas.wait_for_lines(p, "the window and the keys in it", made_state,
                                      lambda s: s["tilesetmade"] == "1" and s["focusedwindow"] == "Tile set made")
        canvas.wait_for_lines(p, "the window keeping the keys", made_state,
                              lambda s: int(s["frame"]) >= int(first["frame"]) + 3
                              and s["focusedwindow"] == "Tile set made")
        p.screenshot("tile_set_made.png")
        xdotool("windowfocus", "--sync", p.window)  # no window manager gives it the keyboard
        xdotool("key", "Escape")
        canvas.wait_for_lines(p, "Escape to close the window", made_state, lambda s: s["tilesetmade"] == "0")
        # The keys go back to a canvas.
        canvas.wait_for_lines(p, "the keys in a canvas", made_state, lambda s: "###view" in s["focusedwindow"])


if __name__ == "__main__":
    canvas.main()
