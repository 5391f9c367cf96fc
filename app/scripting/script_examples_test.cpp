// The built-in examples: the catalogue's shape, every example clean for the
// checker, and every example run on the fixture it needs (a picture, or a
// tile map for those that need one) with what it draws checked where it
// says; the start-up switches that write the check and the command list.
#include <gtest/gtest.h>
extern "C" {
#include <luajit-2.1/lua.h>
}

#include <cctype>
#include <fstream>
#include <functional>
#include <map>

#include "app/app.h"
#include "app/scripting/script_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/box_model.h"
#include "document/tests/test_pictures.h"
#include "plugins/example_plugins.h"
#include "script/script_examples.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

// Fixture size that the checks count on: 64 x 48 is 3072 pixels, and ExampleRun::Pixel steps
// through a layer in rows of kW. Changing either number shifts most coordinates and counts
// expected in the tables below.
constexpr int kW = 64, kH = 48;

// 64 x 48 with 64 colours, every pixel colour 0 (see-through).
std::unique_ptr<Document> ExamplePicture() {
  std::vector<Rgb> colours;
  // Colour i is (4i, 255 - 4i, 7i), each cut to 8 bits. Red and green stay in range up to i = 63
  // (252 and 3), while blue wraps from i = 37 on (259 becomes 3). Red alone keeps all 64 colours
  // different. Colour 7 is 28, 227, 49, the #1CE331 that the "Count colours" check looks for.
  for (int i = 0; i < 64; ++i) colours.push_back({uint8_t(i * 4), uint8_t(255 - i * 4), uint8_t(i * 7)});
  return testing::PalettePicture(kW, kH, colours);
}

// A 12 x 10 map of 8 x 8 tiles over a tile set of 8 tiles: a wall of tile 1
// round the edge, tile 0 inside and three empty cells, put there as a user
// would, with map.set. The tile set's picture holds a 3D model, "Robot.stl".
Session* ExampleMap(App& app) {
  // 32 x 16 pixels cut into 8 x 8 tiles gives 4 x 2 = 8 tiles, so tile numbers 0 to 7 exist.
  Session* tiles = app.AddSession(testing::PalettePicture(32, 16, {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}}));
  tiles->document->modelAssets.push_back(testing::BoxModelAsset(1, "Robot.stl", 2));
  app.NewView(tiles);
  TileMap map;
  map.tileWidth = map.tileHeight = 8;
  map.width = 12;
  map.height = 10;
  Session* level = app.maps->NewMapSession(*tiles, map);
  // The order matters, as each line overwrites part of the one before: all 120 cells become tile
  // 1, the inner 10 x 8 become tile 0, then cells (5,3) to (5,5) are emptied with tile -1. That
  // leaves 40 wall cells, 77 ground cells and 3 empty ones, the numbers the map checks rest on.
  for (const char* line : {"map.set x=0 y=0 w=12 h=10 tile=1", "map.set x=1 y=1 w=10 h=8 tile=0",
                           "map.set x=5 y=3 h=3 tile=-1"})
    EXPECT_TRUE(app.commands.registry.RunLine(line).ok) << line;
  return level;
}

// The `qrl` helpers an example calls that the engine doesn't have (yet): the
// game views and overlays, which the checker knows from their documentation.
std::vector<std::string> MissingHelpers(const ScriptExample& e, const ScriptNameIndex& names) {
  std::vector<std::string> missing;
  // The index must have a "qrl" entry, since at() throws without one, and its list must be sorted
  // for the binary search below.
  const std::vector<std::string>& have = names.at("qrl");
  for (const ScriptHelperDoc& doc : ScriptHelperDocs()) {
    if (std::binary_search(have.begin(), have.end(), doc.name)) continue;
    const std::string call = "qrl." + doc.name;
    // Looks at each place the call's text occurs until one is the whole name, because a helper's
    // name may also be the start of a longer one.
    for (size_t at = e.source.find(call); at != std::string::npos; at = e.source.find(call, at + 1)) {
      // When the call ends the source this reads the terminating null, which a const std::string
      // allows at size(), and which counts as the end of the name.
      const char next = e.source[at + call.size()];
      // The cast keeps bytes above 127, as in UTF-8 text, from reaching isalnum as negative
      // numbers, which would be undefined.
      if (!std::isalnum(static_cast<unsigned char>(next)) && next != '_') {
        missing.push_back(doc.name);
        // One use is enough, so a helper is listed once however often the example calls it.
        break;
      }
    }
  }
  return missing;
}

// The names as they are once every documented helper is built.
ScriptNameIndex WithDocumentedHelpers(ScriptNameIndex names) {
  // The index came in by value, so the engine's own list stays as it is and MissingHelpers can
  // still be asked about it.
  std::vector<std::string>& qrl = names["qrl"];
  for (const ScriptHelperDoc& doc : ScriptHelperDocs()) qrl.push_back(doc.name);
  // Sorting keeps the list fit for binary search and brings equal names together, so that unique
  // can drop the helpers the engine already had.
  std::sort(qrl.begin(), qrl.end());
  qrl.erase(std::unique(qrl.begin(), qrl.end()), qrl.end());
  return names;
}

// What a check gets to look at. The accessors read the live session on each call, so a check can
// press keys or step frames and then read the new state. The output is different: it is joined
// once before the check starts, and lines logged during the check are found only in the script
// log.
struct ExampleRun {
  App& app;
  std::string output;
  std::vector<uint8_t> before;  // the top layer after the setup
  // Needs a picture session. The main test allows for a session without a document, so checks on
  // map examples use Cell instead of doc, top, Pixel or Count.
  Document& doc() { return *app.ActiveSession()->document; }
  // The last layer, looked up afresh each time: once an example adds a layer, Pixel and Count read
  // that new one.
  const Layer& top() { return doc().layers.back(); }
  // Row by row from the top left, with no range check: (10, 1) is index 1 * 64 + 10 = 74.
  int Pixel(int x, int y) { return top().pixels[size_t(y * kW + x)]; }
  int Count(const std::function<bool(int)>& which) {
    int n = 0;
    for (uint8_t p : top().pixels) n += which(p) ? 1 : 0;
    return n;
  }
  Rgb Colour(int i) { return doc().palettes[0].colours[size_t(i)]; }
  // Needs a map session, as set up by ExampleMap; x and y are in cells, not pixels.
  TileCell Cell(int x, int y) { return app.ActiveSession()->map->liveMap.At(x, y); }
  // Finds the text anywhere in the output. A check that wants a whole line puts newlines round it,
  // which works for lines after the first, as each logged line ends in one.
  bool Heard(const std::string& text) { return output.find(text) != std::string::npos; }
};

// How one example is tested. The order is setup, example, frames, check. The check function is
// called without testing whether it is set, so an example with nothing to look at still needs an
// empty lambda.
struct Check {
  const char* setup = nullptr;  // Luau run first, on the same picture
  int frames = 0;               // frames stepped after the run (handlers and tasks)
  std::function<void(ExampleRun&)> check;
};

