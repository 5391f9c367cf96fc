#include "document/png_file.h"

#include <libdeflate.h>
#include <lodepng.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "base/worker_pool.h"
#include "document/document.h"
#include "document/png_deflate.h"
#include "document/png_rows.h"
#include "platform/safe_file.h"

namespace qrl {
namespace {

static_assert(std::endian::native == std::endian::little,
              "32-bit colours are copied to and from RGBA bytes as they lie in memory");

// libdeflate's levels for the PNG files we write. Colour numbers are
// deflated at 9, where files of palette and flat pictures come out within a
// few percent of the smallest the usual optimisers find (measured by
// bench/png_bench.cpp); noisy true colour gains nothing above 6. Which way of
// filtering the rows packs smallest is judged first at a quick level, on a
// sample of bands of rows (one band in four) deflated side by side; rows up
// to kJudgeWhole bytes are deflated whole every way instead, the smallest
// kept.
constexpr int kNumbersLevel = 9;
constexpr int kQuickNumbersLevel = 7;
constexpr int kTrueColourLevel = 6;
constexpr int kJudgingLevel = 3;
constexpr size_t kJudgeWhole = size_t(1) << 20;
constexpr size_t kJudgingBand = size_t(1) << 18;
constexpr size_t kJudgingStride = 4 * kJudgingBand;
// Colour numbers of many megabytes (a map's picture) are deflated in pieces
// side by side with our own deflate writer (png_deflate.h), which looks
// first among earlier places that share the next 32 bytes: on pictures made
// of repeated tiles libdeflate's 9 and zlib's 9 spend most of a map
// export's time following long chains of equal tile rows, and the files
// come out within a few percent of theirs (bench/png_bench.cpp). Each piece
// starts from the 32 KB before it, so matches reach across the joins as in
// one stream.
constexpr size_t kPiecesFrom = size_t(4) << 20;
constexpr size_t kPieceBytes = size_t(1) << 20;

std::atomic<PngEffort> effort{PngEffort::kSmallest};

bool RawSizeFits(size_t have, int32_t width, int32_t height, LodePNGColorType type) {
  if (width <= 0 || height <= 0) return false;
  LodePNGColorMode mode = lodepng_color_mode_make(type, 8);
  return lodepng_get_raw_size(unsigned(width), unsigned(height), &mode) <= have;
}

struct DeflaterDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

using LodeBuffer = MallocBuffer;

// How the deflate hook filters the rows that LodePNG, told to leave them
// unfiltered, hands it: both ways FilterRows knows (colour numbers kept, Up
// for a repeated row; the filter of least sum on each row) are tried, and
// the one that deflates smaller is kept, the first named on a tie.
struct RowPlan {
  uint32_t height = 0;
  size_t rowBytes = 0;  // without the filter byte
  size_t step = 1;      // bytes a pixel, at least 1
  bool palette = false;  // colour numbers: kept as they are first
};

unsigned DeflateInPieces(const uint8_t* in, size_t inSize, LodeBuffer& out, size_t& outSize);

unsigned Deflate(const uint8_t* in, size_t inSize, int level, LodeBuffer& out, size_t& outSize) {
  if (level != kTrueColourLevel && inSize >= kPiecesFrom) return DeflateInPieces(in, inSize, out, outSize);
  std::unique_ptr<libdeflate_compressor, DeflaterDeleter> deflater(libdeflate_alloc_compressor(level));
  if (!deflater) return 83;
  const size_t bound = libdeflate_zlib_compress_bound(deflater.get(), inSize);
  out = FreshBuffer(bound);
  if (!out) return 83;
  outSize = libdeflate_zlib_compress(deflater.get(), in, inSize, out.get(), bound);
  return outSize == 0 ? 111 : 0;
}

// One zlib stream made of pieces deflated side by side on the worker pool:
// each raw deflate blocks reaching back into the input before it, ended on
// a whole byte (the last with the final block), written one after another
// between the zlib header and the Adler-32 of the whole input (each piece's
// summed on its thread, then joined).
unsigned DeflateInPieces(const uint8_t* in, size_t inSize, LodeBuffer& out, size_t& outSize) {
  struct Piece {
    std::vector<uint8_t> bytes;
    uLong adler = 0;
  };
  const size_t count = (inSize + kPieceBytes - 1) / kPieceBytes;
  std::vector<Piece> pieces(count);
  std::atomic<bool> failed{false};
  ParallelFor(int(count), 1, [&](int begin, int end) {
    for (int k = begin; k < end && !failed; ++k) {
      const size_t at = size_t(k) * kPieceBytes, n = std::min(kPieceBytes, inSize - at);
      Piece& piece = pieces[size_t(k)];
      try {
        piece.bytes.reserve(n / 8 + 1024);
        DeflatePiece(in, at, at + n, size_t(k) + 1 == count, piece.bytes);
      } catch (const std::bad_alloc&) {
        failed = true;
        return;
      }
      piece.adler = adler32(adler32(0L, Z_NULL, 0), in + at, uInt(n));
    }
  });
  if (failed) return 111;
  size_t total = 2 + 4;
  for (const Piece& piece : pieces) total += piece.bytes.size();
  out = FreshBuffer(total);
  if (!out) return 83;
  uint8_t* to = out.get();
  *to++ = 0x78;  // deflate, 32 KB window
  *to++ = 0x9C;  // default level, no dictionary (a multiple of 31 with the byte before)
  uLong adler = adler32(0L, Z_NULL, 0);
  for (size_t k = 0; k < count; ++k) {
    to = std::copy(pieces[k].bytes.begin(), pieces[k].bytes.end(), to);
    adler = adler32_combine(adler, pieces[k].adler, z_off_t(std::min(kPieceBytes, inSize - k * kPieceBytes)));
  }
  for (int shift = 24; shift >= 0; shift -= 8) *to++ = uint8_t(adler >> shift);
  outSize = total;
  return 0;
}

// The deflated size at a quick level of a sample of the rows (`in`, laid
// out as the hook gets them) filtered each way of `keeps`: every fourth band
// of the filtered bytes, each band filtered from the rows it covers (and the
// one above, which the filters read) and deflated as a stream of its own,
// side by side on the worker pool. Only the sample is filtered, so that
// the way not chosen costs a quarter of a pass and no picture-sized buffer.
void Judge(const uint8_t* in, const RowPlan& plan, const bool* keeps, int ways, size_t* weights) {
  const size_t stride = plan.rowBytes + 1, total = size_t(plan.height) * stride;
  const size_t bands = (total + kJudgingStride - 1) / kJudgingStride;
  std::vector<size_t> sizes(size_t(ways) * bands, 0);
  ParallelFor(int(sizes.size()), 1, [&](int begin, int end) {
    std::unique_ptr<libdeflate_compressor, DeflaterDeleter> deflater(libdeflate_alloc_compressor(kJudgingLevel));
    if (!deflater) throw std::bad_alloc();
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(deflater.get(), kJudgingBand)), rows;
    for (int i = begin; i < end; ++i) {
      const size_t at = size_t(i) % bands * kJudgingStride, n = std::min(kJudgingBand, total - at);
      const size_t first = at / stride, last = (at + n + stride - 1) / stride;
      const size_t from = first > 0 ? first - 1 : 0;
      rows.resize((last - from) * stride);
      FilterRows(in + from * stride, uint32_t(last - from), plan.rowBytes, plan.step, keeps[size_t(i) / bands],
                 rows.data());
      const uint8_t* band = rows.data() + (at - from * stride);
      const size_t made = libdeflate_deflate_compress(deflater.get(), band, n, out.data(), out.size());
      sizes[size_t(i)] = made > 0 ? made : n + n / 8;
    }
  });
  for (int w = 0; w < ways; ++w) {
    weights[w] = 0;
    for (size_t b = 0; b < bands; ++b) weights[w] += sizes[size_t(w) * bands + b];
  }
}

// LodePNG's zlib hook for writing: the rows filtered as the RowPlan in the
// settings' context says (when there is one), then libdeflate, whose window
// reaches the row above in any picture up to 32 KB wide. The result is
// allocated with malloc, as LodePNG frees it.
unsigned DeflateZlib(unsigned char** out, size_t* outSize, const unsigned char* in, size_t inSize,
                     const LodePNGCompressSettings* settings) {
  const auto* plan = static_cast<const RowPlan*>(settings->custom_context);
  const bool quick = effort.load() == PngEffort::kQuick;
  const int level = !plan || !plan->palette ? kTrueColourLevel : quick ? kQuickNumbersLevel : kNumbersLevel;
  LodeBuffer buffer;
  size_t made = 0;
  if (!plan || inSize != size_t(plan->height) * (plan->rowBytes + 1)) {
    if (const unsigned code = Deflate(in, inSize, level, buffer, made)) return code;
    *out = buffer.release();
    *outSize = made;
    return 0;
  }
  try {
    const bool keeps[2] = {plan->palette, !plan->palette};  // the usual way first
    const int ways = quick ? 1 : 2;
    const bool whole = ways == 2 && inSize <= kJudgeWhole;
    int pick = 0;
    if (ways == 2 && !whole) {
      size_t weights[2] = {0, 0};
      Judge(in, *plan, keeps, 2, weights);
      pick = weights[1] < weights[0] ? 1 : 0;
    }
    LodeBuffer filtered[2];
    for (int k = 0; k < ways; ++k) {
      if (!whole && k != pick) continue;
      filtered[k] = FreshBuffer(inSize);
      if (!filtered[k]) return 83;
      FilterRows(in, plan->height, plan->rowBytes, plan->step, keeps[k], filtered[k].get());
    }
    if (whole) {
      // Small: deflated whole both ways, side by side.
      LodeBuffer outs[2];
      size_t sizes[2] = {0, 0};
      unsigned codes[2] = {0, 0};
      ParallelFor(2, 1, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) codes[k] = Deflate(filtered[k].get(), inSize, level, outs[k], sizes[k]);
      });
      for (const unsigned code : codes)
        if (code) return code;
      pick = sizes[1] < sizes[0] ? 1 : 0;
      buffer = std::move(outs[pick]);
      made = sizes[pick];
    } else {
      if (const unsigned code = Deflate(filtered[pick].get(), inSize, level, buffer, made)) return code;
    }
  } catch (const std::bad_alloc&) {
    return 83;
  }
  *out = buffer.release();
  *outSize = made;
  return 0;
}

