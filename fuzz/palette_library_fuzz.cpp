// The palette library's reader on any bytes, and its four format readers in
// both ways of reading (the first byte picks which). A refused file gets a
// sentence and no colours; a palette that was read holds 1 to 4,096 colours
// (at most 256 when imported), and the files the library writes of it in each
// format read back as the same colours.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "palette/palette_file.h"

namespace {

using namespace qrl;

void CheckRefusal(bool ok, const std::vector<Rgb>& colours, const std::string& error) {
  if (!ok && (error.empty() || !colours.empty())) fuzz::Fail("a refused palette has a sentence and no colours", error);
}

}  // namespace

QRL_FUZZ_TARGET(palette_library_fuzz) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const uint8_t pick = data[0] % 5;
  std::vector<Rgb> colours;
  std::string name, error;
  if (pick != 0) {
    const PaletteReading how = data[0] & 0x80 ? PaletteReading::Import : PaletteReading::Whole;
    bool ok = false;
    switch (pick) {
      case 1: ok = ReadJascPalette(bytes, how, colours, error); break;
      case 2: ok = ReadGimpPalette(bytes, how, colours, name, error); break;
      case 3: ok = ReadHexPalette(bytes, how, colours, error); break;
      default: ok = ReadAdobeColourTable(bytes, how, colours, error); break;
    }
    CheckRefusal(ok, colours, error);
    const size_t most = how == PaletteReading::Import ? 256 : kMaxPaletteFileColours;
    if (ok && colours.size() > most) fuzz::Fail("a palette keeps within its most colours", std::to_string(colours.size()));
    return 0;
  }
  const bool ok = ReadPaletteBytes(bytes, colours, name, error);
  CheckRefusal(ok, colours, error);
  if (!ok) return 0;
  if (colours.empty() || colours.size() > kMaxPaletteFileColours)
    fuzz::Fail("a palette that was read has 1 to 4,096 colours", std::to_string(colours.size()));
  for (const char* extension : {".pal", ".gpl", ".hex", ".act"}) {
    if (std::string_view(extension) == ".act" && colours.size() > 256) continue;
    const std::string file = PaletteFileBytes(colours, name, std::string("palette") + extension);
    std::vector<Rgb> back;
    std::string backName;
    if (!ReadPaletteBytes(file, back, backName, error))
      fuzz::Fail(std::string("a written ") + extension + " palette reads back", error);
    if (back != colours) fuzz::Fail(std::string("a written ") + extension + " palette reads back as its colours", file);
  }
  return 0;
}
