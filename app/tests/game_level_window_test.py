#!/usr/bin/python3
"""A game level in the running program, over its MCP socket: levels written
byte by byte by retro/tests/make_level.py opened with block.open_level, the
window's picture looked at, the level exported in its machine format and the
files compared with the ones it was opened from, then opened again.

    game_level_window_test.py --exe build/app/quorel --out <folder for pictures>
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import canvas_window_test as cw  # noqa: E402

MAKE_LEVEL = os.path.join(HERE, "..", "..", "retro", "tests", "make_level.py")


def greys(image):
    """How many pixels are each of the greys 17, 34 and 51."""
    counts = {17: 0, 34: 0, 51: 0}
    for r, g, b in image.getdata():
        if r == g == b and r in counts:
            counts[r] += 1
    return counts


class GameLevelTest(unittest.TestCase):
    def test_level_opened_exported_and_opened_again(self):
        with tempfile.TemporaryDirectory() as tmp:
            levels = os.path.join(tmp, "levels")
            os.makedirs(levels)
            subprocess.run([sys.executable, MAKE_LEVEL, levels], check=True)
            program = cw.Program(tmp, mcp=True)
            try:
                program.find_window()
                before = greys(program.screenshot("game_level_before.png"))
                program.run("block.open_level", path=os.path.join(levels, "nes"), preset="nes", across=12)
                first = program.run("block.info")
                self.assertIn("blocks=20 size=2x2 placements=60", first)
                self.assertEqual(program.run("block.check"), "It all fits.")
                # The level's art over grey ramps (no palette file): its three greys fill the map.
                opened = greys(program.screenshot("game_level_opened.png"))
                for grey in (17, 34, 51):
                    self.assertGreater(opened[grey], before[grey] + 500, "grey %d: %r" % (grey, opened))

                again = os.path.join(tmp, "again")
                message = program.run("block.export_format", path=again)
                self.assertTrue(message.startswith("Wrote 4 files for NES metatiles"), message)
                for suffix in (".blocks.bin", ".palettes.bin", ".layout.bin"):
                    with open(os.path.join(levels, "nes" + suffix), "rb") as f:
                        original = f.read()
                    with open(again + suffix, "rb") as f:
                        self.assertEqual(f.read(), original, suffix)
                # The art: the level's three tiles, then the tile set's blank ones.
                with open(os.path.join(levels, "nes.art.bin"), "rb") as f:
                    art = f.read()
                with open(again + ".art.bin", "rb") as f:
                    written = f.read()
                self.assertEqual(written[:len(art)], art)
                self.assertEqual(set(written[len(art):]), {0})

                program.run("block.open_level", path=again, preset="nes", across=12)
                self.assertEqual(program.run("block.info"), first)
                reopened = greys(program.screenshot("game_level_reopened.png"))
                for grey in (17, 34, 51):
                    self.assertGreater(reopened[grey], before[grey] + 500, "grey %d: %r" % (grey, reopened))
            except Exception:
                print(program.output())
                raise
            finally:
                program.stop()


if __name__ == "__main__":
    if os.environ.get("QRL_CANVAS_TEST_DISPLAY") != "own":
        os.environ["QRL_CANVAS_TEST_DISPLAY"] = "own"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, *sys.argv])
    cw.run_tests()
