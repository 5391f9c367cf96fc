#!/usr/bin/python3
"""Plugins in the real program under Xvfb, as a new user meets them.

Run by CTest (see app/CMakeLists.txt) as
    plugins_window_test.py --exe build/app/quorel --out build/plugins_window_test
Plugins > Manage plugins... opens the Plugins window (clicked with xdotool
where the test folder says the menu bar and the window drew them); "Add the
example plugins" writes the three examples into the plugins folder of the
test's own data folder and loads them. Each is used from the Plugins menu:
Scatter stars (one undo step), Layer tools' Mirror the left half (the same
picture as the same command run by an MCP client, whose tools/list names
every plugin command), and Retro filters' Scanlines through the filter
dialog (a preview, then Apply as one step). "New plugin..." makes one from
the template; its main file opens in the script console, is changed there
and saved with Ctrl+S, and the plugin reloads with its new menu item, which
then runs. Pictures of each state are kept in the --out folder.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canvas_window_test as cw  # noqa: E402


def plugin_state(program):
    lines = cw.hook_lines(program) or []
    state = {"places": {}, "plugins": {}, "window": False, "preview": False, "history": [], "output": [],
             "message": "", "console": {}}
    for line in lines:
        words = line.split(" ")
        if words[0] == "frame":
            state["frame"] = int(words[1])
        elif words[0] == "place":
            state["places"].setdefault(" ".join(words[5:]), tuple(float(v) for v in words[1:5]))
        elif words[0] == "plugins":
            state["window"] = words[1] == "1"
            state["preview"] = words[3] == "1"
        elif words[0] == "plugin":
            state["plugins"][words[1]] = {"loaded": words[2] == "1", "on": words[3] == "1",
                                          "adds": " ".join(words[4:])}
        elif line.startswith("history"):
            steps = [x for x in line[len("history"):].split("|") if x]
            if steps or not state["history"]:
                state["history"] = steps
        elif words[0] == "output":
            state["output"].append(line.split(" ", 2)[2] if len(words) > 2 else "")
        elif words[0] == "message":
            state["message"] = " ".join(words[2:])
        elif words[0] == "console":
            state["console"] = {"open": words[1] == "1",
                                "path": line.split(" path ", 1)[1] if " path " in line else ""}
    return state


class PluginsWindowTest(cw.McpProgramTest):
    def until(self, what, test, timeout=60):
        return self.program.wait_nudged(what, lambda: plugin_state(self.program), test, timeout)

    def click(self, label):
        state = self.until("the place of " + label, lambda s: label in s["places"])
        self.program.click_box(state["places"][label])
        time.sleep(0.2)

    def menu(self, *path):
        for label in path:
            self.click(label)

    def picture(self, name):
        path = os.path.join(self.tmp.name, name)
        if os.path.exists(path):
            os.remove(path)
        self.program.command("picture " + path, finished=True)
        end = time.time() + 20
        while time.time() < end and not os.path.exists(path):
            time.sleep(0.1)
        with open(path, "rb") as f:
            return f.read()

    def last_step(self, label):
        return lambda s: s["history"][-1:] == [label]

    def test_examples_a_new_plugin_and_a_reload(self):
        p = self.program
        p.find_window()
        cw.xdotool("windowfocus", "--sync", p.window)
        vid = p.wait_for("the test picture's window", cw.picture_view)
        p.settled(vid)

        self.menu("Plugins", "Manage plugins...")
        self.until("the Plugins window", lambda s: s["window"])
        p.screenshot("plugins_window_empty.png")
        self.click("Add the example plugins")
        state = self.until("the examples loaded", lambda s: len(s["plugins"]) == 3 and
                           all(x["loaded"] for x in s["plugins"].values()))
        self.assertEqual(state["plugins"]["star_tools"]["adds"], "1 menu item, 1 panel")
        self.assertEqual(state["plugins"]["retro_filters"]["adds"], "2 filters")
        self.assertEqual(state["plugins"]["layer_tools"]["adds"], "2 menu items")
        for folder in ("star-tools", "retro-filters", "layer-tools"):
            self.assertTrue(os.path.exists(os.path.join(self.tmp.name, "Quorel", "plugins", folder, "main.luau")))
        p.screenshot("plugins_window_examples.png")

        # Star tools' menu item: stars on the picture as one step; its panel shows.
        self.menu("Plugins", "Scatter stars")
        self.until("the stars", self.last_step("Plugin: Scatter stars"))
        p.screenshot("stars.png")

        # Layer tools from the menu, and the same command from an MCP client.
        before = self.picture("before.rgba")
        self.menu("Plugins", "Layer tools", "Mirror the left half")
        self.until("the mirror", self.last_step("Plugin: Mirror the left half"))
        from_menu = self.picture("menu.rgba")
        self.assertNotEqual(from_menu, before)
        tools = [t["name"] for t in p.mcp.request("tools/list")["tools"]]
        for name in ("plugin_star_tools_scatter_stars", "plugin_layer_tools_mirror_the_left_half",
                     "plugin_layer_tools_colour_usage", "plugin_retro_filters_scanlines",
                     "plugin_retro_filters_colour_shift"):
            self.assertIn(name, tools)
        p.run("edit.undo")
        end = time.time() + 30
        while self.picture("undone.rgba") != before and time.time() < end:
            p.nudge()
            time.sleep(0.3)
        self.assertEqual(self.picture("undone.rgba"), before)
        p.run("plugin.layer_tools_mirror_the_left_half")
        self.until("the mirror over MCP", lambda s: len(s["history"]) == 2 and s["history"][-1].startswith("AI:"))
        self.assertEqual(self.picture("mcp.rgba"), from_menu)

        # Retro filters' Scanlines through its dialog: a preview, then Apply.
        steps = len(self.until("the history", lambda s: s["history"])["history"])
        self.menu("Plugins", "Filters", "Scanlines...")
        self.until("the preview", lambda s: s["preview"])
        time.sleep(0.5)
        p.screenshot("scanlines_dialog.png")
        self.assertEqual(len(plugin_state(p)["history"]), steps)
        self.click("Apply")
        self.until("the filter applied", lambda s: not s["preview"] and
                   s["history"][-1:] == ["Plugin filter: Scanlines"] and len(s["history"]) == steps + 1)

        # A new plugin from the template, open in the console.
        self.click("New plugin...")
        self.click("Name")
        cw.xdotool("type", "--window", p.window, "--delay", "60", "My Plugin")
        p.nudge()
        time.sleep(0.5)
        self.click("Make it")
        state = self.until("the new plugin", lambda s: s["plugins"].get("my_plugin", {}).get("loaded") and
                           s["console"].get("path", "").endswith(os.path.join("my-plugin", "main.luau")))
        self.assertEqual(state["plugins"]["my_plugin"]["adds"], "1 menu item, 1 panel, 1 filter")
        time.sleep(1)
        p.screenshot("new_plugin.png")

        # Changed in the console and saved: the plugin reloads.
        p.move_to(400, 300)
        cw.xdotool("click", "--window", p.window, "1")
        p.hold_keys("ctrl+a", "Delete")
        cw.xdotool("type", "--window", p.window, "--delay", "40",
                   "plugin.menu{ label = 'Hello', run = function() print('hello from my plugin') end }")
        p.nudge()
        time.sleep(0.5)
        p.hold_keys("ctrl+s")
        state = self.until("the reload", lambda s: s["plugins"]["my_plugin"]["adds"] == "1 menu item")
        self.assertEqual(state["message"], "Reloaded the plugin My Plugin.")
        p.screenshot("reloaded.png")
        self.menu("Plugins", "Hello")
        self.until("the new menu item's run", lambda s: "hello from my plugin" in s["output"])


def main():
    cw.run_tests()


if __name__ == "__main__":
    main()
