// Every registered command, run the way outside callers can run it (macros,
// scripts, the MCP bridge): in front of no canvas, a palette picture with a
// selection, a true-colour picture, a tile map and richer canvases, with no
// arguments and with odd values for each parameter. Whatever comes back must
// be an answer: no exception out of a handler, no failure without a sentence,
// a failure leaves the canvas in front as it was, its history too, and a
// change to the canvas comes with its undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/app.h"
#include "app/picture/picture_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Commands that must not run here, and why.
const std::map<std::string, std::string> kSkipped = {
    {"file.exit", "ends the program"},
    {"update.check", "asks the update server over the network"},
    {"print.send", "sends pages to the system's printers"},
    {"print.printers", "asks the system's printing service"},
};

// Commands that change a canvas with no undo step of their own, and why.
const std::map<std::string, std::string> kNoStep = {
    {"map.layer", "a layer's scroll and wrap are settings, and a new scroll refits the canvas"},
};

// What a parameter is given when another one carries the odd value: the
// default, else a plain value of its type, so that the command gets past its
// required arguments.
std::string PlainValue(const cmd::Param& p) {
  if (!p.default_value.empty()) return p.default_value;
  switch (p.type) {
    case cmd::ParamType::WholeNumber:
    case cmd::ParamType::Number:
      return std::to_string(int64_t(std::clamp(1.0, p.min, p.max)));
    case cmd::ParamType::TrueOrFalse:
      return "true";
    case cmd::ParamType::Choice:
      return p.choices.empty() ? "" : p.choices.front();
    case cmd::ParamType::Colour:
      return "#FF0000";
    default:
      return "a";
  }
}

// Odd values, given to every parameter whatever its type (the registry turns
// away those that are not of it).
const std::vector<std::string>& OddValues() {
  static const std::vector<std::string> values = {
      "", "-1", "0", "2147483647", "-2147483648", "1e308", "nan", std::string(10000, 'x'), "../../etc/passwd",
      "NoSuchThing"};
  return values;
}

// The odd values, and for a parameter the registry lets through only some
// values of, the edges of what it lets through: a number's limits, each
// choice, both truth values, black; for a text, odd lists of numbers.
std::vector<std::string> ValuesFor(const cmd::Param& p) {
  std::vector<std::string> values = OddValues();
  switch (p.type) {
    case cmd::ParamType::WholeNumber:
    case cmd::ParamType::Number:
      values.push_back(std::to_string(int64_t(p.min)));
      values.push_back(std::to_string(int64_t(p.max)));
      break;
    case cmd::ParamType::TrueOrFalse:
      values.insert(values.end(), {"true", "false"});
      break;
    case cmd::ParamType::Choice:
      values.insert(values.end(), p.choices.begin(), p.choices.end());
      break;
    case cmd::ParamType::Colour:
      values.push_back("#000000");
      break;
    case cmd::ParamType::Text:
      // Texts that hold lists of numbers (points, places, tiles) read them
      // themselves.
      values.insert(values.end(), {"2147483647,-2147483648 2147483647,2147483647", "nan,nan nan,nan nan,nan",
                                   "1e308,1e308,1e308,1e308,1e308,1e308,1e308,1e308",
                                   "-1,-1,-1,-1,-1,-1,-1,-1", "0:0,0:0", ",,, ;;; ==="});
      break;
    default:
      break;
  }
  return values;
}

// A value at one end of what the parameter takes.
std::string EdgeValue(const cmd::Param& p, bool high) {
  switch (p.type) {
    case cmd::ParamType::WholeNumber:
    case cmd::ParamType::Number:
      return std::to_string(int64_t(high ? p.max : p.min));
    case cmd::ParamType::TrueOrFalse:
      return high ? "true" : "false";
    case cmd::ParamType::Choice:
      return p.choices.empty() ? "" : high ? p.choices.back() : p.choices.front();
    case cmd::ParamType::Colour:
      return high ? "#FFFFFF" : "#000000";
    default:
      return high ? std::string(10000, '9') : "";
  }
}

// What is in front. The last three carry what the object, template, terrain,
// sprite, reference-image, history and transform commands work on, which the
// plain picture and map lack.
enum class Front { Nothing, PalettePicture, TrueColourPicture, TileMap, ObjectLayer, MapObjects, PictureExtras };