// Runs LodePNG's encoder on `pixels` (in the state's raw colour mode) with
// our deflate and, given a plan, our filtering, into `png`.
unsigned Encode(const uint8_t* pixels, unsigned width, unsigned height, lodepng::State& state, const RowPlan* plan,
                std::vector<uint8_t>& png) {
  state.encoder.zlibsettings.custom_zlib = DeflateZlib;
  state.encoder.zlibsettings.custom_context = plan;
  if (plan) state.encoder.filter_strategy = LFS_ZERO;  // the hook filters
  unsigned char* bytes = nullptr;
  size_t size = 0;
  const unsigned code = lodepng_encode(&bytes, &size, pixels, width, height, &state);
  const LodeBuffer owned(bytes);
  png.clear();
  if (code) return code;
  try {
    ResizeForWriting(png, size);
  } catch (const std::bad_alloc&) {
    return 83;  // LodePNG's code for memory that could not be had
  }
  std::memcpy(png.data(), bytes, size);
  return 0;
}

// What LodePNG's automatic choice of colour type (its default) makes of 8-bit
// RGB or RGBA pixels, worked out as LodePNG's colour statistics work it out
// but without its per-pixel colour tree, for pictures with colour. Grey
// pictures, whose bit depth LodePNG also weighs, are left to LodePNG.
struct ColourChoice {
  bool askLodePng = false;
  bool palette = false;
  unsigned paletteBits = 8;
  std::vector<uint32_t> colours;  // the palette, RGBA in the order first met
  LodeBuffer numbers;             // a colour number a pixel, for a palette
  bool alpha = false;             // otherwise RGB, maybe with a key colour
  bool key = false;
  uint8_t keyRed = 0, keyGreen = 0, keyBlue = 0;
};

