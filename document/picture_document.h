#pragma once
// Opening files as documents: the one entry point for everything that
// becomes a canvas (projects, PNG pictures and the other picture kinds), and
// the PNG reader itself. Pictures made from files are at most 4096 x 4096
// pixels: bigger pictures and projects are made smaller, with a note.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/decoded_image.h"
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

// Chooses the reader by the lower-cased extension: ".png" (DecodePng, or for
// one wider or taller than 4096 ReadPngMadeToFit, which shrinks it row by
// row, with ShrinkBigPicture's checks, messages, note and result),
// ".qrx" (ReadProject; a project wider or taller than 4096 is made smaller,
// every layer and frame, with `changed` set), the retro machines' files
// (OpenNativeFile), the simple formats (ReadSimplePicture), and anything else
// through PlatformPictureReader when one is installed. Without it, unknown
// kinds fail with "Quorel can open .qrx projects, .png and .gif images, IFF
// pictures, and Spectrum, Next and C64 files."
std::unique_ptr<Document> OpenFileByExtension(const std::filesystem::path& path, std::string& error,
                                              SavedSessionState* state, std::string* note,
                                              bool* madeSmaller = nullptr);

// Reads a PNG file whole and makes a document of it: a palette PNG keeps its
// colour numbers exactly, its palette and its first fully see-through entry
// as the see-through colour (0 when none); other PNGs become true-colour
// documents or palette documents as the picture-import options say. The
// header is checked before anything is decoded. Fails with "Not a valid PNG:
// " or "PNG decoding failed: " followed by LodePNG's text, "The image is too
// large. The maximum size is 4096 x 4096.", or the file reader's message.
std::unique_ptr<Document> DecodePng(const std::filesystem::path& path, std::string& error, std::string* note);

// Makes a palette document of 32-bit pixels (4 bytes a pixel: red, green,
// blue, alpha) when they hold at most 256 colours, the see-through one
// (entry 0, black, for pixels with alpha below 128) included; otherwise hands
// them to PictureToDocument with the picture-import options. Fails with "The
// image is empty or too large. The maximum size is 4096 x 4096." for a size
// outside 1..4096 or too few bytes.
std::unique_ptr<Document> DocumentFromPixels(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                                             std::string& error, std::string* note);

// Makes a document of a decoded picture through PictureToDocument, first
// shrinking one with a side above 4096 and saying so in `note`.
std::unique_ptr<Document> ShrinkBigPicture(DecodedImage picture, std::string& error, std::string* note,
                                           bool* madeSmaller = nullptr);

}  // namespace qrl
