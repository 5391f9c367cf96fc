/*
 * Holds the text of the example plugins and of the template for a new one, and writes such texts
 * to disk. A plugin here is a folder with a plugin.json made by Manifest and a script, main.luau.
 * ExamplePlugins and NewPluginTemplate only build lists of relative paths and contents;
 * WritePluginFilesTo turns a list into files below a folder. The scripts are plain strings to this
 * code, so a mistake in one does not show when the program is built.
 */
#include "plugins/example_plugins.h"

#include <cctype>
#include <fstream>
#include <system_error>

#include "base/json.h"
#include "base/utf8.h"
#include "plugins/plugin_manager.h"

namespace qrl {

namespace {

// The literals put no quotes round the values: QuoteString has to supply them, so pass plain text
// and not text already quoted.
std::string Manifest(const std::string& name, const std::string& version, const std::string& author,
                     const std::string& description) {
  return "{\n    \"name\": " + json::QuoteString(name) + ",\n    \"version\": " + json::QuoteString(version) +
         ",\n    \"author\": " + json::QuoteString(author) + ",\n    \"description\": " +
         json::QuoteString(description) + "\n}\n";
}

// The panel's widgets hand back their new values, which are stored in the locals that scatter
// reads, so the panel button and the menu item use the same settings. The two colours are put in
// order first, since math.random needs its lower bound first and the user may pick them either way
// round. A cross reaches one pixel each way, so it is drawn only for stars off the border; with
// 200 stars, about 16 become crosses.
const char* kStarTools = R"lua(-- Star tools: a Stars panel and a menu item that scatter stars on the active layer.
-- This file runs once when the plugin loads; its locals keep the panel's
-- settings for as long as the plugin stays loaded.

local count, first, last, crosses = 200, 13, 15, true

local function scatter()
  local w, h = qrl.width(), qrl.height()
  local lo, hi = math.min(first, last), math.max(first, last)
  for _ = 1, count do
    local x, y = math.random(0, w - 1), math.random(0, h - 1)
    local c = math.random(lo, hi)
    qrl.draw.pixel{ x = x, y = y, colour = c }
    if crosses and math.random() < 0.08 and x > 0 and y > 0 and x < w - 1 and y < h - 1 then
      qrl.draw.line{ x0 = x - 1, y0 = y, x1 = x + 1, y1 = y, colour = c }
      qrl.draw.line{ x0 = x, y0 = y - 1, x1 = x, y1 = y + 1, colour = c }
    end
  end
end

plugin.panel{
  title = "Stars",
  draw = function(ui)
    count = ui.slider_int("How many", count, 10, 2000)
    first = ui.colour("From colour", first)
    last = ui.colour("To colour", last)
    crosses = ui.checkbox("Some as little crosses", crosses)
    if ui.button("Scatter stars") then scatter() end
    ui.same_line()
    ui.text("(on the active layer)")
  end,
}

plugin.menu{
  label = "Scatter stars",
  help = "Scatters stars on the active layer, with the Stars panel's settings.",
  run = scatter,
}
)lua";

// Scanlines steps down `every` rows at a time; in true colour it scales the first three bytes of a
// pixel and leaves the fourth, so at 50 percent 201 becomes 100. Colour shift wraps inside its
// range through %, which in Luau takes the sign of the divisor, so negative shifts work too: for
// 16 to 31 shifted by -1, colour 16 gives (0 - 1) % 16 = 15 and becomes 31. It refuses true
// colour, where a byte is a channel and not a colour number.
const char* kRetroFilters = R"lua(-- Retro filters: two filters that each get the whole layer at once as a buffer
-- (one byte a pixel in a palette picture, four in true colour) and change it
-- in place. Choose them from Image > Plugin filters: the dialog previews them.

plugin.filter{
  name = "Scanlines",
  help = "Every few rows in one colour (or darker, in true colour), like an old TV.",
  settings = {
    { name = "colour", label = "Line colour", type = "colour", default = 0 },
    { name = "every", label = "Every", type = "int", min = 2, max = 8, default = 2 },
    { name = "darken", label = "True colour: darker by %", type = "int", min = 0, max = 100, default = 50 },
  },
  apply = function(pixels, width, height, settings, info)
    local keep = 1 - settings.darken / 100
    for y = 0, height - 1, settings.every do
      for x = 0, width - 1 do
        if info.truecolour then
          local at = (y * width + x) * 4
          for c = 0, 2 do
            buffer.writeu8(pixels, at + c, math.floor(buffer.readu8(pixels, at + c) * keep))
          end
        else
          buffer.writeu8(pixels, y * width + x, settings.colour)
        end
      end
    end
  end,
}

plugin.filter{
  name = "Colour shift",
  help = "Shifts the colour numbers in a range round by an amount (palette pictures): frames for colour cycling.",
  settings = {
    { name = "first", label = "First colour", type = "colour", default = 16 },
    { name = "last", label = "Last colour", type = "colour", default = 31 },
    { name = "by", label = "Shift by", type = "int", min = -32, max = 32, default = 1 },
  },
  apply = function(pixels, width, height, settings, info)
    if info.truecolour then error("Colour shift is for palette pictures.") end
    local lo, hi = math.min(settings.first, settings.last), math.max(settings.first, settings.last)
    local span = hi - lo + 1
    for i = 0, width * height - 1 do
      local c = buffer.readu8(pixels, i)
      if c >= lo and c <= hi then
        buffer.writeu8(pixels, i, lo + (c - lo + settings.by) % span)
      end
    end
  end,
}
)lua";