ColourChoice ChooseColours(const uint8_t* pixels, size_t count, bool hasAlpha) {
  ColourChoice c;
  const size_t each = hasAlpha ? 4 : 3;
  auto rgba = [&](size_t i) {
    const uint8_t* p = pixels + i * each;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(hasAlpha ? p[3] : 255) << 24;
  };
  // Colours in the order met, up to 257, in an open hash table of 512.
  uint32_t slotColour[512];
  int16_t slotNumber[512];
  std::fill(std::begin(slotNumber), std::end(slotNumber), int16_t(-1));
  size_t found = 0;
  bool coloured = false, alphaDone = !hasAlpha;
  uint32_t last = 0;
  int lastNumber = -1;
  c.numbers = FreshBuffer(count);  // written whole before it is read
  if (!c.numbers) throw std::bad_alloc();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = rgba(i);
    const uint8_t r = uint8_t(v), g = uint8_t(v >> 8), b = uint8_t(v >> 16), a = uint8_t(v >> 24);
    coloured = coloured || r != g || r != b;
    if (!alphaDone) {
      const bool matchesKey = r == c.keyRed && g == c.keyGreen && b == c.keyBlue;
      if (a != 255 && (a != 0 || (c.key && !matchesKey))) {
        c.alpha = true;
        c.key = false;
        alphaDone = true;
      } else if (a == 0 && !c.alpha && !c.key) {
        c.key = true;
        c.keyRed = r;
        c.keyGreen = g;
        c.keyBlue = b;
      } else if (a == 255 && c.key && matchesKey) {
        c.alpha = true;
        c.key = false;
        alphaDone = true;
      }
    }
    if (found > 256) {
      if (coloured && alphaDone) break;  // nothing left to learn
      continue;
    }
    if (v != last || lastNumber < 0) {
      size_t slot = (v * 2654435761u) >> 23;
      while (slotNumber[slot] >= 0 && slotColour[slot] != v) slot = (slot + 1) & 511;
      if (slotNumber[slot] < 0) {
        slotColour[slot] = v;
        slotNumber[slot] = int16_t(found);
        if (found < 256) c.colours.push_back(v);
        ++found;
      }
      last = v;
      lastNumber = slotNumber[slot];
    }
    if (found <= 256) c.numbers.get()[i] = uint8_t(lastNumber);
  }
  if (!coloured) {
    c.askLodePng = true;
    return c;
  }
  if (c.key && !c.alpha) {
    // The key cannot be used when a pixel that is not clear has its colour.
    for (size_t i = 0; i < count && c.key; ++i) {
      const uint32_t v = rgba(i);
      if ((v >> 24) != 0 && uint8_t(v) == c.keyRed && uint8_t(v >> 8) == c.keyGreen &&
          uint8_t(v >> 16) == c.keyBlue) {
        c.alpha = true;
        c.key = false;
      }
    }
  }
  if (c.key && count <= 16) {  // too few pixels for a tRNS chunk
    c.alpha = true;
    c.key = false;
  }
  c.palette = found <= 256 && count >= 2 * found;
  if (c.palette)
    c.paletteBits = found <= 2 ? 1 : found <= 4 ? 2 : found <= 16 ? 4 : 8;
  else
    c.numbers.reset();
  return c;
}

