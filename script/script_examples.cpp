// The built-in example scripts, in the order the console's menu lists them.
#include "script/script_examples.h"

namespace qrl {

namespace {

// The games over a tile map live beside the game helpers they show off.
ScriptExample GameExample(const char* title) {
  // A plain linear search, run again for each of the titles the table below asks for; the first
  // entry with the asked title wins. The list is read while the static table in ScriptExamples()
  // is still being built, so nothing reached from GameExamples() may call ScriptExamples():
  // entering the initialisation of a function-local static again from inside itself is undefined
  // behaviour.
  for (const ScriptExample& e : GameExamples()) {
    // The match goes back by value, so the menu's table gets an entry of its own, with the group,
    // source and flag the game list gave it. The titles are the only link between the two lists.
    // Rename a game there and the matching GameExample() call below has to change with it, or the
    // search runs past the end to the fallback.
    if (e.title == title) return e;
  }
  // An unknown title is not an error: the caller still gets an entry under the asked title, in the
  // group its neighbours in the table use and with the last value true, as the tile map scripts
  // have it. The table thus keeps its length and order whatever the game list holds, and a
  // mistyped title shows up only in the entry itself, not as a failed build or an exception.
  return {"Events and games", title, "", true};
}

}  // namespace

// Hands out one shared, read-only list, built on the first call and returned by reference on every
// later one. The order of the entries is the order they are written in. The entries of each group
// stand together, from "Basics" down to "Learning Luau", so a new script belongs beside the others
// of its group rather than at the end.
const std::vector<ScriptExample>& ScriptExamples() {
  // The lambda is called on the spot, and its result initialises the static. The language runs
  // this once, even if several threads make the first call together: the others wait until the
  // list is complete. If building it throws, the static counts as uninitialised and the next call
  // tries again. Building on first use also means the list doesn't depend on the order in which
  // static objects in different source files are set up.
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
      // ---- Patterns ----
      {"Patterns", "Diagonal stripes", R"luau(-- Stripes 4 pixels wide at 45 degrees in colours 1 to 4: one diagonal line for
-- every x + y, four lines to a stripe.
local w, h = qrl.width(), qrl.height()
for s = 0, w + h - 2 do
  qrl.draw.line{ x0 = s, y0 = 0, x1 = s - (h - 1), y1 = h - 1, colour = (s // 4) % 4 + 1 }
end
)luau"},
      {"Patterns", "Dithered blend", R"luau(-- Colour 1 blending into colour 2 from left to right through a 4 x 4 ordered
-- (Bayer) dither, set pixel by pixel.
local bayer = {
  { 0,  8,  2, 10 },
  { 12, 4, 14,  6 },
  { 3, 11,  1,  9 },
  { 15, 7, 13,  5 },
}
local w, h = qrl.width(), qrl.height()
for y = 0, h - 1 do
  for x = 0, w - 1 do
    local level = if w > 1 then x * 16 / (w - 1) else 0
    local colour = if bayer[y % 4 + 1][x % 4 + 1] < level then 2 else 1
    qrl.draw.pixel{ x = x, y = y, colour = colour }
  end
end
)luau"},
      {"Patterns", "Bricks", R"luau(-- A brick wall: the mortar first (colour 1), then 16 x 8 bricks (colour 2) with
-- every other row offset by half a brick.
local w, h = qrl.width(), qrl.height()
qrl.draw.rect{ x = 0, y = 0, w = w, h = h, colour = 1, filled = true }
for row = 0, (h - 1) // 8 do
  local offset = if row % 2 == 1 then -8 else 0
  for x = offset, w - 1, 16 do
    qrl.draw.rect{ x = x, y = row * 8, w = 15, h = 7, colour = 2, filled = true }
  end
end
)luau"},
      {"Patterns", "Polka dots", R"luau(-- Filled dots of radius 3 on a staggered 12-pixel grid: every other row moves
-- half a step across.
local w, h = qrl.width(), qrl.height()
local row = 0
for y = 6, h + 6, 12 do
  for x = 6 + (row % 2) * 6 - 12, w + 6, 12 do
    qrl.draw.ellipse{ cx = x, cy = y, rx = 3, colour = 1, filled = true }
  end
  row += 1
end
)luau"},
      {"Patterns", "Tartan", R"luau(-- A tartan: bands 8 pixels wide across (colour 1) and down (colour 2), woven:
-- where they cross, the colours alternate pixel by pixel. Colour 3 between.
local w, h = qrl.width(), qrl.height()
for y = 0, h - 1 do
  local across = (y // 8) % 2 == 0
  for x = 0, w - 1 do
    local down = (x // 8) % 2 == 0
    local colour = 3
    if across and down then
      colour = if (x + y) % 2 == 0 then 1 else 2
    elseif across then
      colour = 1
    elseif down then
      colour = 2
    end
    qrl.draw.pixel{ x = x, y = y, colour = colour }
  end
end
)luau"},
      {"Patterns", "Stars", R"luau(-- A starry sky: 200 single pixels at random places in colours 13 to 15.
local w, h = qrl.width(), qrl.height()
for _ = 1, 200 do
  qrl.draw.pixel{ x = math.random(0, w - 1), y = math.random(0, h - 1), colour = math.random(13, 15) }
end
)luau"},
      // ---- Palette ----
      {"Palette", "Colour ramp", R"luau(-- Sets colours 16 and 31, makes a smooth ramp between them and shows the 16
-- colours as bars across the picture. Needs a palette of at least 32 colours.
qrl.palette.set{ index = 16, colour = "#102040" }
qrl.palette.set{ index = 31, colour = "#F0E0A0" }
qrl.palette.ramp{ from = 16, to = 31 }
local w, h = qrl.width(), qrl.height()
for i = 0, 15 do
  local x0, x1 = i * w // 16, (i + 1) * w // 16
  if x1 > x0 then
    qrl.draw.rect{ x = x0, y = 0, w = x1 - x0, h = h, colour = 16 + i, filled = true }
  end
end
)luau"},
      {"Palette", "Rainbow", R"luau(-- Colours 16 to 31 round the colour wheel: hue, saturation and value turned
-- into "#RRGGBB" text, then shown as bars. Needs at least 32 colours.
local function hsv(hue: number, s: number, v: number): string
  local c = v * s
  local x = c * (1 - math.abs((hue / 60) % 2 - 1))
  local m = v - c
  local r, g, b = 0, 0, 0
  if hue < 60 then r, g = c, x
  elseif hue < 120 then r, g = x, c
  elseif hue < 180 then g, b = c, x
  elseif hue < 240 then g, b = x, c
  elseif hue < 300 then r, b = x, c
  else r, b = c, x end
  local function byte(f) return math.floor((f + m) * 255 + 0.5) end
  return string.format("#%02X%02X%02X", byte(r), byte(g), byte(b))
end
for i = 0, 15 do
  qrl.palette.set{ index = 16 + i, colour = hsv(i * 360 / 16, 1, 1) }
end
local w, h = qrl.width(), qrl.height()
for i = 0, 15 do
  local x0, x1 = i * w // 16, (i + 1) * w // 16
  if x1 > x0 then
    qrl.draw.rect{ x = x0, y = 0, w = x1 - x0, h = h, colour = 16 + i, filled = true }
  end
end
)luau"},
      {"Palette", "Sunset sky", R"luau(-- A sunset: five key colours between 48 and 63 with ramps between them, then one
-- band of each colour down the picture, drawn as lines. Needs 64 colours.
local keys = {
  { 48, "#10183A" }, { 52, "#4A2A6A" }, { 56, "#C0406A" }, { 60, "#F08A40" }, { 63, "#FFE8A0" },
}
for _, key in keys do
  qrl.palette.set{ index = key[1], colour = key[2] }
end
for i = 1, #keys - 1 do
  qrl.palette.ramp{ from = keys[i][1], to = keys[i + 1][1] }
end
local w, h = qrl.width(), qrl.height()
for y = 0, h - 1 do
  qrl.draw.line{ x0 = 0, y0 = y, x1 = w - 1, y1 = y, colour = 48 + y * 16 // h }
end
)luau"},
      {"Palette", "Grey ramp", R"luau(-- Colours 32 to 47 as greys from black to white, then prints the palette.
qrl.palette.set{ index = 32, colour = "#000000" }
qrl.palette.set{ index = 47, colour = "#FFFFFF" }
qrl.palette.ramp{ from = 32, to = 47 }
print(qrl.info.palette())
)luau"},
      {"Palette", "Show the palette", R"luau(-- Every palette colour as a square swatch, 16 to a row, as big as fits.
local n = qrl.colours()
local rows = (n + 15) // 16
local size = math.max(1, math.min(qrl.width() // 16, qrl.height() // rows))
for i = 0, math.min(n, 256) - 1 do
  qrl.draw.rect{ x = (i % 16) * size, y = (i // 16) * size, w = size, h = size, colour = i, filled = true }
end
)luau"},
      {"Palette", "Count colours", R"luau(-- Counts the pixels of each colour on the active layer and prints each count
-- with the colour's value.
local counts = {}
for y = 0, qrl.height() - 1 do
  for x = 0, qrl.width() - 1 do
    local c = qrl.pixel(x, y)
    counts[c] = (counts[c] or 0) + 1
  end
end
for i = 0, qrl.colours() - 1 do
  if counts[i] then
    print(`colour {i} ({qrl.colour(i)}): {counts[i]} pixels`)
  end
end
)luau"},
      {"Palette", "Unused colours", R"luau(-- Prints the palette colours that the active layer doesn't use.
local used = {}
for y = 0, qrl.height() - 1 do
  for x = 0, qrl.width() - 1 do
    used[qrl.pixel(x, y)] = true
  end
end
local unused = {}
for i = 0, qrl.colours() - 1 do
  if not used[i] then table.insert(unused, tostring(i)) end
end
print(`{#unused} colours unused: {table.concat(unused, ", ")}`)
)luau"},
      {"Palette", "Swap two colours", R"luau(-- Colours 1 and 2 change places on the active layer, pixel by pixel.
for y = 0, qrl.height() - 1 do
  for x = 0, qrl.width() - 1 do
    local c = qrl.pixel(x, y)
    if c == 1 then
      qrl.draw.pixel{ x = x, y = y, colour = 2 }
    elseif c == 2 then
      qrl.draw.pixel{ x = x, y = y, colour = 1 }
    end
  end
end
)luau"},
      // ---- Generative ----
      {"Generative", "String art", R"luau(-- String art: 120 points round a circle, a line from each point i to point 2i.
-- The lines draw a cardioid.
local cx, cy = qrl.width() / 2, qrl.height() / 2
local r = math.min(cx, cy) - 1
local function point(i)
  local a = i / 120 * 2 * math.pi
  return math.floor(cx + math.cos(a) * r), math.floor(cy + math.sin(a) * r)
end
for i = 0, 119 do
  local x0, y0 = point(i)
  local x1, y1 = point(2 * i % 120)
  qrl.draw.line{ x0 = x0, y0 = y0, x1 = x1, y1 = y1, colour = i % 15 + 1 }
end
)luau"},
      {"Generative", "Sierpinski triangle", R"luau(-- The chaos game: jump halfway to a random corner of a triangle 20,000 times and
-- plot each point after the first 10. A Sierpinski triangle appears.
local w, h = qrl.width(), qrl.height()
local corners = { { w / 2, 0 }, { 0, h - 1 }, { w - 1, h - 1 } }
local x, y = math.random() * w, math.random() * h
for i = 1, 20000 do
  local corner = corners[math.random(1, 3)]
  x, y = (x + corner[1]) / 2, (y + corner[2]) / 2
  if i > 10 then
    qrl.draw.pixel{ x = math.floor(x), y = math.floor(y), colour = 1 }
  end
end
)luau"},
      {"Generative", "Mandelbrot", R"luau(-- The Mandelbrot set at up to 32 iterations, coloured by how fast each point
-- escapes; the points inside are left as they are. Try Run (native code),
-- then Debug (the interpreter), and compare the times in the Output.
local w, h = qrl.width(), qrl.height()
for py = 0, h - 1 do
  for px = 0, w - 1 do
    local cr = -2.5 + px / w * 3.5
    local ci = -1.25 + py / h * 2.5
    local zr, zi, n = 0, 0, 0
    while n < 32 and zr * zr + zi * zi <= 4 do
      zr, zi = zr * zr - zi * zi + cr, 2 * zr * zi + ci
      n += 1
    end
    if n < 32 then
      qrl.draw.pixel{ x = px, y = py, colour = n % 15 + 1 }
    end
  end
end
)luau"},
      {"Generative", "Plasma", R"luau(-- Plasma: four sine waves added together and mapped onto colours 1 to 15.
local w, h = qrl.width(), qrl.height()
for y = 0, h - 1 do
  for x = 0, w - 1 do
    local v = math.sin(x / 8) + math.sin(y / 6) + math.sin((x + y) / 10) + math.sin(math.sqrt(x * x + y * y) / 6)
    local colour = math.clamp(math.floor((v + 4) / 8 * 15) + 1, 1, 15)
    qrl.draw.pixel{ x = x, y = y, colour = colour }
  end
end
)luau"},
      {"Generative", "Maze", R"luau(-- A maze: fills the picture with colour 1, then carves passages of 4-pixel cells
-- in colour 2 by recursive backtracking (with a stack of its own).
local w, h = qrl.width(), qrl.height()
local nx, ny = (w - 1) // 4, (h - 1) // 4
qrl.draw.rect{ x = 0, y = 0, w = w, h = h, colour = 1, filled = true }
if nx < 1 or ny < 1 then return end
local seen = {}
local function key(cx, cy) return cy * nx + cx end
local function carve(cx, cy, cw, ch)
  qrl.draw.rect{ x = 1 + cx * 4, y = 1 + cy * 4, w = cw, h = ch, colour = 2, filled = true }
end
local stack = { { 0, 0 } }
seen[key(0, 0)] = true
carve(0, 0, 3, 3)
while #stack > 0 do
  local top = stack[#stack]
  local cx, cy = top[1], top[2]
  local options = {}
  for _, d in { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } } do
    local x, y = cx + d[1], cy + d[2]
    if x >= 0 and y >= 0 and x < nx and y < ny and not seen[key(x, y)] then
      table.insert(options, { x, y })
    end
  end
  if #options == 0 then
    table.remove(stack)
  else
    local pick = options[math.random(1, #options)]
    seen[key(pick[1], pick[2])] = true
    -- the two cells and the wall between them, in one rectangle
    if pick[2] == cy then
      carve(math.min(cx, pick[1]), cy, 7, 3)
    else
      carve(cx, math.min(cy, pick[2]), 3, 7)
    end
    table.insert(stack, pick)
  end
end
)luau"},
      {"Generative", "Mountains", R"luau(-- Four ranges of hills, back to front, each made by midpoint displacement and
-- drawn as upright lines in colours 1 to 4.
local w, h = qrl.width(), qrl.height()
local size = 1
while size < w do size *= 2 end
local function range(base: number, rough: number)
  local heights = table.create(size + 1, base)
  heights[1] = base + (math.random() - 0.5) * rough
  heights[size + 1] = base + (math.random() - 0.5) * rough
  local step, spread = size, rough
  while step > 1 do
    for i = 1, size, step do
      local mid = i + step // 2
      heights[mid] = (heights[i] + heights[i + step]) / 2 + (math.random() - 0.5) * spread
    end
    step //= 2
    spread /= 2
  end
  return heights
end
for r = 1, 4 do
  local base = h * (0.25 + r * 0.15)
  local heights = range(base, h / (2 + r))
  for x = 0, w - 1 do
    local top = math.clamp(math.floor(heights[x + 1]), 0, h - 1)
    qrl.draw.line{ x0 = x, y0 = top, x1 = x, y1 = h - 1, colour = r }
  end
end
)luau"},
      {"Generative", "Lissajous", R"luau(-- A 3 : 4 Lissajous figure drawn as 2,000 line segments.
local cx, cy = (qrl.width() - 1) / 2, (qrl.height() - 1) / 2
local rx, ry = cx - 1, cy - 1
local function at(t)
  return math.floor(cx + rx * math.sin(3 * t + math.pi / 2) + 0.5), math.floor(cy + ry * math.sin(4 * t) + 0.5)
end
local x0, y0 = at(0)
for i = 1, 2000 do
  local x1, y1 = at(i / 2000 * 2 * math.pi)
  qrl.draw.line{ x0 = x0, y0 = y0, x1 = x1, y1 = y1, colour = 1 }
  x0, y0 = x1, y1
end
)luau"},
      {"Generative", "Voronoi cells", R"luau(-- Voronoi cells: each pixel takes the colour of the nearest of 12 random seed
-- points, the distance measured with Luau's vector type.
local w, h = qrl.width(), qrl.height()
local seeds = {}
for i = 1, 12 do
  seeds[i] = vector.create(math.random(0, w - 1), math.random(0, h - 1), 0)
end
for y = 0, h - 1 do
  for x = 0, w - 1 do
    local here = vector.create(x, y, 0)
    local best, nearest = math.huge, 1
    for i, seed in seeds do
      local d = vector.magnitude(here - seed)
      if d < best then best, nearest = d, i end
    end
    qrl.draw.pixel{ x = x, y = y, colour = nearest }
  end
end
)luau"},
      {"Generative", "Game of Life", R"luau(-- One generation of Conway's Game of Life on the active layer: colour 0 is dead,
-- any other colour alive, and the edges wrap round. Run it again for the next.
local w, h = qrl.width(), qrl.height()
local alive = {}
for y = 0, h - 1 do
  for x = 0, w - 1 do
    alive[y * w + x] = qrl.pixel(x, y) ~= 0
  end
end
for y = 0, h - 1 do
  for x = 0, w - 1 do
    local n = 0
    for dy = -1, 1 do
      for dx = -1, 1 do
        if (dx ~= 0 or dy ~= 0) and alive[((y + dy) % h) * w + (x + dx) % w] then n += 1 end
      end
    end
    local was = alive[y * w + x]
    if was and (n < 2 or n > 3) then
      qrl.draw.pixel{ x = x, y = y, colour = 0 }
    elseif not was and n == 3 then
      qrl.draw.pixel{ x = x, y = y, colour = 1 }
    end
  end
end
)luau"},
      {"Generative", "Spiral", R"luau(-- 601 points round a widening spiral, each a pixel of the next colour.
local cx, cy = qrl.width() // 2, qrl.height() // 2
local reach = math.min(cx, cy) - 1
for i = 0, 600 do
  local a = i * 0.1
  local r = i / 600 * reach
  qrl.draw.pixel{ x = cx + math.floor(math.cos(a) * r + 0.5), y = cy + math.floor(math.sin(a) * r + 0.5), colour = i % 15 + 1 }
end
)luau"},
      // ---- Layers and animation ----
      {"Layers and animation", "A scene in layers", R"luau(-- A scene in three layers: Sky at the back, Hills in the middle and a Sun on
-- top, each with its own part of the picture. Then prints the layers.
local w, h = qrl.width(), qrl.height()
qrl.layer.add{ name = "Sky" }
qrl.draw.rect{ x = 0, y = 0, w = w, h = h, colour = 1, filled = true }
qrl.layer.add{ name = "Hills" }
qrl.draw.ellipse{ cx = w // 4, cy = h, rx = w // 2, ry = h // 2, colour = 2, filled = true }
qrl.draw.ellipse{ cx = w, cy = h, rx = w // 2, ry = h // 3, colour = 3, filled = true }
qrl.layer.add{ name = "Sun" }
qrl.draw.ellipse{ cx = w * 3 // 4, cy = h // 4, rx = math.max(2, h // 8), colour = 4, filled = true }
print(qrl.info.layers())
)luau"},
      {"Layers and animation", "Mirror the layer", R"luau(-- Left-right symmetry: duplicates the active layer, flips the copy across and
-- merges it down onto the original.
qrl.layer.duplicate()
qrl.layer.flip{ axis = "x" }
qrl.layer.merge_down()
)luau"},
      {"Layers and animation", "Every other layer", R"luau(-- Shows the layers with even numbers and hides the odd ones (0 is the bottom
-- layer), then prints the layers.
for i = 0, qrl.layers() - 1 do
  qrl.layer.show{ index = i, visible = i % 2 == 0 }
end
print(qrl.info.layers())
)luau"},
      {"Layers and animation", "Bouncing ball", R"luau(-- A 12-frame animation of a ball bouncing on a floor, 60 ms a frame. It draws
-- on the frame shown and new frames after it, and ends on frame 0. Press the
-- animation's Play to watch it.
local w, h = qrl.width(), qrl.height()
local r = math.max(2, math.min(w, h) // 10)
local floor = h - 3
for f = 0, 11 do
  if f > 0 then qrl.frame.add{ copy = false } end
  qrl.frame.duration{ ms = 60 }
  qrl.draw.rect{ x = 0, y = floor, w = w, h = 3, colour = 1, filled = true }
  local lift = math.abs(math.cos(f / 12 * math.pi)) * (floor - 2 * r - 1)
  qrl.draw.ellipse{ cx = w // 2, cy = floor - r - 1 - math.floor(lift), rx = r, colour = 2, filled = true }
end
qrl.frame.go{ index = 0 }
)luau"},
      {"Layers and animation", "Spinning bar", R"luau(-- An 8-frame loop of a bar turning round its middle, 80 ms a frame; it ends on
-- frame 0.
local cx, cy = qrl.width() // 2, qrl.height() // 2
local r = math.min(cx, cy) - 2
for f = 0, 7 do
  if f > 0 then qrl.frame.add{ copy = false } end
  qrl.frame.duration{ ms = 80 }
  local a = f / 8 * math.pi
  local dx, dy = math.floor(math.cos(a) * r + 0.5), math.floor(math.sin(a) * r + 0.5)
  qrl.draw.line{ x0 = cx - dx, y0 = cy - dy, x1 = cx + dx, y1 = cy + dy, colour = 1, size = 3 }
end
qrl.frame.go{ index = 0 }
)luau"},
      {"Layers and animation", "Paint inside a selection", R"luau(-- Selects the middle of the picture, paints a big filled circle that only fills
-- the selection, then selects nothing again.
local w, h = qrl.width(), qrl.height()
qrl.select.rect{ x = w // 4, y = h // 4, w = math.max(1, w // 2), h = math.max(1, h // 2) }
qrl.draw.ellipse{ cx = w // 2, cy = h // 2, rx = w + h, colour = 3, filled = true }
qrl.select.none()
)luau"},
      // ---- Filters ----
      {"Filters", "Posterise and outline", R"luau(-- Two filters by name: "Posterise" down to 4 levels a channel, then "Outline" in
-- colour 1 round the shapes. Undo takes back the whole script at once.
qrl.filter.apply{ name = "Posterise", n = 4 }
qrl.filter.apply{ name = "Outline", colour = 1 }
)luau"},
      {"Filters", "Old photo", R"luau(-- An old photo: "Sepia", then "Film grain", then a dark "Vignette" round the
-- edges.
qrl.filter.apply{ name = "Sepia", a = 80 }
qrl.filter.apply{ name = "Film grain", a = 20, b = 1 }
qrl.filter.apply{ name = "Vignette", a = 50, b = 30, c = 50 }
)luau"},
      {"Filters", "Cartoon", R"luau(-- A cartoon look with "Toon (cel shading)": 4 tones and dark outlines.
qrl.filter.apply{ name = "Toon (cel shading)", n = 4, a = 50, b = 80 }
)luau"},
      {"Filters", "Sprite outline and shadow", R"luau(-- For a sprite on a see-through background: an "Outline" in colour 1, then a
-- "Drop shadow" in colour 2, two pixels down and to the right.
qrl.filter.apply{ name = "Outline", colour = 1, n = 1 }
qrl.filter.apply{ name = "Drop shadow", colour = 2, dx = 2, dy = 2 }
)luau"},
      {"Filters", "Retro look", R"luau(-- A retro look: "Posterise" with 3 levels, then "Fit to palette" with the
-- ordered dither.
qrl.filter.apply{ name = "Posterise", n = 3 }
qrl.filter.apply{ name = "Fit to palette", dither = "Ordered" }
)luau"},
      {"Filters", "List the filters", R"luau(-- Prints every filter's name and what its settings (a, b, c, n, flag...) mean
-- for qrl.filter.apply.
print(qrl.info.filters())
)luau"},
      // ---- Tile maps ----
      {"Tile maps", "About the map", R"luau(-- Prints the facts of the map in front (its size, tiles and layers) and what is
-- in its top-left cell. Open a tile map first.
print(qrl.map.info())
print("top-left cell: " .. qrl.map.cell{ x = 0, y = 0 })
)luau", true},
      {"Tile maps", "Border of tiles", R"luau(-- Reads the map's size out of the map.info answer ("W x H cells ..."), clears
-- the active map layer to tile 0 and puts tile 1 all round its edge.
local info = qrl.map.info()
local w, h = string.match(info, "^(%d+) x (%d+) cells")
w, h = tonumber(w), tonumber(h)
qrl.map.set{ x = 0, y = 0, w = w, h = h, tile = 0 }
qrl.map.set{ x = 0, y = 0, w = w, h = 1, tile = 1 }
qrl.map.set{ x = 0, y = h - 1, w = w, h = 1, tile = 1 }
qrl.map.set{ x = 0, y = 0, w = 1, h = h, tile = 1 }
qrl.map.set{ x = w - 1, y = 0, w = 1, h = h, tile = 1 }
)luau", true},
      {"Tile maps", "Random ground", R"luau(-- Random ground: every cell of the active map layer a random tile from 2 to 5,
-- mirrored across at random half the time.
local w, h = string.match(qrl.map.info(), "^(%d+) x (%d+) cells")
for y = 0, tonumber(h) - 1 do
  for x = 0, tonumber(w) - 1 do
    qrl.map.set{ x = x, y = y, tile = math.random(2, 5), flipx = math.random() < 0.5 }
  end
end
)luau", true},
      {"Tile maps", "Mark solid cells", R"luau(-- Attribute 1 (solid) on every cell of the active map layer that has a tile,
-- 0 on the empty ones; prints how many are solid.
local w, h = string.match(qrl.map.info(), "^(%d+) x (%d+) cells")
local solid = 0
for y = 0, tonumber(h) - 1 do
  for x = 0, tonumber(w) - 1 do
    local tile = tonumber(string.match(qrl.map.cell{ x = x, y = y }, "tile=(%-?%d+)"))
    local value = if tile >= 0 then 1 else 0
    qrl.map.attr{ x = x, y = y, value = value }
    solid += value
  end
end
print(`{solid} solid cells`)
)luau", true},
      // ---- Events and games ----
      {"Events and games", "Bouncing square", R"luau(-- A square bounces across the picture, one step every frame. Up and Down move
-- it (the keys are used up, so Quorel doesn't act on them). Stop rubs it out.
local size = 6
local back = qrl.pixel(0, 0)
local x, y, dx = 0, qrl.height() // 2, 1
local function square(colour)
  qrl.draw.rect{ x = x, y = y, w = size, h = size, colour = colour, filled = true }
end
qrl.on("frame", function()
  square(back)
  x += dx
  if x < 0 or x + size > qrl.width() then
    dx = -dx
    x += 2 * dx
  end
  square(1)
end)
qrl.on("key", function(e)
  if e.key == "Up" or e.key == "Down" then
    square(back)
    y = math.clamp(y + (if e.key == "Up" then -2 else 2), 0, qrl.height() - size)
    square(1)
    return true
  end
  return false
end)
qrl.on("stop", function()
  square(back)
end)
)luau"},
      {"Events and games", "Move with the keys or a pad", R"luau(-- A square moves at a steady speed (pixels a second, times dt) while the arrow
-- keys or the first game controller's stick are held; Space or the controller's
-- A jumps. Controllers plugged in and out are reported in the Output.
local speed = 40
local size = 4
local x, y = qrl.width() / 2, qrl.height() / 2
local jump = 0
local shown = nil -- where the square was drawn, to rub it out
print(`{qrl.pads()} game controllers connected`)
local function rub()
  if shown then
    qrl.draw.rect{ x = shown[1], y = shown[2], w = size, h = size, colour = 0, filled = true }
    shown = nil
  end
end
qrl.on("frame", function(dt)
  rub()
  local mx, my = 0, 0
  if qrl.key("Left") then mx -= 1 end
  if qrl.key("Right") then mx += 1 end
  if qrl.key("Up") then my -= 1 end
  if qrl.key("Down") then my += 1 end
  local p = qrl.pad(1)
  if p then mx += p.lx; my += p.ly end
  x = math.clamp(x + mx * speed * dt, 0, qrl.width() - size)
  y = math.clamp(y + my * speed * dt, 0, qrl.height() - size)
  jump = math.max(0, jump - 30 * dt)
  shown = { math.floor(x), math.max(0, math.floor(y - jump)) }
  qrl.draw.rect{ x = shown[1], y = shown[2], w = size, h = size, colour = 1, filled = true }
end)
qrl.on("key", function(e)
  if e.key == "Space" then jump = 8 return true end
  return false
end)
qrl.on("pad", function(e)
  if e.connected == true then print(`controller {e.pad} plugged in`)
  elseif e.connected == false then print(`controller {e.pad} unplugged`)
  elseif e.button == "a" and e.pressed then jump = 8 end
end)
qrl.on("stop", rub)
)luau"},
      {"Events and games", "Sprites over the picture", R"luau(-- Cuts the top-left 16 x 16 pixels as an image and shows three bouncing copies
-- over the canvas every frame, with a frame round the picture and a bounce
-- counter. Nothing is drawn into the picture itself: Stop and it's gone.
local img = qrl.image(0, 0, 16, 16)
local w, h = qrl.width(), qrl.height()
local balls = {
  { x = 0, y = 0, dx = 40, dy = 30 },
  { x = w / 3, y = h / 2, dx = -35, dy = 45 },
  { x = w / 2, y = h / 4, dx = 50, dy = -25 },
}
local bounces = 0
qrl.on("frame", function(dt)
  for _, b in balls do
    b.x += b.dx * dt
    b.y += b.dy * dt
    if b.x < 0 or b.x > w - 16 then b.dx = -b.dx; b.x = math.clamp(b.x, 0, w - 16); bounces += 1 end
    if b.y < 0 or b.y > h - 16 then b.dy = -b.dy; b.y = math.clamp(b.y, 0, h - 16); bounces += 1 end
    qrl.show(img, b.x, b.y, b.dx < 0)
  end
  qrl.box(0, 0, w, h, "#FFFFFF", false)
  qrl.say(2, 2, `bounces: {bounces}`)
end)
)luau"},
      GameExample("Platform game"),
      GameExample("Walk round the map in 3D"),
      GameExample("Doors and push walls in 3D"),
      GameExample("The map raised in 3D"),
      GameExample("Fly over the map (Mode 7)"),
      {"Events and games", "A 3D character on the map", R"luau(-- A 3D model walking round the map, seen from above: the arrow keys (or a
-- controller's stick) move it, it faces its way in 8 directions and plays its
-- first animation while it moves. Change "robot" to one of your models' names.
local m = qrl.map_info()
if not m then error("Open a tile map first.") end
local robot = qrl.model("robot")
local x, y, facing, t = m.width * m.tile_w / 2, m.height * m.tile_h / 2, 90, 0
qrl.on("frame", function(dt)
  local mx, my = 0, 0
  if qrl.key("Left") then mx -= 1 end
  if qrl.key("Right") then mx += 1 end
  if qrl.key("Up") then my -= 1 end
  if qrl.key("Down") then my += 1 end
  local p = qrl.pad(1)
  if p then mx += p.lx; my += p.ly end
  local moving = math.abs(mx) + math.abs(my) > 0.2
  if moving then
    facing = math.deg(math.atan2(my, mx))
    x += mx * m.tile_w * 3 * dt
    y += my * m.tile_h * 3 * dt
    t += dt
  end
  qrl.show_model(robot, x, y, { facing = facing, directions = 8, anim = 1, time = t, feet = true })
  qrl.camera(x, y)
end)
)luau", true},
      {"Events and games", "Paint with the keys", R"luau(-- A cursor the arrow keys move (with Shift, 8 pixels at a time); Space paints a
-- pixel with the chosen colour and the number keys 1 to 9 choose it. Every
-- other key is left to Quorel.
local x, y, colour = qrl.width() // 2, qrl.height() // 2, 1
qrl.on("key", function(e)
  local step = if e.shift then 8 else 1
  if e.key == "Left" then x = math.max(0, x - step)
  elseif e.key == "Right" then x = math.min(qrl.width() - 1, x + step)
  elseif e.key == "Up" then y = math.max(0, y - step)
  elseif e.key == "Down" then y = math.min(qrl.height() - 1, y + step)
  elseif e.key == "Space" then qrl.draw.pixel{ x = x, y = y, colour = colour }
  elseif #e.key == 1 and e.key >= "1" and e.key <= "9" then
    colour = math.min(tonumber(e.key), qrl.colours() - 1)
  else
    return false
  end
  return true
end)
)luau"},
      {"Events and games", "Mouse trail", R"luau(-- Hold the left button over the picture: a rainbow trail follows the pointer.
-- The press is used up, so the painting tool doesn't paint as well.
local colour = 1
qrl.on("mouse", function(e)
  if e.left then
    qrl.draw.ellipse{ cx = e.x, cy = e.y, rx = 1, colour = colour, filled = true }
    colour = colour % math.min(15, qrl.colours() - 1) + 1
  end
  return e.pressed == "left"
end)
)luau"},
      {"Events and games", "Tasks and waiting", R"luau(-- Two tasks at once: 40 lines of rain a tenth of a second apart, and a clock
-- that ticks in the Output for 5 seconds. Quorel carries on meanwhile.
qrl.spawn(function()
  for _ = 1, 40 do
    local x, y = math.random(0, qrl.width() - 1), math.random(0, qrl.height() - 1)
    qrl.draw.line{ x0 = x, y0 = y, x1 = x - 2, y1 = y + 6, colour = 1 }
    qrl.wait(0.1)
  end
end)
qrl.spawn(function()
  for s = 1, 5 do
    qrl.wait(1)
    print(`tick {s}`)
  end
end)
)luau"},
      {"Events and games", "Watching what changes", R"luau(-- Prints a line for every change of picture, layer, colour, palette, selection
-- and every save, until it's stopped.
qrl.on("picture", function(e) print(`picture: {e.name} ({e.width} x {e.height})`) end)
qrl.on("layer", function(e) print(`layer: {e.index} {e.name}`) end)
qrl.on("colour", function(e) print(`colours: left {e.left}, right {e.right}`) end)
qrl.on("palette", function(e) print(`palette changed ({e.colours} colours)`) end)
qrl.on("selection", function(e)
  print(if e.empty then "selection: nothing" else `selection: {e.x}, {e.y}, {e.w} x {e.h}`)
end)
qrl.on("save", function(e) print(`saved: {e.path}`) end)
)luau"},
      // ---- Learning Luau ----
      {"Learning Luau", "Debugging", R"luau(-- Debugging: click in the gutter left of a line to set a breakpoint (try the
-- qrl.draw.pixel line), then press Debug (F5). When it stops, Step over (F10)
-- and Step into (F11) go a line at a time, and the Variables and Call stack
-- show p, r and a. Continue (F5) runs on to the next breakpoint.
local centre = vector.create(qrl.width() // 2, qrl.height() // 2, 0)
local function pointAt(a: number, r: number): vector
  return centre + vector.create(math.cos(a) * r, math.sin(a) * r, 0)
end
for i = 0, 200 do
  local a = i * 0.2
  local r = i / 200 * math.min(centre.x, centre.y)
  local p = pointAt(a, r)
  qrl.draw.pixel{ x = math.floor(p.x), y = math.floor(p.y), colour = i % 15 + 1 }
end
)luau"},
      {"Learning Luau", "Errors and qrl.try", R"luau(-- Errors: qrl.try runs a command without ever stopping the script (here with a
-- colour number too big for the palette), pcall catches a command that fails,
-- and the error call at the end, once uncommented, stops the script.
local ok, message = qrl.try("draw.rect", { x = 0, y = 0, w = 4, h = 4, colour = qrl.colours() })
print(`qrl.try: ok = {ok}, message = {message}`)
local fine, problem = pcall(function()
  qrl.layer.select{ index = qrl.layers() }
end)
print(`pcall: ok = {fine}, error = {problem}`)
qrl.draw.rect{ x = 0, y = 0, w = 4, h = 4, colour = 1, filled = true }
-- error("Stop here, with this message and the line number.")
)luau"},
      {"Learning Luau", "Tables and strings", R"luau(-- A tour of tables and strings: lists, records, string functions and string
-- interpolation. It needs no picture: everything goes to the Output.
local fruit = { "apple", "pear", "plum" }
table.insert(fruit, "cherry")
table.sort(fruit)
print(`{#fruit} fruit: {table.concat(fruit, ", ")}`)
local hero = { name = "Ada", lives = 3, items = { "key", "lamp" } }
hero.lives -= 1
print(`{hero.name} has {hero.lives} lives and {#hero.items} items`)
for key, value in hero do
  if type(value) ~= "table" then print(key, value) end
end
local line = "  Quorel draws pixels  "
local words = {}
for word in string.gmatch(line, "%a+") do table.insert(words, string.upper(word)) end
print(table.concat(words, "-"), #line, string.format("%05.1f", math.pi), ("ab"):rep(3))
local first, last = string.find("tile map", "map")
print(first, last, string.sub("scripting", 1, 6))
)luau"},
      {"Learning Luau", "Functions and types", R"luau(-- Functions are values: kept in variables and tables, passed to others and
-- made by others. Type annotations are optional; they document and change
-- nothing at run time. Needs no picture.
type Point = { x: number, y: number }
local function add(a: Point, b: Point): Point
  return { x = a.x + b.x, y = a.y + b.y }
end
local function twice(f: (number) -> number): (number) -> number
  return function(v) return f(f(v)) end
end
local function counter()
  local n = 0
  return function(): number
    n += 1
    return n
  end
end
local p = add({ x = 1, y = 2 }, { x = 10, y = 20 })
print(`p = {p.x}, {p.y}`)
print(twice(function(v) return v * 3 end)(5))
local count = counter()
count()
print(`counted to {count()}`)
local function sum(...: number): number
  local total = 0
  for _, v in { ... } do total += v end
  return total
end
print(sum(1, 2, 3, 4), select("#", 1, nil, 3))
)luau"},
      {"Learning Luau", "Buffers", R"luau(-- Buffers: reads the active layer pixel by pixel into a buffer of bytes (one a
-- pixel) and counts the pixels of colour 0.
local w, h = qrl.width(), qrl.height()
local buf = buffer.create(w * h)
for y = 0, h - 1 do
  for x = 0, w - 1 do
    buffer.writeu8(buf, y * w + x, qrl.pixel(x, y))
  end
end
local zeros = 0
for i = 0, buffer.len(buf) - 1 do
  if buffer.readu8(buf, i) == 0 then zeros += 1 end
end
print(`{zeros} of {w * h} pixels are colour 0`)
)luau"},
      {"Learning Luau", "Whole layer at once", R"luau(-- The whole active layer at once: qrl.pixels reads it into a buffer, every
-- colour number goes up by one (the last wraps round to 0), and qrl.set_pixels
-- writes it back as one step. A true-colour picture stops it with an error.
local buf, w, h = qrl.pixels()
if buffer.len(buf) ~= w * h then
  error("This works on palette pictures; this one is true colour.")
end
local n = qrl.colours()
for i = 0, w * h - 1 do
  buffer.writeu8(buf, i, (buffer.readu8(buf, i) + 1) % n)
end
qrl.set_pixels(buf)
)luau"},
      {"Learning Luau", "Vectors (3D)", R"luau(-- A cube in 3D with Luau's vector type: its eight corners turned round two axes
-- and projected onto the picture, its twelve edges drawn as lines.
local w, h = qrl.width(), qrl.height()
local size = math.min(w, h) / 4
local corners = {}
for i = 0, 7 do
  corners[i + 1] = vector.create(if i % 2 == 0 then -1 else 1, if (i // 2) % 2 == 0 then -1 else 1,
    if i // 4 == 0 then -1 else 1)
end
local function turn(v: vector, a: number, b: number): vector
  local x = v.x * math.cos(a) - v.z * math.sin(a)
  local z = v.x * math.sin(a) + v.z * math.cos(a)
  local y = v.y * math.cos(b) - z * math.sin(b)
  return vector.create(x, y, v.y * math.sin(b) + z * math.cos(b))
end
local function project(v: vector): (number, number)
  local scale = size * 3 / (v.z + 4)
  return math.floor(w / 2 + v.x * scale), math.floor(h / 2 + v.y * scale)
end
for i = 1, 8 do
  for j = i + 1, 8 do
    if vector.magnitude(corners[i] - corners[j]) == 2 then
      local x0, y0 = project(turn(corners[i], 0.6, 0.4))
      local x1, y1 = project(turn(corners[j], 0.6, 0.4))
      qrl.draw.line{ x0 = x0, y0 = y0, x1 = x1, y1 = y1, colour = 1 }
    end
  end
end
)luau"},
      {"Learning Luau", "Native speed", R"luau(-- Times ten million square roots with os.clock and prints the time. Run it
-- (native code), then Debug it (the interpreter) and compare.
local start = os.clock()
local total = 0
for i = 1, 10_000_000 do
  total += math.sqrt(i)
end
print(string.format("10,000,000 square roots in %.3f seconds (sum %.0f)", os.clock() - start, total))
)luau"},
      {"Learning Luau", "Every command", R"luau(-- Prints the name of every command, in the order the command palette has them.
-- Call one as qrl.<group>.<name>{ settings }.
local names = qrl.commands()
for _, name in names do
  print(name)
end
print(`{#names} commands`)
)luau"},
    };
    // Returning the local vector by name lets it be built in place or moved into the static, so
    // the script texts are not copied again here. The GameExample() entries are already in their
    // places by now, because a braced list is evaluated from left to right and each call returns a
    // finished entry.
    return all;
  }();
  // Every call returns the same object, and nothing here changes it after it is built, so
  // references to entries and their indexes stay valid between calls. They last until the static
  // is destroyed at program exit; code running in the destructors of other static objects should
  // not count on the list still being there.
  return examples;
}

}  // namespace qrl
