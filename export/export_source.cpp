#include "export/export_source.h"

#include <sys/stat.h>

#include <system_error>

#include "base/utf8.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

const char* const kExportReplaceFailed = "Could not replace the existing file. It may be open in another program.";

// A file nobody may write to (no write bit at all) is read-only, and an
// export doesn't put a new file in its place; the rename alone would, since
// replacing a name asks only for the folder's permission.
bool ExportTargetReadOnly(const std::filesystem::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool WriteFileViaTemp(const std::filesystem::path& path, const std::vector<uint8_t>& data, std::string& error) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  // The temporary file is itself written whole or not at all, flushed to the
  // disk before it takes the target's place.
  // Its sentence is the one a save gives for the same fault (a full disk,
  // a missing folder).
  if (!WriteFileSafely(temp, data, error)) return false;
  std::error_code ec;
  if (ExportTargetReadOnly(path)) {
    ec = std::make_error_code(std::errc::permission_denied);
  } else {
    std::filesystem::rename(temp, path, ec);
  }
  if (ec) {
    std::filesystem::remove(temp, ec);
    error = kExportReplaceFailed;
    return false;
  }
  return true;
}

std::string SymbolNameFromPath(const std::filesystem::path& path) {
  const std::string stem = PathToUtf8(path.stem());
  std::string symbol;
  symbol.reserve(stem.size());
  for (size_t i = 0; i < stem.size();) {
    const unsigned char c = static_cast<unsigned char>(stem[i]);
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (letterOrDigit) {
      symbol += char(c);
      ++i;
      continue;
    }
    // Every other character becomes one "_" for each of its UTF-16 units: a
    // character past U+FFFF (four UTF-8 bytes) takes two. A byte that is not
    // UTF-8 counts as one character.
    const size_t length = ValidUtf8Length(stem, i);
    symbol += length == 4 ? "__" : "_";
    i += length == 0 ? 1 : length;
  }
  if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9')) symbol = "image_" + symbol;
  return symbol;
}

int32_t SourceKindFromExtension(const std::filesystem::path& path) {
  std::string extension = PathToUtf8(path.extension());
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  if (extension == ".h" || extension == ".c" || extension == ".hpp") return 1;
  if (extension == ".asm" || extension == ".s" || extension == ".inc" || extension == ".z80") return 2;
  return 0;
}

}  // namespace qrl