// Rows straight into a whole picture of `bytesEach` bytes a pixel, made when
// the first row comes (so that a header promising more than the data holds
// costs nothing), perhaps with room to spare that Trim gives back.
class WholePicture final : public PngRowReceiver {
 public:
  template <class T>
  WholePicture(std::vector<T>& pixels, uint32_t width, uint32_t height, size_t bytesEach)
      : width_(width), each_(bytesEach) {
    const size_t count = size_t(width) * height * bytesEach / sizeof(T);
    make_ = [&pixels, count](size_t extra) {
      ResizeForWriting(pixels, count + (extra + sizeof(T) - 1) / sizeof(T));
      return reinterpret_cast<uint8_t*>(pixels.data());
    };
    trim_ = [&pixels, count] { pixels.resize(count); };
  }
  uint8_t* RowTarget(uint32_t y) override { return Pixels(0) + size_t(y) * width_ * each_; }
  uint8_t* WholeTarget(size_t extra) override { return Pixels(extra); }
  void Row(uint32_t y, uint32_t x0, uint32_t dx, const uint8_t* pixels, uint32_t count) override {
    uint8_t* to = Pixels(0) + (size_t(y) * width_ + x0) * each_;
    for (uint32_t i = 0; i < count; ++i, to += dx * each_) std::memcpy(to, pixels + i * each_, each_);
  }
  void Trim() { trim_(); }

