#!/usr/bin/python3
"""`cmake --install` into a folder of its own (DESTDIR, prefix /usr): the
program, its menu entry, its icons and the project file's MIME type land
where XDG desktops look, the menu entry passes desktop-file-validate, the MIME
file parses and the desktop's MIME database maps *.qrx to it.

    install_test.py --build BUILD_DIR --sizes 16 32 ...
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ARGS = None
MIME = "application/x-quorel-project"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                entry[key] = value
    return entry


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        env = dict(os.environ, DESTDIR=cls.tmp.name)
        result = subprocess.run(["cmake", "--install", ARGS.build, "--prefix", "/usr"], env=env,
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)
        cls.root = os.path.join(cls.tmp.name, "usr")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def test_program_and_menu_entry(self):
        program = self.path("bin", "quorel")
        self.assertTrue(os.path.isfile(program) and os.access(program, os.X_OK))
        desktop = self.path("share", "applications", "quorel.desktop")
        self.assertTrue(os.path.isfile(desktop))
        entry = desktop_entry(desktop)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Exec"].split()[0], "quorel")  # found on PATH, as installed
        self.assertIn(entry["Exec"].split()[1], ("%f", "%F", "%u", "%U"))  # a file manager's file is passed on
        self.assertEqual(entry["Icon"], "quorel")
        types = entry["MimeType"].rstrip(";").split(";")
        self.assertIn(MIME, types)
        self.assertIn("image/png", types)
        validate = shutil.which("desktop-file-validate")
        if not validate:
            self.fail("desktop-file-validate is missing (desktop-file-utils, scripts/setup)")
        result = subprocess.run([validate, desktop], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.strip(), "", "warnings: " + result.stdout)

    def test_icons_at_every_size(self):
        for size in ARGS.sizes:
            with self.subTest(size=size):
                icon = self.path("share", "icons", "hicolor", "%dx%d" % (size, size), "apps", "quorel.png")
                self.assertTrue(os.path.isfile(icon), icon)
                self.assertEqual(png_size(icon), (size, size))

    def test_mime_type(self):
        xml = self.path("share", "mime", "packages", "quorel.xml")
        root = ET.parse(xml).getroot()
        ns = "{http://www.freedesktop.org/standards/shared-mime-info}"
        types = root.findall(ns + "mime-type")
        self.assertEqual([t.get("type") for t in types], [MIME])
        self.assertEqual([g.get("pattern") for g in types[0].findall(ns + "glob")], ["*.qrx"])
        self.assertEqual(types[0].find(ns + "icon").get("name"), "quorel")
        update = shutil.which("update-mime-database")
        if update:
            # The desktop's own tool reads it and maps the extension to the type.
            mime = os.path.join(self.tmp.name, "mime")
            shutil.copytree(self.path("share", "mime"), mime)
            result = subprocess.run([update, mime], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(mime, "globs2")) as f:
                self.assertIn(MIME + ":*.qrx", f.read())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--sizes", nargs="+", type=int, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
