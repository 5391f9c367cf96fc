#!/usr/bin/python3
"""The editor started for real under Xvfb: its window, its files, its refusals.

Run by CTest (see app/CMakeLists.txt) as
    program_test.py --exe build/app/quorel ProgramTest.test_<case>
Every case points the user-data folder at a fresh temporary folder
(XDG_DATA_HOME), sends message boxes to standard error (QUOREL_MESSAGES) and
checks pictures of the window with PIL.
"""
import argparse
import ctypes
import os
import re
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image, ImageChops

EXE = None
WINDOW_W, WINDOW_H = 1400, 900  # the main window at 96 DPI on a screen big enough for it
GAP = 4                           # between panel areas


def grey(pixel):
    r, g, b = pixel[:3]
    return (r + g + b) // 3


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.home = self.tmp.name
        self.data = os.path.join(self.home, "Quorel")
        self.env = dict(os.environ)
        self.env.update({
            "XDG_DATA_HOME": self.home,
            "XDG_STATE_HOME": os.path.join(self.home, "state"),
            "QUOREL_MESSAGES": "stderr",
        })
        for key in ("QUOREL_TEST_FRAMES", "QUOREL_TEST_SCREENSHOT", "QUOREL_TEST_READY",
                    "MESA_GL_VERSION_OVERRIDE"):
            self.env.pop(key, None)

    def tearDown(self):
        self.tmp.cleanup()

    def write_settings(self, text):
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, "settings.ini"), "w") as f:
            f.write(text)

    def own_display(self):
        """An X server for this test alone: its name, a connection to it, and
        where the centred main window's top-left corner lands on its screen."""
        server = PrivateDisplay()
        self.addCleanup(server.close)
        display = XDisplay(server.name)
        screen_w, screen_h = display.size()
        return server.name, display, (screen_w - WINDOW_W) // 2, (screen_h - WINDOW_H) // 2

    def start(self, display_name):
        """Starts the program on a display and waits until its first frame is shown."""
        ready = os.path.join(self.home, "ready")
        if os.path.exists(ready):
            os.remove(ready)
        env = dict(self.env, DISPLAY=display_name, QUOREL_TEST_READY=ready)
        proc = subprocess.Popen([EXE], env=env, stderr=subprocess.PIPE, text=True)
        deadline = time.time() + 60
        while time.time() < deadline and proc.poll() is None and not os.path.exists(ready):
            time.sleep(0.05)
        time.sleep(0.5)
        return proc

    def read(self, name):
        with open(os.path.join(self.data, name)) as f:
            return f.read()

    def run_program(self, args=(), frames=5, screenshot=None, extra_env=None, timeout=60):
        env = dict(self.env)
        if frames is not None:
            env["QUOREL_TEST_FRAMES"] = str(frames)
        if screenshot:
            env["QUOREL_TEST_SCREENSHOT"] = screenshot
        env.update(extra_env or {})
        return subprocess.run([EXE, *args], env=env, capture_output=True, text=True, timeout=timeout)

    def screenshot(self, **kwargs):
        path = os.path.join(self.home, "window.png")
        result = self.run_program(screenshot=path, **kwargs)
        self.assertEqual(result.returncode, 0, result.stderr)
        image = Image.open(path).convert("RGB")
        self.assertEqual(image.size, (WINDOW_W, WINDOW_H))
        return image

    @staticmethod
    def areas(split0=0.16):
        """x ranges of the left column, the centre and the right column."""
        left_w = (WINDOW_W - GAP) * split0
        rest_x = left_w + GAP
        centre_w = (WINDOW_W - left_w - GAP - GAP) * 0.74
        return (0, left_w), (rest_x, rest_x + centre_w), (rest_x + centre_w + GAP, WINDOW_W)

    def bar_height(self, image):
        """Where the menu bar's colour ends, down its left end (below its top border)."""
        bar = image.getpixel((3, 3))
        y = 1
        while y < 80 and image.getpixel((3, y)) == bar:
            y += 1
        return y

    def has_text(self, image, box, dark=True):
        """True when the box holds text-like pixels: far from the box's commonest grey."""
        crop = image.crop(box).convert("L")
        values = list(crop.getdata())
        common = max(set(values), key=values.count)
        return sum(1 for v in values if abs(v - common) > 90) >= 8

    def test_starts_shows_and_stops(self):
        first_path = os.path.join(self.home, "first.png")
        image = self.screenshot(extra_env={"QUOREL_TEST_FIRST_SCREENSHOT": first_path})
        # The first frame shown is the settled window, not a layout that the
        # next frame moves (the panels under the menu bar, the canvas outside
        # its tab strip).
        first = Image.open(first_path).convert("RGB")
        self.assertEqual(first.size, image.size)
        moved = ImageChops.difference(first, image).getbbox()
        self.assertIsNone(moved, "the first frame differs from the settled window within %s" % (moved,))
        # First start: the settings and the layout are written.
        settings = self.read("settings.ini")
        self.assertIn("layout_version=3", settings)
        layout = self.read("layout.ini")
        self.assertIn("[Dock][Main]", layout)
        self.assertIn("Panel=LeftTop,Tools", layout)
        self.assertIn("Panel=RightBottom,Colour cycling", layout)

        bar = self.bar_height(image)
        self.assertTrue(20 <= bar <= 60, bar)
        # The menu bar has its menus' names and differs from the backdrop
        # between the panel areas.
        self.assertTrue(self.has_text(image, (0, 0, 200, bar)))
        (lx0, lx1), (cx0, cx1), (rx0, rx1) = self.areas()
        gap_pixel = image.getpixel((int(lx1) + GAP // 2, bar + 200))
        self.assertNotEqual(image.getpixel((WINDOW_W // 2, bar // 2)), gap_pixel)
        # The panel areas: the left and right columns and the centre are
        # painted as panels, with the backdrop in the gaps between them.
        for x in (lx0 + 40, cx0 + 100, rx0 + 40):
            inside = image.getpixel((int(x), bar + 200))
            self.assertNotEqual(inside, gap_pixel, x)
        # The gaps show that colour down their whole length, between the
        # areas and beside them.
        for x in (int(lx1) + GAP // 2, int(cx1) + GAP // 2):
            wrong = [y for y in range(bar + 2, WINDOW_H - 2) if image.getpixel((x, y)) != gap_pixel]
            self.assertEqual(wrong, [], x)
        # The first canvas's tab "Untitled 1" in the centre's tab strip, and
        # the "Colour cycling" panel showing in the right column.
        self.assertTrue(self.has_text(image, (int(cx0), bar, int(cx0) + 150, bar + 28)))
        self.assertTrue(self.has_text(image, (int(rx0), int(bar + (WINDOW_H - bar) * 0.6),
                                              int(rx1), int(bar + (WINDOW_H - bar) * 0.6) + 60)))

    def test_restores_settings_and_layout(self):
        self.write_settings("splash=0\n")
        # First run: drag the splitter right of the left column from the
        # default 16% to about 30% of the width, then close the window with
        # its close button, all with the pointer as a user would.
        server_name, display, ox, oy = self.own_display()
        proc = self.start(server_name)
        try:
            (lx0, lx1), _, _ = self.areas()
            start_x, target_x, y = int(lx1) + GAP // 2, int((WINDOW_W - GAP) * 0.30) + GAP // 2, 400
            display.move(ox + start_x, oy + y)
            time.sleep(0.2)
            display.button(1, True)
            time.sleep(0.2)
            for step in range(1, 11):
                display.move(ox + start_x + (target_x - start_x) * step // 10, oy + y)
                time.sleep(0.05)
            display.button(1, False)
            time.sleep(0.5)
            display.move(ox + WINDOW_W - 23, oy + 12)
            time.sleep(0.3)
            display.button(1, True)
            time.sleep(0.1)
            display.button(1, False)
            _, stderr = proc.communicate(timeout=90)
        finally:
            if proc.poll() is None:
                proc.kill()
        self.assertEqual(proc.returncode, 0, stderr)
        split0 = float(re.search(r"Splits=([0-9.]+),", self.read("layout.ini")).group(1))
        self.assertAlmostEqual(split0, 0.30, delta=0.02)

        # Between the runs the theme setting changes to dark.
        settings = self.read("settings.ini")
        self.assertIn("theme=system", settings)
        self.write_settings(settings.replace("theme=system", "theme=dark"))

        # Second run: both come back.
        image = self.screenshot()
        bar = self.bar_height(image)
        (lx0, lx1), _, _ = self.areas(split0)
        old_edge = int((WINDOW_W - GAP) * 0.16) + GAP // 2
        inside = image.getpixel((old_edge, bar + 200))  # was the gap, now inside the left column
        gap_pixel = image.getpixel((int(lx1) + GAP // 2, bar + 200))
        self.assertNotEqual(inside, gap_pixel)
        self.assertLess(grey(inside), 80)  # dark theme
        self.assertIn("theme=dark", self.read("settings.ini"))
        self.assertIn("Splits=%.4f" % split0, self.read("layout.ini"))

    def test_reset_panel_layout(self):
        # A saved arrangement with a wide left column.
        self.write_settings("splash=0\n")
        self.assertEqual(self.run_program(frames=3).returncode, 0)
        layout_file = os.path.join(self.data, "layout.ini")
        with open(layout_file) as f:
            layout = f.read()
        with open(layout_file, "w") as f:
            f.write(layout.replace("Splits=0.1600", "Splits=0.3000"))
        # View > Reset panel layout, with the pointer.
        server_name, display, ox, oy = self.own_display()
        proc = self.start(server_name)
        try:
            display.click(ox + 330, oy + 15)      # "View"
            time.sleep(1.5)                       # a loaded machine draws the menu late
            display.click(ox + 377, oy + 392)     # "Reset panel layout"
            deadline = time.time() + 60
            while os.path.exists(layout_file) and time.time() < deadline:
                time.sleep(0.1)
            gone = not os.path.exists(layout_file)
            display.click(ox + WINDOW_W - 23, oy + 12)  # the window's close button
            _, stderr = proc.communicate(timeout=90)
        finally:
            if proc.poll() is None:
                proc.kill()
        self.assertEqual(proc.returncode, 0, stderr)
        self.assertTrue(gone, "layout.ini was not wiped")
        # Written again at the end, with the first start's arrangement.
        self.assertIn("Splits=0.1600,0.5000,0.7400,0.6000,0.7000", self.read("layout.ini"))

    def test_closing_the_canvas_shows_the_welcome_window(self):
        self.write_settings("splash=0\n")
        server_name, display, ox, oy = self.own_display()
        shot = os.path.join(self.home, "welcome.png")
        self.env["QUOREL_TEST_SCREENSHOT"] = shot
        proc = self.start(server_name)
        try:
            display.click(ox + 25, oy + 15)        # "File"
            time.sleep(0.5)
            display.click(ox + 80, oy + 160)       # "Close canvas"
            time.sleep(0.8)
            display.click(ox + WINDOW_W - 23, oy + 12)
            _, stderr = proc.communicate(timeout=90)
        finally:
            if proc.poll() is None:
                proc.kill()
        self.assertEqual(proc.returncode, 0, stderr)
        image = Image.open(shot).convert("RGB")
        bar = self.bar_height(image)
        _, (cx0, cx1), _ = self.areas()
        top = bar + (WINDOW_H - bar) * 0.7 * 0.35
        # "No image open" and the two buttons, centred across the central area.
        middle = (cx0 + cx1) / 2
        self.assertTrue(self.has_text(image, (int(middle - 120), int(top), int(middle + 120), int(top + 90))))
        # Nothing is drawn where the canvas was.
        self.assertFalse(self.has_text(image, (int(cx0 + 20), int(top + 150), int(cx1 - 20), int(top + 250))))

    def test_refuses_old_opengl(self):
        result = self.run_program(extra_env={"MESA_GL_VERSION_OVERRIDE": "3.0"})
        self.assertEqual(result.returncode, 1)
        self.assertIn("Quorel could not start OpenGL 3.3.", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.data, "layout.ini")))

    def test_unavailable_modes_exit_non_zero(self):
        # "--mcp" is the standard-input bridge: it opens no window, and with
        # nothing to carry it ends at once, writing nothing.
        result = subprocess.run([EXE, "--mcp"], env=self.env, input="", capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        # The installer mode takes only the program's own ".new" file, and
        # without one it ends at once with 87, opening no window.
        for args in (["--install-update", "/tmp/new-quorel"], ["--install-update"]):
            result = self.run_program(args=args, frames=None, timeout=60)
            self.assertEqual(result.returncode, 87, args)

    def test_pipes_in_place_of_its_files_do_not_stop_it(self):
        # A pipe at settings.ini or layout.ini is passed over without waiting
        # on it; the program starts, runs and ends, and leaves the pipes alone.
        os.makedirs(self.data, exist_ok=True)
        pipes = [os.path.join(self.data, name) for name in ("settings.ini", "layout.ini")]
        for path in pipes:
            os.mkfifo(path)
        result = self.run_program(frames=3, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        for path in pipes:
            self.assertTrue(stat.S_ISFIFO(os.stat(path).st_mode), path)

    def test_hangup_ends_it_as_terminate_does(self):
        # A closing terminal (SIGHUP) and SIGTERM both close the main window:
        # the settings and the panel layout are written on the way out.
        self.write_settings("splash=0\n")
        settings = os.path.join(self.data, "settings.ini")
        layout = os.path.join(self.data, "layout.ini")
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                proc = self.start(os.environ["DISPLAY"])
                try:
                    for path in (settings, layout):
                        if os.path.exists(path):
                            os.remove(path)
                    proc.send_signal(sig)
                    _, stderr = proc.communicate(timeout=90)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                self.assertEqual(proc.returncode, 0, stderr)
                self.assertIn("layout_version=3", self.read("settings.ini"))
                self.assertIn("[Dock][Main]", self.read("layout.ini"))


class PrivateDisplay:
    """An X server of the test's own, so that no other test moves its pointer
    or puts a window where it clicks. Ended by its process id."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.close()
            raise unittest.SkipTest("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def close(self):
        if self.server.poll() is None:
            self.server.terminate()
            self.server.wait(timeout=90)


class XDisplay:
    """Pointer events through the X test extension."""

    def __init__(self, name=None):
        self.x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
        self.x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(name.encode() if name else None)
        if not self.display:
            raise unittest.SkipTest("no X display")

    def size(self):
        screen = self.x11.XDefaultScreen(self.display)
        return (self.x11.XDisplayWidth(self.display, screen),
                self.x11.XDisplayHeight(self.display, screen))

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XFlush(self.display)

    def button(self, number, down):
        self.xtst.XTestFakeButtonEvent(self.display, number, 1 if down else 0, 0)
        self.x11.XFlush(self.display)

    def click(self, x, y):
        self.move(x, y)
        time.sleep(0.3)
        self.button(1, True)
        time.sleep(0.1)
        self.button(1, False)


def main():
    global EXE
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    args, rest = parser.parse_known_args()
    EXE = os.path.abspath(args.exe)
    if not os.environ.get("DISPLAY"):
        # Not under a display: run the same test under a virtual one.
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24",
                               sys.executable, *sys.argv])
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
