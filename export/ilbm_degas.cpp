// The bitplane pictures of the 16-bit computers: IFF ILBM (with HAM and
// Extra Half-Brite) and the chunky PBM, and Degas pictures of the Atari ST.
// Sizes come from the headers and are checked before anything is allocated;
// the packed data is never read past its end.
#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "document/decoded_image.h"
#include "document/machine_pictures.h"
#include "document/picture_import.h"
#include "export/retro_readers.h"
#include "machines/builtin_systems.h"
#include "machines/ham.h"
#include "palette/colour_cycle.h"

namespace qrl {

namespace {

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

CycleRange MakeCycle(int32_t first, int32_t last, float stepsPerSecond, bool reverse, bool on) {
  CycleRange r;
  r.firstSlot = first;
  r.lastSlot = last;
  r.stepsPerSecond = stepsPerSecond;
  r.reverse = reverse;
  r.enabled = on;
  return r;
}

// Unpacks PackBits runs from data[pos, end) into `out` until it holds `want`
// bytes or the data ends; `pos` is left after the last byte read.
void UnpackRuns(const uint8_t* data, size_t& pos, size_t end, size_t want, std::vector<uint8_t>& out) {
  while (out.size() < want && pos < end) {
    const int8_t n = int8_t(data[pos++]);
    if (n >= 0) {
      const size_t count = std::min<size_t>(size_t(n) + 1, end - pos);
      const size_t take = std::min(count, want - out.size());
      out.insert(out.end(), data + pos, data + pos + take);
      pos += count;
    } else if (n != -128) {
      if (pos >= end) break;
      const uint8_t value = data[pos++];
      out.insert(out.end(), std::min<size_t>(size_t(1 - n), want - out.size()), value);
    }
  }
}

struct IffHeader {
  int32_t width = 0, height = 0, planes = 0, masking = 0, compression = 0, transparent = 0;
  int32_t xAspect = 1, yAspect = 1;
};

// What the chunks of a FORM say: the header, the colours, the display mode,
// the colour cycles and where the picture data is.
struct IffChunks {
  IffHeader header;
  std::vector<Rgb> colours;
  uint32_t viewport = 0;
  std::vector<CycleRange> cycles;
  bool haveBody = false;
  size_t bodyAt = 0, bodyLength = 0;
};

// Walks the chunks of the FORM from its first one to `formEnd`; a chunk that
// runs past the end stops the walk. An ACBM picture's data is its ABIT chunk.
IffChunks ReadIffChunks(const uint8_t* d, uint64_t formEnd, bool acbm) {
  IffChunks k;
  IffHeader& h = k.header;
  for (uint64_t pos = 12; pos + 8 <= formEnd;) {
    const uint8_t* id = d + pos;
    const uint64_t length = Be32(d + pos + 4);
    const uint64_t at = pos + 8;
    if (at + length > formEnd) break;
    const uint8_t* c = d + at;
    if (std::memcmp(id, "BMHD", 4) == 0 && length >= 20) {
      h.width = int32_t(Be16(c));
      h.height = int32_t(Be16(c + 2));
      h.planes = c[8];
      h.masking = c[9];
      h.compression = c[10];
      h.transparent = int32_t(Be16(c + 12));
      h.xAspect = c[14] ? c[14] : 1;
      h.yAspect = c[15] ? c[15] : 1;
    } else if (std::memcmp(id, "CMAP", 4) == 0 && length >= 3) {
      for (uint64_t i = 0; i + 3 <= length && k.colours.size() < 256; i += 3)
        k.colours.push_back({c[i], c[i + 1], c[i + 2]});
    } else if (std::memcmp(id, "CAMG", 4) == 0 && length >= 4) {
      k.viewport = Be32(c);
    } else if (std::memcmp(id, "CRNG", 4) == 0 && length >= 8) {
      const uint32_t rate = Be16(c + 2), flags = Be16(c + 4);
      const int32_t low = c[6], high = c[7];
      if (rate != 0 && low < high)
        k.cycles.push_back(MakeCycle(low, high, float(rate) * 60.0f / 16384.0f, flags & 2, flags & 1));
    } else if (std::memcmp(id, "CCRT", 4) == 0 && length >= 14) {
      const int16_t direction = int16_t(Be16(c));
      const int32_t start = c[2], end = c[3];
      const double time = double(Be32(c + 4)) + double(Be32(c + 8)) / 1000000.0;
      if (start < end && time > 0)
        k.cycles.push_back(MakeCycle(start, end, float(1.0 / time), direction < 0, direction != 0));
    } else if (std::memcmp(id, acbm ? "ABIT" : "BODY", 4) == 0) {
      k.haveBody = true;
      k.bodyAt = size_t(at);
      k.bodyLength = size_t(length);
    }
    pos = at + length + (length & 1);
  }
  return k;
}

// The picture data as ILBM rows of `rowBytes` each (chunky rows for PBM),
// unpacked or laid out from whole planes; empty with `error` set when the data
// cannot make every row.
std::vector<uint8_t> IffRows(const uint8_t* d, const IffChunks& k, bool acbm, size_t planeBytes, size_t rowBytes,
                             std::string& error) {
  const IffHeader& h = k.header;
  const size_t want = rowBytes * size_t(h.height);
  const char* shorter = "The IFF picture data is shorter than it should be.";
  // A run of two bytes makes at most 128, so a body that cannot make the
  // rows is refused before they are made.
  const size_t most = h.compression == 1 ? k.bodyLength / 2 * 128 + (k.bodyLength % 2) * 128 : k.bodyLength;
  if (most < want) {
    error = shorter;
    return {};
  }
  std::vector<uint8_t> body;
  body.reserve(want);
  if (acbm) {
    // Whole planes, never packed: laid out as ILBM rows.
    if (k.bodyLength < want) {
      error = shorter;
      return {};
    }
    const size_t planeSize = planeBytes * size_t(h.height);
    const size_t planes = rowBytes / std::max<size_t>(planeBytes, 1);
    body.resize(want);
    for (size_t y = 0; y < size_t(h.height); ++y)
      for (size_t p = 0; p < planes; ++p)
        std::memcpy(&body[y * rowBytes + p * planeBytes], d + k.bodyAt + p * planeSize + y * planeBytes, planeBytes);
  } else if (h.compression == 1) {
    size_t pos = k.bodyAt;
    UnpackRuns(d, pos, k.bodyAt + k.bodyLength, want, body);
  } else {
    body.assign(d + k.bodyAt, d + k.bodyAt + want);
  }
  if (body.size() < want) {
    error = shorter;
    return {};
  }
  return body;
}

// The shape of the picture's pixels: from the display mode, or from the
// header's aspect when no mode is given.
void IffPixelShape(const IffChunks& k, int32_t& pixelWidth, int32_t& pixelHeight) {
  const IffHeader& h = k.header;
  pixelWidth = 1;
  pixelHeight = 1;
  const bool hires = k.viewport & 0x8000, interlace = k.viewport & 0x4;
  if (hires && !interlace) {
    pixelHeight = 2;
  } else if (interlace && !hires) {
    pixelWidth = 2;
  } else if (k.viewport == 0 && h.xAspect != h.yAspect) {
    const int32_t g = std::gcd(h.xAspect, h.yAspect);
    if (h.xAspect / g <= 8 && h.yAspect / g <= 8) {
      pixelWidth = h.xAspect / g;
      pixelHeight = h.yAspect / g;
    }
  }
}

// Bit x of each of the first `planes` planes of an ILBM row, plane 0 lowest.
uint32_t PlaneBits(const uint8_t* row, size_t planeBytes, int32_t planes, int32_t x) {
  uint32_t v = 0;
  for (int32_t p = 0; p < planes; ++p)
    v |= uint32_t((row[size_t(p) * planeBytes + size_t(x) / 8] >> (7 - x % 8)) & 1) << p;
  return v;
}

// A true-colour picture made into a document with the given pixel shape.
std::unique_ptr<Document> TrueColourIff(DecodedImage picture, int32_t pixelWidth, int32_t pixelHeight,
                                        std::string& error) {
  auto doc = PictureToDocument(std::move(picture), PictureImport(), nullptr, error, nullptr);
  if (!doc) return nullptr;
  doc->mode.pixelWidth = pixelWidth;
  doc->mode.pixelHeight = pixelHeight;
  return doc;
}

// 24 planes are red, green and blue of 8 bits each, 32 planes alpha too.
std::unique_ptr<Document> DeepIffToDocument(const IffHeader& h, std::vector<uint8_t> body, size_t planeBytes,
                                            size_t rowBytes, int32_t pixelWidth, int32_t pixelHeight,
                                            std::string& error) {
  DecodedImage picture = DecodedImage::Prepared(kOpenedPictureLimit);
  picture.width = h.width;
  picture.height = h.height;
  picture.rgba.resize(size_t(h.width) * size_t(h.height));
  for (int32_t y = 0; y < h.height; ++y) {
    const uint8_t* row = body.data() + size_t(y) * rowBytes;
    for (int32_t x = 0; x < h.width; ++x) {
      const uint32_t v = PlaneBits(row, planeBytes, h.planes, x);
      picture.rgba[size_t(y) * size_t(h.width) + size_t(x)] = h.planes == 24 ? v | 0xFF000000u : v;
    }
  }
  body = {};
  return TrueColourIff(std::move(picture), pixelWidth, pixelHeight, error);
}

// The colour number of every pixel, from planar rows (or chunky PBM rows).
std::vector<uint8_t> IffColourNumbers(const IffHeader& h, bool pbm, const std::vector<uint8_t>& body,
                                      size_t planeBytes, size_t rowBytes) {
  std::vector<uint8_t> numbers(size_t(h.width) * size_t(h.height));
  for (int32_t y = 0; y < h.height; ++y) {
    const uint8_t* row = body.data() + size_t(y) * rowBytes;
    uint8_t* out = numbers.data() + size_t(y) * size_t(h.width);
    if (pbm) {
      std::memcpy(out, row, size_t(h.width));
      continue;
    }
    for (int32_t x = 0; x < h.width; ++x) out[x] = uint8_t(PlaneBits(row, planeBytes, h.planes, x));
  }
  return numbers;
}

// A HAM6 or HAM8 picture decoded to true colour, keeping its base colours as
// the document's first palette entries.
std::unique_ptr<Document> HamIffToDocument(const IffHeader& h, const std::vector<Rgb>& colours,
                                           std::vector<uint8_t> numbers, int32_t pixelWidth, int32_t pixelHeight,
                                           std::string& error) {
  const bool ham8 = h.planes == 8;
  const size_t count = size_t(h.width) * size_t(h.height);
  std::vector<Rgb> base = colours;
  if (base.size() < (ham8 ? 64u : 16u)) base.resize(ham8 ? 64 : 16, Rgb{0, 0, 0});
  const std::vector<uint8_t> rgbaBytes = DecodeHam(numbers, h.width, h.height, base, ham8);
  numbers = {};
  DecodedImage picture = DecodedImage::Prepared(kOpenedPictureLimit);
  picture.width = h.width;
  picture.height = h.height;
  picture.rgba.resize(count);
  for (size_t i = 0; i < count && i * 4 + 3 < rgbaBytes.size(); ++i)
    picture.rgba[i] = uint32_t(rgbaBytes[i * 4]) | uint32_t(rgbaBytes[i * 4 + 1]) << 8 |
                      uint32_t(rgbaBytes[i * 4 + 2]) << 16 | uint32_t(rgbaBytes[i * 4 + 3]) << 24;
  auto doc = TrueColourIff(std::move(picture), pixelWidth, pixelHeight, error);
  if (!doc) return nullptr;
  doc->mode.name = (ham8 ? "HAM8 " : "HAM6 ") + std::to_string(h.width) + " x " + std::to_string(h.height);
  if (doc->IsTrueColour()) {
    doc->hamDepth = uint8_t(h.planes);
    std::vector<Rgb>& main = doc->palettes[0].colours;
    if (main.size() < base.size()) main.resize(base.size(), Rgb{0, 0, 0});
    std::copy(base.begin(), base.end(), main.begin());
    ++doc->layersVersion;
    ++doc->paletteVersion;
  }
  return doc;
}

// The machine an indexed picture opens for: the Amiga's when every colour
// is one of its 4-bit ones and there are at most 6 planes.
const SystemProfile& IffMachine(const IffHeader& h, const std::vector<Rgb>& colours) {
  const bool amigaColours = !colours.empty() && h.planes <= 6 &&
                            std::all_of(colours.begin(), colours.end(), [](const Rgb& c) {
                              return c.r >> 4 == (c.r & 15) && c.g >> 4 == (c.g & 15) && c.b >> 4 == (c.b & 15);
                            });
  if (amigaColours)
    for (const SystemProfile& s : BuiltInSystems())
      if (s.group == "Commodore" && s.name == "Amiga (OCS)") return s;
  return BuiltInSystems().front();
}

// An indexed picture: its colours (halved for Extra Half-Brite, greys when
// it has none), see-through colour and colour cycles.
std::unique_ptr<Document> IndexedIffToDocument(IffChunks& k, bool pbm, bool halfBrite, std::vector<uint8_t> numbers,
                                               int32_t pixelWidth, int32_t pixelHeight) {
  const IffHeader& h = k.header;
  std::vector<Rgb>& colours = k.colours;
  if (halfBrite) {
    colours.resize(64, Rgb{0, 0, 0});
    for (int i = 0; i < 32; ++i)
      colours[32 + i] = Rgb{uint8_t(colours[i].r >> 1), uint8_t(colours[i].g >> 1), uint8_t(colours[i].b >> 1)};
  }

  const SystemProfile& machine = IffMachine(h, colours);
  const int32_t screenColours = pbm ? 256 : 1 << h.planes;
  auto doc = NewDocumentForMode(machine, "IFF " + std::to_string(h.width) + " x " + std::to_string(h.height),
                                h.width, h.height, pixelWidth, pixelHeight, screenColours);
  if (colours.empty()) {
    colours.resize(size_t(screenColours));
    for (int32_t i = 0; i < screenColours; ++i) {
      const uint8_t v = uint8_t(screenColours > 1 ? i * 255 / (screenColours - 1) : 0);
      colours[size_t(i)] = Rgb{v, v, v};
    }
  }
  doc->seeThrough = uint8_t(h.masking == 2 ? std::min(h.transparent, 255) : 0);
  // A CMAP shorter than the planes can address is lengthened with black, so
  // that every colour number (and the see-through one) has its colour.
  const size_t needed = size_t(std::max(HighestColourNumber(numbers.data(), numbers.size()), doc->seeThrough)) + 1;
  if (colours.size() < needed) colours.resize(needed, Rgb{0, 0, 0});
  SetImportedPalette(*doc, colours);
  doc->palettes[0].cycles = std::move(k.cycles);
  doc->layers[0].pixels = std::move(numbers);
  // Without a mask or a see-through colour, nothing of the picture is.
  if (h.masking != 1 && h.masking != 2) SeeThroughNoneOfItsOwn(*doc);
  return doc;
}

}  // namespace

std::unique_ptr<Document> ReadIff(const std::vector<uint8_t>& bytes, std::string& error) {
  const uint8_t* d = bytes.data();
  if (bytes.size() < 12 || std::memcmp(d, "FORM", 4) != 0) {
    error = "That isn't an IFF file.";
    return nullptr;
  }
  const bool pbm = std::memcmp(d + 8, "PBM ", 4) == 0;
  // ACBM holds each bitplane whole, one after the other, in an ABIT chunk.
  const bool acbm = std::memcmp(d + 8, "ACBM", 4) == 0;
  if (!pbm && !acbm && std::memcmp(d + 8, "ILBM", 4) != 0) {
    error = "Only IFF ILBM pictures can be opened.";
    return nullptr;
  }
  const uint64_t formEnd = std::min<uint64_t>(uint64_t(Be32(d + 4)) + 8, bytes.size());
  if (formEnd < 20) {
    error = "The IFF picture is incomplete.";
    return nullptr;
  }

  IffChunks k = ReadIffChunks(d, formEnd, acbm);
  const IffHeader& h = k.header;
  if (h.width < 1 || h.width > 4096 || h.height < 1 || h.height > 4096 || !k.haveBody) {
    error = "The IFF picture is incomplete.";
    return nullptr;
  }
  // 24 planes are red, green and blue of 8 bits each, 32 planes alpha too.
  const bool deep = !pbm && (h.planes == 24 || h.planes == 32);
  if (!pbm && !deep && (h.planes < 1 || h.planes > 8)) {
    error = "Only IFF pictures with 1 to 8, 24 or 32 bitplanes can be opened.";
    return nullptr;
  }
  const bool ham = !pbm && (k.viewport & 0x800) && (h.planes == 6 || h.planes == 8);
  const bool halfBrite = !pbm && (k.viewport & 0x80) && h.planes == 6 && !ham;
  if ((k.viewport & 0x800) && !ham) {
    error = "This HAM picture has an unusual number of bitplanes (HAM6 and HAM8 are supported).";
    return nullptr;
  }

  const size_t planeBytes = size_t(h.width + 15) / 16 * 2;
  const size_t rowBytes = pbm ? size_t(h.width) + (h.width & 1) : planeBytes * size_t(h.planes + (h.masking == 1));
  std::vector<uint8_t> body = IffRows(d, k, acbm, planeBytes, rowBytes, error);
  if (body.empty()) return nullptr;

  int32_t pixelWidth = 1, pixelHeight = 1;
  IffPixelShape(k, pixelWidth, pixelHeight);
  if (deep) return DeepIffToDocument(h, std::move(body), planeBytes, rowBytes, pixelWidth, pixelHeight, error);
  std::vector<uint8_t> numbers = IffColourNumbers(h, pbm, body, planeBytes, rowBytes);
  body = {};
  if (ham) return HamIffToDocument(h, k.colours, std::move(numbers), pixelWidth, pixelHeight, error);
  return IndexedIffToDocument(k, pbm, halfBrite, std::move(numbers), pixelWidth, pixelHeight);
}

std::unique_ptr<Document> ReadDegas(const std::vector<uint8_t>& bytes, std::string& error) {
  if (bytes.size() < 34) {
    error = "That Degas picture is too short.";
    return nullptr;
  }
  const uint8_t* d = bytes.data();
  const uint32_t head = Be16(d);
  const bool compressed = head & 0x8000;
  const int resolution = int(head & 3);
  if (resolution == 3) {
    error = "That isn't a Degas picture (unknown resolution).";
    return nullptr;
  }
  static const int kWidth[3] = {320, 640, 640}, kHeight[3] = {200, 200, 400}, kPlanes[3] = {4, 2, 1};
  static const char* const kMode[3] = {"Low 320", "Medium 640", "High 640"};
  const int width = kWidth[resolution], height = kHeight[resolution], planes = kPlanes[resolution];

  bool ste = false;
  for (int i = 0; i < 16; ++i) ste = ste || (Be16(d + 2 + 2 * i) & 0x888) != 0;
  std::vector<Rgb> colours;
  const int paletteColours = 1 << planes;
  for (int i = 0; i < paletteColours; ++i) {
    const uint32_t w = Be16(d + 2 + 2 * i);
    uint8_t rgb[3];
    for (int k = 0; k < 3; ++k) {
      const uint32_t n = (w >> (8 - 4 * k)) & 15;
      rgb[k] = ste ? uint8_t((((n & 7) * 2 + n / 8) * 255 + 7) / 15) : uint8_t(((n & 7) * 255 + 3) / 7);
    }
    colours.push_back(Rgb{rgb[0], rgb[1], rgb[2]});
  }

  constexpr size_t kDataBytes = 32000;
  std::vector<uint8_t> data;
  size_t dataEnd = 34;
  if (compressed) {
    data.reserve(kDataBytes);
    UnpackRuns(d, dataEnd, bytes.size(), kDataBytes, data);
  } else if (bytes.size() >= 34 + kDataBytes) {
    data.assign(d + 34, d + 34 + kDataBytes);
    dataEnd = 34 + kDataBytes;
  }
  if (data.size() < kDataBytes) {
    error = "The Degas picture is incomplete.";
    return nullptr;
  }

  const ScreenMode* mode = nullptr;
  const SystemProfile* machine = FindBuiltInMachineMode("Atari", "ST", kMode[resolution], &mode);
  if (!machine) {
    error = kMissingSystemMessage;
    return nullptr;
  }

  const size_t rowBytes = size_t(planes) * size_t(width) / 8;
  std::vector<uint8_t> numbers(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = data.data() + size_t(y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      uint8_t v = 0;
      for (int p = 0; p < planes; ++p) {
        int bit;
        if (compressed) {
          bit = (row[size_t(p) * size_t(width / 8) + size_t(x / 8)] >> (7 - x % 8)) & 1;
        } else {
          const uint8_t* word = row + size_t(x / 16) * size_t(planes) * 2 + size_t(p) * 2;
          bit = (Be16(word) >> (15 - x % 16)) & 1;
        }
        v |= uint8_t(bit << p);
      }
      numbers[size_t(y) * size_t(width) + size_t(x)] = v;
    }
  }

  auto doc = MakeDocument(*machine, *mode, std::move(numbers));
  SetImportedPalette(*doc, colours);

  const uint8_t* block = nullptr;
  if (!compressed && bytes.size() >= 32034 + 32)
    block = d + 32034;
  else if (compressed && bytes.size() >= dataEnd + 32)
    block = d + bytes.size() - 32;
  if (block)
    for (int i = 0; i < 4; ++i) {
      const uint32_t left = Be16(block + 2 * i), right = Be16(block + 8 + 2 * i);
      const uint32_t direction = Be16(block + 16 + 2 * i), delay = Be16(block + 24 + 2 * i);
      if (direction != 1 && left < right && right <= 15 && delay < 128)
        doc->palettes[0].cycles.push_back(
            MakeCycle(int32_t(left), int32_t(right), 60.0f / float(128 - delay), direction == 0, true));
    }
  SeeThroughNoneOfItsOwn(*doc);  // Degas pictures have no transparency
  return doc;
}

}  // namespace qrl
