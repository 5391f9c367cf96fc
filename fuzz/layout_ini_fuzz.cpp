// layout.ini on any text: the bound the interface library's part is read
// through, and the dock layout's own lines. The bounded text keeps every line
// within 1,024 bytes and is its own bound; the layout read from the lines
// writes to a text that reads back to the same text, and its areas lie within
// the work area whatever the splits say.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/dock_layout.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace qrl;

// The lines read as the program reads its "[Dock][Main]" section: a file
// that placed nothing gets the default arrangement at the first frame.
DockLayout Read(std::string_view text) {
  DockLayout layout;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    layout.ReadLine(text.substr(start, end - start));
    start = end + 1;
  }
  layout.FinishReading();
  if (!layout.loaded) layout.BuildDefault();
  return layout;
}

}  // namespace

QRL_FUZZ_TARGET(layout_ini_fuzz) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string bounded = BoundLayoutText(text);
  size_t lineStart = 0;
  for (size_t i = 0; i <= bounded.size(); ++i) {
    if (i < bounded.size() && bounded[i] != '\n') continue;
    if (i - lineStart > 1024) fuzz::Fail("a bounded layout text has no line beyond 1,024 bytes");
    lineStart = i + 1;
  }
  // One carriage return a line is taken off, so only a text without them is
  // sure to be its own bound.
  if (text.find('\r') == std::string_view::npos && BoundLayoutText(bounded) != bounded)
    fuzz::Fail("a bounded layout text is its own bound");

  const DockLayout layout = Read(text);
  const std::string written = layout.ToText();
  const DockLayout back = Read(written);
  if (back.ToText() != written) fuzz::Fail("a layout that was read writes a text that reads back the same", written + "\n----\n" + back.ToText());
  const DockRect work{10, 20, 1280, 720};
  for (const DockRect& area : layout.Areas(work, 4, 40)) {
    if (!(area.w >= 0 && area.h >= 0 && area.x >= work.x && area.y >= work.y &&
          area.x + area.w <= work.x + work.w + 0.01f && area.y + area.h <= work.y + work.h + 0.01f))
      fuzz::Fail("every area lies within the work area", std::to_string(area.x) + "," + std::to_string(area.y) + " " +
                                                           std::to_string(area.w) + " x " + std::to_string(area.h));
  }
  return 0;
}
