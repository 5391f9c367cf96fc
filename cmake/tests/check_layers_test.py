#!/usr/bin/env python3
"""The include check on a small tree: wrong includes are named, right ones pass."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


class CheckLayersTest(unittest.TestCase):
    def run_checker(self, files, rules):
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                write(root, path, text)
            write(root, "layers.txt", rules)
            stamp = os.path.join(root, "stamp")
            result = subprocess.run([sys.executable, CHECKER, root, os.path.join(root, "layers.txt"), stamp],
                                    capture_output=True, text=True)
            return result.returncode, result.stderr, os.path.exists(stamp)

    RULES = "base:\ndocument: base\npaint: document\napp panels: paint\n"

    def test_includes_that_keep_to_the_layers_pass(self):
        code, err, stamped = self.run_checker({
            "base/point.h": "#pragma once\n",
            "document/document.h": '#include "base/point.h"\n#include "document/other.h"\n',
            "paint/fill.cpp": '#include "base/point.h"\n#include "document/document.h"\n#include <vector>\n',
            "app/app.h": '#include "app/maps/maps_module.h"\n#include "base/point.h"\n',
            "app/maps/maps_module.h": '#include "base/point.h"\n',
            "app/maps/maps_module.cpp": '#include "app/app.h"\n#include "app/maps/maps_module.h"\n',
            "app/maps/maps_window_test.cpp": '#include "app/app.h"\n#include "panels/panel.h"\n',
            "app/tests/headless_app.h": '#include "app/app.h"\n',
            "panels/panel.cpp": '#include "app/app.h"\n',
        }, self.RULES)
        self.assertEqual(code, 0, err)
        self.assertTrue(stamped)

    def test_an_include_from_a_folder_above_is_named(self):
        cases = [
            ("base/point.h", '#include "document/document.h"\n', "base/point.h:1: includes document/"),
            ("document/tests/helper.h", '\n#include "paint/fill.h"\n', "document/tests/helper.h:2: includes paint/"),
            ("paint/fill.cpp", '  #  include "app/app.h"\n', "paint/fill.cpp:1: includes app/"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                code, err, stamped = self.run_checker({path: text}, self.RULES)
                self.assertEqual(code, 1)
                self.assertIn(expected, err)
                self.assertFalse(stamped)

    def test_app_includes_no_window_code_and_modules_do_not_include_the_hub(self):
        cases = [
            ("app/app.h", '#include "panels/panel.h"\n', "app/app.h:1: the App's header includes window code"),
            ("app/app.h", '#include "base/point.h"\n#include "render/gl.h"\n', "app/app.h:2: the App's header"),
            ("app/maps/maps_module.h", '#include "app/app.h"\n', "app/maps/maps_module.h:1: a module's header"),
            ("app/menu_items.cpp", '#include "app/app.h"\n#include "panels/panel.h"\n',
             "app/menu_items.cpp:2: a source of app/ includes window code (panels/panel.h)"),
            ("app/maps/map_cells.h", '#include "panels/maps/tiles_panel.h"\n',
             "app/maps/map_cells.h:1: a source of app/ includes window code"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path, text=text):
                code, err, stamped = self.run_checker({path: text}, self.RULES)
                self.assertEqual(code, 1)
                self.assertIn(expected, err)
                self.assertFalse(stamped)

    def test_modules_listed_as_reached_through_their_context_do_not_include_the_hub(self):
        architecture = ("# Architecture\n\n- Modules that reach the program only through their context:\n"
                        "  - `app/games/` (with the scripts module)\n  - `app/plugins/`\n"
                        "  - `appcmd/maps/` (the map module's commands)\n"
                        "- Something else:\n  - `app/maps/`\n")
        files = {
            "ARCHITECTURE.md": architecture,
            "app/games/game_module.cpp": '#include "app/module.h"\n',
            "app/games/game_module_test.cpp": '#include "app/app.h"\n',
            "app/plugins/plugin_module.cpp": '#include "app/session.h"\n',
            "app/maps/maps_module.cpp": '#include "app/app.h"\n',
            "appcmd/maps/map_cells.cpp": '#include "app/module.h"\n',
            "appcmd/maps/map_cells_test.cpp": '#include "app/app.h"\n',
            "appcmd/layer_commands.cpp": '#include "app/app.h"\n',
        }
        code, err, _ = self.run_checker(files, self.RULES + "appcmd: app\n")
        self.assertEqual(code, 0, err)
        files["app/plugins/nested/steps.cpp"] = '#include "base/point.h"\n  # include "app/app.h"\n'
        files["appcmd/maps/map_shape.cpp"] = '#include "app/app.h"\n'
        code, err, stamped = self.run_checker(files, self.RULES + "appcmd: app\n")
        self.assertEqual(code, 1)
        self.assertIn("app/plugins/nested/steps.cpp:2: includes app/app.h", err)
        self.assertIn("appcmd/maps/map_shape.cpp:1: includes app/app.h", err)
        self.assertFalse(stamped)
        del files["appcmd/maps/map_shape.cpp"]
        files["ARCHITECTURE.md"] = architecture.replace("app/plugins/", "app/plugin/")
        del files["app/plugins/nested/steps.cpp"]
        code, err, _ = self.run_checker(files, self.RULES)
        self.assertEqual(code, 1)
        self.assertIn("lists app/plugin/", err)

    def test_a_nested_folder_is_a_layer_of_its_own(self):
        rules = "base:\ncommands: base\napp commands/app: commands base\n"
        files = {
            "commands/registry.h": '#include "base/point.h"\n',
            "commands/app/layer.cpp": '#include "app/app.h"\n#include "commands/registry.h"\n',
            "app/app.cpp": '#include "commands/app/layer.h"\n',
        }
        code, err, _ = self.run_checker(files, rules)
        self.assertEqual(code, 0, err)
        files["commands/wrong.cpp"] = '#include "commands/app/layer.h"\n'
        code, err, _ = self.run_checker(files, rules)
        self.assertEqual(code, 1)
        self.assertIn("commands/wrong.cpp:1: includes commands/app/", err)

    def test_folders_that_build_on_each_other_are_refused(self):
        code, err, _ = self.run_checker({}, "a: b\nb: a\n")
        self.assertNotEqual(code, 0)
        self.assertIn("build on each other", err)


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