 private:
  uint8_t* Pixels(size_t extra) {
    if (!pixels_) pixels_ = make_(extra);
    return pixels_;
  }
  uint32_t width_;
  size_t each_;
  std::function<uint8_t*(size_t)> make_;
  std::function<void()> trim_;
  uint8_t* pixels_ = nullptr;
};

// Decodes with our row reader into `pixels` (one byte a pixel for colour
// numbers, else four), and when that fails with LodePNG alone, through
// `byLodePng`, so that a damaged file fails with exactly LodePNG's code.
template <class T, class Fallback>
unsigned DecodeRows(const std::vector<uint8_t>& png, bool palette, std::vector<T>& pixels,
                    std::vector<uint8_t>* paletteRgba, uint32_t& width, uint32_t& height, Fallback byLodePng) {
  lodepng::State state;
  unsigned w = 0, h = 0;
  if (const unsigned code = lodepng_inspect(&w, &h, &state, png.data(), png.size())) return code;
  if (!palette || state.info_png.color.colortype == LCT_PALETTE) {
    try {
      std::vector<uint8_t> colours;
      WholePicture whole(pixels, w, h, palette ? 1 : 4);
      // Text chunks are read as LodePNG's decoder reads them for each kind.
      if (DecodePngRows(png, palette, palette, whole, colours) == 0) {
        whole.Trim();
        if (paletteRgba) *paletteRgba = std::move(colours);
        width = w;
        height = h;
        return 0;
      }
    } catch (const std::bad_alloc&) {
      pixels = {};
      return 83;  // LodePNG's code for memory that could not be had
    }
  }
  return byLodePng();
}

}  // namespace

unsigned InspectPng(const std::vector<uint8_t>& png, PngHeader& header) {
  lodepng::State state;
  unsigned w = 0, h = 0;
  const unsigned error = lodepng_inspect(&w, &h, &state, png.data(), png.size());
  if (error) return error;
  header.width = w;
  header.height = h;
  header.colourType = unsigned(state.info_png.color.colortype);
  header.bitDepth = state.info_png.color.bitdepth;
  header.interlace = state.info_png.interlace_method;
  return 0;
}

void SetPngEffort(PngEffort e) { effort.store(e); }

std::string PngErrorText(unsigned code) { return lodepng_error_text(code); }

void UnpackColourNumbers(const uint8_t* packed, unsigned depth, size_t count, uint8_t* numbers) {
  if (depth == 8) {
    std::memcpy(numbers, packed, count);
    return;
  }
  // The first pixel in the highest bits of each byte.
  const unsigned perByte = 8 / depth, mask = (1u << depth) - 1;
  size_t i = 0;
  for (; i + perByte <= count; i += perByte) {
    const unsigned byte = packed[i / perByte];
    for (unsigned k = 0; k < perByte; ++k) numbers[i + k] = uint8_t((byte >> (8 - depth * (k + 1))) & mask);
  }
  for (unsigned k = 0; i < count; ++i, ++k) numbers[i] = uint8_t((packed[i / perByte] >> (8 - depth * (k + 1))) & mask);
}

