#pragma once
// What the rows of the palette-register screens bind beyond a plain encoder:
// the CGA screen with or without its BSAVE header, the Enterprise screen with
// its count of colours FIXBIAS can't show dropped, and the Enterprise row's
// warning about those colours.
#include <string>
#include <vector>

#include "export/export_source.h"
#include "retro/image.h"

namespace qrl::exporter {

// WriteCgaScreen with the BSAVE header given or left out.
Encoder CgaScreenEncoder(bool withHeader);
// WriteEnterpriseScreen without its mismatch count.
Encoder EnterpriseScreenEncoder();

// The Enterprise row's checker: one sentence when the picture uses colours
// 8-15 that aren't the block of eight FIXBIAS (set by colour 8) gives, so
// they would show differently; nothing when they are, or when the screen
// can't be written at all.
std::vector<std::string> WarnEnterpriseBias(const ExportSource& source);

}  // namespace qrl::exporter