// Sends a script key event straight to the handlers, without a window. The callback leaves one
// table on the Lua stack and returns 1, the number of values pushed. Ctrl and alt are false in
// each event sent this way.
void Key(App& app, const char* name, bool shift = false) {
  app.scripts->FireScriptEvent("key", [name, shift](lua_State* L) {
    lua_createtable(L, 0, 4);
    lua_pushstring(L, name);
    // Takes the value off the top and stores it in the table below, so index -2 is the table again
    // for the next pair.
    lua_setfield(L, -2, "key");
    lua_pushboolean(L, shift);
    lua_setfield(L, -2, "shift");
    lua_pushboolean(L, false);
    lua_setfield(L, -2, "ctrl");
    lua_pushboolean(L, false);
    lua_setfield(L, -2, "alt");
    return 1;
  });
}

// Keyed by the example's exact title: after a renaming, CheckFor finds nothing and the main test
// fails. The map is built on the first call and then kept, which is why CheckFor can hand out
// pointers into it.
const std::map<std::string, Check>& Checks() {
  static const std::map<std::string, Check> checks = {
      {"Hello, picture", {nullptr, 0, [](ExampleRun& r) { EXPECT_TRUE(r.Heard("64 x 48 pixels, 64 colours, 1 layers")); }}},
      {"Shapes", {nullptr, 0, [](ExampleRun& r) {
         // Together the two pixels show an outline: the edge row has the colour and a pixel four
         // rows further in is still see-through.
         EXPECT_EQ(r.Pixel(10, 1), 1);   // the outlined rectangle's top edge
         EXPECT_EQ(r.Pixel(10, 5), 0);
         EXPECT_EQ(r.Pixel(40, 8), 2);   // inside the filled rectangle
         EXPECT_EQ(r.Pixel(48, 32), 4);  // the filled ellipse's middle
       }}},
      {"Starburst", {nullptr, 0, [](ExampleRun& r) { EXPECT_GT(r.Count([](int p) { return p != 0; }), 300); }}},
      {"Rings", {nullptr, 0, [](ExampleRun& r) { EXPECT_NE(r.Pixel(32, 24), 0); }}},
      {"Flood fill", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_EQ(r.Pixel(16, 24), 3);
         EXPECT_EQ(r.Pixel(48, 24), 4);
       }}},
      {"Checkerboard", {nullptr, 0, [](ExampleRun& r) {
         // An ASSERT in a check leaves only that lambda, so the remaining examples still run. The
         // name also shows that Pixel below reads the layer the example made.
         ASSERT_EQ(r.top().name, "Checkerboard");
         // The samples sit on both sides of the first square's edge and at the picture's far
         // corner. (7, 7) gives 0 + 0, even, colour 1; (8, 7) gives 1 + 0, odd, colour 2; (63, 47)
         // gives 7 + 5 = 12, colour 1.
         for (int y : {0, 7, 8, 47})
           for (int x : {0, 7, 8, 63}) EXPECT_EQ(r.Pixel(x, y), ((x / 8 + y / 8) % 2 == 0) ? 1 : 2);
       }}},
      {"Diagonal stripes", {nullptr, 0, [](ExampleRun& r) {
         // Stripes 4 pixels wide in colours 1 to 4: (10, 5) has the sum 15, 15 / 4 = 3, so colour
         // 4; (3, 30) has the sum 33, 33 / 4 = 8, 8 % 4 = 0, so colour 1 again.
         for (auto [x, y] : {std::pair{0, 0}, {10, 5}, {63, 47}, {3, 30}}) EXPECT_EQ(r.Pixel(x, y), (x + y) / 4 % 4 + 1);
       }}},
      {"Dithered blend", {nullptr, 0, [](ExampleRun& r) {
         // At the two outer columns the blend is pure, so no dither threshold may let the other
         // colour in. Four rows cover one full tile.
         for (int y = 0; y < 4; ++y) {
           EXPECT_EQ(r.Pixel(0, y), 1);
           EXPECT_EQ(r.Pixel(63, y), 2);
         }
         // Half way across, half of a 4 x 4 tile each.
         int twos = 0;
         for (int y = 0; y < 4; ++y)
           for (int x = 32; x < 36; ++x) twos += r.Pixel(x, y) == 2;
         // Of the 16 pixels about 8 should be colour 2. Columns 32 to 35 lie just right of the
         // middle, hence more room above 8 than below it.
         EXPECT_GE(twos, 7);
         EXPECT_LE(twos, 10);
       }}},
      {"Bricks", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_EQ(r.Pixel(0, 0), 2);
         EXPECT_EQ(r.Pixel(15, 0), 1);   // mortar between bricks
         EXPECT_EQ(r.Pixel(3, 7), 1);    // mortar between rows
         // Mortar that ends a brick at x = 15 in the first row stands at x = 7 in this one, 8
         // pixels over, and (8, 8) is brick again.
         EXPECT_EQ(r.Pixel(7, 8), 1);    // the next row is offset by half a brick
         EXPECT_EQ(r.Pixel(8, 8), 2);
       }}},
      {"Polka dots", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_EQ(r.Pixel(6, 6), 1);
         EXPECT_EQ(r.Pixel(0, 0), 0);
         // Dots repeat every 12 pixels: the row below (6, 6) is at y = 18, and half a step moves
         // its dot from x = 6 to x = 12, leaving (6, 18) empty.
         EXPECT_EQ(r.Pixel(12, 18), 1);  // the second row moved half a step
         EXPECT_EQ(r.Pixel(6, 18), 0);
       }}},
      {"Tartan", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_EQ(r.Pixel(0, 0), 1);
         EXPECT_EQ(r.Pixel(1, 0), 2);
         EXPECT_EQ(r.Pixel(8, 0), 1);
         EXPECT_EQ(r.Pixel(0, 8), 2);
         EXPECT_EQ(r.Pixel(8, 8), 3);
       }}},
      {"Stars", {nullptr, 0, [](ExampleRun& r) {
         const int stars = r.Count([](int p) { return p != 0; });
         EXPECT_GT(stars, 150);
         EXPECT_LE(stars, 200);
         // Compares the pixels of colours 13 to 15 with the count of all coloured pixels, so one
         // star in another colour fails it.
         EXPECT_EQ(r.Count([](int p) { return p >= 13 && p <= 15; }), stars);
       }}},
      {"Colour ramp", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_EQ(r.Colour(16), (Rgb{0x10, 0x20, 0x40}));
         EXPECT_EQ(r.Colour(31), (Rgb{0xF0, 0xE0, 0xA0}));
         // Only the two ends are fixed values. The colour between them just has to lie strictly
         // inside, which a ramp that fills in its ends alone would not do.
         EXPECT_GT(r.Colour(24).r, 0x10);
         EXPECT_LT(r.Colour(24).r, 0xF0);
         EXPECT_EQ(r.Pixel(0, 0), 16);
         EXPECT_EQ(r.Pixel(63, 47), 31);
       }}},
      {"Rainbow", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_EQ(r.Colour(16), (Rgb{255, 0, 0}));
         // Sixteen colours share the full circle: colour 24 is 8 steps of 16 round, a hue of 180
         // degrees, which is pure cyan. Dividing by 15 so that the last colour met the first would
         // give another colour here.
         EXPECT_EQ(r.Colour(24), (Rgb{0, 255, 255}));
         EXPECT_EQ(r.Pixel(63, 0), 31);
       }}},
      {"Sunset sky", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_EQ(r.Colour(48), (Rgb{0x10, 0x18, 0x3A}));
         EXPECT_EQ(r.Colour(63), (Rgb{0xFF, 0xE8, 0xA0}));
         // The first and last rows must reach the first and last of the 16 sky colours, which
         // catches a scale that is one step short.
         EXPECT_EQ(r.Pixel(10, 0), 48);
         EXPECT_EQ(r.Pixel(10, 47), 63);
       }}},
      {"Grey ramp", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_EQ(r.Colour(32), (Rgb{0, 0, 0}));
         EXPECT_EQ(r.Colour(47), (Rgb{255, 255, 255}));
         const Rgb mid = r.Colour(40);
         // Asks for grey, with all three channels equal, and not for an exact shade, so rounding
         // in the blend doesn't matter.
         EXPECT_EQ(mid.r, mid.g);
         EXPECT_EQ(mid.g, mid.b);
         EXPECT_TRUE(r.Heard("#FFFFFF"));
       }}},
      {"Show the palette", {nullptr, 0, [](ExampleRun& r) {
         // Swatches of 4 pixels make 16 to a row in a picture 64 wide. Pixel (21, 1) is in swatch
         // 5 of the first row; (14, 10) is in swatch 3 of the third row, 2 * 16 + 3 = 35.
         EXPECT_EQ(r.Pixel(4 * 5 + 1, 1), 5);       // swatches of 4 pixels
         EXPECT_EQ(r.Pixel(4 * 3 + 2, 4 * 2 + 2), 35);
       }}},
      {"Count colours", {"qrl.draw.rect{ x = 0, y = 0, w = 10, h = 10, colour = 7, filled = true }", 0, [](ExampleRun& r) {
         // The setup fills 10 x 10 = 100 pixels, which leaves 3072 - 100 = 2972 in colour 0.
         EXPECT_TRUE(r.Heard("colour 7 (#1CE331): 100 pixels")) << r.output;
         EXPECT_TRUE(r.Heard("colour 0 (#00FF00): 2972 pixels")) << r.output;
       }}},
      {"Unused colours", {"qrl.draw.pixel{ x = 1, y = 1, colour = 3 }", 0, [](ExampleRun& r) {
         // Colour 0 is used by the background and colour 3 by the setup's pixel, so 64 - 2 = 62
         // are left, and the list steps from 2 to 4.
         EXPECT_TRUE(r.Heard("62 colours unused: 1, 2, 4, 5")) << r.output;
       }}},
      {"Swap two colours",
       {"qrl.draw.pixel{ x = 1, y = 1, colour = 1 } qrl.draw.pixel{ x = 2, y = 1, colour = 2 } qrl.draw.pixel{ x = 3, y = 1, colour = 3 }",
        0, [](ExampleRun& r) {
          EXPECT_EQ(r.Pixel(1, 1), 2);
          EXPECT_EQ(r.Pixel(2, 1), 1);
          // A third colour outside the swap shows that the rest of the layer is left alone.
          EXPECT_EQ(r.Pixel(3, 1), 3);
        }}},
      {"String art", {nullptr, 0, [](ExampleRun& r) { EXPECT_GT(r.Count([](int p) { return p != 0; }), 300); }}},
      {"Sierpinski triangle", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_GT(r.Count([](int p) { return p == 1; }), 300);
         EXPECT_EQ(r.Pixel(32, 40), 0);  // the middle triangle stays empty
         EXPECT_EQ(r.Pixel(2, 2), 0);    // outside the triangle
       }}},
      {"Mandelbrot", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_EQ(r.Pixel(0, 0), 2);     // escapes at once
         EXPECT_EQ(r.Pixel(36, 24), 0);   // -0.53 + 0i: inside the set
       }}},
      {"Plasma", {nullptr, 0, [](ExampleRun& r) { EXPECT_EQ(r.Count([](int p) { return p >= 1 && p <= 15; }), kW * kH); }}},
      {"Maze", {nullptr, 0, [](ExampleRun& r) {
         // 15 x 11 cells of 3 x 3, joined by 164 passages of 3: a perfect maze.
         EXPECT_EQ(r.Count([](int p) { return p == 2; }), 165 * 9 + 164 * 3);
         // Cells of 3 with a wall of 1 between them repeat every 4 pixels: 15 * 4 + 1 = 61 columns
         // and 11 * 4 + 1 = 45 rows fit into 64 x 48. The outer wall is at 0 and the first cell
         // starts at 1.
         EXPECT_EQ(r.Pixel(0, 0), 1);
         EXPECT_EQ(r.Pixel(1, 1), 2);
       }}},
      {"Mountains", {nullptr, 0, [](ExampleRun& r) {
         for (int x : {0, 31, 63}) EXPECT_EQ(r.Pixel(x, 47), 4);
       }}},
      {"Lissajous", {nullptr, 0, [](ExampleRun& r) { EXPECT_GT(r.Count([](int p) { return p == 1; }), 150); }}},
      {"Voronoi cells", {nullptr, 0, [](ExampleRun& r) { EXPECT_EQ(r.Count([](int p) { return p >= 1 && p <= 12; }), kW * kH); }}},
      {"Game of Life",
       {"for x = 10, 12 do qrl.draw.pixel{ x = x, y = 10, colour = 5 } end", 0, [](ExampleRun& r) {
          // A blinker turns upright.
          EXPECT_EQ(r.Pixel(10, 10), 0);
          EXPECT_EQ(r.Pixel(12, 10), 0);
          // Each end of the row has one neighbour and dies. The middle has two and lives on in its
          // old colour 5, while the cells above and below it have three and are born in colour 1,
          // so the colours tell survivors from newborn cells.
          EXPECT_EQ(r.Pixel(11, 10), 5);
          EXPECT_EQ(r.Pixel(11, 9), 1);
          EXPECT_EQ(r.Pixel(11, 11), 1);
          EXPECT_EQ(r.Count([](int p) { return p != 0; }), 3);
        }}},
      {"Spiral", {nullptr, 0, [](ExampleRun& r) { EXPECT_GT(r.Count([](int p) { return p != 0; }), 200); }}},
      {"A scene in layers", {nullptr, 0, [](ExampleRun& r) {
         // The picture's own layer and three new ones. The count comes first because the lines
         // below index up to 3. Sun is the last layer, so Pixel reads Sun, and Sky is read through
         // its own pixels.
         ASSERT_EQ(r.doc().layers.size(), 4u);
         EXPECT_EQ(r.doc().layers[1].name, "Sky");
         EXPECT_EQ(r.doc().layers[2].name, "Hills");
         EXPECT_EQ(r.doc().layers[3].name, "Sun");
         EXPECT_EQ(r.doc().layers[1].pixels[0], 1);
         EXPECT_EQ(r.Pixel(48, 12), 4);
         EXPECT_TRUE(r.Heard("Sun"));
       }}},
      {"Mirror the layer", {"qrl.draw.pixel{ x = 2, y = 3, colour = 5 }", 0, [](ExampleRun& r) {
         ASSERT_EQ(r.doc().layers.size(), 1u);
         EXPECT_EQ(r.Pixel(2, 3), 5);
         // In a row of 64 the mirror of x is 63 - x, so 2 lands on 61. The count of 2 below shows
         // that nothing else was drawn.
         EXPECT_EQ(r.Pixel(61, 3), 5);
         EXPECT_EQ(r.Count([](int p) { return p != 0; }), 2);
       }}},
      {"Every other layer", {"qrl.layer.add() qrl.layer.add()", 0, [](ExampleRun& r) {
         ASSERT_EQ(r.doc().layers.size(), 3u);
         EXPECT_TRUE(r.doc().layers[0].visible);
         // Counting from 0, the layer at index 1 is the hidden one of the three.
         EXPECT_FALSE(r.doc().layers[1].visible);
         EXPECT_TRUE(r.doc().layers[2].visible);
       }}},
      {"Bouncing ball", {nullptr, 0, [](ExampleRun& r) {
         ASSERT_EQ(r.doc().frames.size(), 12u);
         // The example has to come back to its first frame once it has drawn them all; the pixel
         // checks below are made with that frame current.
         EXPECT_EQ(r.doc().currentFrame, 0);
         for (const Frame& f : r.doc().frames) EXPECT_EQ(f.duration, 60);
         EXPECT_EQ(r.Pixel(0, 46), 1);  // the floor
         EXPECT_GT(r.Count([](int p) { return p == 2; }), 10);
       }}},
      {"Spinning bar", {nullptr, 0, [](ExampleRun& r) {
         ASSERT_EQ(r.doc().frames.size(), 8u);
         EXPECT_EQ(r.doc().currentFrame, 0);
         EXPECT_EQ(r.doc().frames[7].duration, 80);
         EXPECT_EQ(r.Pixel(32, 24), 1);
         EXPECT_EQ(r.Pixel(32, 4), 0);  // frame 0's bar lies across
       }}},
      {"Paint inside a selection", {nullptr, 0, [](ExampleRun& r) {
         // The selection is half the width and half the height, 32 x 24 = 768 pixels, starting at
         // (16, 12). The pixel at x = 15 is just outside it and must stay clear.
         EXPECT_EQ(r.Count([](int p) { return p == 3; }), 32 * 24);
         EXPECT_EQ(r.Pixel(16, 12), 3);
         EXPECT_EQ(r.Pixel(15, 12), 0);
         // The example must also drop its selection at the end, not leave it to the user.
         EXPECT_TRUE(r.app.ActiveSession()->selection.Empty());
       }}},
  };
  return checks;
}

