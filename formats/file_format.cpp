/*
 * Matches a file against one format's record, by its opening bytes or by its path and extension,
 * and builds the format's row for file dialogs.
 */
#include "formats/file_format.h"

#include <algorithm>

namespace qrl {

bool FileFormat::Recognises(const uint8_t* data, size_t size) const {
  for (const FileMagic& m : magic) {
    // The offset is checked before the unsigned subtraction, which would wrap for a file shorter
    // than the offset. Empty magic is skipped because it would match everything.
    if (m.bytes.empty() || size < m.offset || size - m.offset < m.bytes.size()) continue;
    // The cast matters where char is signed: a magic byte of 0x89 would compare as -119, not 137.
    if (std::equal(m.bytes.begin(), m.bytes.end(), data + m.offset,
                   [](char a, uint8_t b) { return uint8_t(a) == b; }))
      return true;
  }
  return false;
}

bool FileFormat::OpensPath(const std::filesystem::path& path, const std::string& extension) const {
  if (HasExtension(extension)) return !owns || owns(path);
  return owns && !extension.empty() &&
         std::find(sharedExtensions.begin(), sharedExtensions.end(), extension) != sharedExtensions.end() &&
         owns(path);
}

bool FileFormat::HasExtension(const std::string& extension) const {
  return !extension.empty() && std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

FileFilter FileFormat::Filter() const {
  FileFilter f;
  for (const std::string& e : extensions) f.patterns += (f.patterns.empty() ? "*" : ";*") + e;
  f.label = dialogLabel.empty() ? kind + " (" + f.patterns + ")" : dialogLabel;
  return f;
}

}  // namespace qrl
