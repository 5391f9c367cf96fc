#include "retro/thomson_encoders.h"

#include <array>
#include <string_view>

#include "machines/colour_model.h"
#include "retro/screen_helpers.h"

namespace qrl::exporter {

namespace thomson_detail {

constexpr size_t kThomsonMemory = 8000;
constexpr size_t kThomsonLineBytes = 40;
constexpr const char* kGroupRule = "2 per 8 x 1 row";

// The paper and ink of one group of eight colour numbers (0-15), and whether
// it has more than two colours.
struct GroupColours {
  int32_t paper = 0;
  int32_t ink = 0;
  bool single = true;
  bool clash = false;
};

// The paper is the group's most used colour, the ink the next (the paper
// again for a group of one colour).
GroupColours ChooseGroupColours(const int32_t* colours) {
  const GroupColourCounts counts = TwoMostUsedColours(colours);
  const int32_t first = counts.first, second = counts.second, different = counts.different;
  GroupColours group;
  group.paper = first;
  group.ink = second >= 0 ? second : first;
  group.single = second < 0;
  group.clash = different > 2;
  return group;
}

// The form byte: the leftmost pixel in bit 7, set where it shows the ink.
uint8_t FormByte(const int32_t* colours, const GroupColours& group) {
  if (group.single) return 0;
  uint8_t form = 0;
  for (size_t k = 0; k < 8; ++k)
    if ((colours[k] & 15) == group.ink) form |= uint8_t(0x80 >> k);
  return form;
}

// The TO8's colour byte of a two-colour group: bit 7 set when the paper's
// bit 3 is clear, the ink with its bit 3 inverted in bits 6-3, the paper's
// low three bits in bits 2-0.
uint8_t To8ColourByte(const GroupColours& group) {
  return uint8_t(((group.paper & 8) ? 0 : 0x80) | ((group.ink ^ 8) & 15) << 3 | (group.paper & 7));
}

// Writes every group's form and colour bytes; the number of groups with more
// than two colours.
template <typename ColourByte>
int32_t WriteGroups(const Image& image, const ColourMap& map, std::vector<uint8_t>& out, ColourByte colourByte) {
  int32_t clashes = 0;
  for (size_t y = 0; y < 200; ++y) {
    const uint8_t* row = image.pixels.data() + y * 320;
    for (size_t c = 0; c < kThomsonLineBytes; ++c) {
      int32_t colours[8];
      for (size_t k = 0; k < 8; ++k) colours[k] = map[row[c * 8 + k]];
      const GroupColours group = ChooseGroupColours(colours);
      if (group.clash) ++clashes;
      out[y * kThomsonLineBytes + c] = FormByte(colours, group);
      out[kThomsonMemory + y * kThomsonLineBytes + c] = colourByte(group);
    }
  }
  return clashes;
}

}  // namespace thomson_detail

bool WriteMo5Screen(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (image.width != 320 || image.height != 200) {
    error = ScreenSizeMessage("A Thomson MO5 screen", "exactly 320 x 200", image);
    return false;
  }
  // Without the built-in machine the table is empty and every colour is 0.
  const std::vector<Rgb> table = MachineColours("Thomson", "MO5 / TO7-70");
  ColourMap map{};
  MapToModeColours(image, 16, &table, map, error);
  out.assign(2 * thomson_detail::kThomsonMemory, 0);
  const int32_t clashes = thomson_detail::WriteGroups(
      image, map, out, [](const thomson_detail::GroupColours& g) { return uint8_t(g.ink << 4 | g.paper); });
  if (clashes > 0) {
    out.clear();
    error = CellClashMessage(clashes, thomson_detail::kGroupRule);
    return false;
  }
  return true;
}

bool WriteTo8Screen(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  const int32_t w = image.width;
  if (image.height != 200 || (w != 320 && w != 160 && w != 640)) {
    error = ScreenSizeMessage("A Thomson TO8 screen", "320, 160 or 640 x 200", image);
    return false;
  }
  enum class Mode { Groups, Bitmap16, Bitmap4, Columns80 };
  Mode mode = w == 160 ? Mode::Bitmap16 : w == 640 ? Mode::Columns80 : Mode::Bitmap4;
  if (w == 320) {
    const std::string name = ScreenModeName(image);
    const std::string_view n(name);
    if (n.starts_with("320 x 200 (8 x 1") || (!n.starts_with("Bitmap 4") && CountUsedColours(image) > 4))
      mode = Mode::Groups;
  }
  const int32_t colours = mode == Mode::Bitmap4 ? 4 : mode == Mode::Columns80 ? 2 : 16;
  ColourMap map{};
  if (!MapToModeColours(image, colours, nullptr, map, error)) return false;

  constexpr size_t kMemory = thomson_detail::kThomsonMemory;
  constexpr size_t kLine = thomson_detail::kThomsonLineBytes;
  out.assign(2 * kMemory, 0);
  if (mode == Mode::Groups) {
    const int32_t clashes = thomson_detail::WriteGroups(image, map, out, thomson_detail::To8ColourByte);
    if (clashes > 0) {
      out.clear();
      error = CellClashMessage(clashes, thomson_detail::kGroupRule);
      return false;
    }
  } else {
    for (size_t y = 0; y < 200; ++y) {
      const uint8_t* row = image.pixels.data() + y * size_t(w);
      const auto px = [&](size_t x) { return map[row[x]]; };
      for (size_t c = 0; c < kLine; ++c) {
        uint8_t a = 0, b = 0;
        if (mode == Mode::Bitmap16) {
          a = uint8_t((px(4 * c) & 15) << 4 | (px(4 * c + 1) & 15));
          b = uint8_t((px(4 * c + 2) & 15) << 4 | (px(4 * c + 3) & 15));
        } else if (mode == Mode::Columns80) {
          for (size_t k = 0; k < 8; ++k) {
            if (px(16 * c + 8 + k) == 1) a |= uint8_t(0x80 >> k);
            if (px(16 * c + k) == 1) b |= uint8_t(0x80 >> k);
          }
        } else {
          for (size_t k = 0; k < 8; ++k) {
            const int32_t colour = px(8 * c + k);
            a |= uint8_t(((colour >> 1) & 1) << (7 - k));
            b |= uint8_t((colour & 1) << (7 - k));
          }
        }
        out[y * kLine + c] = a;
        out[kMemory + y * kLine + c] = b;
      }
    }
  }
  for (size_t i = 0; i < 16; ++i) {
    const Rgb colour = i < image.palette.size() ? image.palette[i] : Rgb{};
    const GunLevels v = ReduceToBits(colour, 4, 4, 4);
    out.push_back(uint8_t(v.b));
    out.push_back(uint8_t(v.g << 4 | v.r));
  }
  return true;
}

}  // namespace qrl::exporter
