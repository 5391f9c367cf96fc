#pragma once
// The BBC Micro and Oric rows' own pieces: the boot disk's writer, the
// screen encoder the Oric row uses, and the warnings of teletext pictures
// and of Oric cells that show as background.
#include <filesystem>
#include <string>
#include <vector>

#include "export/export_source.h"
#include "retro/image.h"

namespace qrl {

// "BBC disk that shows it (.ssd)": WriteBbcDisk with the disk named by the
// file.
ExportWriter BbcDiskRowWriter();

namespace exporter {

// The BBC disk's title for a file: its stem as UTF-8, ASCII letters in
// capitals, cut to its first 12 bytes.
std::string BbcDiskTitle(const std::filesystem::path& path);

// WriteOricScreen without the count of cells it lost.
Encoder OricScreenRowEncoder();

// One sentence when an 80 x 75 (teletext) picture has characters teletext
// draws differently; nothing for any other picture.
std::vector<std::string> WarnTeletext(const ExportSource& source);
// One sentence when Oric cells show as background where a change of colour
// is drawn.
std::vector<std::string> WarnOricCells(const ExportSource& source);

}  // namespace exporter
}  // namespace qrl
