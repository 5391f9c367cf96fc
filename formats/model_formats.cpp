// 3D models in the registry: read through ReadModelFile, with the files a
// model names (material libraries, textures, glTF buffers) taken from the
// model's own folder.
#include <string>

#include "formats/entries.h"
#include "formats/file_kinds.h"
#include "model3d/read_model.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

// Names are taken as the model writes them, relative to its folder; a name
// that climbs out of it ("..") or is absolute is refused.
ModelFileReader FilesBeside(const std::filesystem::path& model) {
  const std::filesystem::path folder = model.parent_path();
  return [folder](const std::string& name, std::vector<uint8_t>& bytes) {
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/' || name.front() == '\\')
      return false;
    std::string error;
    return ReadFileBytes(folder / name, bytes, error);
  };
}

FileFormat ModelFormat(const std::string& name, const std::string& extension, const std::string& magic) {
  FileFormat f;
  f.name = name;
  f.content = FileContent::Model;
  f.extensions = {extension};
  f.kind = name;
  if (!magic.empty()) f.magic = {FileMagic{0, magic}};
  f.readFile = [extension](const std::filesystem::path& path, ReadResult& out) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, out.error)) return false;
    return ReadModelFile(bytes, extension, FilesBeside(path), out.model, out.error);
  };
  // Bytes alone have no folder: the files a model names are not found.
  f.readBytes = [extension](const std::vector<uint8_t>& bytes, ReadResult& out) {
    return ReadModelFile(bytes, extension, {}, out.model, out.error);
  };
  return f;
}

}  // namespace

void AddModelFileFormats(std::vector<FileFormat>& formats) {
  formats.push_back(ModelFormat("STL model", ".stl", ""));
  formats.push_back(ModelFormat("Wavefront OBJ model", ".obj", ""));
  formats.push_back(ModelFormat("glTF model", ".gltf", ""));
  formats.push_back(ModelFormat("GLB model", ".glb", "glTF"));
  formats.push_back(ModelFormat("MagicaVoxel model", ".vox", "VOX "));
}

std::vector<FileFormat> ModelFileKinds() {
  std::vector<FileFormat> kinds;
  AddModelFileFormats(kinds);
  return kinds;
}

void RegisterModelFileKinds() {
  static std::once_flag once;
  RegisterKindsOnce(once, ModelFileKinds);
}

}  // namespace qrl
