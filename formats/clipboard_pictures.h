#pragma once
// Pictures on the system clipboard (platform/clipboard.h) in the forms of the
// registry's picture formats that other programs know by a type (mimeType)
// and that read and write RGBA bytes: today PNG ("image/png"), then BMP
// ("image/bmp"), in the registry's order, which is also the order pasting
// prefers. A format registered so is copied and pasted with no change here.
// Pixels are RGBA, 8 bits a channel, rows from the top, no padding.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/file_format.h"
#include "platform/clipboard.h"

namespace qrl {

// The picture formats of the clipboard, in the registry's order.
std::vector<const FileFormat*> ClipboardPictureFormats();

// Their types, the order pasting asks for them.
std::vector<std::string> ClipboardPictureTypes();

// The picture in each of those forms, written by its format; a form its
// writer refuses is left out. Empty for a zero size or fewer than
// width x height x 4 bytes.
std::vector<ClipboardForm> ClipboardPictureForms(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);

// Reads a form with the reader of the format of its type, refusing a side
// above kClipboardMaxSide from the header. False with a sentence in `error`
// (damaged, too large), or with none for a type no format has.
bool ReadClipboardPicture(const ClipboardForm& form, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height,
                          std::string& error);

// Puts the picture on the clipboard in every form. False for a zero size, too
// few bytes, or no display to talk to.
bool PutClipboardImage(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);

// Reads a picture from the clipboard, in the first form its owner offers.
// False when there is none (`error` empty) or when the one offered cannot be
// taken (`error` holds the sentence: damaged, or larger than
// kClipboardMaxSide a side, which is checked from its header before any
// pixels are made).
bool GetClipboardImage(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height, std::string& error);

// True when the clipboard's owner offers a picture in one of the forms
// (asked through TARGETS); false without a display.
bool ClipboardHasImage();

}  // namespace qrl
