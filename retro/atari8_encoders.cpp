#include "retro/atari8_encoders.h"

#include <algorithm>
#include <cstddef>

#include "retro/screen_helpers.h"

namespace qrl::exporter {

namespace atari8 {

struct AtariMode {
  int32_t number;
  int32_t width;
  int32_t height;
  int32_t bits;       // a pixel
  uint8_t anticLine;  // ANTIC's mode line byte
};

// In the order a picture's size picks them.
constexpr AtariMode kAtariModes[] = {
    {8, 320, 192, 1, 0x0F},
    {15, 160, 192, 2, 0x0E},
    {7, 160, 96, 2, 0x0D},
    {9, 80, 192, 4, 0x0F},
};

const AtariMode* AtariModeNumbered(int32_t number) {
  for (const AtariMode& mode : kAtariModes)
    if (mode.number == number) return &mode;
  return nullptr;
}

std::vector<Rgb> AtariTable() { return MachineColours("Atari", "8-bit (400 / 800 / XL / XE)"); }

uint8_t NearestAtari(const std::vector<Rgb>& table, const Image& image, int32_t paletteIndex) {
  if (table.empty() || paletteIndex < 0 || size_t(paletteIndex) >= image.palette.size()) return 0;
  return uint8_t(NearestColour(table, image.palette[size_t(paletteIndex)]));
}

// Where the boot image lands and what lies where in it.
constexpr uint16_t kAtariLoadAddress = 0x0800;
constexpr uint16_t kAtariProgramAddress = kAtariLoadAddress + 6;
constexpr size_t kAtariProgramSize = 47;
constexpr uint16_t kAtariDisplayList = 0x0900;
constexpr uint16_t kAtariScreenAddress = 0x1010;
constexpr size_t kAtariSectorSize = 128;
constexpr size_t kAtariDiskSectors = 720;

// The boot program: the display list's address, the colour registers, the
// playfield switched on, then attract mode held off for ever.
std::vector<uint8_t> AtariBootProgram(uint8_t colour0, uint8_t colour1, uint8_t colour2, uint8_t colour4,
                                      uint8_t gprior) {
  std::vector<uint8_t> p;
  const auto store = [&p](uint8_t value, uint16_t address) {  // LDA #value; STA address
    p.insert(p.end(), {0xA9, value, 0x8D, uint8_t(address & 0xFF), uint8_t(address >> 8)});
  };
  store(uint8_t(kAtariDisplayList & 0xFF), 0x0230);  // SDLSTL
  store(uint8_t(kAtariDisplayList >> 8), 0x0231);
  store(colour0, 0x02C4);
  store(colour1, 0x02C5);
  store(colour2, 0x02C6);
  store(colour4, 0x02C8);
  store(gprior, 0x026F);
  store(0x22, 0x022F);  // SDMCTL: playfield DMA on, normal width
  const uint16_t loop = uint16_t(kAtariLoadAddress + 6 + p.size());
  p.insert(p.end(), {0xA9, 0x00, 0x85, 0x4D});  // LDA #0; STA ATRACT
  p.insert(p.end(), {0x4C, uint8_t(loop & 0xFF), uint8_t(loop >> 8)});
  return p;
}

// Three blank lines of eight, a mode line for every screen line (with a load
// memory scan at the first line and at the line that starts at 0x2000, so no
// line's data crosses a 4 KB boundary), then a jump back that waits for the
// vertical blank.
std::vector<uint8_t> AtariDisplayList(uint8_t anticLine, int32_t lines) {
  std::vector<uint8_t> list = {0x70, 0x70, 0x70};
  for (int32_t i = 0; i < lines; ++i) {
    const uint32_t address = kAtariScreenAddress + 40u * uint32_t(i);
    if (i == 0 || address == 0x2000) {
      list.push_back(uint8_t(anticLine | 0x40));
      list.push_back(uint8_t(address & 0xFF));
      list.push_back(uint8_t(address >> 8));
    } else {
      list.push_back(anticLine);
    }
  }
  list.push_back(0x41);
  list.push_back(uint8_t(kAtariDisplayList & 0xFF));
  list.push_back(uint8_t(kAtariDisplayList >> 8));
  return list;
}

// The Graphics 9 background: the hue of the palette's most saturated colour
// (the largest spread between its highest and lowest gun, the first of
// equals), its luminance 0.
uint8_t AtariGraphics9Hue(const std::vector<Rgb>& table, const Image& image) {
  int32_t best = -1;
  int32_t bestSpread = -1;
  for (size_t i = 0; i < image.palette.size(); ++i) {
    const Rgb c = image.palette[i];
    const int32_t spread = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
    if (spread > bestSpread) {
      best = int32_t(i);
      bestSpread = spread;
    }
  }
  return uint8_t(NearestAtari(table, image, best) & 0xF0);
}

}  // namespace atari8

int32_t AtariGraphicsMode(const Image& image) {
  const atari8::AtariMode* named = atari8::AtariModeNumbered(ModeNumberAfter(ScreenModeName(image), "Graphics"));
  if (named != nullptr && named->width == image.width && named->height == image.height) return named->number;
  for (const atari8::AtariMode& mode : atari8::kAtariModes)
    if (mode.width == image.width && mode.height == image.height) return mode.number;
  return -1;
}

bool WriteAtariScreen(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  const atari8::AtariMode* mode = atari8::AtariModeNumbered(AtariGraphicsMode(image));
  if (mode == nullptr) {
    error = ScreenSizeMessage("An Atari screen", "320 x 192, 160 x 192, 160 x 96 or 80 x 192 (Graphics 8, 15, 7, 9)",
                              image);
    return false;
  }
  ColourMap map{};
  if (mode->number == 9) {
    // Sixteen shades of one hue: each colour's luminance.
    const std::vector<Rgb> table = atari8::AtariTable();
    for (size_t i = 0; i < map.size(); ++i) map[i] = atari8::NearestAtari(table, image, int32_t(i)) & 0x0F;
  } else if (!MapToModeColours(image, 1 << mode->bits, nullptr, map, error)) {
    return false;
  }
  out = PackPixels(image, map, mode->bits);
  return true;
}

int32_t NearestAtariColour(const Image& image, int32_t paletteIndex) {
  return atari8::NearestAtari(atari8::AtariTable(), image, paletteIndex);
}

std::array<uint8_t, 4> AtariColourRegisters(const Image& image) {
  const std::vector<Rgb> table = atari8::AtariTable();
  return {atari8::NearestAtari(table, image, 0), atari8::NearestAtari(table, image, 1),
          atari8::NearestAtari(table, image, 2), atari8::NearestAtari(table, image, 3)};
}

bool WriteAtariBootDisk(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  std::vector<uint8_t> screen;
  if (!WriteAtariScreen(image, screen, error)) return false;
  const atari8::AtariMode& mode = *atari8::AtariModeNumbered(AtariGraphicsMode(image));
  const int32_t lines = mode.number == 7 ? 96 : 192;

  const std::array<uint8_t, 4> r = AtariColourRegisters(image);
  const bool mono = mode.number == 8;
  uint8_t colour4 = r[0];
  uint8_t gprior = 0;
  if (mode.number == 9) {
    colour4 = atari8::AtariGraphics9Hue(atari8::AtariTable(), image);
    gprior = 0x40;
  }
  const std::vector<uint8_t> program =
      atari8::AtariBootProgram(r[1], mono ? r[1] : r[2], mono ? r[0] : r[3], colour4, gprior);
  const std::vector<uint8_t> displayList = atari8::AtariDisplayList(mode.anticLine, lines);

  const size_t screenOffset = atari8::kAtariScreenAddress - atari8::kAtariLoadAddress;
  const size_t size = screenOffset + screen.size();
  const size_t sectors = (size + atari8::kAtariSectorSize - 1) / atari8::kAtariSectorSize;
  if (sectors >= 256) {
    error = "The picture is too big to boot.";
    return false;
  }
  std::vector<uint8_t> boot(size, 0);
  boot[0] = 0;  // boot flags
  boot[1] = uint8_t(sectors);
  boot[2] = uint8_t(atari8::kAtariLoadAddress & 0xFF);
  boot[3] = uint8_t(atari8::kAtariLoadAddress >> 8);
  const uint16_t init = atari8::kAtariProgramAddress + atari8::kAtariProgramSize;  // the RTS after the program
  boot[4] = uint8_t(init & 0xFF);
  boot[5] = uint8_t(init >> 8);
  std::copy(program.begin(), program.end(), boot.begin() + (atari8::kAtariProgramAddress - atari8::kAtariLoadAddress));
  boot[init - atari8::kAtariLoadAddress] = 0x60;
  std::copy(displayList.begin(), displayList.end(),
            boot.begin() + (atari8::kAtariDisplayList - atari8::kAtariLoadAddress));
  std::copy(screen.begin(), screen.end(), boot.begin() + std::ptrdiff_t(screenOffset));
  out = AtrBootDisk(boot);
  return true;
}

std::vector<uint8_t> AtrBootDisk(const std::vector<uint8_t>& sectors) {
  const size_t whole =
      (sectors.size() + atari8::kAtariSectorSize - 1) / atari8::kAtariSectorSize * atari8::kAtariSectorSize;
  const size_t size = std::max(whole, atari8::kAtariDiskSectors * atari8::kAtariSectorSize);
  const size_t paragraphs = size / 16;
  std::vector<uint8_t> out(16 + size, 0);
  out[0] = 0x96;
  out[1] = 0x02;
  out[2] = uint8_t(paragraphs & 0xFF);
  out[3] = uint8_t(paragraphs >> 8 & 0xFF);
  out[4] = uint8_t(atari8::kAtariSectorSize & 0xFF);
  out[5] = uint8_t(atari8::kAtariSectorSize >> 8);
  out[6] = uint8_t(paragraphs >> 16 & 0xFF);
  std::copy(sectors.begin(), sectors.end(), out.begin() + 16);
  return out;
}

}  // namespace qrl::exporter
