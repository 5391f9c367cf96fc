// Ame's and Tame's maps in the registry: several files named after each
// other, read together by the program (MapModule::OpenAmigaMap) when one of them has
// the others it needs beside it.
#include <string>

#include "export/amiga_map_files.h"
#include "formats/entries.h"

namespace qrl {

FileFormat AmigaMapFileFormat() {
  FileFormat f;
  f.name = "Ame / Tame map";
  f.content = FileContent::MapFileSet;
  f.extensions = {".chr", ".inf", ".map", ".blk", ".dat"};
  f.kind = "Ame / Tame map";
  f.dialogLabel = "Ame / Tame map (*.chr, *.inf, *.map, *.blk, *.dat)";
  f.inOpenList = true;
  f.owns = [](const std::filesystem::path& path) { return FindAmigaMapFiles(path); };
  return f;
}

}  // namespace qrl
