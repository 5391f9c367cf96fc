#!/usr/bin/python3
"""Painting a tile map with the mouse in the real program under Xvfb.

Run by CTest (see app/CMakeLists.txt) as
    map_stroke_window_test.py --exe build/app/quorel --out build/map_stroke_window_test
The test writes a map of 8 x 6 cells of 16 x 16 pixels on a tile set of two
tiles (a Tiled map and its PNG, made here with Pillow), opens it over the
program's MCP socket, drags across it with xdotool and reads the cells back
with "map.cell", also from the map saved as a project and opened again.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402
import frames_window_test as fw  # noqa: E402

CELL = 16
ACROSS, DOWN = 8, 6


def write_map(folder):
    """A map whose cells all hold the second tile (tile 1), on a tile set
    of a red tile and a blue one; the map file's path."""
    return cw.write_tiled_map(folder, "strokes", CELL, ACROSS, DOWN, [(200, 40, 40), (40, 40, 200)], 2)


def map_view(state):
    """The id of the shown view whose status names the 128 x 96 map."""
    return cw.view_sized(state, "128 x 96")


class MapStrokeWindowTest(cw.McpProgramTest):
    def tiles(self):
        """The tile of every cell, row by row."""
        grid = []
        for y in range(DOWN):
            row = []
            for x in range(ACROSS):
                text = self.program.run("map.cell", x=x, y=y)
                row.append(int(text.split()[0].split("=")[1]))
            grid.append(row)
        return grid

    def point(self, view, cx, cy):
        return cw.screen_point(view, cx * CELL + CELL // 2, cy * CELL + CELL // 2)

    def test_a_drag_paints_the_line_of_cells_as_one_step_and_escape_puts_it_back(self):
        p = self.program
        p.find_window()
        p.run("file.open", path=write_map(self.tmp.name))
        vid = p.wait_for("the map's window", map_view)
        view = p.settled(vid)
        before = self.tiles()
        self.assertEqual(before, [[1] * ACROSS for _ in range(DOWN)])

        # The tile brush is tile 0. A quick drag from cell (0, 0) to (5, 2):
        # the pointer arrives at the two ends only.
        p.move_to(*self.point(view, 0, 0))
        time.sleep(0.2)
        cw.xdotool("mousedown", "1")
        time.sleep(0.2)
        p.move_to(*self.point(view, 5, 2))
        time.sleep(0.2)
        cw.xdotool("mouseup", "1")
        time.sleep(0.3)
        p.nudge()
        painted = [(0, 0), (1, 0), (2, 1), (3, 1), (4, 2), (5, 2)]
        end = time.time() + 60
        while time.time() < end:
            after = self.tiles()
            if after != before:
                break
            time.sleep(0.2)
        for y in range(DOWN):
            for x in range(ACROSS):
                self.assertEqual(after[y][x], 0 if (x, y) in painted else 1, "cell %d, %d" % (x, y))
        self.assertIn("Paint tiles", p.run("history.list"))
        p.screenshot("painted.png")

        # Escape in the middle of a drag: every cell as it was, no new step.
        history = p.run("history.list")
        p.move_to(*self.point(view, 0, 4))
        time.sleep(0.2)
        cw.xdotool("mousedown", "1")
        time.sleep(0.2)
        p.move_to(*self.point(view, 6, 5))
        time.sleep(0.4)
        p.nudge()
        cw.xdotool("key", "Escape")
        time.sleep(0.4)
        cw.xdotool("mouseup", "1")
        time.sleep(0.3)
        p.nudge()
        self.assertEqual(self.tiles(), after)
        self.assertEqual(p.run("history.list"), history)

        # Undo takes the whole stroke back, redo paints it again.
        p.run("edit.undo")
        self.assertEqual(self.tiles(), before)
        p.run("edit.redo")
        self.assertEqual(self.tiles(), after)

        # Saved as a project, closed and opened again: the painted cells.
        saved = os.path.join(self.tmp.name, "painted.qrx")
        p.run("file.save", path=saved)
        self.assertTrue(os.path.exists(saved))
        p.run("file.close")
        # The tile set's window stays open.
        p.wait_for("the map's window to close", lambda s: s and not map_view(s))
        p.run("file.open", path=saved)
        p.settled(p.wait_for("the saved map's window", map_view))
        self.assertNotIn("Paint tiles", p.run("history.list"))  # a canvas opened afresh
        self.assertEqual(self.tiles(), after)
        self.assertNotIn("rror", p.output())


    def test_frames_that_redraw_what_changed_leave_the_map_whole(self):
        """The pointer's marks moving over a map and a painting drag redraw
        only where the map and its marks changed: at every zoom tried, the
        canvas the X server shows equals the canvas drawn whole."""
        p = self.program
        p.find_window()
        path = cw.write_tiled_map(self.tmp.name, "whole", CELL, 64, 40,
                                  [(200, 40, 40), (40, 40, 200), (40, 160, 40)], 2)
        p.run("file.open", path=path)
        vid = p.wait_for("the map's window", lambda state: cw.view_sized(state, "1024 x 640"))

        def settled_grab(area):
            # The canvas as the X server shows it once two grabs a moment
            # apart agree: a loaded machine may take a while to draw and show
            # the frame that took the last event.
            last = None
            for _ in range(40):
                image = fw.grab(p).crop(area)
                if last is not None and image.tobytes() == last.tobytes():
                    return image
                last = image
                time.sleep(0.3)
            return last

        def pointer_moved(before):
            # The frame that took the pointer's move has been drawn once the
            # state it writes shows the pointer somewhere else.
            p.wait_for("the pointer's move to be drawn", lambda state: state[vid]["pointer"] != before)

        def assert_whole(name):
            # The canvas area: the status line below it shows the MCP
            # commands' messages, which end on a clock of their own.
            area = tuple(int(round(v)) for v in view["area"])
            shown = settled_grab(area)
            p.command("redraw-window")
            whole = settled_grab(area)
            if shown.tobytes() != whole.tobytes():
                shown.save(os.path.join(cw.OUT, name + "_shown.png"))
                whole.save(os.path.join(cw.OUT, name + "_whole.png"))
            self.assertEqual(shown.tobytes(), whole.tobytes(), name + ": the canvas differs from the one drawn whole")

        for zoom, steps in (("actual", []), ("quarter", ["out", "out"])):
            p.run("view.zoom", to="actual")
            for step in steps:
                p.run("view.zoom", to=step)
            view = p.settled(vid)
            x0, y0, x1, y1 = view["area"]
            for k, (fx, fy) in enumerate(((0.2, 0.3), (0.25, 0.35), (0.7, 0.6))):
                before = p.state()[vid]["pointer"]
                p.move_to(x0 + fx * (x1 - x0), y0 + fy * (y1 - y0))
                pointer_moved(before)
                assert_whole("%s_pointer_%d" % (zoom, k))
            p.move_to(x0 + 0.3 * (x1 - x0), y0 + 0.5 * (y1 - y0))
            time.sleep(0.2)
            cw.xdotool("mousedown", "1")
            for k in range(1, 6):
                time.sleep(0.05)
                p.move_to(x0 + (0.3 + 0.05 * k) * (x1 - x0), y0 + (0.5 + 0.02 * k) * (y1 - y0))
            time.sleep(0.2)
            cw.xdotool("mouseup", "1")
            assert_whole("%s_painted" % zoom)
        self.assertIn("Paint tiles", p.run("history.list"))


def main():
    cw.run_tests()


if __name__ == "__main__":
    main()