// A solid block for examples that need something to work on: columns 20 to 35, rows 16 to 27,
// colour 5. The outline and shadow positions in MoreChecks are worked out from these edges.
const char* const kSprite = "qrl.draw.rect{ x = 20, y = 16, w = 16, h = 12, colour = 5, filled = true }";

// Compares with the layer as it was after the setup, so the setup's own drawing doesn't count as a
// change.
bool Changed(ExampleRun& r) { return r.top().pixels != r.before; }

// The same kind of table as Checks, which CheckFor asks first: a title entered in both would be
// answered from there.
const std::map<std::string, Check>& MoreChecks() {
  static const std::map<std::string, Check> checks = {
      {"Posterise and outline", {kSprite, 0, [](ExampleRun& r) {
         EXPECT_EQ(r.Pixel(19, 20), 1);  // the outline, just outside the shape
         EXPECT_EQ(r.Pixel(5, 5), 0);
       }}},
      {"Old photo", {kSprite, 0, [](ExampleRun& r) { EXPECT_TRUE(Changed(r)); }}},
      {"Cartoon", {kSprite, 0, [](ExampleRun& r) { EXPECT_TRUE(Changed(r)); }}},
      {"Sprite outline and shadow", {kSprite, 0, [](ExampleRun& r) {
         EXPECT_EQ(r.Pixel(19, 20), 1);
         // The block's outline covers columns 19 to 36 and rows 15 to 28, and its shadow 2 further
         // on covers columns 21 to 38 and rows 17 to 30. So (38, 29) is on the shadow's right
         // edge, (30, 30) on its last row and (30, 31) just below it.
         EXPECT_EQ(r.Pixel(38, 29), 2);  // the outlined shape's shadow, 2 down and right
         EXPECT_EQ(r.Pixel(30, 30), 2);
         EXPECT_EQ(r.Pixel(30, 31), 0);
         EXPECT_EQ(r.Pixel(5, 5), 0);
       }}},
      {"Retro look", {kSprite, 0, [](ExampleRun& r) { EXPECT_TRUE(Changed(r)); }}},
      {"List the filters", {nullptr, 0, [](ExampleRun& r) { EXPECT_TRUE(r.Heard("Toon (cel shading): n = tones")); }}},
      {"About the map", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_TRUE(r.Heard("12 x 10 cells of 8 x 8 pixels")) << r.output;
         // The space after the 1 matters: without it tile 10 or more would match too.
         EXPECT_TRUE(r.Heard("top-left cell: tile=1 ")) << r.output;
       }}},
      {"Border of tiles", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_EQ(r.Cell(0, 0).tile, 1);
         EXPECT_EQ(r.Cell(11, 9).tile, 1);
         EXPECT_EQ(r.Cell(6, 9).tile, 1);
         EXPECT_EQ(r.Cell(1, 1).tile, 0);
         // One of the three cells that ExampleMap emptied, so the inside must be filled by the
         // example and not merely left alone.
         EXPECT_EQ(r.Cell(5, 4).tile, 0);  // was empty
       }}},
      {"Random ground", {nullptr, 0, [](ExampleRun& r) {
         std::set<int> tiles;
         for (int y = 0; y < 10; ++y)
           for (int x = 0; x < 12; ++x) tiles.insert(r.Cell(x, y).tile);
         // Equal sets ask for two things at once: each of the four tiles turns up somewhere in the
         // 120 cells, and nothing else does, so the old wall, ground and empty cells are all
         // replaced.
         EXPECT_EQ(tiles, (std::set<int>{2, 3, 4, 5}));
       }}},
      {"Mark solid cells", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_EQ(r.Cell(1, 1).attributes, 1);
         EXPECT_EQ(r.Cell(0, 0).attributes, 1);
         // An empty cell must not be marked. Three of those among 120 give the 117 that the
         // example prints.
         EXPECT_EQ(r.Cell(5, 4).attributes, 0);
         EXPECT_TRUE(r.Heard("117 solid cells")) << r.output;
       }}},
      {"Bouncing square", {nullptr, 3, [](ExampleRun& r) {
         // Three steps have run by now, and the square's left edge has gone one pixel right in
         // each, from 0 to 3.
         EXPECT_EQ(r.Pixel(3, 24), 1);
         EXPECT_EQ(r.Pixel(2, 24), 0);  // rubbed out behind it
         Key(r.app, "Up");
         // Read with no step after the key: the handler itself has to redraw the square, filling
         // the row above and clearing the old one below.
         EXPECT_EQ(r.Pixel(3, 22), 1);
         EXPECT_EQ(r.Pixel(3, 29), 0);
         r.app.scripts->StopScripts();
         // Stopping the script must take its last square off the picture too. The main test stops
         // scripts again afterwards, so a second stop has to do no harm.
         EXPECT_EQ(r.Count([](int p) { return p != 0; }), 0);
       }}},
      {"Move with the keys or a pad", {nullptr, 3, [](ExampleRun& r) {
         EXPECT_TRUE(r.Heard("0 game controllers connected"));
         EXPECT_EQ(r.Pixel(32, 24), 1);
         Key(r.app, "Space");
         // In this example the key only starts the jump, and the figure moves in the next step, so
         // one step is needed before the pixels are read.
         r.app.scripts->ScriptEventsStep(1.0 / 60);
         EXPECT_EQ(r.Pixel(32, 16), 1);  // in the air
         EXPECT_EQ(r.Pixel(32, 24), 0);
       }}},
      // The games over the game views: a few frames without an error, and
      // the picture left as it was (they draw over it, not into it).
      {"Sprites over the picture", {kSprite, 3, [](ExampleRun& r) { EXPECT_FALSE(Changed(r)); }}},
      {"Platform game", {nullptr, 3, [](ExampleRun&) {}}},
      {"Walk round the map in 3D", {nullptr, 3, [](ExampleRun&) {}}},
      {"Doors and push walls in 3D", {nullptr, 3, [](ExampleRun&) {}}},
      {"The map raised in 3D", {nullptr, 3, [](ExampleRun&) {}}},
      {"Fly over the map (Mode 7)", {nullptr, 3, [](ExampleRun&) {}}},
      {"A 3D character on the map", {nullptr, 3, [](ExampleRun& r) {
         // The robot stands with its feet on the map's middle (48, 40), drawn
         // at the 64 x 64 of a new model object.
         const GameScreen& screen = r.app.scripts->engine->Screen();
         ASSERT_EQ(screen.Overlay().size(), 1u);
         const GameOverlayItem& item = screen.Overlay()[0];
         // The map is 96 x 80 pixels, so its middle is (48, 40). The image is centred across, 48 -
         // 32 = 16, and stands on its bottom edge, 40 - 64 = -24, which puts its top above the
         // map.
         EXPECT_EQ(item.x, 48 - 32);
         EXPECT_EQ(item.y, 40 - 64);
         const GameImage* image = screen.Find(item.image);
         ASSERT_TRUE(image);
         ASSERT_EQ(image->width, 64);
         ASSERT_EQ(image->height, 64);
         int opaque = 0, middle = 0;
         for (int y = 0; y < 64; ++y)
           for (int x = 0; x < 64; ++x) {
             // Four bytes a pixel with the alpha last; only fully opaque pixels count as drawn.
             const bool drawn = image->pixels[size_t(y * 64 + x) * 4 + 3] == 255;
             opaque += drawn;
             middle += drawn && x == 32;
           }
         EXPECT_GT(opaque, 400);   // a box taller than wide ...
         EXPECT_GT(middle, 20);    // ... standing in the middle
         // Less than half of the image, so a render that fills its whole background would fail
         // here.
         EXPECT_LT(opaque, 64 * 64 / 2);
         EXPECT_EQ(screen.PoseCount(), 1u);  // one pose for the three frames
       }}},
      {"Paint with the keys", {nullptr, 0, [](ExampleRun& r) {
         for (const char* k : {"Right", "Right", "Down", "3", "Space"}) Key(r.app, k);
         // The cursor starts at (32, 24): two steps right and one down make (34, 25). The key 3
         // picks the colour and Space paints with it.
         EXPECT_EQ(r.Pixel(34, 25), 3);
         Key(r.app, "Right", true);
         Key(r.app, "Space");
         // With shift a step is 8 pixels, from 34 to 42. The count of 2 below shows that moving
         // alone leaves no paint.
         EXPECT_EQ(r.Pixel(42, 25), 3);
         EXPECT_EQ(r.Count([](int p) { return p != 0; }), 2);
       }}},
      {"Mouse trail", {nullptr, 0, [](ExampleRun& r) {
         const int32_t view = r.app.workspace.activeView->id;
         EXPECT_TRUE(r.app.scripts->ScriptMouseEvent(view, 10, 10, 1, 0));  // the press is used up
         EXPECT_EQ(r.Pixel(10, 10), 1);
         // The second event paints in the next colour, so the two points also show that the trail
         // keeps its state from one mouse event to the next.
         r.app.scripts->ScriptMouseEvent(view, 20, 12, 1, 0);
         EXPECT_EQ(r.Pixel(20, 12), 2);
       }}},
      {"Tasks and waiting", {nullptr, 2, [](ExampleRun& r) {
         EXPECT_GT(r.Count([](int p) { return p == 1; }), 2);  // the first drop of rain
         // A script with a task still waiting counts as running after its main code has ended,
         // until StopScripts.
         EXPECT_EQ(RunningScriptNames(r.app.scripts->engine.get()).size(), 1u);
       }}},
      {"Watching what changes", {nullptr, 1, [](ExampleRun& r) {
         // The frame stepped before the check lets the example settle first. Then the log is
         // emptied, so its first line can only come from this palette change, and one more step
         // lets the watcher report it. The run's output was joined earlier and doesn't hold that
         // line.
         ASSERT_TRUE(r.app.commands.registry.RunLine("palette.set index=3 colour=#123456").ok);
         r.app.scripts->log.clear();
         r.app.scripts->ScriptEventsStep(1.0 / 60);
         ASSERT_FALSE(r.app.scripts->log.empty());
         EXPECT_EQ(r.app.scripts->log[0].text, "palette changed (64 colours)");
       }}},
      {"Debugging", {nullptr, 0, [](ExampleRun& r) { EXPECT_GT(r.Count([](int p) { return p != 0; }), 100); }}},
      {"Errors and qrl.try", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_TRUE(r.Heard("qrl.try: ok = false, message = ")) << r.output;
         EXPECT_TRUE(r.Heard("pcall: ok = false, error = ")) << r.output;
         EXPECT_EQ(r.Pixel(0, 0), 1);  // the script went on after both
       }}},
      {"Tables and strings", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_TRUE(r.Heard("4 fruit: apple, cherry, pear, plum")) << r.output;
         EXPECT_TRUE(r.Heard("Ada has 2 lives and 2 items")) << r.output;
         EXPECT_TRUE(r.Heard("QUOREL-DRAWS-PIXELS\t23\t003.1\tababab")) << r.output;
         EXPECT_TRUE(r.Heard("6\t8\tscript")) << r.output;
       }}},
      {"Functions and types", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_TRUE(r.Heard("p = 11, 22")) << r.output;
         // The newlines make 45 a whole line, so a longer number with 45 in it doesn't match.
         EXPECT_TRUE(r.Heard("\n45\n")) << r.output;
         EXPECT_TRUE(r.Heard("counted to 2")) << r.output;
         EXPECT_TRUE(r.Heard("10\t3")) << r.output;
       }}},
      {"Buffers", {"qrl.draw.rect{ x = 0, y = 0, w = 10, h = 10, colour = 7, filled = true }", 0, [](ExampleRun& r) {
         EXPECT_TRUE(r.Heard("2972 of 3072 pixels are colour 0")) << r.output;
       }}},
      {"Whole layer at once", {"qrl.draw.pixel{ x = 0, y = 0, colour = 63 }", 0, [](ExampleRun& r) {
         // Each pixel goes up one colour: 63 + 1 wraps to 0 here, and the untouched neighbour goes
         // from 0 to 1.
         EXPECT_EQ(r.Pixel(0, 0), 0);  // the last colour wraps round
         EXPECT_EQ(r.Pixel(1, 0), 1);
       }}},
      {"Vectors (3D)", {nullptr, 0, [](ExampleRun& r) { EXPECT_GT(r.Count([](int p) { return p == 1; }), 40); }}},
      {"Native speed", {nullptr, 0, [](ExampleRun& r) { EXPECT_TRUE(r.Heard("10,000,000 square roots in ")) << r.output; }}},
      {"Every command", {nullptr, 0, [](ExampleRun& r) {
         EXPECT_TRUE(r.Heard("\nlayer.add\n")) << r.output;
         // The number comes from the registry itself, so a new command doesn't break the check.
         EXPECT_TRUE(r.Heard(std::to_string(r.app.commands.registry.commands.size()) + " commands")) << r.output;
       }}},
  };
  return checks;
}

