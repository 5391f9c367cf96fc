// Every library function the engine gives scripts (the base functions,
// string, table, math, bit32, utf8, buffer, coroutine, os, debug, vector,
// integer and the qrl helpers), called from a script with odd arguments:
// negative, zero, huge, NaN, infinities, wrong types, nil and missing ones,
// alone and in the places of a plain call. Whatever comes back must be an
// answer: no crash (this program runs under AddressSanitizer in CI), and a
// refusal is an error with a sentence that names no part of the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/selection.h"
#include "document/tests/test_pictures.h"
#include "document/undo_stack.h"
#include "script/script_engine.h"

namespace qrl {
namespace {

// Runs inside the engine, once a library: `LIB` is the library's table and
// `NAME` its name. Prints a line that begins "FAULT " for each fault, then
// one that begins "COUNTS " (among what the functions swept print).
const char* kSweep = R"lua(
local lib, libname = LIB, NAME
local B, B2 = buffer.create(16), buffer.create(16)
local V = vector.create(1, 2, 3)
local I = integer.create(7)
local T = {1, 2, 3}
local IMG = qrl.image(0, 0, 2, 2)
local co = coroutine.create(function() end)
-- The odd values: every one of them in every place and every pair of places;
-- the first eight also in every triple.
local odd = {nil, -1, 0, 1e300, 0 / 0, "", {}, B, 2 ^ 31, -1 / 0, 0.5, "%",
  true, 1 / 0, -1e300, 2 ^ 53, "a", print, V, co, I, IMG}
local nodd, nsmall = 22, 8
-- Plain calls of the functions that take more than three arguments or need
-- particular ones to get past their first check.
local plain = {
  ["buffer.copy"] = {B, 0, B2, 0, 4}, ["buffer.fill"] = {B, 0, 65, 4},
  ["buffer.writestring"] = {B, 0, "abc", 3}, ["buffer.readstring"] = {B, 0, 3},
  ["buffer.writebits"] = {B, 0, 8, 1}, ["buffer.readbits"] = {B, 0, 8},
  ["buffer.writeu32"] = {B, 0, 1}, ["buffer.writef64"] = {B, 0, 1}, ["buffer.writei8"] = {B, 0, 1},
  ["table.move"] = {T, 1, 3, 2, {}}, ["table.insert"] = {{}, 1, 1}, ["table.concat"] = {T, ",", 1, 3},
  ["table.create"] = {3, 1}, ["table.find"] = {T, 2, 1}, ["table.sort"] = {{3, 1, 2}, function(a, b) return a < b end},
  ["string.find"] = {"abc", "b", 1, true}, ["string.match"] = {"abc", "(b)", 1}, ["string.gmatch"] = {"abc", "."},
  ["string.gsub"] = {"abc", "b", "x", 1}, ["string.sub"] = {"abc", 1, 2}, ["string.byte"] = {"abc", 1, 2},
  ["string.rep"] = {"ab", 3, ","}, ["string.format"] = {"%d %s %5.2f", 1, "x", 2},
  ["string.pack"] = {"<i4 z", 1, "x"}, ["string.unpack"] = {"<i4", "\1\0\0\0", 1},
  ["math.clamp"] = {1, 0, 2}, ["math.map"] = {1, 0, 2, 0, 4}, ["math.lerp"] = {0, 1, 0.5}, ["math.noise"] = {1, 2, 3},
  ["bit32.extract"] = {1, 0, 8}, ["bit32.replace"] = {0, 1, 0, 8},
  ["utf8.codepoint"] = {"abc", 1, 3}, ["utf8.len"] = {"abc", 1, 3}, ["utf8.offset"] = {"abc", 1, 1},
  ["vector.clamp"] = {V, V, V}, ["vector.angle"] = {V, V, V}, ["vector.lerp"] = {V, V, 0.5},
  ["integer.clamp"] = {I, I, I}, ["integer.extract"] = {I, I, I}, ["integer.replace"] = {I, I, I, I},
  ["qrl.box"] = {1, 1, 2, 2, 1, true}, ["qrl.say"] = {1, 1, "x", 1}, ["qrl.image"] = {0, 0, 2, 2},
  ["qrl.show"] = {IMG, 0, 0, false, false}, ["qrl.show_screen"] = {IMG, 0, 0, 1},
  ["qrl.raycast"] = {12, 12, 0, {}}, ["qrl.mode7"] = {12, 12, 0, {}}, ["qrl.raised"] = {12, 12, {}},
  ["qrl.raised_point"] = {12, 12, 1, 1, {}}, ["qrl.blocks_point"] = {12, 12, 1, 1, {}},
  ["qrl.wall_at"] = {12, 12, {}}, ["qrl.cell"] = {0, 0, 0}, ["qrl.cell_at"] = {0, 0, 0},
  ["qrl.pixel"] = {1, 1}, ["qrl.camera"] = {1, 1}, ["qrl.on"] = {"frame", function() end},
  ["qrl.spawn"] = {function() end}, ["qrl.run"] = {"test.echo", {x = 1}}, ["qrl.try"] = {"test.echo", {x = 1}},
}
-- Functions that end the run by design when called here.
local skip = {["coroutine.yield"] = true, ["qrl.wait"] = true}
-- Functions whose error is the value the caller gives them.
local raisesItsArgument = {["error"] = true, ["assert"] = true}

local calls, refusals, faults = 0, 0, 0
local function shown(v)
  if type(v) == "string" then return string.format("%q", v) end
  if type(v) == "number" and v ~= v then return "nan" end
  return typeof(v) == "table" and "{}" or tostring(v)
end
local function call(fname, f, args, n)
  calls += 1
  local ok, err = pcall(f, table.unpack(args, 1, n))
  if ok or raisesItsArgument[fname] then return end
  refusals += 1
  local bad = type(err) ~= "string" or not err:find("%a") or err:find("runtime:", 1, true)
  if bad then
    faults += 1
    local parts = {}
    for i = 1, n do parts[i] = shown(args[i]) end
    print("FAULT " .. fname .. "(" .. table.concat(parts, ", ") .. ") -> " .. tostring(err))
  end
end

local names = {}
for k, v in pairs(lib) do
  if type(k) == "string" and (type(v) == "function" or (type(v) == "table" and getmetatable(v) == false)) then
    table.insert(names, k)
  end
end
table.sort(names)
for _, k in names do
  local fname = (libname == "" and "" or libname .. ".") .. k
  local f = lib[k]
  if skip[fname] then continue end
  call(fname, f, {}, 0)
  for a = 1, nodd do
    call(fname, f, {odd[a]}, 1)
    for b = 1, nodd do
      call(fname, f, {odd[a], odd[b]}, 2)
      if a <= nsmall and b <= nsmall then
        for c = 1, nsmall do call(fname, f, {odd[a], odd[b], odd[c]}, 3) end
      end
    end
  end
  local p = plain[fname]
  if p then
    local n = select("#", table.unpack(p))
    for m = 0, n - 1 do call(fname, f, p, m) end
    for place = 1, n + 1 do
      for v = 1, nodd do
        local args = table.clone(p)
        args[place] = odd[v]
        call(fname, f, args, math.max(n, place))
      end
    end
  end
end
print(string.format("COUNTS %s: %d functions, %d calls, %d refusals, %d faults", libname == "" and "base" or libname,
  #names, calls, refusals, faults))
)lua";

// An engine with enough behind it for the plain calls in kSweep to have something to work on: a
// picture, an undo stack, a selection, a map and one command. The engine is declared last and so
// is destroyed first, before the objects its callbacks point to.
struct SweepEngine {
  std::string out;
  cmd::Registry registry;
  std::unique_ptr<Document> doc = testing::PalettePicture(16, 16, {{0, 0, 0}, {255, 255, 255}});
  UndoStack undo;
  Selection selection;
  std::shared_ptr<MapSnapshot> map = std::make_shared<MapSnapshot>();
  std::unique_ptr<ScriptEngine> engine;

  SweepEngine() {
    // The one command here, for the plain calls of qrl.run and qrl.try; it answers with the x it
    // was given.
    registry.Add(cmd::MakeCommand("test.echo", "Echo", "Says what it was given.",
                                  {cmd::Param("x", cmd::ParamType::WholeNumber, "a number", "0")},
                                  [](const cmd::Args& a) { return cmd::Result::Ok(a.Text("x")); }));
    // A 4 x 3 room of 8 x 8 tiles for the game helpers.
    MapSnapshot& s = *map;
    s.width = 4, s.height = 3, s.tileWidth = s.tileHeight = 8;
    // The plain calls of the views stand at (12, 12), which is in cell (1, 1), one of the two
    // empty cells.
    s.tiles = {1, 1, 1, 1, 1, -1, -1, 1, 1, 1, 1, 1};
    s.attributes.assign(12, 0);
    s.flips.assign(12, 0);
    s.tileCount = 2;
    // Red sits in the low byte and alpha in the high one, so this is opaque red.
    s.tilePixels.assign(2 * 64, 0xFF0000FFu);
    ScriptEngine::Host host;
    host.registry = &registry;
    // Lets through only the sweep's own report lines. print is itself one of the functions swept,
    // so its output from odd calls arrives here too and is dropped.
    host.print = [this](const std::string& line) {
      if (line.rfind("FAULT ", 0) == 0 || line.rfind("COUNTS ", 0) == 0) out += line + "\n";
    };
    host.activeDocument = [this] { return doc.get(); };
    host.undoStack = [this] { return &undo; };
    host.selection = [this] { return &selection; };
    host.mapSnapshot = [this](int) { return SharedMapSnapshot(map); };
    // The sizes repeat those of the snapshot above, 4 x 3 cells of 8 x 8 pixels, so the helpers
    // see one and the same map by either way.
    host.mapInfo = [](ScriptEngine::Host::MapInfo& info) {
      info = {4, 3, 8, 8, 1, 0};
      return true;
    };
    // Refuses cells outside the 4 x 3 map. Inside it the answer is tile 1 even for the two cells
    // the snapshot has empty, which does no harm because the sweep judges errors and not results.
    host.cell = [](int, int cx, int cy, ScriptEngine::Host::CellInfo& c) {
      if (cx < 0 || cy < 0 || cx >= 4 || cy >= 3) return false;
      c.tile = 1;
      return true;
    };
    host.paletteColour = [](int n, uint32_t& colour) {
      if (n < 0 || n >= 16) return false;
      colour = 0xFF000000u | uint32_t(n);
      return true;
    };
    // Holds an image to 64 x 64, which is 16,384 bytes, so the sweep's many image calls stay
    // small. A refusal comes with a sentence, which the sweep counts as a refusal and not a fault.
    host.imageSource = [](const std::string&, int, int, int w, int h, int tile, std::vector<uint8_t>& bytes, int& ow,
                          int& oh, std::string& reason) {
      if (tile >= 2 || w > 64 || h > 64) {
        reason = "that part isn't in the picture.";
        return false;
      }
      ow = tile >= 0 ? 8 : w;
      oh = tile >= 0 ? 8 : h;
      bytes.assign(size_t(ow) * size_t(oh) * 4, 255);
      return true;
    };
    host.key = [](const std::string& name) { return name == "Left" ? 0 : -1; };
    engine = std::make_unique<ScriptEngine>(host, size_t(256) << 20);
  }
};

// Checks three known calls, then that the list of libraries is complete, then sweeps them one
// after another. All of it shares one engine, so harm done by one library can also show in the
// runs that follow.
TEST(ScriptLibrarySweep, EveryLibraryFunctionAnswersOddCalls) {
  SweepEngine e;
  // Without a working script state each later run would fail too, so the test stops here with the
  // reason.
  ASSERT_TRUE(e.engine->Ready()) << e.engine->StateError();
  // The three calls that once wrote far outside their buffers.
  for (const char* code : {"local b = buffer.create(16) buffer.fill(b, 0, 65, -1)",
                           "local a, b = buffer.create(16), buffer.create(16) buffer.copy(a, 0, b, 0, -1)",
                           "local b = buffer.create(16) buffer.writestring(b, 0, 'abc', -1)"}) {
    SCOPED_TRACE(code);
    auto r = e.engine->Run(code, "sweep", 30);
    EXPECT_FALSE(r.ok);
    // Compared whole: "sweep" is the name passed to Run and 1 is the line of the one-line script.
    EXPECT_EQ(r.message, "sweep:1: buffer access out of bounds");
  }
  const auto& names = e.engine->Names();
  // The empty name stands for the base functions, which are reached through _G and are called
  // without a library name in front.
  std::vector<std::string> libraries = {""};
  // Takes top-level tables only. A path with a dot lies inside another table, the empty path is
  // already in the list, and _G would sweep the base functions twice.
  for (const auto& [path, members] : names)
    if (!path.empty() && path.find('.') == std::string::npos && path != "_G") libraries.push_back(path);
  // The list comes from the engine, so a library added there is swept without a change here. These
  // names catch the opposite, a list that has lost one and would pass by sweeping less.
  for (const char* expected : {"string", "table", "math", "bit32", "utf8", "buffer", "coroutine", "os", "debug",
                               "vector", "integer", "qrl"})
    EXPECT_NE(std::find(libraries.begin(), libraries.end(), expected), libraries.end()) << expected;
  int faults = 0;
  for (const std::string& library : libraries) {
    SCOPED_TRACE(library.empty() ? "base functions" : library);
    std::string code = kSweep;
    // find tells capitals apart, so it passes over lib and libname and hits the placeholder on the
    // script's first line.
    code.replace(code.find("LIB"), 3, library.empty() ? "_G" : library);
    // The name goes in as a quoted Luau string. For the base functions it is empty, which leaves
    // bare names such as "error" that match the keys of the skip and raisesItsArgument tables.
    code.replace(code.find("NAME"), 4, "\"" + library + "\"");
    e.out.clear();
    // Each function not skipped gets 1 call without arguments, 22 with one, 484 with two and 512
    // with three, 1,019 in all. One with a plain call of n arguments gets n + 22 * (n + 1) more:
    // buffer.copy, with 5, gets 137.
    auto r = e.engine->Run(code, "sweep", 600);
    EXPECT_TRUE(r.ok) << r.message;
    std::string counts, found;
    // The host's print puts a newline after each entry, so the last one has an end to find as
    // well.
    for (size_t at = 0; at < e.out.size();) {
      size_t end = e.out.find('\n', at);
      const std::string line = e.out.substr(at, end - at);
      at = end + 1;
      // Cuts off the 7 characters of "COUNTS "; the branch for faults cuts the 6 of "FAULT ".
      if (line.rfind("COUNTS ", 0) == 0) counts = line.substr(7);
      else if (found.size() < 20000) found += line.substr(6) + "\n";
      // Counted apart from the collected text, which stops growing once it reaches 20,000
      // characters; the total goes on.
      if (line.rfind("FAULT ", 0) == 0) ++faults;
    }
    // The sweep prints its counts last, so an empty string means it ended before it got through
    // the library.
    EXPECT_FALSE(counts.empty());
    std::printf("%s\n", counts.c_str());
    // Reports and goes on, so one run of the test shows the faults of all the libraries.
    if (!found.empty()) ADD_FAILURE() << found;
    // The engine runs scripts as before afterwards.
    e.out.clear();
    // Uses table.create and print once more after the odd calls. The word COUNTS is there to get
    // the line past the filter in host.print.
    auto after = e.engine->Run("print('COUNTS ' .. #table.create(3, 0))", "after", 5);
    EXPECT_TRUE(after.ok) << after.message;
    EXPECT_EQ(e.out, "COUNTS 3\n") << after.message;
  }
  // The total over all libraries, which still fails if a fault's text was left out above.
  EXPECT_EQ(faults, 0);
}

}  // namespace
}  // namespace qrl
