#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/session_state.h"

namespace qrl {

// The version every project file is written in; the reader reads 0 to this.
constexpr uint32_t kProjectVersion = 63;

// Writes the document, and the canvas state when `state` is given, as a
// project file into `out` (replacing what it held). Every document can be
// written: always returns true and leaves `error` untouched.
bool WriteProject(const Document& doc, std::vector<uint8_t>& out, std::string& error,
                  const SavedSessionState* state = nullptr);

// Reads a project file. Returns the document, or null with a whole sentence
// in `error` ("This is not a Quorel file.", "The file is damaged (...)." and
// so on). Never crashes or allocates beyond the file's own size on damaged
// input. When `state` is given and the file has a session-state block
// (version 3 on), it is filled after a successful read; on failure it is left
// as given.
std::unique_ptr<Document> ReadProject(const std::vector<uint8_t>& bytes, std::string& error,
                                      SavedSessionState* state = nullptr);

// Reads a whole file into `out` (ReadFileBytes of safe_file.h). False with
// "Could not open the file.", "Could not read the file." or, for a pipe or a
// device, which is refused without waiting on it, "Could not open the file.
// It is a pipe or a device, not a file."; an empty file gives true and no bytes.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out,
                   std::string& error);

// A blank document for a picture being imported: the first built-in machine,
// a screen mode "Imported image" of width x height, one-by-one pixels, up to
// 256 colours and no colour cells.
std::unique_ptr<Document> DocumentFromImage(int32_t width, int32_t height);

}  // namespace qrl