const char* FrontName(Front f) {
  switch (f) {
    case Front::Nothing: return "no canvas";
    case Front::PalettePicture: return "palette picture";
    case Front::TrueColourPicture: return "true-colour picture";
    case Front::TileMap: return "tile map";
    case Front::ObjectLayer: return "picture's object layer";
    case Front::MapObjects: return "map's object layer";
    case Front::PictureExtras: return "picture with a history, a sprite, a reference and a transform";
  }
  return "";
}

struct Hash {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* data, size_t n) {
    h = (h ^ std::hash<std::string_view>()(std::string_view(static_cast<const char*>(data), n))) * 1099511628211ull;
  }
  template <class T>
  void Value(const T& v) { Bytes(&v, sizeof v); }
  template <class T>
  void Vector(const std::vector<T>& v) {
    Value(v.size());
    if (!v.empty()) Bytes(v.data(), v.size() * sizeof(T));
  }
};

// What a failed command must leave as it was: which canvas is in front and
// how many there are, the front document's size, layers, frames, pixels,
// colours and selection, its map's cells, and its history's depth.
struct Fingerprint {
  size_t sessions = 0;
  const Session* front = nullptr;
  uint64_t content = 0;
  size_t undo = 0, redo = 0;
  bool operator==(const Fingerprint&) const = default;
};

Fingerprint Take(App& app) {
  Fingerprint f;
  f.sessions = app.workspace.sessions.size();
  f.front = app.ActiveSession();
  if (!f.front) return f;
  const Session& s = *f.front;
  const CanvasHead& head = s.Head();
  Hash h;
  h.Value(head.width);
  h.Value(head.height);
  h.Value(head.colourMode);
  for (const Palette& p : head.palettes) h.Vector(p.colours);
  static const Document kNoPicture;  // a map holds none
  const Document& d = s.document ? *s.document : kNoPicture;
  h.Value(d.layers.size());
  h.Value(d.frames.size());
  for (const Layer& layer : d.layers) {
    h.Vector(layer.pixels);
    h.Vector(layer.rgba);
    h.Value(layer.objects.size());
  }
  for (const Frame& frame : d.frames) {
    std::map<int32_t, uint64_t> cels;
    for (const auto& [id, plane] : frame.cels) {
      Hash c;
      c.Vector(plane);
      cels[id] = c.h;
    }
    for (const auto& [id, plane] : frame.rgbaCels) {
      Hash c;
      c.Vector(plane);
      cels[id] ^= c.h * 31;
    }
    for (const auto& [id, value] : cels) {
      h.Value(id);
      h.Value(value);
    }
    h.Vector(frame.palette);
  }
  h.Value(s.selection.bounds);
  h.Vector(s.selection.mask);
  h.Value(s.map ? s.map->LayerCount() : 0);
  if (const TileMap* cells = s.TileCells()) {
    h.Value(cells->width);
    h.Value(cells->height);
    for (const TileCell& c : cells->cells) h.Value(c.Pack());
  }
  f.content = h.h;
  f.undo = s.undo.UndoList().size();
  f.redo = s.undo.RedoList().size();
  return f;
}

// A bare App with every command, and nothing opened outside. Starting an App
// is what takes the time here, so one App serves one command in every state:
// SetFront closes every canvas and opens what the next state has in front.
struct SweepApp : testing::HeadlessApp {
  std::vector<std::string> thrown;  // commands whose handler let an exception out