// Gives null for a title in neither table, which the main test reports as a failure for that
// example. The pointer stays good, since both maps live until the program ends.
const Check* CheckFor(const std::string& title) {
  if (auto it = Checks().find(title); it != Checks().end()) return &it->second;
  if (auto it = MoreChecks().find(title); it != MoreChecks().end()) return &it->second;
  return nullptr;
}

TEST(ScriptExamples, CatalogueInItsOrder) {
  const auto& examples = ScriptExamples();
  ASSERT_EQ(examples.size(), 68u);
  // The same address twice: the catalogue is built once and handed out by reference, not made anew
  // for each caller.
  EXPECT_EQ(&examples, &ScriptExamples());
  std::vector<std::pair<std::string, int>> groups;
  std::set<std::string> titles;
  std::vector<int> maps;
  for (size_t i = 0; i < examples.size(); ++i) {
    const ScriptExample& e = examples[i];
    SCOPED_TRACE(e.title);
    EXPECT_TRUE(titles.insert(e.title).second);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the source begins with a comment.
    EXPECT_EQ(e.source.rfind("-- ", 0), 0u);
    EXPECT_EQ(e.source.back(), '\n');
    // Counts runs of neighbours, not totals: a group split into two places would appear twice and
    // fail the comparison below.
    if (groups.empty() || groups.back().first != e.group) groups.push_back({e.group, 0});
    ++groups.back().second;
    // Numbered from 1, as a reader would count the list.
    if (e.needsMap) maps.push_back(int(i) + 1);
  }
  EXPECT_EQ(groups, (std::vector<std::pair<std::string, int>>{{"Basics", 6}, {"Patterns", 6}, {"Palette", 8},
                                                              {"Generative", 10}, {"Layers and animation", 6},
                                                              {"Filters", 6}, {"Tile maps", 4},
                                                              {"Events and games", 13}, {"Learning Luau", 9}}));
  // The first six groups hold 42 examples, so 43 to 46 are the whole "Tile maps" group. The rest,
  // 50 to 55, lie within "Events and games", which runs from 47 to 59.
  EXPECT_EQ(maps, (std::vector<int>{43, 44, 45, 46, 50, 51, 52, 53, 54, 55}));
}

