// The fixed-size screen files of 8-bit machines: Spectrum screens, Next
// Layer 2 pictures and sprite patterns, and the Commodore 64's Koala and Art
// Studio pictures. Each is refused by its size before anything is made, and
// never read past the size it accepted.
#include <vector>

#include "export/retro_readers.h"
#include "machines/builtin_systems.h"
#include "machines/palette_file.h"
#include "document/machine_pictures.h"

namespace qrl {

// Turns fixed-size screen files into documents of built-in machines. Each reader first checks the
// byte count, which fixes the layout and keeps all later offsets in range, then, except for
// sprites, unpacks the file into one colour number per pixel, row by row. MachineDocument finds
// the machine and mode through FindBuiltInMachineMode, which writes `*mode` only on success, and
// makes the document from those numbers. Sprites instead start from an empty document and are
// written frame by frame. Palettes and the shared background colour are applied once the document
// exists.
const SystemProfile* FindBuiltInMachineMode(const std::string& group, const std::string& name,
                                            const std::string& modeName, const ScreenMode** mode) {
  for (const SystemProfile& machine : BuiltInSystems()) {
    if (machine.group != group || machine.name != name) continue;
    for (const ScreenMode& m : machine.modes)
      if (m.name.compare(0, modeName.size(), modeName) == 0) {
        *mode = &m;
        return &machine;
      }
    return nullptr;
  }
  return nullptr;
}

std::vector<Rgb> DecodeNextPalette(const uint8_t* bytes) {
  // Copies exactly 512 bytes, so the caller must have that many. ReadNextPicture calls this only
  // for the two sizes that include a palette.
  return ReadNextPalette(std::vector<uint8_t>(bytes, bytes + 512));
}

namespace {

// A new document of the machine's mode holding `numbers` (the mode's size)
// in its first layer; null with the missing-machine sentence.
std::unique_ptr<Document> MachineDocument(const std::string& group, const std::string& name,
                                          const std::string& modeName, std::vector<uint8_t> numbers,
                                          std::string& error) {
  const ScreenMode* mode = nullptr;
  const SystemProfile* machine = FindBuiltInMachineMode(group, name, modeName, &mode);
  // `mode` is still null when the lookup fails, so this check has to come before it is
  // dereferenced.
  if (!machine) {
    error = kMissingSystemMessage;
    return nullptr;
  }
  return MakeDocument(*machine, *mode, std::move(numbers));
}

// A screen file has no transparency: nothing of it opens see-through.
std::unique_ptr<Document> OpaqueScreen(std::unique_ptr<Document> doc) {
  // Null passes straight through with `error` already set, so readers can wrap MachineDocument's
  // result without checking it first.
  if (doc) SeeThroughNoneOfItsOwn(*doc);
  return doc;
}

}  // namespace

std::unique_ptr<Document> ReadSpectrumScreen(const std::vector<uint8_t>& bytes, std::string& error) {
  if (bytes.size() != 6912 && bytes.size() != 6144) {
    error = "A Spectrum screen file is 6,912 bytes (or 6,144 without colours).";
    return nullptr;
  }
  const bool coloured = bytes.size() == 6912;
  std::vector<uint8_t> numbers(256 * 192);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x) {
      // The screen is stored in thirds of 64 lines, and within a third by line of the cell before
      // row of cells. For (13, 77): 2048 + 5 * 256 + 1 * 32 + 1 = 3361.
      const uint8_t bits = bytes[(y / 64) * 2048 + (y % 8) * 256 + ((y / 8) % 8) * 32 + x / 8];
      // One attribute byte serves an 8 x 8 cell. 56 is 7 << 3: paper 7, ink 0.
      const uint8_t a = coloured ? bytes[6144 + (y / 8) * 32 + x / 8] : 56;
      const bool ink = (bits >> (7 - x % 8)) & 1;
      // Bits 0 to 2 are ink and 3 to 5 paper. Bit 6 adds 8 to whichever is chosen, and bit 7
      // (flash) is not used.
      numbers[size_t(y) * 256 + x] = uint8_t((ink ? a & 7 : (a >> 3) & 7) + ((a & 64) ? 8 : 0));
    }
  return OpaqueScreen(MachineDocument("Sinclair", "ZX Spectrum", "Standard screen", std::move(numbers), error));
}

std::unique_ptr<Document> ReadNextPicture(const std::vector<uint8_t>& bytes, std::string& error) {
  const size_t n = bytes.size();
  // 49152 is 256 * 192 and 81920 is 320 * 256. The other two are the same with 512 palette bytes
  // added.
  if (n != 49152 && n != 81920 && n != 49664 && n != 82432) {
    error = "A Next .nxi picture is 256 x 192 or 320 x 256 pixels (with or without a 512-byte palette).";
    return nullptr;
  }
  const bool withPalette = n == 49664 || n == 82432;
  const bool wide = n == 81920 || n == 82432;
  const uint8_t* data = bytes.data() + (withPalette ? 512 : 0);
  std::vector<uint8_t> numbers;
  if (wide) {
    numbers.resize(320 * 256);
    // Turns columns into rows: byte 256 of the data, the top of column 1, becomes number 1 of row
    // 0.
    for (int x = 0; x < 320; ++x)
      for (int y = 0; y < 256; ++y) numbers[size_t(y) * 320 + x] = data[size_t(x) * 256 + y];
  } else {
    numbers.assign(data, data + 49152);
  }
  auto doc = MachineDocument("Sinclair", "ZX Spectrum Next", wide ? "Layer 2 320" : "Layer 2 256",
                             std::move(numbers), error);
  // Without a palette in the file, the document keeps the colours it was made with.
  if (doc && withPalette) SetImportedPalette(*doc, DecodeNextPalette(bytes.data()));
  return doc;
}