unsigned DecodePngIndexed(const std::vector<uint8_t>& png, std::vector<uint8_t>& numbers,
                          std::vector<uint8_t>& paletteRgba, uint32_t& width, uint32_t& height) {
  return DecodeRows(png, true, numbers, &paletteRgba, width, height, [&]() -> unsigned {
    // LodePNG raw, without its colour conversion: that maps pixels back to
    // palette entries by colour, which would renumber pixels of a palette
    // that holds one colour twice.
    lodepng::State state;
    state.decoder.color_convert = 0;
    unsigned char* raw = nullptr;
    unsigned w = 0, h = 0;
    const unsigned error = lodepng_decode(&raw, &w, &h, &state, png.data(), png.size());
    const std::unique_ptr<unsigned char, FreeDeleter> owned(raw);
    if (error) return error;
    const LodePNGColorMode& mode = state.info_png.color;
    if (mode.colortype != LCT_PALETTE) return 1;  // not a palette picture
    // LodePNG packs pixels below 8 bits with no padding at row ends.
    numbers.resize(size_t(w) * size_t(h));
    UnpackColourNumbers(raw, mode.bitdepth, numbers.size(), numbers.data());
    paletteRgba.assign(mode.palette, mode.palette + mode.palettesize * 4);
    width = w;
    height = h;
    return 0;
  });
}

namespace {

template <class T>
unsigned DecodeRgbaInto(const std::vector<uint8_t>& png, std::vector<T>& rgba, uint32_t& width, uint32_t& height) {
  const unsigned error = DecodeRows(png, false, rgba, nullptr, width, height, [&]() -> unsigned {
    unsigned char* out = nullptr;
    unsigned w = 0, h = 0;
    const unsigned code = lodepng_decode32(&out, &w, &h, png.data(), png.size());
    const std::unique_ptr<unsigned char, FreeDeleter> owned(out);
    if (code) return code;
    rgba.resize(size_t(w) * size_t(h) * 4 / sizeof(T));
    std::memcpy(rgba.data(), out, size_t(w) * size_t(h) * 4);
    width = w;
    height = h;
    return 0;
  });
  if (error) rgba.clear();
  return error;
}

// How an encoder ends: true for code 0, else false with `png` emptied and
// `error` set to `prefix` and LodePNG's text for the code.
bool EncodeOutcome(unsigned code, std::vector<uint8_t>& png, std::string& error, const char* prefix = "") {
  if (code == 0) return true;
  png.clear();
  error = prefix + PngErrorText(code);
  return false;
}

}  // namespace

unsigned DecodePngRgba(const std::vector<uint8_t>& png, std::vector<uint8_t>& rgba, uint32_t& width,
                       uint32_t& height) {
  return DecodeRgbaInto(png, rgba, width, height);
}

unsigned DecodePngColours(const std::vector<uint8_t>& png, std::vector<uint32_t>& colours, uint32_t& width,
                          uint32_t& height) {
  return DecodeRgbaInto(png, colours, width, height);
}

bool EncodePngRgba8(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                    std::vector<uint8_t>& png, std::string& error) {
  png.clear();
  if (!RawSizeFits(rgba.size(), width, height, LCT_RGBA)) return EncodeOutcome(84, png, error);
  // LodePNG's own deflate: these bytes are stored inside project files, which
  // must come out the same from one version of the program to the next.
  lodepng::State state;
  state.info_raw.colortype = LCT_RGBA;
  state.info_raw.bitdepth = 8;
  state.info_png.color.colortype = LCT_RGBA;
  state.info_png.color.bitdepth = 8;
  state.encoder.auto_convert = 0;
  return EncodeOutcome(lodepng::encode(png, rgba.data(), unsigned(width), unsigned(height), state), png, error);
}

