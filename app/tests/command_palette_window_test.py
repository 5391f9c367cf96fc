#!/usr/bin/python3
"""The Command palette of the real program under Xvfb, driven with xdotool.

Run by CTest (see app/CMakeLists.txt) as
    command_palette_window_test.py --exe build/app/quorel --out build/command_palette_test
The program opens the 16 x 16 test picture of canvas_window_test.py. Through
the test folder the test reads the picture's layers and history and the
palette's state (open, where it was drawn, the selected row, the last result,
the search). Ctrl+Shift+P opens the palette, a search typed and Enter run a
command, Escape closes it; pictures of the window are kept in the --out folder.
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402


def palette_state(program):
    """The palette's lines of the test folder, with the names of the picture's
    layers (bottom first) and its history."""
    lines = cw.hook_lines(program)
    if lines is None:
        return None
    state = {"layers": [], "history": []}
    for line in lines:
        if line.startswith("layer "):
            state["layers"].append(line.split(" ", 6)[6] if line.count(" ") >= 6 else "")
        elif line.startswith("history"):
            state["history"] = [x for x in line[len("history"):].split("|") if x]
        elif line.startswith("cmdpalette "):
            words = line.split(" ")
            state["open"] = words[1] == "1"
            state["box"] = tuple(float(v) for v in words[2:6])
            state["selected"] = int(words[6])
            state["command"] = words[7]
            state["ok"] = words[8] == "1"
            state["result"] = " ".join(words[9:])
        elif line.startswith("cmdsearch"):
            state["search"] = line[len("cmdsearch "):]
        elif line.startswith("cmdline "):
            state["line"] = line[len("cmdline "):]
        elif line.startswith("cmdrow "):
            words = line.split(" ")
            state.setdefault("rows_drawn", {})[words[1]] = tuple(float(v) for v in words[2:6])
        elif line.startswith("cmdbrowse "):
            state["browse"] = tuple(float(v) for v in line.split(" ")[1:5])
    return state if "open" in state else None


class CommandPaletteTest(unittest.TestCase):
    def setUp(self):
        self.tmp = cw.tempfile.TemporaryDirectory()
        # The program's file dialogs take their answers from this file.
        self.answers = os.path.join(self.tmp.name, "dialog_answers.txt")
        open(self.answers, "w").close()
        os.environ["QUOREL_TEST_DIALOG_ANSWERS"] = self.answers
        self.program = cw.Program(self.tmp.name)
        self.program.find_window()
        self.program.wait_for("the test picture's window", cw.picture_view)

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def wait(self, what, test, timeout=90):
        return cw.wait_for_lines(self.program, what, palette_state, test, timeout)

    def key(self, *keys):
        for k in keys:
            cw.xdotool("key", "--delay", "60", k)
            time.sleep(0.15)
            self.program.nudge()

    def window_size(self):
        out = cw.subprocess.run(["xdotool", "getwindowgeometry", self.program.window], capture_output=True,
                                text=True).stdout
        for line in out.splitlines():
            if "Geometry:" in line:
                w, h = line.split(":")[1].strip().split("x")
                return int(w), int(h)
        raise AssertionError("no size of the main window: " + out)

    def test_key_opens_enter_runs_the_search_escape_closes(self):
        p = self.program
        start = self.wait("the picture's layers", lambda s: len(s["layers"]) == 1 and not s["open"])
        self.assertEqual(start["history"], [])
        # The keyboard goes where the pointer is (no window manager).
        width, height = self.window_size()
        p.move_to(width / 2, height * 0.75)
        self.key("ctrl+shift+p")
        shown = self.wait("the palette", lambda s: s["open"] and s["box"][2] > s["box"][0])
        # 560 x 460, its middle across the middle of the main window and 30% down it.
        x0, y0, x1, y1 = shown["box"]
        self.assertAlmostEqual(x1 - x0, 560, delta=1)
        self.assertAlmostEqual(y1 - y0, 460, delta=1)
        self.assertAlmostEqual((x0 + x1) / 2, width / 2, delta=1)
        self.assertAlmostEqual((y0 + y1) / 2, height * 0.3, delta=1)
        p.screenshot("palette_open.png")

        # The keyboard is in the search box: what is typed finds layer.add
        # among the rows (the shared drawing commands before it speak of layers
        # too), Down moves to it and Enter runs it at once.
        cw.xdotool("type", "--delay", "80", "lay ad")
        typed = self.wait("the search typed", lambda s: s.get("search") == "lay ad" and s["selected"] == 0)
        self.assertEqual(typed["layers"], start["layers"], "typing runs nothing (no tool keys)")
        rows_before = 0
        while palette_state(p)["command"] != "layer.add":
            self.assertLess(rows_before, 40, "layer.add is not among the rows")
            selected = palette_state(p)["selected"]
            self.key("Down")
            self.wait("the next row", lambda s: s["selected"] == selected + 1)
            rows_before += 1
        p.screenshot("palette_search.png")
        self.key("Return")
        ran = self.wait("a new layer", lambda s: len(s["layers"]) == 2 and s["result"])
        self.assertEqual(ran["history"], ["New layer"])
        self.assertEqual(ran["layers"], ["Background", "Layer 2"])
        self.assertTrue(ran["ok"])
        self.assertTrue(ran["result"].startswith("Added "), ran["result"])
        self.assertTrue(ran["open"])
        p.screenshot("palette_ran.png")

        # The keyboard stays in the search box after Enter: a letter typed
        # goes on with the search, not to the tools' keys.
        tool = [l for l in cw.hook_lines(p) if l.startswith("app tool ")]
        self.key("d")
        self.wait("the search typed on", lambda s: s.get("search") == "lay add")
        self.key("BackSpace")
        self.wait("the letter taken back", lambda s: s.get("search") == "lay ad")
        self.assertEqual([l for l in cw.hook_lines(p) if l.startswith("app tool ")], tool)
        # Down past the last row stays on it; Escape closes the window and
        # leaves the search and the answer for the next time.
        rows = list(ran["rows_drawn"])
        self.key(*["Down"] * (len(rows) - ran["selected"] + 1))
        time.sleep(0.3)
        last = palette_state(p)
        self.assertTrue(last["open"])
        self.assertEqual((last["selected"], last["command"]), (len(rows) - 1, rows[-1]))
        self.key("Escape")
        closed = self.wait("the palette closed", lambda s: not s["open"])
        self.assertEqual(closed["search"], "lay ad")
        self.assertEqual(closed["result"], ran["result"])
        self.assertEqual(len(closed["layers"]), 2)

        # Opened again, it comes back with the same search, and a search that
        # finds nothing still closes with Escape.
        self.key("ctrl+shift+p")
        again = self.wait("the palette again", lambda s: s["open"])
        self.assertEqual(again["search"], "lay ad")
        cw.xdotool("type", "--delay", "80", "qqzz")
        self.wait("the search typed", lambda s: s.get("search") == "lay adqqzz")
        p.screenshot("palette_nothing.png")
        self.key("Return")
        time.sleep(0.5)
        self.assertEqual(len(palette_state(p)["layers"]), 2, "Enter with no rows runs nothing")
        self.key("Escape")
        self.wait("the palette closed", lambda s: not s["open"])
        self.assertNotIn("rror", p.output())

    def count_near(self, image, box, colour, within=24):
        """Pixels of the picture inside the box whose colour is near the given one."""
        x0, y0, x1, y1 = (int(v) for v in box)
        crop = image.crop((x0, y0, x1, y1))
        return sum(1 for c in crop.getdata() if sum(abs(a - b) for a, b in zip(c, colour)) <= within)

    def test_a_command_that_cannot_run_says_why_in_its_colours(self):
        """select.tile on a picture: "Not now: " in orange, then its refusal in red."""
        p = self.program
        self.wait("the picture's layers", lambda s: len(s["layers"]) == 1)
        width, height = self.window_size()
        p.move_to(width / 2, height * 0.75)
        self.key("ctrl+shift+p")
        self.wait("the palette", lambda s: s["open"] and s["box"][2] > s["box"][0])
        cw.xdotool("type", "--delay", "80", "select.tile")
        shown = self.wait("select.tile held", lambda s: s["command"] == "select.tile")
        time.sleep(0.3)
        image = p.screenshot("palette_not_now.png")
        orange, red = (242, 140, 77), (242, 89, 77)
        self.assertGreater(self.count_near(image, shown["box"], orange), 20, "no \"Not now\" in its colour")
        self.assertEqual(self.count_near(image, shown["box"], red), 0)
        self.key("Return")
        ran = self.wait("the refusal", lambda s: s["result"])
        self.assertFalse(ran["ok"])
        self.assertTrue(ran["result"].startswith("Couldn't: "), ran["result"])
        # The answer is under the editors: the window is scrolled to it.
        x0, y0, x1, y1 = shown["box"]
        p.move_to((x0 + x1) / 2, y1 - 20)
        time.sleep(0.2)
        cw.xdotool("click", "--repeat", "10", "--delay", "50", "5")
        p.nudge()
        time.sleep(0.5)
        image = p.screenshot("palette_refused.png")
        self.assertGreater(self.count_near(image, shown["box"], red), 20, "no refusal in its colour")
        self.assertEqual(palette_state(p)["history"], [])

    def test_a_file_chosen_with_the_button_goes_on_the_line(self):
        """file.save's "..." asks the Save dialog (answered from a file); the
        path chosen is put on the line, and Enter saves there."""
        p = self.program
        self.wait("the picture's layers", lambda s: len(s["layers"]) == 1)
        width, height = self.window_size()
        p.move_to(width / 2, height * 0.75)
        self.key("ctrl+shift+p")
        self.wait("the palette", lambda s: s["open"] and s["box"][2] > s["box"][0])
        cw.xdotool("type", "--delay", "80", "file.save")
        s = self.wait("file.save held", lambda s: s["command"] == "file.save" and s["browse"][2] > s["browse"][0])
        self.assertEqual(s["line"], "file.save")
        target = os.path.join(self.tmp.name, "chosen.qrx")
        with open(self.answers, "w") as f:
            f.write(target + "\n")
        x0, y0, x1, y1 = s["browse"]
        p.move_to((x0 + x1) / 2, (y0 + y1) / 2)
        time.sleep(0.2)
        cw.xdotool("click", "1")
        chosen = self.wait("the path on the line", lambda s: s.get("line") == "file.save path=" + target)
        self.assertEqual(chosen["result"], "")
        # Asked for again, the palette takes the keyboard back into its search box.
        p.move_to(width / 2, height * 0.75)
        self.key("ctrl+shift+p")
        time.sleep(0.3)
        self.key("Return")
        saved = self.wait("the save", lambda s: s["result"])
        self.assertTrue(saved["ok"], saved["result"])
        self.assertTrue(os.path.exists(target))

    def test_a_double_click_selects_a_row_and_runs_it(self):
        p = self.program
        p.command("run layer.add")
        self.wait("two layers", lambda s: len(s["layers"]) == 2)
        width, height = self.window_size()
        p.move_to(width / 2, height * 0.75)
        self.key("ctrl+shift+p")
        self.wait("the palette", lambda s: s["open"] and s["box"][2] > s["box"][0])
        cw.xdotool("type", "--delay", "80", "layer.d")
        s = self.wait("the layer.delete row", lambda s: s.get("search") == "layer.d"
                      and "layer.delete" in s.get("rows_drawn", {}))
        self.assertNotEqual(s["command"], "layer.delete")
        x0, y0, x1, y1 = s["rows_drawn"]["layer.delete"]
        self.assertLess(y1, s["box"][1] + 200, "the row is out of sight")
        p.move_to(x0 + 20, (y0 + y1) / 2)
        time.sleep(0.2)
        cw.xdotool("click", "--repeat", "2", "--delay", "80", "1")
        ran = self.wait("the delete", lambda s: len(s["layers"]) == 1 and s["result"])
        self.assertEqual(ran["command"], "layer.delete")
        self.assertTrue(ran["ok"], ran["result"])
        self.assertEqual(len(ran["history"]), 2)

def main():
    cw.run_tests()

if __name__ == "__main__":
    main()
