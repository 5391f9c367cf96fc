// The App's script engine: made at start with its host, scripts run on the
// picture in front, and every command gives the same picture from a script as
// from a command line.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/scripting/script_module.h"
#include "app/tests/headless_app.h"
#include "commands/command_line.h"
#include "script/macro_script.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

std::unique_ptr<Document> Fixture() {
  auto doc = testing::PalettePicture(16, 12, {{0, 0, 0}, {255, 255, 255}, {200, 30, 30}, {30, 200, 30}, {20, 20, 220}});
  for (size_t i = 0; i < doc->layers[0].pixels.size(); ++i) doc->layers[0].pixels[i] = uint8_t((i * 7 + i / 16) % 5);
  return doc;
}

// What a command can change in a picture, as bytes to compare.
std::string Fingerprint(const App& app) {
  const Session* s = app.ActiveSession();
  if (!s || !s->document) return "none";
  const Document& d = *s->document;
  std::string out = std::to_string(d.width) + "x" + std::to_string(d.height) + " L" + std::to_string(d.layers.size()) +
                    " F" + std::to_string(d.frames.size()) + " c" + std::to_string(d.currentLayer) + " t" +
                    std::to_string(d.seeThrough) + " m" + std::to_string(int(d.colourMode)) + "|";
  for (const Palette& p : d.palettes) {
    for (const Rgb& c : p.colours) out += char(c.r), out += char(c.g), out += char(c.b);
  }
  for (const Layer& l : d.layers) {
    out += l.name + (l.visible ? "v" : "h") + (l.locked ? "l" : "u") + "|";
    out.append(l.pixels.begin(), l.pixels.end());
    for (uint32_t c : l.rgba) out.append(reinterpret_cast<const char*>(&c), 4);
  }
  out += "|sel" + std::to_string(s->selection.Count());
  return out;
}

TEST(AppScripting, OneEngineRunsScriptsOnThePictureInFront) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  ASSERT_NE(app.scripts->engine, nullptr);
  ASSERT_TRUE(app.scripts->engine->Ready()) << app.scripts->engine->StateError();
  app.NewView(app.AddSession(Fixture()));
  auto r = app.scripts->engine->Run("print(qrl.width(), qrl.layers()) qrl.layer.add() print(qrl.layers())", "t", 30);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(app.scripts->log.size(), 2u);
  EXPECT_EQ(app.scripts->log[0].text, "16\t1");
  EXPECT_EQ(app.scripts->log[1].text, "2");
  EXPECT_EQ(app.ActiveSession()->document->layers.size(), 2u);
  EXPECT_TRUE(app.scripts->scrollToEnd);

  // The key callback knows key names; without a window nothing is held.
  r = app.scripts->engine->Run("print(qrl.key('Left'), qrl.key('F5')) print(pcall(qrl.key, 'left'))", "k", 30);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(app.scripts->log.back().text.rfind("false\tqrl.key: there's no key called \"left\"", 0), 0u)
      << app.scripts->log.back().text;
}

TEST(AppScripting, TheOutputLogKeepsTheNewestLines) {
  ScriptingState state;
  for (int i = 1; i <= 2001; ++i) state.Log(std::to_string(i), 0);
  ASSERT_EQ(state.log.size(), 1501u);
  EXPECT_EQ(state.log.front().text, "501");
  EXPECT_EQ(state.log.back().text, "2001");
}

// Every command that needs nothing from the user gives the same picture and
// message run from a script as run from a command line.
TEST(AppScripting, EveryCommandGivesTheSameResultFromAScript) {
  App lines, scripts;
  ASSERT_TRUE(lines.InitHeadless(testing::NoSettingsNoCanvas()));
  ASSERT_TRUE(scripts.InitHeadless(testing::NoSettingsNoCanvas()));
  int compared = 0;
  for (const cmd::Command& c : lines.commands.registry.commands) {
    // Required settings get a plain value of their type; the script gives
    // the same values in its settings table.
    cmd::ArgMap args;
    std::string table;
    for (const cmd::Param& p : c.params) {
      if (!p.required) continue;
      std::string value, luau;
      switch (p.type) {
        case cmd::ParamType::WholeNumber:
        case cmd::ParamType::Number: {
          double v = std::max(p.min, std::min(p.max, 2.0));
          value = std::to_string(int64_t(v));
          luau = value;
          break;
        }
        case cmd::ParamType::TrueOrFalse: value = luau = "true"; break;
        case cmd::ParamType::Choice: value = p.choices.empty() ? "a" : p.choices[0]; luau = "'" + value + "'"; break;
        case cmd::ParamType::Colour: value = "#FF0000"; luau = "'#FF0000'"; break;
        default: value = "a"; luau = "'a'"; break;
      }
      args[p.name] = value;
      table += (table.empty() ? "" : ", ") + std::string("[\"") + p.name + "\"] = " + luau;
    }
    // Files, macros, scripts, servers and the program's own life are left out:
    // they reach outside the picture (a new plugin and the examples are
    // written into the plugins folder, which the two programs share).
    if (c.TouchesFiles() || c.name.starts_with("mcp.") || c.name.starts_with("ai.") ||
        c.name.starts_with("app.") || c.name.starts_with("plugin.") || c.name.starts_with("update.") ||
        c.name == "plugins.new" || c.name == "plugins.add_examples") {
      continue;
    }
    SCOPED_TRACE(c.name);
    lines.NewView(lines.AddSession(Fixture()));
    scripts.NewView(scripts.AddSession(Fixture()));
    cmd::Result viaLine = lines.commands.registry.RunLine(cmd::FormatLine(c.name, args));
    auto viaScript = scripts.scripts->engine->Run(
        "ok, message = qrl.try('" + c.name + "', {" + table + "}) print(ok, message)", "s", 30);
    ASSERT_TRUE(viaScript.ok) << viaScript.message;
    std::string expected = std::string(viaLine.ok ? "true" : "false") + "\t" + viaLine.message;
    EXPECT_EQ(scripts.scripts->log.back().text, expected);
    EXPECT_EQ(Fingerprint(lines), Fingerprint(scripts));
    ++compared;
  }
  EXPECT_GT(compared, 120) << "of " << lines.commands.registry.commands.size();
}

// A recorded macro saved as a script makes the same picture as the macro.
TEST(AppScripting, AMacroSavedAsAScriptMakesTheSamePicture) {
  App macro, script;
  ASSERT_TRUE(macro.InitHeadless(testing::NoSettingsNoCanvas()));
  ASSERT_TRUE(script.InitHeadless(testing::NoSettingsNoCanvas()));
  macro.NewView(macro.AddSession(Fixture()));
  script.NewView(script.AddSession(Fixture()));
  const std::vector<std::string> lines = {
      "layer.add",
      "# a comment",
      "layer.rename name=\"Sky \\\"top\\\"\"",
      "draw.rect x=1 y=1 w=6 h=5 colour=3 filled=true",
      "draw.line x0=0 y0=0 x1=15 y1=11 colour=4",
      "draw.pixel x=2 y=9 colour=1",
  };
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  cmd::Result played = macro.commands.registry.RunText(text);
  ASSERT_TRUE(played.ok) << played.message;
  std::string source = MacroToScript(lines, script.commands.registry);
  auto r = script.scripts->engine->Run(source, "macro", 30);
  ASSERT_TRUE(r.ok) << r.message << "\n" << source;
  EXPECT_EQ(Fingerprint(macro), Fingerprint(script));
  EXPECT_EQ(r.commands, 5);
}

}  // namespace
}  // namespace qrl
