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

A second case opens a Spectrum screen made here, exports it as a Spectrum
screen and as an IFF ILBM through the window, and decodes both: the screen by
the layout decoder of export/tests, the ILBM by netpbm's ilbmtoppm, which
must give the picture the program shows.
"""
import io
import os
import random
import shutil
import subprocess
import sys
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "export", "tests"))
import retro_screens_decode  # noqa: E402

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
SPECTRUM = "Spectrum screen (.scr)"
ILBM = "IFF ILBM"


def spectrum_fixture():
    """A Spectrum screen of two colours a cell (1-7, some cells BRIGHT), the
    paper always the more used, so the screen says exactly one picture."""
    rng = random.Random(36)
    b = bytearray(6912)
    for cell in range(768):
        paper = rng.randrange(1, 8)
        ink = rng.choice([c for c in range(1, 8) if c != paper])
        b[6144 + cell] = (64 if rng.random() < 0.4 else 0) | paper << 3 | ink
        cx, cy = cell % 32, cell // 32
        for row in range(8):
            y = cy * 8 + row
            b[(y >> 6) * 2048 + (y & 7) * 256 + ((y >> 3) & 7) * 32 + cx] = rng.choice([0x00, 0x18, 0x81, 0x24, 0x0F])
    return bytes(b)


def row_box(lines, name):
    """The centre of the window's row of this name."""
    return export_box(lines, lambda n: n.startswith("row ") and n.split(" ", 2)[2][2:] == name)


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
        if "spectrum" in self._testMethodName:
            settings += "export_format=" + SPECTRUM + "\n"
        self.program = cw.Program(self.tmp.name, settings=settings)

    def tearDown(self):
        self.program.stop()
        os.environ.pop("QUOREL_TEST_DIALOG_ANSWERS", None)
        self.tmp.cleanup()

    def wait_export(self, what, test, timeout=90):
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
        end = time.time() + 60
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

    def wait_file(self, path, name):
        p = self.program
        end = time.time() + 30
        while not os.path.exists(path) and time.time() < end:
            p.nudge_now_and_then()
            time.sleep(0.1)
        self.assertTrue(os.path.exists(path), "no file written; output: " + p.output())
        end = time.time() + 60
        while "Exported " + name not in self.status() and time.time() < end:
            p.nudge_now_and_then()
            time.sleep(0.1)
        self.assertEqual(self.status(), "Exported %s." % name)
        with open(path, "rb") as f:
            return f.read()

    def export_chosen(self, name):
        """Waits for the row of this name to be the chosen one, then clicks Export..."""
        chosen = self.wait_export("the %s row chosen" % name, lambda lines: any(
            l.startswith("chosen ") and l.split(" ", 2)[2:] == [name] for l in lines) and lines)
        self.assertIn("verdict Ready: this image can be exported as it is.", chosen)
        button = export_box(chosen, lambda n: n == "button")
        self.assertIsNotNone(button)
        self.click(button)

    def test_a_spectrum_screen_goes_out_as_a_screen_and_an_ilbm_that_decode_back_to_it(self):
        if not shutil.which("ilbmtoppm"):
            self.skipTest("netpbm's ilbmtoppm is not installed")
        p = self.program
        fixture = os.path.join(self.tmp.name, "fixture.scr")
        screen_out = os.path.join(self.tmp.name, "again.scr")
        ilbm_out = os.path.join(self.tmp.name, "again.iff")
        shown_path = os.path.join(self.tmp.name, "shown.rgba")
        with open(fixture, "wb") as f:
            f.write(spectrum_fixture())
        with open(self.answers, "w") as f:
            f.write("\n".join([fixture, screen_out, ilbm_out]) + "\n")
        p.find_window()
        p.wait_for("the test picture's window", cw.picture_view)
        p.command("open")
        p.wait_for("the Spectrum screen's window", lambda state: cw.view_sized(state, "256 x 192"))
        p.command("picture " + shown_path)
        p.command("menu File/Export...")

        lines = self.wait_export("the Spectrum row", lambda lines: row_box(lines, SPECTRUM) and lines)
        if any(l.startswith("box ") and l.split(" ", 5)[5].startswith("row ")
               and l.split(" ", 5)[5].split(" ", 2)[2] == "- " + SPECTRUM for l in lines):
            self.skipTest("this build doesn't write Spectrum screens yet")
        self.export_chosen(SPECTRUM)
        written = self.wait_file(screen_out, "again.scr")
        p.screenshot("export_spectrum.png")
        _, _, want = retro_screens_decode.scr(spectrum_fixture(), 256, 192)
        self.assertEqual(len(written), 6912)
        _, _, got = retro_screens_decode.scr(written, 256, 192)
        self.assertEqual(got.hex(), want.hex())

        ilbm = self.wait_export("the IFF ILBM row", lambda lines: row_box(lines, ILBM))
        self.click(ilbm)
        self.export_chosen(ILBM)
        self.wait_file(ilbm_out, "again.iff")
        with open(ilbm_out, "rb") as src:
            ppm = subprocess.run(["ilbmtoppm"], stdin=src, capture_output=True, check=True).stdout
        with Image.open(io.BytesIO(ppm)) as image:
            self.assertEqual(image.size, (256, 192))
            decoded = image.convert("RGB").tobytes()
        with open(shown_path, "rb") as f:
            rgba = f.read()
        self.assertEqual(len(rgba), 256 * 192 * 4)
        shown = bytes(v for i, v in enumerate(rgba) if i % 4 != 3)
        self.assertEqual(decoded.hex(), shown.hex())
        # And the picture shown is the fixture's: one colour for each colour
        # number the layout decoder reads from the file opened.
        colour_of = {}
        for i, n in enumerate(want):
            self.assertEqual(colour_of.setdefault(n, shown[3 * i:3 * i + 3]), shown[3 * i:3 * i + 3])
        self.assertEqual(len(set(colour_of.values())), len(colour_of))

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