// Every example is clean for the checker and runs on its fixture without an
// error; what it draws, prints or changes is checked. An example that calls
// game helpers the engine doesn't have yet is checked by the checker only
// (against the helpers' documented names).
TEST(ScriptExamples, EveryExampleRunsOnItsFixture) {
  // One program serves all the examples. Sessions pile up in it, and each example works on the
  // session opened last.
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  // The checker gets the names with the documented helpers added, while MissingHelpers below gets
  // the engine's plain list. Using this one there would make every helper look built, and the
  // examples that need the others would be run and fail.
  const ScriptNameIndex names = WithDocumentedHelpers(app.scripts->engine->Names());
  std::vector<std::string> checkedOnly;
  for (const ScriptExample& e : ScriptExamples()) {
    SCOPED_TRACE(e.title);
    // Checked before anything runs, so examples that are skipped below are covered too. Problem
    // lines count from 0, hence the 1 added in the message.
    for (const LintProblem& p : LintScript(e.source, names, &app.commands.registry))
      ADD_FAILURE() << p.beginLine + 1 << ": " << p.message;
    if (!MissingHelpers(e, app.scripts->engine->Names()).empty()) {
      checkedOnly.push_back(e.title);
      // Only the games may wait for helpers; a missing one in another group is a failure.
      EXPECT_EQ(e.group, "Events and games");
      continue;
    }
    const Check* check = CheckFor(e.title);
    if (e.needsMap)
      ExampleMap(app);
    else
      app.NewView(app.AddSession(ExamplePicture()));
    if (check && check->setup) {
      // A broken setup ends the whole test, since what follows would be checked on the wrong
      // picture.
      ASSERT_TRUE(app.scripts->RunScript(check->setup, "setup").ok);
    }
    // Taken after the setup and before the example, so Changed sees the example's work alone. A
    // session without a document gets an empty copy.
    ExampleRun run{app, {}, app.ActiveSession()->document ? app.ActiveSession()->document->layers.back().pixels
                                                     : std::vector<uint8_t>{}};
    // Drops the lines that opening the fixture and running the setup may have logged, so the
    // output is the example's own.
    app.scripts->log.clear();
    const cmd::Result result = app.scripts->RunScript(e.source, e.title);
    EXPECT_TRUE(result.ok) << result.message;
    // Handlers and waiting tasks go on in these steps, each a sixtieth of a second. They come
    // before the log is read, so what they print is part of the output.
    for (int i = 0; check && i < check->frames; ++i) app.scripts->ScriptEventsStep(1.0 / 60);
    for (const ScriptLogLine& l : app.scripts->log) {
      run.output += l.text + "\n";
      // Kind 0 is an ordinary line. An error in a handler during the steps comes after the run has
      // already reported success, so it has to be caught here.
      EXPECT_EQ(l.kind, 0) << l.text;
    }
    // Left out after a failed run, whose error is reported above; the pixel checks would only add
    // noise.
    if (result.ok && check) check->check(run);
    EXPECT_TRUE(check) << "no check for this example";
    // Ends this example's handlers and tasks, which would otherwise go on drawing and logging
    // during the next one.
    app.scripts->StopScripts();
  }
  for (const std::string& title : checkedOnly) std::printf("checked only (helpers not built yet): %s\n", title.c_str());
}

