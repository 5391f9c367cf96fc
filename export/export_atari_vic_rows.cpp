/*
 * Lays out encoded Atari and VIC-20 screens as export bytes. Both the Atari writer and the VIC-20
 * warning build an Image from the source's document, layer mask and palette set and let an encoder
 * accept or refuse it. A refusal stops the writer with the encoder's error text but gives no
 * warning.
 */
#include "export/export_atari_vic_rows.h"

#include <array>

#include "retro/atari8_encoders.h"
#include "retro/vic20_encoder.h"

namespace qrl::exporter {

bool WriteAtariRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes, bool&,
                   std::string& error) {
  if (source.document == nullptr) {
    error = "No image open.";
    return false;
  }
  const Image image(source.document, source.layerMask, source.paletteSet);
  std::vector<uint8_t> screen;
  if (!WriteAtariScreen(image, screen, error)) return false;
  const int32_t kind = SourceKindFromExtension(path);
  const std::string symbol = SymbolNameFromPath(path);
  bytes = WriteDataText(screen, kind, symbol, "Atari screen, 40 bytes a line");
  // Kind 0 is the raw screen, which has no place for the registers.
  if (kind != 0) {
    const std::array<uint8_t, 4> registers = AtariColourRegisters(image);
    const std::vector<uint8_t> colours =
        WriteDataText(std::vector<uint8_t>(registers.begin(), registers.end()), kind, symbol + "_colours",
                      "Colour registers: 712 (background), 708, 709, 710");
    bytes.insert(bytes.end(), colours.begin(), colours.end());
  }
  return true;
}

bool WriteVic20ScreenBytes(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  // Emptied before encoding, so a refused picture leaves no bytes from an earlier call.
  out.clear();
  Vic20Screen screen;
  if (!WriteVic20Screen(image, screen, error)) return false;
  out = screen.screenCodes;
  out.insert(out.end(), screen.colourRam.begin(), screen.colourRam.end());
  // With 506 codes and 506 colour bytes before them, the registers land at offsets 1012 and 1013,
  // and the characters start at 1014.
  out.push_back(screen.register36879);
  out.push_back(screen.register36878);
  out.insert(out.end(), screen.characters.begin(), screen.characters.end());
  return true;
}

std::vector<std::string> WarnVic20Cells(const ExportSource& source) {
  if (source.document == nullptr) return {};
  Vic20Screen screen;
  std::string error;
  if (!WriteVic20Screen(Image(source.document, source.layerMask, source.paletteSet), screen, error) ||
      screen.lostCells <= 0)
    return {};
  return {std::to_string(screen.lostCells) + (screen.lostCells == 1 ? " character cell has" : " character cells have") +
          " colours the VIC-20 can't show there (one colour of its own, 0-7, besides the screen's), so they're "
          "drawn as near as possible."};
}

}  // namespace qrl::exporter
