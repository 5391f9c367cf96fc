// The program's own project file (".qrx").
#include "document/picture_document.h"
#include "document/project_file.h"
#include "formats/entries.h"
#include "formats/file_kinds.h"
#include "formats/registry.h"

namespace qrl {

FileFormat ProjectFileFormat() {
  FileFormat f;
  f.name = "Quorel project";
  f.content = FileContent::Project;
  f.inOpenList = true;
  f.inSaveAsList = true;
  f.extensions = {".qrx"};
  f.kind = "Quorel project";
  f.magic = {{0, "QORL"}};
  f.largestSide = Document::kMaxSide;  // opened at most 4096 a side, made smaller with a note
  f.readFile = [](const std::filesystem::path& path, ReadResult& out) {
    out.document = OpenProjectFile(path, out.error, &out.state, &out.note, &out.madeSmaller);
    return out.document != nullptr;
  };
  f.readBytes = [](const std::vector<uint8_t>& bytes, ReadResult& out) {
    out.document = ReadProject(bytes, out.error, &out.state);
    return out.document != nullptr;
  };
  f.write = [](const std::filesystem::path& path, const WriteSource& source, std::string& error) {
    if (!source.document) {
      error = "There is no picture to save.";
      return false;
    }
    return SaveProjectFile(path, *source.document, error, source.state);
  };
  return f;
}

const FileFormat& ProjectFormat() {
  // The program's own kind is there for whoever asks first.
  RegisterCanvasFileKinds();
  for (const FileFormat& f : FileFormats())
    if (f.content == FileContent::Project) return f;
  static const FileFormat unregistered = ProjectFileFormat();
  return unregistered;
}

}  // namespace qrl
