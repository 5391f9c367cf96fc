/*
 * Turns the Text dialog's settings and the clicked point into one text.draw command line. It only
 * reads PaintTools and returns the text; running the line is left to the caller.
 */
#include "app/selection/text_draw_line.h"

#include <string>
#include <vector>

#include "app/paint_tools.h"
#include "base/pixel_fonts.h"
#include "commands/command_line.h"
#include "platform/system_fonts.h"

namespace qrl {

std::string TextDrawLine(const PaintTools& tools, const std::string& as) {
  const TextSettings& t = tools.textSettings;
  const std::vector<PixelFont>& fonts = PixelFonts();
  const std::vector<std::string>& families = SystemFontFamilies();
  std::string font;
  // A valid pixel font wins over the installed family, so pixelFont 2 is used even when fontFamily
  // is also set. Each index is checked against its list before use.
  if (t.pixelFont >= 0 && size_t(t.pixelFont) < fonts.size()) font = fonts[size_t(t.pixelFont)].name;
  else if (t.fontFamily >= 0 && size_t(t.fontFamily) < families.size()) font = families[size_t(t.fontFamily)];
  cmd::ArgMap args = {{"as", as},
                      {"text", t.text},
                      {"scale", std::to_string(t.scale)},
                      {"letters", std::to_string(t.letterSpacing)},
                      {"lines", std::to_string(t.lineSpacing)},
                      {"size", std::to_string(t.fontSize)},
                      {"bold", t.bold ? "true" : "false"},
                      {"italic", t.italic ? "true" : "false"},
                      {"x", std::to_string(tools.textAt.x)},
                      {"y", std::to_string(tools.textAt.y)}};
  // With neither index valid the font argument is left out, not sent empty.
  if (!font.empty()) args["font"] = font;
  return cmd::FormatLine("text.draw", args);
}

}  // namespace qrl
