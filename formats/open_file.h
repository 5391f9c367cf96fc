#pragma once
// Opening files as documents: the one entry point for everything that
// becomes a canvas (projects, PNG pictures and the other picture kinds). The
// reader is the registry's entry for the file's extension.
#include <filesystem>
#include <memory>
#include <string>

#include "document/document.h"
#include "document/session_state.h"

namespace qrl {

// Opens a file as a new document by its extension (OpenFileByExtension) and
// keeps the colours it opened with (RememberOpenedPalette). `state` receives
// a project's saved canvas state and may be null; `note` receives a remark
// for the user (a picture made smaller, a report on the colours) and may be
// null; `madeSmaller`, when given, says whether the picture or project was
// made smaller to fit (the note then says so first). Empty, with one
// sentence in `error`, on failure.
std::unique_ptr<Document> OpenDocumentFile(const std::filesystem::path& path, std::string& error,
                                           SavedSessionState* state, std::string* note,
                                           bool* madeSmaller = nullptr);

// The kinds of picture file the registry's readers open, for the sentences
// that name them.
inline constexpr const char* kOpenedKinds =
    "PNG, GIF, JPEG, TIFF, WebP, HEIC, BMP, PCX, TGA, PPM, PGM, IFF and Degas pictures, and Spectrum, Next and C64 "
    "files";

// Reads the file with the reader of the registry's first picture or project
// format that lists its lower-cased extension (".png", ".qrx", the simple
// pictures, the library pictures, the retro machines' files), and anything
// else through ExtraPictureReader when one is installed. Without it, unknown
// kinds fail with "Quorel can open .qrx projects; " + kOpenedKinds + ".":
// "Quorel can open .qrx projects; PNG, GIF, JPEG, TIFF, WebP, HEIC, BMP, PCX,
// TGA, PPM, PGM, IFF and Degas pictures, and Spectrum, Next and C64 files."
std::unique_ptr<Document> OpenFileByExtension(const std::filesystem::path& path, std::string& error,
                                              SavedSessionState* state, std::string* note,
                                              bool* madeSmaller = nullptr);

}  // namespace qrl
