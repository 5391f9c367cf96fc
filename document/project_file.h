#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/byte_io.h"
#include "document/document.h"
#include "document/session_state.h"

namespace qrl {

// The version every project file is written in; the reader reads 0 to this.
constexpr uint32_t kProjectVersion = 66;

// Writes the document, and the canvas state when `state` is given, as a
// project file into `out` (replacing what it held). False, with `out` and
// the document untouched, only when the file cannot keep the document whole:
// a copper change below line 65,535 (CopperSaveRefusal gives the sentence).
bool WriteProject(const Document& doc, std::vector<uint8_t>& out, std::string& error,
                  const SavedSessionState* state = nullptr);

// The same file, put into `out` as it is made (the same bytes whether `out`
// gathers them in memory or streams them to a file).
void WriteProject(const Document& doc, ByteSink& out, const SavedSessionState* state = nullptr);

// Saves the project file through the safe file writer (WriteFileSafely), a
// run at a time straight from the document's planes: no copy of the whole
// file is made, and the few working megabytes are kept for the next save.
// False with the safe writer's sentence in `error`, or with the copper's when
// a change lies below line 65,535 (nothing is written then).
bool SaveProjectFile(const std::filesystem::path& path, const Document& doc, std::string& error,
                     const SavedSessionState* state = nullptr);

// Reads a project file. Returns the document, or null with a whole sentence
// in `error` ("This is not a Quorel file.", "The file is damaged (...)." and
// so on). Never crashes or allocates beyond the file's own size on damaged
// input. When `state` is given and the file has a session-state block
// (version 3 on), it is filled after a successful read; on failure it is left
// as given.
std::unique_ptr<Document> ReadProject(const std::vector<uint8_t>& bytes, std::string& error,
                                      SavedSessionState* state = nullptr);
// The same from a reader at the start of a file.
std::unique_ptr<Document> ReadProject(ByteReader& in, std::string& error, SavedSessionState* state = nullptr);

// Opens a project file and reads it as ReadProject does, with every check
// and message, reading the pixels straight into the planes that keep them,
// the planes of a block on every thread of the worker pool at once: nothing
// beyond the document and a window of 64 KB is allocated, and no more than
// the file's own size on damaged input. Fails with "Could not
// open the file." (missing, a folder, not a plain file) or "Could not read
// the file." (a read error, or the file cut short while it is read).
std::unique_ptr<Document> ReadProjectFile(const std::filesystem::path& path, std::string& error,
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
// The same with these colour numbers in the background layer when they are
// the picture's size.
std::unique_ptr<Document> DocumentFromImage(int32_t width, int32_t height, std::vector<uint8_t> numbers);
// The same as a true-colour picture of these colours (MakeTrueColourDocument).
std::unique_ptr<Document> TrueColourDocumentFromImage(int32_t width, int32_t height, std::vector<uint32_t> rgba);

}  // namespace qrl
