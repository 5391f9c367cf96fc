#!/usr/bin/python3
"""The Layers window of the real program under Xvfb, driven with xdotool.

Run by CTest (see app/CMakeLists.txt) as
    layers_window_test.py --exe build/app/quorel --out build/layers_window_test
The program opens the 16 x 16 test picture of canvas_window_test.py. Through
the test folder the test reads the layers (position, id, opacity, blend,
kind, name), the history and where the Layers window drew its opacity slider
and its rows; it drags them with the mouse. Pictures of the window with pixel,
object and adjustment layers and of the selection transform panel are kept in
the --out folder.
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402


def layers_state(program):
    """Layers bottom first, the history, the slider's box and the rows by position."""
    lines = cw.hook_lines(program)
    if lines is None:
        return None
    state = {"layers": [], "history": [], "slider": None, "rows": {}}
    for line in lines:
        words = line.split(" ")
        if words[0] == "layer":
            state["layers"].append({"id": int(words[2]), "opacity": int(words[3]), "blend": int(words[4]),
                                    "kind": int(words[5]), "name": " ".join(words[6:])})
        elif line.startswith("history"):
            state["history"] = [x for x in line[len("history"):].split("|") if x]
        elif words[0] == "opacitybox":
            state["slider"] = tuple(float(v) for v in words[1:5])
        elif words[0] == "layerrow":
            state["rows"][int(float(words[1]))] = tuple(float(v) for v in words[2:6])
    return state


class LayersWindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = cw.tempfile.TemporaryDirectory()
        self.program = cw.Program(self.tmp.name, mcp=True)
        self.program.find_window()
        self.program.wait_for("the test picture's window", cw.picture_view)

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def wait(self, what, test, timeout=90):
        end = time.time() + timeout
        last = None
        while time.time() < end:
            self.program.nudge_now_and_then()
            last = layers_state(self.program)
            if last and test(last):
                return last
            time.sleep(0.1)
        raise AssertionError("timed out waiting for %s; last state %r" % (what, last))

    def settled_rows(self, count):
        """The rows once the window has drawn `count` of them at the same places twice."""
        last = None
        end = time.time() + 30
        while time.time() < end:
            s = self.wait("%d rows" % count, lambda s: len(s["rows"]) == count and s["slider"][2] > 0)
            if last and s["rows"] == last["rows"] and s["slider"] == last["slider"]:
                return s
            last = s
            time.sleep(0.3)
        raise AssertionError("the Layers window kept moving: %r" % (last,))

    def slide_to(self, box, percent):
        """Moves the held slider until the layer shows `percent` (one pixel at a time near it)."""
        x0, y0, x1, y1 = box
        y = (y0 + y1) / 2
        x = x0 + 6 + (x1 - x0 - 12) * percent / 100.0
        want = (percent * 255 + 50) // 100
        for _ in range(30):
            self.program.move_to(x, y)
            time.sleep(0.25)
            got = layers_state(self.program)["layers"][0]["opacity"]
            if got == want:
                return
            x += 1 if got < want else -1
        self.fail("the slider never showed %d%%" % percent)

    def test_opacity_drag_is_one_step(self):
        p = self.program
        s = self.settled_rows(1)
        self.assertEqual(s["layers"][0]["opacity"], 255)
        box = s["slider"]
        x0, y0, x1, y1 = box
        p.move_to(x1 - 4, (y0 + y1) / 2)
        time.sleep(0.2)
        cw.xdotool("mousedown", "1")
        time.sleep(0.2)
        self.slide_to(box, 40)
        mid = self.wait("the live change", lambda s: s["layers"][0]["opacity"] == 102)
        self.assertEqual(mid["history"], [], "no step while the slider is held")
        self.slide_to(box, 70)
        cw.xdotool("mouseup", "1")
        after = self.wait("the step", lambda s: s["history"])
        self.assertEqual(after["history"], ["Layer blend"])
        self.assertEqual(after["layers"][0]["opacity"], 179)
        # Undo goes straight back to 255: the step holds the opacity before the drag.
        p.run("edit.undo")
        undone = self.wait("the undo", lambda s: s["layers"][0]["opacity"] == 255)
        self.assertEqual(undone["layers"][0]["opacity"], 255)
        p.screenshot("layers_opacity.png")

    def test_dragging_a_row_moves_the_layer_there(self):
        p = self.program
        p.command("run layer.add")
        p.command("run layer.add")
        s = self.settled_rows(3)
        ids = [layer["id"] for layer in s["layers"]]
        bottom, target = s["rows"][0], s["rows"][2]
        p.move_to((bottom[0] + bottom[2]) / 2, (bottom[1] + bottom[3]) / 2)
        time.sleep(0.2)
        cw.xdotool("mousedown", "1")
        time.sleep(0.2)
        x = (bottom[0] + bottom[2]) / 2
        y0, y1 = (bottom[1] + bottom[3]) / 2, (target[1] + target[3]) / 2
        for i in range(1, 11):
            p.move_to(x, y0 + (y1 - y0) * i / 10)
            time.sleep(0.1)
        time.sleep(0.3)
        cw.xdotool("mouseup", "1")
        after = self.wait("the move", lambda s: len(s["history"]) == 3)
        self.assertEqual(after["history"], ["New layer", "New layer", "Move layer"])
        # The bottom layer went to position 2; the others moved down one.
        self.assertEqual([layer["id"] for layer in after["layers"]], [ids[1], ids[2], ids[0]])
        p.run("edit.undo")
        undone = self.wait("the undo", lambda s: len(s["history"]) == 3 and [l["id"] for l in s["layers"]] == ids)
        self.assertEqual([layer["id"] for layer in undone["layers"]], ids)

    def test_screenshots_of_each_section(self):
        p = self.program
        self.assertEqual(p.run("layer.add", name="Ink"), "Added Ink.")
        self.settled_rows(2)
        for icons in (1, 0):
            p.command("icons %d" % icons)
            time.sleep(0.3)
            self.assertGreater(p.screenshot("layers_%s.png" % ("icons" if icons else "labels")).size[0], 100)
        p.command("objects")
        s = self.wait("the object layer", lambda s: len(s["layers"]) == 3 and s["layers"][2]["kind"] == 1)
        self.assertEqual(s["history"][-3:], ["New object layer", "Add text", "Add text"])
        p.screenshot("layers_objects.png")
        p.command("adjust 1")
        s = self.wait("the adjustment layer", lambda s: len(s["layers"]) == 4 and s["layers"][3]["kind"] == 2)
        self.assertEqual(s["layers"][3]["name"], "Hue and saturation")
        p.screenshot("layers_adjustment.png")
        # The transform panel: the Pointer on a pixel layer with everything selected.
        p.command("active-layer 0")
        p.command("tool 19")
        p.command("select-all")
        time.sleep(0.5)
        p.screenshot("transform_panel.png")
        self.assertNotIn("rror", p.output())


def main():
    cw.run_tests()

if __name__ == "__main__":
    main()