  SweepApp() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    app.shell.hooks.openExternal = [](const std::string&) { return true; };
    for (cmd::Command& c : app.commands.registry.commands) Watch(c);
  }
  // Notes the command's name in `thrown` when its handler lets an exception out.
  void Watch(cmd::Command& c) {
    if (!c.handler) return;
    c.handler = [inner = c.handler, name = c.name, this](const cmd::Args& a) {
      try {
        return inner(a);
      } catch (...) {
        thrown.push_back(name);
        throw;
      }
    };
  }

  void SetFront(Front front) {
    while (!app.workspace.views.empty()) app.canvases->CloseViewWithoutAsking(app.workspace.views.back().get());
    session = nullptr;
    view = nullptr;
    const std::vector<Rgb> colours = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
    switch (front) {
      case Front::Nothing:
        break;
      case Front::PalettePicture: {
        auto picture = testing::PalettePicture(32, 24, colours, 2);
        for (size_t i = 0; i < picture->layers[0].pixels.size(); ++i) picture->layers[0].pixels[i] = uint8_t(i % 4);
        picture->AddFrame(1, true);
        picture->changed = false;
        Open(std::move(picture));
        Expect("select.rect x=4 y=4 w=10 h=8");
        break;
      }
      case Front::TrueColourPicture:
        Open(testing::PhotoPicture(32, 24));
        break;
      case Front::TileMap:
      case Front::MapObjects: {
        auto tiles = testing::PalettePicture(32, 24, colours);
        for (size_t i = 0; i < tiles->layers[0].pixels.size(); ++i) tiles->layers[0].pixels[i] = uint8_t(i / 7 % 4);
        Open(std::move(tiles));
        Expect("map.new width=8 height=6 tile_w=8 tile_h=8");
        Expect("map.set x=1 y=1 tile=2");
        if (front == Front::TileMap) break;
        Expect("terrain.new name=Ground terrains=Grass,Sand");
        Expect("terrain.tile set=0 tile=1 places=1,1,1,1,1,1,1,1");
        Expect("map.object_layer name=Things");
        Expect("map.object shape=rectangle x=4 y=4 w=8 h=8 name=Box");
        Expect("map.object shape=text x=20 y=10 text=Hi");
        Expect("map.template_make object=1 name=Crate");
        break;
      }
      case Front::PictureExtras: {
        auto picture = testing::PalettePicture(32, 24, colours, 2);
        picture->AddFrame(1, true);
        Sprite& sprite = picture->sprites.AddSprite();
        sprite.name = "a";
        sprite.cels.push_back(Cel{});
        ReferenceImage reference;
        reference.name = "a";
        reference.width = reference.height = 2;
        reference.pixels.assign(16, 200);
        picture->references.push_back(reference);
        Open(std::move(picture));
        Expect("draw.pixel x=1 y=1 colour=1");
        Expect("draw.pixel x=2 y=1 colour=2");
        Expect("draw.rect x=3 y=3 w=6 h=6 colour=3 filled=true");
        Expect("edit.undo");
        Expect("select.rect x=2 y=2 w=8 h=8");
        Expect("select.nudge dx=1 dy=1");
        break;
      }
      case Front::ObjectLayer: {
        Open(testing::PalettePicture(32, 24, colours, 2));
        for (int32_t i = 0; i < 3; ++i) {
          LayerObject text = app.picture->NewObject(-1, i * 4, i * 3);
          text.text = std::string(1, char('a' + i));
          app.picture->AddTextObject(*session, text);
        }
        break;
      }
    }
  }
  void Expect(const std::string& line) {
    const cmd::Result r = app.commands.registry.RunLine(line);
    ASSERT_TRUE(r.ok) << line << ": " << r.message;
  }
};

// One run of a command with its arguments: the faults it showed, in words.
void RunOnce(SweepApp& s, const std::string& name, const cmd::ArgMap& args, const std::string& said,
             std::vector<std::string>& faults) {
  const Fingerprint before = Take(s.app);
  s.thrown.clear();
  const cmd::Result r = s.app.commands.registry.Run(name, args);
  const Fingerprint after = Take(s.app);
  const auto fault = [&](const std::string& what) { faults.push_back(name + said + ": " + what); };
  if (!s.thrown.empty()) fault("an exception left " + s.thrown.front() + " (\"" + r.message + "\")");
  if (!r.ok && r.message.empty()) fault("failed without a sentence");
  if (r.ok && !kNoStep.count(name) && before.sessions == after.sessions && before.front == after.front &&
      before.content != after.content && before.undo == after.undo && before.redo == after.redo)
    fault("changed the canvas without an undo step (\"" + r.message.substr(0, 120) + "\")");
  if (!r.ok && !(before == after)) {
    std::string what = "failed (\"" + r.message.substr(0, 120) + "\") yet changed";
    if (before.sessions != after.sessions || before.front != after.front) what += " the canvases";
    if (before.content != after.content) what += " the canvas";
    if (before.undo != after.undo || before.redo != after.redo) what += " the history";
    fault(what);
  }
}

std::string Shown(const std::string& value) {
  return value.size() > 40 ? value.substr(0, 8) + "... (" + std::to_string(value.size()) + " characters)" : value;
}

