#!/usr/bin/python3
"""The game views in the running program, on maps from Tiled's own examples
(hold-out maps: nothing of ours made them): each example game of Tiles >
Play this level played over the map, the window looked at while it plays,
and Escape putting the map back on screen.

    game_views_window_test.py --exe build/app/quorel --out <folder for pictures>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import canvas_window_test as cw  # noqa: E402

TILED = "/usr/share/doc/tiled/examples"


def changed(a, b):
    """How many pixels differ between two screenshots of the same size."""
    return sum(1 for p, q in zip(a.getdata(), b.getdata()) if p != q)


class GameViewsTest(unittest.TestCase):
    def play(self, program, title, name):
        """Plays an example over the map in front: most of the canvas shows the
        game, and after Escape the map as it was."""
        before = program.screenshot(name.replace(".png", "_before.png"))
        program.command('run script.play_level name="example:%s"' % title, finished=True)
        shown = None
        end = time.time() + 60
        while time.time() < end:
            time.sleep(0.5)
            shown = program.screenshot(name)
            if changed(before, shown) > 200000:
                break
        self.assertGreater(changed(before, shown), 200000, title)
        subprocess.run(["xdotool", "key", "--window", program.window, "Escape"], check=False)
        end = time.time() + 30
        while time.time() < end:
            time.sleep(0.5)
            after = program.screenshot(name.replace(".png", "_stopped.png"))
            if changed(before, after) < 20000:
                return
        self.fail(title + ": still showing after Escape")

    def test_each_view_on_tiled_examples(self):
        if not os.path.exists(os.path.join(TILED, "desert.tmx")):
            self.skipTest("Tiled's examples are not installed")
        with tempfile.TemporaryDirectory() as tmp:
            maps = os.path.join(tmp, "maps")
            os.makedirs(maps)
            for name in ("desert.tmx", "desert.tsx", "tmw_desert_spacing.png", "sewers.tmx", "sewer_tileset.png"):
                shutil.copy(os.path.join(TILED, name), maps)
            program = cw.Program(tmp)
            try:
                program.find_window()
                program.command("run file.open path=" + os.path.join(maps, "desert.tmx"), finished=True)
                time.sleep(1)
                program.screenshot("desert_map.png")
                self.play(program, "Walk round the map in 3D", "desert_raycast.png")
                self.play(program, "Fly over the map (Mode 7)", "desert_mode7.png")
                program.command("run file.open path=" + os.path.join(maps, "sewers.tmx"), finished=True)
                time.sleep(1)
                program.screenshot("sewers_map.png")
                self.play(program, "The map raised in 3D", "sewers_raised.png")
                self.play(program, "Doors and push walls in 3D", "sewers_doors.png")
            except Exception:
                print(program.output())
                raise
            finally:
                program.stop()


if __name__ == "__main__":
    cw.main()
