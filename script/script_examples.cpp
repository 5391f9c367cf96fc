// The built-in example scripts, in the order the console's menu lists them.
#include "script/script_examples.h"

namespace qrl {

const std::vector<ScriptExample>& ScriptExamples() {
  static const std::vector<ScriptExample> examples = [] {
    std::vector<ScriptExample> all = {
      {"Basics", "Hello, picture",
       "-- Prints what the picture is: its description, then its size, colour and layer\n"
       "-- counts, colour 1 and the colour number at 0, 0 (with string interpolation).\n"
       "print(qrl.info.picture())\n"
       "print(`{qrl.width()} x {qrl.height()} pixels, {qrl.colours()} colours, {qrl.layers()} layers`)\n"
       "print(`colour 1 is {qrl.colour(1)}; the pixel at 0, 0 is colour {qrl.pixel(0, 0)}`)\n"},
      {"Basics", "Shapes",
       "-- Outlined and filled rectangles and ellipses and one diagonal line, sized from\n"
       "-- the picture.\n"
       "local w, h = qrl.width(), qrl.height()\n"
       "qrl.draw.rect{ x = 1, y = 1, w = w // 3, h = h // 3, colour = 1 }\n"
       "qrl.draw.rect{ x = w // 2, y = 1, w = w // 3, h = h // 3, colour = 2, filled = true }\n"
       "qrl.draw.ellipse{ cx = w // 4, cy = h * 2 // 3, rx = w // 8, ry = h // 8, colour = 3 }\n"
       "qrl.draw.ellipse{ cx = w * 3 // 4, cy = h * 2 // 3, rx = w // 8, ry = h // 8, colour = 4, filled = true }\n"
       "qrl.draw.line{ x0 = 0, y0 = 0, x1 = w - 1, y1 = h - 1, colour = 5 }\n"},
      {"Basics", "Starburst",
       "-- 48 lines from the middle out past every edge, cycling colours 1 to 15.\n"
       "local cx, cy = qrl.width() // 2, qrl.height() // 2\n"
       "local r = qrl.width() + qrl.height()\n"
       "for i = 0, 47 do\n"
       "  local a = i / 48 * 2 * math.pi\n"
       "  qrl.draw.line{ x0 = cx, y0 = cy, x1 = cx + math.floor(math.cos(a) * r),\n"
       "                 y1 = cy + math.floor(math.sin(a) * r), colour = i % 15 + 1 }\n"
       "end\n"},
      {"Basics", "Rings",
       "-- Filled circles from the biggest down, every third radius, each a different\n"
       "-- colour: a target.\n"
       "local cx, cy = qrl.width() // 2, qrl.height() // 2\n"
       "local colour = 1\n"
       "for r = math.min(cx, cy), 1, -3 do\n"
       "  qrl.draw.ellipse{ cx = cx, cy = cy, rx = r, colour = colour, filled = true }\n"
       "  colour = colour % 15 + 1\n"
       "end\n"},
      {"Basics", "Flood fill",
       "-- A rectangle and an ellipse outlined, then a flood fill inside each.\n"
       "local w, h = qrl.width(), qrl.height()\n"
       "qrl.draw.rect{ x = 2, y = 2, w = w // 2 - 4, h = h - 4, colour = 1 }\n"
       "qrl.draw.ellipse{ cx = w * 3 // 4, cy = h // 2, rx = w // 4 - 2, ry = h // 2 - 2, colour = 2 }\n"
       "qrl.draw.fill{ x = w // 4, y = h // 2, colour = 3 }\n"
       "qrl.draw.fill{ x = w * 3 // 4, y = h // 2, colour = 4 }\n"},
      {"Basics", "Checkerboard",
       "-- Adds a layer named Checkerboard and fills it with 8 x 8 squares of colours 1\n"
       "-- and 2.\n"
       "qrl.layer.add{ name = \"Checkerboard\" }\n"
       "for y = 0, qrl.height() - 1, 8 do\n"
       "  for x = 0, qrl.width() - 1, 8 do\n"
       "    local colour = ((x + y) // 8) % 2 == 0 and 1 or 2\n"
       "    qrl.draw.rect{ x = x, y = y, w = 8, h = 8, colour = colour, filled = true }\n"
       "  end\n"
       "end\n"},
    };
    const std::vector<ScriptExample>& games = GameExamples();
    all.insert(all.end(), games.begin(), games.end());
    return all;
  }();
  return examples;
}

}  // namespace qrl
