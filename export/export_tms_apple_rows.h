#pragma once
// The TMS9918 and Apple II rows' own pieces: the TMS9918 encoders whose two
// tables the rows write one after the other, the MSX tape's writer (which
// names the file on tape after the chosen file), and the warning of the
// Apple II hi-res row about colours on columns where they can't show.
#include "export/export_source.h"
#include "retro/image.h"

namespace qrl {

// The Graphics II pattern table, then its colour table (6,144 + 6,144 bytes).
exporter::Encoder TmsScreenEncoder();
// The sprite patterns (32 bytes a sprite), then a colour byte a sprite.
exporter::Encoder TmsSpritesEncoder();
// The multicolour pattern table (1,536 bytes), then its name table (768).
exporter::Encoder TmsMulticolourEncoder();

// "MSX tape that shows it (.cas)": the name on tape is the path's stem as
// UTF-8, ASCII letters in capitals, cut to its first six bytes.
ExportWriter MsxTapeRowWriter();

namespace exporter {

// The name an MSX tape gives its file for this path.
std::string MsxTapeName(const std::filesystem::path& path);

// The Apple II hi-res row's warning: one sentence when some coloured pixels
// lie on columns where their colour can't show; none otherwise, nor for a
// picture the encoder can't take.
std::vector<std::string> WarnAppleColumns(const ExportSource& source);

}  // namespace exporter
}  // namespace qrl
