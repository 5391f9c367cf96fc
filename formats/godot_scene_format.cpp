// Godot 4 scenes in the registry: a scene's map layers read into a map
// record, which the application opens as tile-set pictures and a map canvas.
// Never written here: saving a Godot scene writes its pictures beside it.
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "export/picture_readers.h"
#include "formats/entries.h"
#include "interchange/godot_scene.h"

namespace qrl {

FileFormat GodotSceneFileFormat() {
  FileFormat f;
  f.name = "Godot scene";
  f.content = FileContent::TileMap;
  f.extensions = {".tscn"};
  f.kind = "Godot scene";
  f.inOpenList = true;
  f.refusal = [](const std::string&, const std::string& error) {
    return error.empty() ? std::string("The scene couldn't be read.") : error;
  };
  f.readFile = [](const std::filesystem::path& path, ReadResult& out) {
    std::error_code failed;
    std::filesystem::path full = std::filesystem::absolute(path, failed);
    if (failed) full = path;
    // The disk, with pictures measured by the program's own readers.
    GodotFiles files = GodotDiskFiles();
    files.pictureSize = [](const std::filesystem::path& picturePath, int32_t& width, int32_t& height,
                           std::string& error) {
      DecodedImage picture;
      if (!ReadBuiltInPicture(picturePath, picture, error)) return false;
      width = picture.width;
      height = picture.height;
      return true;
    };
    return LoadGodotScene(full, out.map, out.error, files);
  };
  // Bytes alone have no folder: no tile set file or picture the scene names
  // is found (each a note), and nothing is read from the disk.
  f.readBytes = [](const std::vector<uint8_t>& bytes, ReadResult& out) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ReadGodotSceneText(text, std::filesystem::path(), out.map, out.error, GodotFiles());
  };
  return f;
}

}  // namespace qrl