// The start-up check writes one line a problem: none, but for the examples
// whose game helpers aren't built yet, which are named with those helpers.
TEST(ScriptExamples, CheckNamesOnlyHelpersNotBuiltYet) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  const ScriptNameIndex& names = app.scripts->engine->Names();
  const std::string text = ExampleCheckText(names, &app.commands.registry);
  std::set<std::string> missing;
  for (const ScriptExample& e : ScriptExamples())
    for (const std::string& m : MissingHelpers(e, names)) missing.insert(m);
  size_t lines = 0, start = 0;
  // Goes through the text by its newlines. The line whose newline ends the text is the summary,
  // and by then the count holds all the problem lines before it.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (end + 1 == text.size()) {
      EXPECT_EQ(line, "68 examples, " + std::to_string(lines) + " problems");
      break;
    }
    ++lines;
    bool pending = false;
    // Matches the checker's full wording up to the full stop, so a problem of another kind that
    // happens to name a pending helper isn't excused.
    for (const std::string& m : missing) pending |= line.find(": qrl." + m + " isn't a command group or helper.") != std::string::npos;
    EXPECT_TRUE(pending) << line;
  }
  if (missing.empty()) {
    // With every helper built there is nothing to excuse, and the whole text is compared.
    EXPECT_EQ(text, "68 examples, 0 problems\n");
  }
}

