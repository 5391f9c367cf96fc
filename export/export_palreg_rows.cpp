/*
 * Wraps the CGA and Enterprise screen encoders in the common Encoder form, binding the header
 * choice or dropping the mismatch count. The warning runs the same Enterprise encoder into a
 * scratch buffer and keeps just that count.
 */
#include "export/export_palreg_rows.h"

#include "retro/palette_register_screens.h"

namespace qrl::exporter {

Encoder CgaScreenEncoder(bool withHeader) {
  return [withHeader](const Image& image, std::vector<uint8_t>& out, std::string& error) {
    return WriteCgaScreen(image, withHeader, out, error);
  };
}

Encoder EnterpriseScreenEncoder() {
  return [](const Image& image, std::vector<uint8_t>& out, std::string& error) {
    int32_t mismatches = 0;
    return WriteEnterpriseScreen(image, out, mismatches, error);
  };
}

std::vector<std::string> WarnEnterpriseBias(const ExportSource& source) {
  if (source.document == nullptr) return {};
  const Image image(source.document, source.layerMask, source.paletteSet);
  std::vector<uint8_t> scratch;
  std::string error;
  int32_t mismatches = 0;
  // A refusal gives no warning, because the encoder itself reports it when the row is written.
  if (!WriteEnterpriseScreen(image, scratch, mismatches, error) || mismatches <= 0) return {};
  return {std::to_string(mismatches) + (mismatches == 1 ? " of colours 8-15 isn't" : " of colours 8-15 aren't") +
          " in FIXBIAS's block of eight (colour 8 sets the block; 9-15 must be the next seven of the 256), so "
          "they'll show differently. Make colours 8-15 a block from the Enterprise's 256, or use colours 0-7."};
}

}  // namespace qrl::exporter
