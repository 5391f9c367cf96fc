#!/usr/bin/python3
"""The Export window of the real program under Xvfb, driven with xdotool.

Run by CTest (see app/CMakeLists.txt) as
    export_window_test.py --exe build/app/quorel --out build/export_window_test
The program opens its 16 x 16 test picture, which the test makes an animation
of four frames, each of another length and with a rectangle of its own. File >
Export... opens the Export window; the test clicks the "GIF" row and the
"Export..." button as a user would (the window notes where it drew them in
export.txt of the test folder), and the Save dialog takes its answer from
QUOREL_TEST_DIALOG_ANSWERS. Pillow then reads the file: four frames with their
lengths. A picture of the window is kept in --out.
"""
import os
import sys
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402

DURATIONS = [100, 200, 300, 500]


def export_lines(program):
    return cw.hook_lines(program, "export.txt") or []


def export_box(lines, test):
    """The centre of the first noted box whose name passes the test."""
    for line in lines:
        words = line.split(" ", 5)
        if words[0] == "box" and len(words) == 6 and test(words[5]):
            x0, y0, x1, y1 = (int(v) for v in words[1:5])
            return ((x0 + x1) // 2, (y0 + y1) // 2)
    return None


HAM6 = "HAM6 (OCS / ECS, 4,096 colours) (.iff)"


def ham_state(program):
    """The HAM preview as last drawn: depth, colours counted, held, texture,
    and the centre of the hold button."""
    lines = cw.hook_lines(program, "ham.txt") or []
    state = {}
    for line in lines:
        words = line.split(" ")
        if words[0] == "ham":
            state.update(depth=int(words[1]), colours=int(words[3]), held=words[5] == "1", texture=words[7] == "1")
    state["hold"] = export_box(lines, lambda name: name == "hold")
    return state


class ExportWindowTest(unittest.TestCase):
    settings = "splash=0\ntransparency=1\ngrid=0\n"

    def setUp(self):
        self.tmp = cw.tempfile.TemporaryDirectory()
        self.answers = os.path.join(self.tmp.name, "answers.txt")
        self.target = os.path.join(self.tmp.name, "walk.gif")
        with open(self.answers, "w") as f:
            f.write(self.target + "\n")
        os.environ["QUOREL_TEST_DIALOG_ANSWERS"] = self.answers
        settings = self.settings
        if "ham" in self._testMethodName:
            settings += "export_format=" + HAM6 + "\n"
        self.program = cw.Program(self.tmp.name, settings=settings)

    def tearDown(self):
        self.program.stop()
        os.environ.pop("QUOREL_TEST_DIALOG_ANSWERS", None)
        self.tmp.cleanup()

    def wait_export(self, what, test, timeout=30):
        end = time.time() + timeout
        lines = None
        while time.time() < end:
            if self.program.process.poll() is not None:
                raise AssertionError("the program ended: " + self.program.output())
            self.program.nudge_now_and_then()
            lines = export_lines(self.program)
            result = test(lines)
            if result:
                return result
            time.sleep(0.1)
        raise AssertionError("timed out waiting for %s; the window noted %r" % (what, lines))

    def click(self, point):
        cw.xdotool("mousemove", "--window", self.program.window, str(point[0]), str(point[1]))
        time.sleep(0.2)
        cw.xdotool("click", "1")

    def status(self):
        for line in cw.hook_lines(self.program) or []:
            if line.startswith("message "):
                return line.split(" ", 2)[2]
        return ""

    def test_an_animation_goes_out_as_a_gif_with_every_frame_and_its_length(self):
        p = self.program
        p.find_window()
        p.wait_for("the test picture's window", cw.picture_view)
        lines = []
        for i, ms in enumerate(DURATIONS):
            if i:
                lines.append("run frame.add copy=true")
            lines.append("run frame.duration ms=%d" % ms)
            lines.append("run draw.rect x=%d y=%d w=4 h=4 colour=%d filled=true" % (i * 4, i * 4, 200 + i))
        p.command("\n".join(lines))
        p.command("menu File/Export...")

        gif = self.wait_export("the GIF row", lambda lines: export_box(
            lines, lambda name: name.startswith("row ") and name.split(" ", 2)[2][2:] == "GIF"))
        row = [l for l in export_lines(p) if l.startswith("box ") and l.split(" ", 5)[5].startswith("row ")
               and l.split(" ", 5)[5].split(" ", 2)[2][2:] == "GIF"][0]
        if row.split(" ", 5)[5].split(" ", 2)[2].startswith("- "):
            self.skipTest("this build doesn't write GIF files yet")
        self.click(gif)
        chosen = self.wait_export("the GIF row chosen", lambda lines: any(
            l.startswith("chosen ") and l.split(" ", 2)[2:] == ["GIF"] for l in lines) and lines)
        self.assertIn("verdict Ready: this image can be exported as it is.", chosen)
        p.screenshot("export_window.png")
        button = export_box(chosen, lambda name: name == "button")
        self.assertIsNotNone(button)
        self.click(button)

        end = time.time() + 30
        while not os.path.exists(self.target) and time.time() < end:
            p.nudge_now_and_then()
            time.sleep(0.1)
        self.assertTrue(os.path.exists(self.target), "no file written; output: " + p.output())
        end = time.time() + 10
        while "Exported walk.gif" not in self.status() and time.time() < end:
            p.nudge_now_and_then()
            time.sleep(0.1)
        self.assertEqual(self.status(), "Exported walk.gif.")

        with Image.open(self.target) as image:
            self.assertEqual(image.size, (16, 16))
            self.assertEqual(image.n_frames, 4)
            durations = []
            for frame in range(image.n_frames):
                image.seek(frame)
                durations.append(image.info.get("duration"))
        self.assertEqual(durations, DURATIONS)

    def wait_ham(self, what, test):
        end = time.time() + 30
        state = None
        while time.time() < end:
            self.program.nudge_now_and_then()
            state = ham_state(self.program)
            if "colours" in state and test(state):
                return state
            time.sleep(0.1)
        raise AssertionError("timed out waiting for %s; the preview noted %r" % (what, state))

    def test_the_ham_preview_shows_the_original_while_its_button_is_held(self):
        p = self.program
        p.find_window()
        p.wait_for("the test picture's window", cw.picture_view)
        p.command("menu File/Export...")
        self.wait_export("the HAM6 row, kept from the last run", lambda lines: "chosen %s" % HAM6 in " ".join(lines)
                         or any(l.startswith("chosen ") and l.endswith(HAM6) for l in lines))
        shown = self.wait_ham("the HAM picture", lambda s: s["depth"] == 6 and not s["held"])
        self.assertTrue(shown["texture"])
        # The test picture's 256 colours can't all be reached a gun at a time.
        self.assertLess(shown["colours"], 256)
        self.assertGreater(shown["colours"], 16)
        p.screenshot("export_ham6.png")

        x, y = shown["hold"]
        cw.xdotool("mousemove", "--window", p.window, str(x), str(y))
        time.sleep(0.2)
        cw.xdotool("mousedown", "1")
        try:
            held = self.wait_ham("the original while held", lambda s: s["held"])
            self.assertEqual(held["colours"], 256)
            self.assertTrue(held["texture"])
        finally:
            cw.xdotool("mouseup", "1")
        again = self.wait_ham("the HAM picture again", lambda s: not s["held"])
        self.assertEqual(again["colours"], shown["colours"])


if __name__ == "__main__":
    cw.main()
