#pragma once
// An Amiga HAM picture as an IFF ILBM file.
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "machines/ham.h"

namespace qrl::exporter {

// Appends four bytes, most significant first.
void WriteBigEndian32(std::vector<uint8_t>& bytes, uint32_t value);

// FORM ILBM with BMHD, CMAP, CAMG (the HAM bit) and BODY of the RGBA picture
// encoded as HAM6 or HAM8. `base` is in and out as for EncodeHam (empty: the
// colours are chosen). "The picture is empty or too large for HAM." outside
// 1..4096 a side.
bool WriteHamIlbm(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8, int32_t aspectX,
                  int32_t aspectY, std::vector<uint8_t>& out, std::string& error, std::vector<Rgb>& base,
                  const HamOptions& options);

}  // namespace qrl::exporter
