#!/usr/bin/env python3
"""The window side's order as the build declares it (the rules CMake wrote):
app/ on the core, appcmd/ and panels/ each on app/ and neither on the other;
an include against that order is named, and the source tree keeps to it.

    window_layers_test.py CHECKER SOURCE_ROOT RULES
"""
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = SOURCE = RULES = None


def checker():
    spec = importlib.util.spec_from_file_location("check_layers", CHECKER)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class WindowLayersTest(unittest.TestCase):
    def test_the_rules_put_app_under_appcmd_and_panels_which_stay_apart(self):
        check = checker()
        direct, peers = check.read_rules(RULES)
        below = check.closure(direct, peers)
        for folder in ("app", "appcmd", "panels"):
            self.assertEqual(peers.get(folder), [], f"{folder}/ shares its layer")
        self.assertIn("app", below["appcmd"])
        self.assertIn("app", below["panels"])
        self.assertIn("render", below["panels"])
        for folder, lower in (("panels", "appcmd"), ("appcmd", "panels"), ("app", "appcmd"), ("app", "panels"),
                              ("app", "render"), ("appcmd", "render")):
            with self.subTest(folder=folder, lower=lower):
                self.assertNotIn(lower, below[folder])

    def test_an_include_against_the_window_side_order_is_named(self):
        fine = {
            "app/app.h": '#include "commands/registry.h"\n',
            "appcmd/edit/select_commands.cpp": '#include "app/app.h"\n#include "commands/registry.h"\n',
            "panels/tools/tools_panel.cpp": '#include "app/app.h"\n#include "render/renderer.h"\n',
        }
        cases = [
            ("panels/tools/tools_panel.cpp", '#include "appcmd/edit/edit_groups.h"\n', "includes appcmd/"),
            ("panels/tools/tools_window_test.cpp", '#include "appcmd/command_parts.h"\n', "includes appcmd/"),
            ("appcmd/edit/select_commands.cpp", '#include "panels/action_items.h"\n', "includes panels/"),
            ("app/menu_items.cpp", '#include "appcmd/shell/shell_groups.h"\n', "includes appcmd/"),
            ("app/menu_items_test.cpp", '#include "panels/shell/window_parts.h"\n', "includes panels/"),
            ("app/menu_items.cpp", '#include "render/renderer.h"\n', "includes render/"),
        ]
        with open(RULES, encoding="utf-8") as f:
            rules = f.read()
        for path, text, expected in [(None, None, None)] + cases:
            with self.subTest(path=path, text=text), tempfile.TemporaryDirectory() as root:
                files = dict(fine)
                if path:
                    files[path] = text
                for name, body in files.items():
                    full = os.path.join(root, name)
                    os.makedirs(os.path.dirname(full), exist_ok=True)
                    with open(full, "w", encoding="utf-8") as out:
                        out.write(body)
                with open(os.path.join(root, "layers.txt"), "w", encoding="utf-8") as out:
                    out.write(rules)
                result = subprocess.run([sys.executable, CHECKER, root, os.path.join(root, "layers.txt")],
                                        capture_output=True, text=True)
                if not path:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    continue
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"{path}:1: {expected}", result.stderr)

    def test_the_source_tree_keeps_to_the_order(self):
        result = subprocess.run([sys.executable, CHECKER, SOURCE, RULES], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    CHECKER, SOURCE, RULES = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
