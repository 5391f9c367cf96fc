#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qrl {

// Writes `bytes` to `path` so that the file is never left half-written: the
// bytes go to the path with ".tmp" appended, are flushed to the disk, and the
// temporary file is then renamed over the target (the target keeps its
// permission bits). Returns true when the target now holds exactly the bytes.
// On failure the old file, if any, is left whole, the temporary file is
// removed, and `error` is one of:
//   "Could not create the file. Check the folder exists and is writable."
//   "Could not write the file. The disk may be full."
//   "Could not replace the existing file. It may be open in another program."
bool WriteFileSafely(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                     std::string& error);

// The same for text (or any bytes held in a string).
bool WriteFileSafely(const std::filesystem::path& path, std::string_view bytes,
                     std::string& error);

// Writes one run of bytes to the file being made; false once writing has
// failed (every later run is then refused at once).
using WriteRun = std::function<bool(const uint8_t* data, size_t size)>;

// The same for bytes made while the file is written: `produce` hands them
// over through the WriteRun it is given, in as many runs as it likes, so
// that no copy of the whole file need exist. The file is then flushed and
// renamed as above; a run that fails gives "Could not write the file. The
// disk may be full."
bool WriteFileSafely(const std::filesystem::path& path,
                     const std::function<void(const WriteRun& write)>& produce, std::string& error);

}  // namespace qrl
