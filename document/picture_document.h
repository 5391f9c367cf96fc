#pragma once
// Files made into documents: projects made to fit, and the PNG reader itself
// (formats/ chooses among the readers). Pictures made from files are at most
// 4096 x 4096 pixels: bigger pictures and projects are made smaller, with a
// note.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/decoded_image.h"
#include "document/document.h"
#include "document/session_state.h"

namespace qrl {

// Opens a project file (ReadProjectFile) with its path set; one wider or
// taller than 4096 is made smaller, every layer and frame, with `changed` set,
// the selection in `state` dropped, `madeSmaller` set and a note saying so.
std::unique_ptr<Document> OpenProjectFile(const std::filesystem::path& path, std::string& error,
                                          SavedSessionState* state, std::string* note, bool* madeSmaller);

// Opens a PNG file: DecodePng, or for one wider or taller than 4096
// ReadPngMadeToFit, which shrinks it row by row, with ShrinkBigPicture's
// checks, messages, note and result.
std::unique_ptr<Document> OpenPngFile(const std::filesystem::path& path, std::string& error, std::string* note,
                                      bool* madeSmaller);

// Reads a PNG file whole and makes a document of it: a palette PNG keeps its
// colour numbers exactly, its palette and its first fully see-through entry
// as the see-through colour (0 when none); other PNGs become true-colour
// documents or palette documents as the picture-import options say. The
// header is checked before anything is decoded. Fails with "Not a valid PNG:
// " or "PNG decoding failed: " followed by LodePNG's text, "The image is too
// large. The maximum size is 4096 x 4096.", or the file reader's message.
std::unique_ptr<Document> DecodePng(const std::filesystem::path& path, std::string& error, std::string* note);
// The same from the file's bytes.
std::unique_ptr<Document> DecodePngBytes(const std::vector<uint8_t>& bytes, std::string& error, std::string* note);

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