// Both items tell the kind of picture from the buffer's length: as many bytes as pixels means a
// palette picture. Mirroring reads only the left half and writes only the right, so it can work in
// place; in a row 5 wide, columns 0 and 1 go to 4 and 3 and the middle stays. Luau tables start at
// 1, so the count for colour n is kept at n + 1.
const char* kLayerTools = R"lua(-- Layer tools: menu items that work on the whole active layer at once, read
-- with qrl.pixels and written back with qrl.set_pixels as one undo step.

plugin.menu{
  label = "Mirror the left half",
  help = "Copies the left half of the active layer onto the right, mirrored: symmetry.",
  run = function()
    local px, w, h = qrl.pixels()
    local bpp = buffer.len(px) // (w * h)
    for y = 0, h - 1 do
      local row = y * w
      for x = 0, w // 2 - 1 do
        buffer.copy(px, (row + w - 1 - x) * bpp, px, (row + x) * bpp, bpp)
      end
    end
    qrl.set_pixels(px)
  end,
}

plugin.menu{
  label = "Colour usage",
  help = "Prints how many pixels use each colour on the active layer (the script console's Output).",
  run = function()
    local px, w, h = qrl.pixels()
    if buffer.len(px) ~= w * h then
      print("Colour usage is for palette pictures.")
      return
    end
    local counts = table.create(256, 0)
    for i = 0, w * h - 1 do
      local c = buffer.readu8(px, i) + 1
      counts[c] = counts[c] + 1
    end
    for n = 0, 255 do
      if counts[n + 1] > 0 then
        print("colour " .. n .. " " .. tostring(qrl.colour(n)) .. ": " .. counts[n + 1] .. " pixels")
      end
    end
  end,
}
)lua";

}  // namespace

// The list is built on the first call and kept, so the reference stays good. Each script's path
// must share its folder with its plugin.json, or the two would be written to different plugins.
const std::vector<PluginFile>& ExamplePlugins() {
  static const std::vector<PluginFile> files = {
      {"star-tools/plugin.json",
       Manifest("Star tools", "1.0", "Ostrevan",
                "A Stars panel to scatter stars in a range of colours, and the same as a menu item (and a command).")},
      {"star-tools/main.luau", kStarTools},
      {"retro-filters/plugin.json",
       Manifest("Retro filters", "1.0", "Ostrevan",
                "Scanlines and a colour shift, written in Luau: each gets the whole layer at once as a buffer.")},
      {"retro-filters/main.luau", kRetroFilters},
      {"layer-tools/plugin.json",
       Manifest("Layer tools", "1.0", "Ostrevan",
                "Menu items that work on the whole layer at once with qrl.pixels and qrl.set_pixels.")},
      {"layer-tools/main.luau", kLayerTools},
  };
  return files;
}

std::string PluginFolderName(std::string_view name) { return SlugText(name, '-', "my-plugin"); }