namespace {

// LodePNG's plain encoder, which chooses the file's colour type itself, on
// 8-bit RGBA bytes (`alpha`) or RGB bytes. With `opaque` the RGBA bytes are
// of a picture without see-through pixels to be encoded from RGB bytes: the
// choice is that of the RGB bytes (LodePNG's statistics find no alpha in
// either), which are made only when the file needs them.
unsigned EncodeChoosingColours(const uint8_t* pixels, uint32_t width, uint32_t height, bool alpha, bool opaque,
                               std::vector<uint8_t>& png) {
  png.clear();
  const size_t count = size_t(width) * height;
  std::vector<uint8_t> rgb;
  auto rgbPixels = [&]() -> const uint8_t* {
    if (!opaque) return pixels;
    ResizeForWriting(rgb, count * 3);
    for (size_t i = 0; i < count; ++i) std::memcpy(&rgb[i * 3], pixels + i * 4, 3);
    return rgb.data();
  };
  lodepng::State state;
  const LodePNGColorType type = alpha && !opaque ? LCT_RGBA : LCT_RGB;
  state.info_raw.colortype = state.info_png.color.colortype = type;
  state.info_raw.bitdepth = state.info_png.color.bitdepth = 8;
  const ColourChoice choice = ChooseColours(pixels, count, alpha);
  if (choice.askLodePng) return Encode(rgbPixels(), width, height, state, nullptr, png);

  // The type LodePNG would choose, given to it so that it does not search
  // again; its own conversion is left to the rare key-colour case.
  state.encoder.auto_convert = 0;
  RowPlan plan;
  plan.height = height;
  if (!choice.palette) {
    LodePNGColorMode& mode = state.info_png.color;
    mode.colortype = choice.alpha ? LCT_RGBA : LCT_RGB;
    mode.key_defined = choice.key;
    mode.key_r = choice.keyRed;
    mode.key_g = choice.keyGreen;
    mode.key_b = choice.keyBlue;
    plan.step = choice.alpha ? 4 : 3;
    plan.rowBytes = size_t(width) * plan.step;
    return Encode(rgbPixels(), width, height, state, &plan, png);
  }
  // Colour numbers packed to the palette's bit depth, the first pixel in the
  // highest bits, with no padding at row ends (LodePNG's raw layout).
  const unsigned depth = choice.paletteBits;
  std::vector<uint8_t> packed;
  const uint8_t* numbers = choice.numbers.get();
  if (depth < 8) {
    packed.assign((count * depth + 7) / 8, 0);
    for (size_t i = 0; i < count; ++i) packed[i * depth / 8] |= uint8_t(numbers[i] << (8 - depth - i * depth % 8));
    numbers = packed.data();
  }
  for (LodePNGColorMode* mode : {&state.info_raw, &state.info_png.color}) {
    mode->colortype = LCT_PALETTE;
    mode->bitdepth = depth;
    for (uint32_t c : choice.colours)
      lodepng_palette_add(mode, uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24));
  }
  plan.palette = true;
  plan.rowBytes = (size_t(width) * depth + 7) / 8;
  return Encode(numbers, width, height, state, &plan, png);
}

// EncodeChoosingColours with LodePNG's code 83 when memory runs out.
unsigned EncodeChoosingColoursSafely(const uint8_t* pixels, uint32_t width, uint32_t height, bool alpha,
                                     bool opaque, std::vector<uint8_t>& png) {
  try {
    return EncodeChoosingColours(pixels, width, height, alpha, opaque, png);
  } catch (const std::bad_alloc&) {
    png = {};
    return 83;
  }
}

}  // namespace

unsigned EncodePngPlain(const uint8_t* pixels, uint32_t width, uint32_t height, bool alpha,
                        std::vector<uint8_t>& png) {
  return EncodeChoosingColoursSafely(pixels, width, height, alpha, false, png);
}