// QUOREL_CHECK_EXAMPLES at start writes the check into the user-data folder;
// QUOREL_SCRIPT_REFERENCE the command list into the folder it names.
TEST(ScriptExamples, StartSwitchesWriteTheirFiles) {
  // The process number keeps test programs running at the same time out of each other's folders;
  // whatever an earlier run left under this name is removed first.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qrl_switches_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "Quorel");
  // The variables have to be set before the start, which is when the files are written.
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  setenv("QUOREL_CHECK_EXAMPLES", "1", 1);
  setenv("QUOREL_SCRIPT_REFERENCE", dir.c_str(), 1);
  App::HeadlessOptions options;
  options.loadSettings = false;
  options.firstCanvas = false;
  App app;
  ASSERT_TRUE(app.InitHeadless(options));
  // Taken back at once, so that programs started by later tests in this process don't write the
  // files again.
  unsetenv("QUOREL_CHECK_EXAMPLES");
  unsetenv("QUOREL_SCRIPT_REFERENCE");
  std::ifstream check(dir / "Quorel" / "examples_check.txt");
  const std::string checked((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>());
  // Made again from the same names and commands, so the file must hold the full text and not just
  // part of it.
  EXPECT_EQ(checked, ExampleCheckText(app.scripts->engine->Names(), &app.commands.registry));
  std::ifstream json(dir / "quorel_commands.json");
  const std::string text((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find("Runs a Luau script file"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// Read as binary so that the bytes arrive unchanged. A file that can't be opened gives an empty
// string, which the callers' checks for text then catch.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Debian's python3-markdown reads the reference: every table well formed
// (each row as many cells as its header), every code block closed; the
// command list validates against the schema below with python3-jsonschema.
const char* const kReferenceJudge = R"py(
import json, re, sys, markdown, jsonschema
md = open(sys.argv[1], encoding="utf-8").read()
problems = []
fences = [l for l in md.split("\n") if l.startswith("```")]
if len(fences) % 2:
    problems.append("a code block is not closed")
# tables in the text, outside code blocks: each row as many bars as its header
tables, inside, in_table, bars = 0, False, False, 0
for line in md.split("\n"):
    if line.startswith("```"):
        inside = not inside
    starts = not inside and line.startswith("|")
    count = len(re.findall(r"(?<!\\)\|", line))
    if starts and not in_table:
        tables += 1
        bars = count
    elif starts and count != bars:
        problems.append("a row of %d bars under a header of %d: %s" % (count, bars, line[:120]))
    in_table = starts
html = markdown.markdown(md, extensions=["tables", "fenced_code"])
if html.count("<table>") != tables:
    problems.append("%d tables written, %d read" % (tables, html.count("<table>")))
for table in re.findall(r"<table>(.*?)</table>", html, re.S):
    rows = re.findall(r"<tr>(.*?)</tr>", table, re.S)
    head = len(re.findall(r"<th", rows[0]))
    for row in rows[1:]:
        if len(re.findall(r"<td", row)) != head:
            problems.append("a row of %d cells under %d headers: %s" % (len(re.findall(r"<td", row)), head, row[:120]))
if html.count("<pre><code") != len(fences) // 2:
    problems.append("%d code blocks written, %d read" % (len(fences) // 2, html.count("<pre><code")))
outside = re.sub(r"<pre>.*?</pre>", "", html, flags=re.S)
if "```" in outside:
    problems.append("a fence outside a code block")
schema = {
  "type": "array", "minItems": 1,
  "items": {
    "type": "object", "required": ["name", "description", "inputSchema"], "additionalProperties": False,
    "properties": {
      "name": {"type": "string", "pattern": "^[a-z0-9_]+(\\.[a-z0-9_]+)+$"},
      "description": {"type": "string", "minLength": 1},
      "inputSchema": {
        "type": "object", "required": ["type", "properties", "required", "additionalProperties"],
        "properties": {
          "type": {"const": "object"},
          "additionalProperties": {"const": False},
          "required": {"type": "array", "items": {"type": "string"}, "uniqueItems": True},
          "properties": {"type": "object", "additionalProperties": {
            "type": "object", "required": ["type", "description"],
            "properties": {"type": {"enum": ["integer", "number", "boolean", "string"]},
                           "enum": {"type": "array", "items": {"type": "string"}, "minItems": 1},
                           "pattern": {"type": "string"}, "minimum": {"type": "number"},
                           "maximum": {"type": "number"}, "description": {"type": "string"}},
            "additionalProperties": False}}}}}}}
tools = json.load(open(sys.argv[2], encoding="utf-8"))
try:
    jsonschema.validate(tools, schema)
except jsonschema.ValidationError as e:
    problems.append("command list: " + e.message)
names = [t["name"] for t in tools]
if len(set(names)) != len(names):
    problems.append("a command named twice")
for t in tools:
    jsonschema.Draft7Validator.check_schema(t["inputSchema"])
    for r in t["inputSchema"]["required"]:
        if r not in t["inputSchema"]["properties"]:
            problems.append(t["name"] + " needs " + r + ", which it doesn't have")
print("\n".join(problems) if problems else "fine")
)py";

// Returns what the command prints and drops its exit status. If the command can't be started the
// answer is empty, so the caller has to compare with the exact text it expects.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    // A read may bring less than a full buffer, so only the n bytes that came are added; 0 means
    // the end.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The Luau code blocks of a Markdown text, each with the heading of the
// section (##) it stands in.
std::vector<std::pair<std::string, std::string>> LuauBlocks(const std::string& md) {
  std::vector<std::pair<std::string, std::string>> blocks;
  std::string section, block;
  // Blocks in other languages are followed as well: without that, their closing fence would be
  // taken for an opening one and the text after it for code.
  bool inLuau = false, inOther = false;
  size_t start = 0;
  for (size_t end; (end = md.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = md.substr(start, end - start);
    if (inLuau || inOther) {
      // Within a block only a bare fence means anything, so a code line that looks like a heading
      // doesn't change the section. A block still open at the end of the text is dropped.
      if (line == "```") {
        if (inLuau) blocks.push_back({section, block});
        inLuau = inOther = false;
        block.clear();
      } else if (inLuau) {
        block += line + "\n";
      }
    } else if (line.rfind("```", 0) == 0) {
      (line == "```lua" ? inLuau : inOther) = true;
    } else if (line.rfind("## ", 0) == 0) {
      // The whole line is kept with its marks, which is why the caller compares with "## Plugins".
      // Deeper headings don't match, as their third character is another mark and not a space.
      section = line;
    }
  }
  return blocks;
}

// QUOREL_SCRIPT_REFERENCE at start writes the reference and the command list;
// with a picture open the reference quotes what the info questions answer.
// The outside judges read both, and every Luau block passes the checker.
TEST(ScriptReferenceFile, JudgedByMarkdownJsonSchemaAndTheChecker) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qrl_reference_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "Quorel");
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  setenv("QUOREL_SCRIPT_REFERENCE", dir.c_str(), 1);
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  unsetenv("QUOREL_SCRIPT_REFERENCE");
  const std::string atStart = ReadAll(dir / "quorel_luau_reference.md");
  ASSERT_FALSE(atStart.empty());
  // Both searches find the same place only if the first such heading is followed directly by its
  // description. With no picture open at the start, there is nothing to quote.
  EXPECT_EQ(atStart.find("#### `qrl.info.picture()` - About the picture\n\nIts size"), atStart.find("#### `qrl.info.picture()`"));
  EXPECT_EQ(atStart.find("The picture is 64 x 48"), std::string::npos);

  app.NewView(app.AddSession(ExamplePicture()));
  std::string error;
  ASSERT_TRUE(app.scripts->WriteScriptReference(dir / "with_picture.md", error)) << error;
  const std::string md = ReadAll(dir / "with_picture.md");
  // The answers: info.commands cut near 600 bytes, info.filters whole and as
  // the filter table.
  const size_t commands = md.find("#### `qrl.info.commands()`");
  ASSERT_NE(commands, std::string::npos);
  // The opening fence with its newline is 8 characters, so block + 8 is where the answer starts,
  // and the closing fence is looked for from there.
  const size_t block = md.find("```text\n", commands), close = md.find("\n```\n", block + 8);
  ASSERT_NE(block, std::string::npos);
  const std::string answer = md.substr(block + 8, close - block - 8);
  // At most 600 bytes of the answer and the 4 of " ..." that mark the cut.
  EXPECT_LE(answer.size(), 604u);
  EXPECT_EQ(answer.substr(answer.size() - 4), " ...");
  EXPECT_NE(md.find("| `Toon (cel shading)` | n = tones 2..8"), std::string::npos);
  // info.filters' answer is never cut: its last filter ends its block.
  EXPECT_NE(md.find("```text\nBrightness and contrast: "), std::string::npos);
  EXPECT_NE(md.find("\nPunch for few colours: a = contrast 0..100, b = saturation 0..100, c = de-mud 0..100.\n```"),
            std::string::npos);
  EXPECT_NE(md.find("For example, it answered:\n\n```text\n"), std::string::npos);
  // The example plugins with their code, on both roads (the start switch and
  // the console's File menu).
  for (const std::string* reference : {&atStart, &md}) {
    // Each search starts where the one before it ended up, so the heading has to stand in this
    // section and the file's first line after its own heading.
    const size_t section = reference->find("### The example plugins");
    ASSERT_NE(section, std::string::npos);
    for (const PluginFile& file : ExamplePlugins()) {
      SCOPED_TRACE(file.path);
      const size_t heading = reference->find("#### `" + file.path + "`", section);
      EXPECT_NE(heading, std::string::npos);
      // A file with no newline is compared whole, since the search then gives the largest length.
      const std::string firstLine = file.text.substr(0, file.text.find('\n'));
      EXPECT_NE(reference->find(firstLine, heading), std::string::npos);
    }
  }

  const std::filesystem::path judge = dir / "judge.py";
  // The unnamed stream is closed at the end of this statement, so the script is fully on disk
  // before Python opens it.
  std::ofstream(judge) << kReferenceJudge;
  // Judges the reference written with a picture open, and the command list that the start switch
  // wrote. Error output is joined in, so a missing Python module shows in the failure message and
  // not just as an empty answer.
  EXPECT_EQ(Shell("/usr/bin/python3 '" + judge.string() + "' '" + (dir / "with_picture.md").string() + "' '" +
                  (dir / "quorel_commands.json").string() + "' 2>&1"),
            "fine\n");

  ScriptNameIndex names = WithDocumentedHelpers(app.scripts->engine->Names());
  ScriptNameIndex pluginNames = names;
  // Code in the plugin section may also use plugin and ui, which stay unknown in the other blocks.
  // The list is sorted again to keep its order.
  pluginNames[""].insert(pluginNames[""].end(), {"plugin", "ui"});
  std::sort(pluginNames[""].begin(), pluginNames[""].end());
  const auto blocks = LuauBlocks(md);
  // Guards the loop below: if the blocks were no longer found, it would pass without checking
  // anything.
  EXPECT_GT(blocks.size(), 70u);
  for (const auto& [section, code] : blocks) {
    SCOPED_TRACE(code.substr(0, code.find('\n')));
    for (const LintProblem& p : LintScript(code, section == "## Plugins" ? pluginNames : names, &app.commands.registry))
      ADD_FAILURE() << section << ": line " << p.beginLine + 1 << ": " << p.message;
  }
  std::filesystem::remove_all(dir);
}

// A folder that isn't there: the error line in the console, no command
// list, and the program starts as usual.
TEST(ScriptReferenceFile, AFolderThatIsNotThereIsAnErrorLine) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qrl_nowhere_" + std::to_string(::getpid()));
  // Makes sure that the folder is missing, even if an earlier run left one with this name.
  std::filesystem::remove_all(dir);
  setenv("QUOREL_SCRIPT_REFERENCE", dir.c_str(), 1);
  App app;
  // Kept in a variable so that the environment is restored before the ASSERT can leave the test.
  const bool started = app.InitHeadless(testing::NoSettingsNoCanvas());
  unsetenv("QUOREL_SCRIPT_REFERENCE");
  ASSERT_TRUE(started);
  ASSERT_FALSE(app.scripts->log.empty());
  // Only the reference is named, and it is the first line of the log. Kind 1 marks it as an error,
  // where ordinary lines have 0.
  EXPECT_EQ(app.scripts->log[0].text, "The reference couldn't be written to " + (dir / "quorel_luau_reference.md").string() + ".");
  EXPECT_EQ(app.scripts->log[0].kind, 1);
  // The program reports the missing folder and must not create it.
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
}  // namespace qrl
