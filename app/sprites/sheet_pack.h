#pragma once
// Gathering sprites for the sheet packer from a picture (its frames, layers
// or sprites) or from a folder of pictures, and the words the status line
// gives after packing. App::CmdPackSheet (app/sprites/sheet_pack.cpp) uses them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sprites/sheet_packer.h"

namespace qrl {

class Document;

// The value the packer is given for a colour number: 0 for the picture's
// see-through number, else 0xFF000000 plus the number.
inline uint32_t PackValueOfNumber(uint8_t number, uint8_t seeThrough) {
  return number == seeThrough ? 0u : 0xFF000000u | number;
}
// The value for a 32-bit colour: 0 when its alpha is 0, else the colour.
inline uint32_t PackValueOfColour(uint32_t colour) { return colour < 0x01000000u ? 0u : colour; }

// Appends a sprite of the picture's size named `name`, made from the picture
// flattened as colour numbers (one a pixel) or as 32-bit colours; its
// nine-patch borders are 0. A plane of the wrong size gives a sprite with no
// pixels drawn.
void AddPackSprite(std::vector<PackSprite>& list, const Document& picture, const std::vector<uint8_t>& numbers,
                   const std::string& name);
void AddPackSprite(std::vector<PackSprite>& list, const Document& picture, const std::vector<uint32_t>& colours,
                   const std::string& name);

// The picture files a folder pack takes: every regular file in the folder
// and the folders inside it whose extension, in any case, is one of .png,
// .bmp, .gif, .jpg, .jpeg, .tga, .pcx and .qrx, in path order. A folder that
// can't be read further ends the list with what was found.
std::vector<std::filesystem::path> ListPackPictures(const std::filesystem::path& folder);

// The Pack window packs at most this many sprites, or pixels of them, at
// once; more are packed in the "Working" window (App::StartPackSheet).
inline constexpr size_t kPackAtOnceSprites = 2000;
inline constexpr size_t kPackAtOncePixels = size_t(16) << 20;

// The most pictures a folder pack takes.
inline constexpr size_t kMaxPackPictures = 4096;

// "Packed 12 sprites (10 different, 2 turned) into a 256 x 128 sheet. File >
// Sprite sheets > Save the sheet's data writes the data file and the PNG.":
// the turned part only when some are turned; for several sheets "into 3
// sheets" and "... the PNG (for each sheet)."
std::string PackedStatusText(int32_t sprites, int32_t distinct, int32_t turned, size_t sheets, int32_t width,
                             int32_t height);

}  // namespace qrl