TEST(CommandSweep, EveryCommandAnswersOddCallsInEveryState) {
  // What the commands write (settings, stamps, formats, relative paths) goes
  // to a folder of the test's own, put away at the end.
  const fs::path home = fs::path(::testing::TempDir()) / ("qrl_sweep_" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  const char* const variables[] = {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"};
  std::map<std::string, std::string> kept;
  for (const char* variable : variables) {
    if (const char* old = std::getenv(variable)) kept[variable] = old;
    setenv(variable, (home / variable).c_str(), 1);
  }
  const fs::path cwd = fs::current_path();
  fs::current_path(home);

  std::vector<std::string> names;
  {
    SweepApp s;
    ASSERT_TRUE(s.started);
    for (const cmd::Command& c : s.app.commands.registry.commands) names.push_back(c.name);
    for (const auto& [name, why] : kSkipped) EXPECT_NE(s.app.commands.registry.Find(name), nullptr) << name;
  }
  ASSERT_GT(names.size(), 200u);

  std::vector<std::string> faults;
  for (const std::string& name : names) {
    if (kSkipped.count(name)) continue;
    SweepApp s;
    for (const Front front : {Front::Nothing, Front::PalettePicture, Front::TrueColourPicture, Front::TileMap,
                              Front::ObjectLayer, Front::MapObjects, Front::PictureExtras}) {
      s.SetFront(front);
      const cmd::Command* command = s.app.commands.registry.Find(name);
      if (!command) continue;  // a command another one took away
      const std::string said = std::string(" (") + FrontName(front) + ")";
      const std::vector<cmd::Param> params = command->params;
      const bool touchesFiles = command->TouchesFiles();
      RunOnce(s, name, {}, said, faults);
      // A command that reads or writes files (or runs macros and scripts) is
      // only called bare: an odd value would be a path it acts on.
      if (touchesFiles) continue;
      cmd::ArgMap plain;
      for (const cmd::Param& p : params)
        if (p.required) plain[p.name] = PlainValue(p);
      for (const cmd::Param& p : params)
        for (const std::string& value : ValuesFor(p)) {
          cmd::ArgMap args = plain;
          args[p.name] = value;
          RunOnce(s, name, args, said + " " + p.name + "=" + Shown(value), faults);
        }
      // Every parameter at once at the low end of what it takes, then at the
      // high end (long texts, the last choice): last, as the high end may make a
      // picture or map so large that the runs after it would be slow to compare.
      for (const bool high : {false, true}) {
        cmd::ArgMap edges;
        for (const cmd::Param& p : params) edges[p.name] = EdgeValue(p, high);
        RunOnce(s, name, edges, said + (high ? " every parameter at its highest" : " every parameter at its lowest"),
                faults);
      }
    }
  }
  fs::current_path(cwd);
  for (const char* variable : variables) {
    if (kept.count(variable))
      setenv(variable, kept[variable].c_str(), 1);
    else
      unsetenv(variable);
  }
  std::error_code ignored;
  fs::remove_all(home, ignored);
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

// The sweep's own checks, on commands made to go wrong in each way it looks for.
TEST(CommandSweep, ReportsEachKindOfFault) {
  SweepApp s;
  ASSERT_TRUE(s.started);
  s.SetFront(Front::PalettePicture);
  struct Case {
    const char* name;
    cmd::Handler handler;
    const char* fault;  // the words the report holds
  };
  App& app = s.app;
  const Case cases[] = {
      {"sweep.throws", [](const cmd::Args&) -> cmd::Result { throw std::runtime_error("broken"); },
       "an exception left sweep.throws"},
      {"sweep.mute", [](const cmd::Args&) { return cmd::Result::Fail(""); }, "failed without a sentence"},
      {"sweep.half_done",
       [&app](const cmd::Args&) {
         Session& front = *app.ActiveSession();
         front.document->layers[0].pixels[0] ^= 1;
         front.undo.Push("Half done", [] {}, [] {});
         return cmd::Result::Fail("Couldn't finish.");
       },
       "yet changed the canvas the history"},
      {"sweep.fine", [](const cmd::Args&) { return cmd::Result::Fail("Nothing to do."); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.commands.registry.Add(cmd::MakeCommand(c.name, "Sweep", "", {}, c.handler));
    s.Watch(*app.commands.registry.Find(c.name));
    std::vector<std::string> faults;
    RunOnce(s, c.name, {}, "", faults);
    if (!c.fault) {
      EXPECT_EQ(faults, std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
  }
}

}  // namespace
}  // namespace qrl