std::unique_ptr<Document> ReadNextSprites(const std::vector<uint8_t>& bytes, std::string& error) {
  const size_t n = bytes.size();
  size_t patternBytes = 0;
  // 256 has to be tried first, since its multiples are also multiples of 128. Only an odd number
  // of 128-byte patterns is therefore read as 4-bit: 384 bytes are three 4-bit patterns, 512 are
  // two 8-bit ones.
  if (n != 0 && n % 256 == 0)
    patternBytes = 256;
  else if (n != 0 && n % 128 == 0)
    patternBytes = 128;
  if (patternBytes == 0) {
    error = "A Next sprite file holds 16 x 16 sprites of 256 bytes (8-bit) or 128 bytes (4-bit).";
    return nullptr;
  }
  const size_t patterns = n / patternBytes;
  if (patterns > 128) {
    error = "That's more than the Next's 128 sprite patterns.";
    return nullptr;
  }
  const bool eightBit = patternBytes == 256;
  auto doc = MachineDocument("Sinclair", "ZX Spectrum Next",
                             eightBit ? "Sprite 16 x 16 (8-bit)" : "Sprite 16 x 16 (4-bit)", {}, error);
  if (!doc) return nullptr;
  for (size_t i = 0; i < patterns; ++i) {
    // The new document already has one frame, which takes pattern 0, so only later patterns add
    // their own.
    if (i > 0) {
      doc->AddFrame(int32_t(i), false);
      doc->SetCurrentFrame(int32_t(i));
    }
    const uint8_t* pattern = bytes.data() + i * patternBytes;
    // Taken after the frame switch, because the layer's buffer stands for the current frame.
    std::vector<uint8_t>& pixels = doc->layers[0].pixels;
    pixels.assign(256, 0);
    // A 4-bit pattern packs two pixels in a byte, the left one in the high half: 0xA5 gives 10,
    // then 5.
    for (size_t p = 0; p < 256; ++p)
      pixels[p] = eightBit ? pattern[p] : uint8_t(p % 2 == 0 ? pattern[p / 2] >> 4 : pattern[p / 2] & 15);
    doc->layers[0].dirty = IntRect{0, 0, 15, 15};
  }
  // Filling leaves the last pattern current; the document should open on the first.
  doc->SetCurrentFrame(0);
  return doc;
}

std::unique_ptr<Document> ReadKoala(const std::vector<uint8_t>& bytes, std::string& error) {
  if (bytes.size() != 10003 && bytes.size() != 10001) {
    error = "A Koala picture is 10,003 bytes.";
    return nullptr;
  }
  // The longer form starts with a two-byte load address, which is skipped.
  const uint8_t* data = bytes.data() + (bytes.size() == 10003 ? 2 : 0);
  const uint8_t background = data[10000] & 15;
  std::vector<uint8_t> numbers(160 * 200);
  for (int c = 0; c < 1000; ++c) {
    const uint8_t screen = data[8000 + c];
    // Indexed by the bit pair: 0 background, 1 and 2 the high and low halves of the screen byte, 3
    // colour memory.
    const uint8_t choice[4] = {background, uint8_t(screen >> 4), uint8_t(screen & 15), uint8_t(data[9000 + c] & 15)};
    // A cell is 4 pixels wide and 8 high, 40 to a row: cell 41 starts at (4, 8).
    const int cx = (c % 40) * 4, cy = (c / 40) * 8;
    for (int row = 0; row < 8; ++row) {
      const uint8_t b = data[8 * c + row];
      // The leftmost pixel is in the top two bits, so 0x1B yields pairs 0, 1, 2, 3.
      for (int p = 0; p < 4; ++p) numbers[size_t(cy + row) * 160 + cx + p] = choice[(b >> (6 - 2 * p)) & 3];
    }
  }
  auto doc = MachineDocument("Commodore", "64", "Multicolour bitmap", std::move(numbers), error);
  // The pixels already hold the background's number; the mode has to name the same colour as
  // shared.
  if (doc) doc->mode.sharedColour = background;
  return OpaqueScreen(std::move(doc));
}

std::unique_ptr<Document> ReadArtStudio(const std::vector<uint8_t>& bytes, std::string& error) {
  if (bytes.size() != 9009 && bytes.size() != 9007) {
    error = "An Art Studio hires picture is 9,009 bytes.";
    return nullptr;
  }
  const uint8_t* data = bytes.data() + (bytes.size() == 9009 ? 2 : 0);
  std::vector<uint8_t> numbers(320 * 200);
  for (int c = 0; c < 1000; ++c) {
    const uint8_t screen = data[8000 + c];
    const int cx = (c % 40) * 8, cy = (c / 40) * 8;
    for (int row = 0; row < 8; ++row) {
      const uint8_t b = data[8 * c + row];
      // A set bit takes the high half of the cell's screen byte and a clear bit the low half, so
      // 0x3A draws 3 on 10. The top bit is the leftmost pixel.
      for (int p = 0; p < 8; ++p)
        numbers[size_t(cy + row) * 320 + cx + p] = ((b >> (7 - p)) & 1) ? uint8_t(screen >> 4) : uint8_t(screen & 15);
    }
  }
  return OpaqueScreen(MachineDocument("Commodore", "64", "Hires bitmap", std::move(numbers), error));
}

}  // namespace qrl