// In the script, `size` and `square` are declared before the calls that use them, because a Luau
// function can capture only locals declared above it. The panel's slider changes the `size` that
// the menu item also draws with. The square is centred by halves: in a picture 64 wide, size 8
// starts at 32 - 4 = 28. With 256 colours, the filter turns colour 3 into 252.
std::vector<PluginFile> NewPluginTemplate(const std::string& name, const std::string& author) {
  const std::string folder = PluginFolderName(name);
  const std::string title = json::QuoteString(name);
  std::string main;
  main += "-- " + name +
          ": a Quorel plugin. This file runs once when the plugin loads, and what it keeps\n"
          "-- in its locals (like size below) stays while the plugin is loaded. After editing: Plugins > Manage plugins > Reload.\n"
          "-- plugin.menu, plugin.panel and plugin.filter add to the editor; qrl.* runs any command (see the scripting reference).\n"
          "\n"
          "local size = 8\n"
          "\n"
          "local function square()\n"
          "  local w, h = qrl.width(), qrl.height()\n"
          "  qrl.draw.rect{ x = w // 2 - size // 2, y = h // 2 - size // 2, w = size, h = size, colour = 1, filled = true }\n"
          "end\n"
          "\n"
          "-- A menu item (Plugins menu) and a command.\n"
          "plugin.menu{\n"
          "  label = \"Draw a square\",\n"
          "  help = \"A filled square in the middle of the picture.\",\n"
          "  run = square,\n"
          "}\n"
          "\n"
          "-- A panel (Plugins > Panels): draw runs every frame with the ui table.\n"
          "plugin.panel{\n"
          "  title = " + title + ",\n"
          "  draw = function(ui)\n"
          "    size = ui.slider_int(\"Square size\", size, 1, 64)\n"
          "    if ui.button(\"Draw it\") then square() end\n"
          "  end,\n"
          "}\n"
          "\n"
          "-- A filter (Image > Plugin filters): the whole layer as a buffer, changed in place.\n"
          "plugin.filter{\n"
          "  name = \"Invert colour numbers\",\n"
          "  help = \"Colour n becomes colour (colours - 1 - n); true colour: each channel inverted.\",\n"
          "  apply = function(pixels, width, height, settings, info)\n"
          "    if info.truecolour then\n"
          "      for i = 0, width * height - 1 do\n"
          "        for c = 0, 2 do\n"
          "          buffer.writeu8(pixels, i * 4 + c, 255 - buffer.readu8(pixels, i * 4 + c))\n"
          "        end\n"
          "      end\n"
          "    else\n"
          "      for i = 0, width * height - 1 do\n"
          "        buffer.writeu8(pixels, i, info.colours - 1 - buffer.readu8(pixels, i))\n"
          "      end\n"
          "    end\n"
          "  end,\n"
          "}\n";
  return {{folder + "/plugin.json", Manifest(name, "1.0", author, "What it does.")}, {folder + "/main.luau", main}};
}

// Does its best with each file and reports nothing: one that cannot be opened is skipped and the
// rest are still tried. With `overwrite` off, files already there are kept, so a user's edits to a
// plugin survive; with it on, they are replaced.
void WritePluginFilesTo(const std::filesystem::path& folder, const std::vector<PluginFile>& files, bool overwrite) {
  for (const PluginFile& file : files) {
    const std::filesystem::path target = folder / PathFromUtf8(file.path);
    // Taking the error code keeps the filesystem calls from throwing. If the folder cannot be
    // made, opening the file fails and it is skipped below.
    std::error_code ec;
    // symlink_status does not follow links, so even a link whose target is gone counts as there
    // and is left alone.
    if (!overwrite && std::filesystem::exists(std::filesystem::symlink_status(target, ec))) continue;
    std::filesystem::create_directories(target.parent_path(), ec);
    // Binary keeps the line ends as they are in the text, and truncating drops the tail of a
    // longer old file.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) continue;
    out.write(file.text.data(), std::streamsize(file.text.size()));
  }
}

// Goes by the same rules, in the folder PluginsFolder names.
void WritePluginFiles(const std::vector<PluginFile>& files, bool overwrite) {
  WritePluginFilesTo(PluginsFolder(), files, overwrite);
}

}  // namespace qrl