bool EncodePngTrueColour(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                         std::vector<uint8_t>& png, std::string& error) {
  png.clear();
  const size_t count = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
  if (count == 0 || pixels.size() < count) return EncodeOutcome(84, png, error);
  // RGBA when any pixel is see-through, else RGB.
  const bool seeThrough = std::any_of(pixels.begin(), pixels.begin() + ptrdiff_t(count),
                                      [](uint32_t c) { return (c >> 24) != 255; });
  const unsigned code = EncodeChoosingColoursSafely(reinterpret_cast<const uint8_t*>(pixels.data()),
                                                    uint32_t(width), uint32_t(height), true, !seeThrough, png);
  return EncodeOutcome(code, png, error);
}

bool EncodePngIndexed(const std::vector<uint8_t>& numbers, int32_t width, int32_t height,
                      const std::vector<Rgb>& palette, int32_t transparent, std::vector<uint8_t>& png,
                      std::string& error, const std::vector<uint8_t>* alphas) {
  png.clear();
  lodepng::State state;
  state.info_raw.colortype = LCT_PALETTE;
  state.info_raw.bitdepth = 8;
  state.info_png.color.colortype = LCT_PALETTE;
  state.info_png.color.bitdepth = 8;
  state.encoder.auto_convert = 0;
  const bool fits = RawSizeFits(numbers.size(), width, height, LCT_GREY);  // one byte a pixel
  // Every colour number in the pixels needs an entry, or readers refuse the
  // file: a palette shorter than the numbers used is padded with opaque black
  // up to the highest one. An empty palette stays empty and is refused.
  size_t entries = std::min<size_t>(palette.size(), 256);
  if (entries > 0 && fits) {
    const auto end = numbers.begin() + ptrdiff_t(size_t(width) * size_t(height));
    entries = std::max(entries, size_t(*std::max_element(numbers.begin(), end)) + 1);
  }
  for (size_t i = 0; i < entries; ++i) {
    const Rgb c = i < palette.size() ? palette[i] : Rgb{};
    const unsigned char alpha = int32_t(i) == transparent            ? 0
                                : alphas && i < alphas->size() ? (*alphas)[i]
                                                                 : 255;
    lodepng_palette_add(&state.info_png.color, c.r, c.g, c.b, alpha);
    lodepng_palette_add(&state.info_raw, c.r, c.g, c.b, alpha);
  }
  unsigned code = 84;
  if (fits) {
    RowPlan plan;
    plan.height = uint32_t(height);
    plan.rowBytes = size_t(width);
    plan.palette = true;
    code = Encode(numbers.data(), unsigned(width), unsigned(height), state, &plan, png);
  }
  return EncodeOutcome(code, png, error, "PNG encoding failed: ");
}

bool Document::EncodePng(const std::filesystem::path& file, bool seeThroughTransparent, int32_t paletteIndex,
                         uint32_t layerMask, std::string& error) const {
  std::vector<uint8_t> png;
  if (IsTrueColour()) {
    const std::vector<uint32_t> frame = FlattenFrameRgba(currentFrame, layerMask);
    if (!EncodePngTrueColour(frame, width, height, png, error)) return false;
  } else {
    const std::vector<uint8_t> frame = FlattenFrame(currentFrame, layerMask);
    static const Palette kNoColours;
    const Palette& set =
        palettes.empty() ? kNoColours
                         : palettes[size_t(std::clamp<int32_t>(paletteIndex, 0, int32_t(palettes.size()) - 1))];
    // A palette's partly clear colours stay so, with or without a
    // see-through colour.
    if (!EncodePngIndexed(frame, width, height, set.colours, seeThroughTransparent ? int32_t(seeThrough) : -1, png,
                          error, set.HasAlpha() ? &set.alpha : nullptr))
      return false;
  }
  return WriteFileSafely(file, png, error);
}

}  // namespace qrl
