#!/usr/bin/python3
"""The window tests' pointer input (fake_input.py) against xdotool itself, on
an X server of the test's own (CTest runs it through cmake/own_display.py):
each command it sends over its open connection puts the pointer where
xdotool puts it, and the commands it does not know still reach xdotool.
"""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_input  # noqa: E402


def pointer():
    """Where the pointer is on the screen, as xdotool reads it."""
    out = subprocess.run(["xdotool", "getmouselocation"], capture_output=True, text=True, check=True).stdout
    return tuple(int(v) for v in re.match(r"x:(-?\d+) y:(-?\d+)", out).groups())


def root_window():
    out = subprocess.run(["xdotool", "search", "--maxdepth", "0", ""], capture_output=True, text=True).stdout.split()
    return out[0] if out else None


class Recorder:
    """A connection that only notes what it was asked to send."""

    def __init__(self):
        self.sent = []

    def __getattr__(self, name):
        return lambda *args: self.sent.append((name, *args)) or True


class FakeInputTest(unittest.TestCase):
    def test_pointer_commands_land_where_xdotool_puts_them(self):
        root = root_window()
        self.assertIsNotNone(fake_input._open(), "no XTEST connection to " + os.environ.get("DISPLAY", "no display"))
        cases = [
            ("mousemove", "--window", root, "40", "30"),
            ("mousemove_relative", "--", "7", "-5"),
            ("mousemove_relative", "--", "-1", "0"),
            ("mousemove", "--window", "0x%x" % int(root), "300", "200"),
        ]
        for args in cases:
            subprocess.run(["xdotool", "mousemove", "--window", root, "5", "5"], check=True)
            subprocess.run(["xdotool", *args], check=True, capture_output=True)
            by_xdotool = pointer()
            subprocess.run(["xdotool", "mousemove", "--window", root, "5", "5"], check=True)
            self.assertIsNotNone(fake_input._send(Recorder(), args), args)
            fake_input.xdotool(*args)
            self.assertEqual(pointer(), by_xdotool, args)

    def test_other_commands_go_to_xdotool_and_failures_raise(self):
        for args in (("key", "ctrl+a"), ("mousemove", "--window", "1", "2"), ("click", "--repeat", "2", "1"),
                     ("mousemove", "10", "10", "click", "1")):
            self.assertIsNone(fake_input._send(Recorder(), args), args)
        # A click is a press and a release of that button.
        clicks = Recorder()
        self.assertTrue(fake_input._send(clicks, ("click", "3")))
        self.assertEqual(clicks.sent, [("button", 3, True), ("button", 3, False)])
        # xdotool's own command, run by xdotool.
        fake_input.xdotool("mousemove", "12", "34")
        self.assertEqual(pointer(), (12, 34))
        # A window that does not exist fails as xdotool would, without ending the test.
        with self.assertRaises(subprocess.CalledProcessError):
            fake_input.xdotool("mousemove", "--window", "0x7ffffff0", "1", "1")
        fake_input.xdotool("mousemove", "--window", "0x7ffffff0", "1", "1", check=False)
        fake_input.xdotool("mousemove_relative", "--", "3", "0")
        self.assertEqual(pointer(), (15, 34))


if __name__ == "__main__":
    unittest.main()
