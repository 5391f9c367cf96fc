#!/usr/bin/python3
"""The canvas's Amiga HAM look in the real program under Xvfb.

Run by CTest (see app/CMakeLists.txt) as
    ham_look_window_test.py --exe build/app/quorel --out build/ham_look_window_test
The program opens the 16 x 16 test picture of canvas_window_test.py. View >
Show as Amiga HAM is chosen through the menu's own entries; the program hands
over the HAM values and base colours it encoded (the hook's "ham-values"),
this test decodes them by the machine's rules on its own, and every screen
pixel over the picture must be that decoded colour, each picture pixel a
solid square of the zoom's size (point sampling). Pictures are kept in --out.
"""
import os
import time
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402

HAM6_ITEM = "View/HAM6 (16 base colours, 4,096 colours)"
HAM8_ITEM = "View/HAM8 (64 base colours, AGA)"
OFF_ITEM = "View/Off"


def decode(data, width, height):
    """The colours an Amiga shows for the hook's bytes: depth, base colours,
    values. Each row starts from base colour 0; control 0 takes a base colour
    (black past the list), 1 sets blue, 2 red, 3 green."""
    depth = data[0]
    count = 16 if depth == 6 else 64
    bits = 4 if depth == 6 else 6
    base = [tuple(data[1 + 3 * i:4 + 3 * i]) for i in range(count)]
    values = data[1 + 3 * count:]
    assert len(values) == width * height, "%d values" % len(values)
    shown = (lambda d: d * 17) if depth == 6 else (lambda d: d * 4 + d // 16)
    out = []
    for y in range(height):
        r, g, b = base[0]
        for x in range(width):
            v = values[y * width + x]
            control, d = v >> bits & 3, v & ((1 << bits) - 1)
            if control == 0:
                r, g, b = base[d] if d < len(base) else (0, 0, 0)
            elif control == 1:
                b = shown(d)
            elif control == 2:
                r = shown(d)
            else:
                g = shown(d)
            out.append((r, g, b))
    return out


class HamLookWindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = cw.tempfile.TemporaryDirectory()
        self.program = cw.Program(self.tmp.name)

    def tearDown(self):
        self.program.stop()
        self.tmp.cleanup()

    def ham_values(self, name):
        path = os.path.join(cw.OUT, name)
        if os.path.exists(path):
            os.remove(path)
        self.program.command("ham-values " + path, finished=True)
        with open(path, "rb") as f:
            return f.read()

    def message(self):
        with open(os.path.join(self.program.hook, "canvas.txt")) as f:
            for line in f.read().splitlines():
                if line.startswith("message "):
                    return line.split(" ", 2)[2]
        return None

    def message_after_command(self, expected, timeout=90):
        """The status line's message once the frame that ran the command has
        written it down (the command is taken before its frame ends, and a
        loaded machine may draw that frame seconds later)."""
        end = time.time() + timeout
        message = self.message()
        while message != expected and time.time() < end:
            self.program.nudge_now_and_then()
            time.sleep(0.05)
            message = self.message()
        return message

    def screen_rect(self, view):
        f = cw.ZOOMS[view["zoom"]]
        ox, oy = view["area"][0] + view["pan"][0], view["area"][1] + view["pan"][1]
        return f, int(ox), int(oy)

    def assertPictureShows(self, image, view, colours, what):
        """Every screen pixel over the picture is its picture pixel's colour,
        but those under the badge stack (kept apart from the picture anyway)."""
        f, ox, oy = self.screen_rect(view)
        self.assertEqual(f, int(f), "a whole-number zoom")
        f = int(f)
        badge_bottom = view["area"][1] + 40
        wrong = []
        for sy in range(oy, oy + 16 * f):
            for sx in range(ox, ox + 16 * f):
                if sy < badge_bottom and sx < view["area"][0] + 200:
                    continue
                want = colours[((sy - oy) // f) * 16 + (sx - ox) // f]
                got = image.getpixel((sx, sy))
                if got != want:
                    wrong.append(((sx - ox) // f, (sy - oy) // f, got, want))
        self.assertEqual(wrong[:5], [], "%s: %d screen pixels differ (picture x, y, shown, wanted)"
                         % (what, len(wrong)))

    def badge(self, image, view):
        x0, y0 = int(view["area"][0]), int(view["area"][1])
        return image.crop((x0 + 4, y0 + 4, x0 + 200, y0 + 32)).tobytes()

    def test_show_as_ham_draws_what_the_machine_would(self):
        p = self.program
        p.find_window()
        vid = p.wait_for("the test picture's window", cw.picture_view)
        view = p.settled(vid)
        f, ox, oy = self.screen_rect(view)
        self.assertGreater(oy - view["area"][1], 0)
        # The pointer off the picture, so no pixel frame is drawn on it.
        p.move_to(view["area"][0] + 5, view["area"][3] - 5)
        # The picture as the view shows it (see-through (0, 0) as colour 0).
        plain = [cw.colour_of(x, y) for y in range(16) for x in range(16)]
        off = p.screenshot("ham_0_off.png")
        self.assertEqual(self.ham_values("ham_values_off.bin")[:1], b"\x00")

        looks = {}
        for item, depth, name in ((HAM6_ITEM, 6, "HAM6"), (HAM8_ITEM, 8, "HAM8")):
            with self.subTest(name):
                p.command("menu " + item)
                said = ("The canvas shows how an Amiga %s screen would: the palette's first colours are the "
                        "base colours; others are reached by modifying." % name)
                self.assertEqual(self.message_after_command(said), said)
                view = p.settled(vid)
                data = self.ham_values("ham_values_%s.bin" % name)
                self.assertEqual(data[0], depth)
                colours = decode(data, 16, 16)
                image = p.screenshot("ham_%d_%s.png" % (depth, name))
                self.assertPictureShows(image, view, colours, name)
                # The look is HAM's, not the picture: blue 100 is at no HAM6 step.
                self.assertGreater(sum(c != w for c, w in zip(colours, plain)), 128 if depth == 6 else 0)
                # ... and near the picture (mean difference a gun).
                mean = sum(abs(a - b) for c, w in zip(colours, plain) for a, b in zip(c, w)) / (256 * 3)
                print("%s: mean difference from the picture %.2f a gun" % (name, mean))
                self.assertLess(mean, 12 if depth == 6 else 4)
                self.assertNotEqual(self.badge(image, view), self.badge(off, view), "a badge says so")
                looks[name] = self.badge(image, view)
        self.assertNotEqual(looks["HAM6"], looks["HAM8"], "the badge names the mode")

        # Off: the plain picture again (see-through pixel (0, 0) as the checkerboard).
        p.command("menu " + OFF_ITEM)
        view = p.settled(vid)
        image = p.screenshot("ham_3_off_again.png")
        for y in range(16):
            for x in range(1, 16):
                point = cw.screen_point(view, x, y)
                self.assertEqual(image.getpixel((int(point[0]), int(point[1]))), cw.colour_of(x, y), (x, y))
        self.assertEqual(self.badge(image, view), self.badge(off, view))


if __name__ == "__main__":
    cw.run_tests()
