#include "document/png_rows.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <lodepng.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "base/worker_pool.h"
#include "document/png_file.h"

namespace qrl {
namespace {

constexpr size_t kHeaderBytes = 33;         // signature and IHDR chunk
constexpr size_t kPiece = size_t(1) << 20;  // picture data read from a file at a time

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

using Buffer = MallocBuffer;

// Where the chunks come from.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  virtual uint64_t Size() const = 0;
  // `count` bytes at `at` (inside the source): a pointer into the source, or
  // into `scratch` once filled; null when they cannot be read.
  virtual const uint8_t* Bytes(uint64_t at, size_t count, std::vector<uint8_t>& scratch) = 0;
};

class MemorySource final : public ChunkSource {
 public:
  explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  const uint8_t* Bytes(uint64_t at, size_t, std::vector<uint8_t>&) override { return bytes_.data() + at; }

 private:
  const std::vector<uint8_t>& bytes_;
};

// A file read at offsets; closed with the value.
class FileSource final : public ChunkSource {
 public:
  ~FileSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  // The same sentences as ReadWholeFile.
  bool Open(const std::filesystem::path& path, std::string& error) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
      error = "Could not open the file.";
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      error = "Could not read the file.";
      return false;
    }
    size_ = uint64_t(info.st_size);
    return true;
  }
  uint64_t Size() const override { return size_; }
  const uint8_t* Bytes(uint64_t at, size_t count, std::vector<uint8_t>& scratch) override {
    scratch.resize(count);
    return ReadAt(at, scratch.data(), count) ? scratch.data() : nullptr;
  }
  bool ReadAt(uint64_t at, uint8_t* to, size_t count) {
    while (count > 0) {
      const ssize_t n = ::pread(fd_, to, count, off_t(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      to += n;
      at += uint64_t(n);
      count -= size_t(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The picture data of one IDAT chunk: where the chunk starts, and its length.
struct DataChunk {
  uint64_t at;
  uint32_t length;
};

// What the walk reports when the source could not be read.
constexpr unsigned kUnreadable = kPngFileUnreadable;

bool IsTextChunk(const uint8_t* chunk) {
  return lodepng_chunk_type_equals(chunk, "tEXt") || lodepng_chunk_type_equals(chunk, "zTXt") ||
         lodepng_chunk_type_equals(chunk, "iTXt");
}

bool CrcHolds(const uint8_t* chunk, uint32_t length) {
  return uint32_t(crc32(0, chunk + 4, uInt(length) + 4)) == BigEndian32(chunk + 8 + length);
}

// LodePNG's header check, then its walk over the chunks, stopping at the
// first fault with LodePNG's code: every chunk within the source, no
// critical chunk LodePNG does not know, the metadata chunks read by LodePNG
// in order (text chunks only with `readText`, by default in palette pictures
// only), CRCs of the chunks LodePNG knows, and a palette for a palette
// picture. The picture data chunks are listed in `data`, their CRC checked
// here only with `checkDataCrc`.
unsigned WalkChunks(ChunkSource& source, std::optional<bool> readText, bool checkDataCrc, lodepng::State& state,
                    unsigned& width, unsigned& height, std::vector<DataChunk>& data) {
  const uint64_t size = source.Size();
  std::vector<uint8_t> scratch;
  const size_t headerBytes = size_t(std::min<uint64_t>(size, kHeaderBytes));
  const uint8_t* header = source.Bytes(0, headerBytes, scratch);
  if (!header) return kUnreadable;
  if (const unsigned code = lodepng_inspect(&width, &height, &state, header, headerBytes)) return code;
  const bool palette = state.info_png.color.colortype == LCT_PALETTE;
  const bool text = readText.value_or(palette);
  for (uint64_t at = kHeaderBytes;;) {
    if (at + 12 > size) return 30;
    uint8_t head[8];
    const uint8_t* h = source.Bytes(at, 8, scratch);
    if (!h) return kUnreadable;
    std::memcpy(head, h, 8);
    const uint32_t length = BigEndian32(head);
    if (length > 2147483647u) return 63;
    if (at + length + 12 > size) return 64;
    const bool end = lodepng_chunk_type_equals(head, "IEND");
    if (lodepng_chunk_type_equals(head, "IDAT")) {
      data.push_back(DataChunk{at, length});
      if (checkDataCrc) {
        const uint8_t* chunk = source.Bytes(at, size_t(length) + 12, scratch);
        if (!chunk) return kUnreadable;
        if (!CrcHolds(chunk, length)) return 57;
      }
    } else if (!end && !lodepng_chunk_type_equals(head, "PLTE") && !lodepng_chunk_ancillary(head)) {
      return 69;  // a critical chunk LodePNG does not know
    } else {
      const uint8_t* chunk = source.Bytes(at, size_t(length) + 12, scratch);
      if (!chunk) return kUnreadable;
      if (end || (!text && IsTextChunk(head))) {
        if (!CrcHolds(chunk, length)) return 57;
      } else if (const unsigned code = lodepng_inspect_chunk(&state, 0, chunk, size_t(length) + 12)) {
        return code;
      }
      if (end) break;
    }
    at += uint64_t(length) + 12;
  }
  if (palette && !state.info_png.color.palette) return 106;
  return 0;
}

// The number of bytes the picture data inflates to, as LodePNG predicts it:
// a filter byte a row (of each pass when interlaced) and the packed pixels.
uint64_t ScanlineBytes(unsigned w, unsigned h, const LodePNGInfo& info) {
  const uint64_t bpp = lodepng_get_bpp(&info.color);
  auto rows = [bpp](uint64_t width, uint64_t height) { return height * (1 + (width * bpp + 7) / 8); };
  if (info.interlace_method == 0) return rows(w, h);
  uint64_t total = rows((w + 7) >> 3, (h + 7) >> 3);
  if (w > 4) total += rows((w + 3) >> 3, (h + 7) >> 3);
  total += rows((w + 3) >> 2, (h + 3) >> 3);
  if (w > 2) total += rows((w + 1) >> 2, (h + 3) >> 2);
  total += rows((w + 1) >> 1, (h + 1) >> 2);
  if (w > 1) total += rows(w >> 1, (h + 1) >> 1);
  total += rows(w, h >> 1);
  return total;
}

uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  // Selects rather than branches: the choice follows the pixels, which a
  // branch predictor cannot.
  const int bc = pb <= pc ? b : c;
  return uint8_t((pa <= pb) & (pa <= pc) ? a : bc);
}

// Undoes a row's filter in place against the row above. 0, or LodePNG's code
// 36 for a filter type above 4.
unsigned Unfilter(uint8_t filter, uint8_t* row, const uint8_t* above, size_t size, size_t step) {
  switch (filter) {
    case 0:
      return 0;
    case 1:
      for (size_t i = step; i < size; ++i) row[i] = uint8_t(row[i] + row[i - step]);
      return 0;
    case 2:
      for (size_t i = 0; i < size; ++i) row[i] = uint8_t(row[i] + above[i]);
      return 0;
    case 3:
      for (size_t i = 0; i < step && i < size; ++i) row[i] = uint8_t(row[i] + (above[i] >> 1));
      for (size_t i = step; i < size; ++i) row[i] = uint8_t(row[i] + ((row[i - step] + above[i]) >> 1));
      return 0;
    case 4:
      for (size_t i = 0; i < step && i < size; ++i) row[i] = uint8_t(row[i] + above[i]);
      for (size_t i = step; i < size; ++i) row[i] = uint8_t(row[i] + Paeth(row[i - step], above[i], above[i - step]));
      return 0;
    default:
      return 36;
  }
}

// Filtering for writing, sixteen bytes at a time with the compiler's vector
// types (plain SSE2 on x86-64). Wider lanes for the sums and for Paeth's
// arithmetic are taken eight at a time, so that no vector is wider than 16
// bytes.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Bytes8 = uint8_t __attribute__((vector_size(8)));
using Shorts8 = int16_t __attribute__((vector_size(16)));
using Words8 = uint16_t __attribute__((vector_size(16)));

Bytes16 Load16(const uint8_t* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The two halves of sixteen bytes, widened to 16 bits.
template <class Wide>
void Widen(Bytes16 v, Wide& low, Wide& high) {
  Bytes8 half[2];
  std::memcpy(half, &v, sizeof v);
  low = __builtin_convertvector(half[0], Wide);
  high = __builtin_convertvector(half[1], Wide);
}

Shorts8 Magnitude(Shorts8 v) {
  const Shorts8 sign = v >> 15;
  return (v ^ sign) - sign;
}

Shorts8 PaethOf(Shorts8 a, Shorts8 b, Shorts8 c) {
  const Shorts8 pa = Magnitude(b - c), pb = Magnitude(a - c), pc = Magnitude(a + b - c - c);
  const Shorts8 takeA = (pa <= pb) & (pa <= pc);
  const Shorts8 takeB = ~takeA & (pb <= pc);
  return (a & takeA) | (b & takeB) | (c & ~(takeA | takeB));
}

// The predictors of filter types 1 to 4 from the byte to the left (a), above
// (b) and above-left (c), for single bytes and for sixteen at once.
struct Sub {
  int operator()(int a, int, int) const { return a; }
  Bytes16 operator()(Bytes16 a, Bytes16, Bytes16) const { return a; }
};
struct Up {
  int operator()(int, int b, int) const { return b; }
  Bytes16 operator()(Bytes16, Bytes16 b, Bytes16) const { return b; }
};
struct Average {
  int operator()(int a, int b, int) const { return (a + b) >> 1; }
  Bytes16 operator()(Bytes16 a, Bytes16 b, Bytes16) const { return (a & b) + ((a ^ b) >> 1); }
};
struct PaethPredictor {
  int operator()(int a, int b, int c) const { return Paeth(a, b, c); }
  Bytes16 operator()(Bytes16 a, Bytes16 b, Bytes16 c) const {
    Shorts8 a0, a1, b0, b1, c0, c1;
    Widen(a, a0, a1);
    Widen(b, b0, b1);
    Widen(c, c0, c1);
    const Bytes8 half[2] = {__builtin_convertvector(PaethOf(a0, b0, c0), Bytes8),
                            __builtin_convertvector(PaethOf(a1, b1, c1), Bytes8)};
    Bytes16 out;
    std::memcpy(&out, half, sizeof out);
    return out;
  }
};

// Filters one row with a predictor into `out` and returns its weight for the
// minimum-sum choice: each byte as signed (min(s, 255 - s)).
template <class Predictor>
uint64_t FilterRow(const uint8_t* cur, const uint8_t* up, size_t size, size_t step, uint8_t* out,
                   Predictor predict) {
  uint64_t sum = 0;
  auto weigh = [](uint8_t s) { return std::min<unsigned>(s, 255u - s); };
  size_t i = 0;
  for (; i < step && i < size; ++i) {  // no byte to the left
    out[i] = uint8_t(cur[i] - predict(0, up[i], 0));
    sum += weigh(out[i]);
  }
  Words8 lanes = {};
  auto flush = [&] {
    for (int k = 0; k < 8; ++k) sum += lanes[k];
    lanes = Words8{};
  };
  for (int n = 0; i + 16 <= size; i += 16) {
    const Bytes16 d = Load16(cur + i) - predict(Load16(cur + i - step), Load16(up + i), Load16(up + i - step));
    std::memcpy(out + i, &d, sizeof d);
    const Bytes16 flipped = ~d;
    const Bytes16 smaller = (Bytes16)(d < flipped);
    Words8 low, high;
    Widen((d & smaller) | (flipped & ~smaller), low, high);
    lanes += low + high;
    if (++n == 256) {  // before a lane of 16 bits can overflow
      flush();
      n = 0;
    }
  }
  flush();
  for (; i < size; ++i) {
    out[i] = uint8_t(cur[i] - predict(cur[i - step], up[i], up[i - step]));
    sum += weigh(out[i]);
  }
  return sum;
}

// Turns the inflated picture data, a row at a time, into rows for a
// receiver: each row unfiltered in place against the one before it in its
// pass, then converted (colour numbers unpacked, other kinds to 8-bit RGBA
// by LodePNG's converter) and handed over.
class RowDecoder {
 public:
  RowDecoder(const LodePNGColorMode& mode, unsigned width, unsigned height, unsigned interlace, bool numbers,
             PngRowReceiver& receiver)
      : mode_(mode), receiver_(receiver), rgba_(lodepng_color_mode_make(LCT_RGBA, 8)),
        numbers_(numbers && mode.colortype == LCT_PALETTE) {
    bitsPerPixel_ = lodepng_get_bpp(&mode);
    step_ = (bitsPerPixel_ + 7) / 8;
    static const uint32_t kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const uint32_t kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
    if (interlace == 0) {
      passes_.push_back(Pass{0, 0, 1, 1, width, height});
    } else {
      for (int p = 0; p < 7; ++p) {
        const Pass pass{kX0[p], kY0[p], kDx[p], kDy[p], (width + kDx[p] - kX0[p] - 1) / kDx[p],
                        (height + kDy[p] - kY0[p] - 1) / kDy[p]};
        if (pass.width > 0 && pass.height > 0) passes_.push_back(pass);
      }
    }
    size_t widest = 0;
    for (const Pass& p : passes_) widest = std::max<size_t>(widest, p.width);
    widestRow_ = 1 + (widest * bitsPerPixel_ + 7) / 8;
    zeros_.assign(widestRow_, 0);
    pixels_.assign(widest * (numbers_ ? 1 : 4), 0);
  }

  bool Done() const { return pass_ == passes_.size(); }
  size_t WidestRow() const { return widestRow_; }
  // The bytes of the next row, its filter byte included.
  size_t RowBytes() const { return 1 + (size_t(passes_[pass_].width) * bitsPerPixel_ + 7) / 8; }

  // Takes the next row: unfilters it in place against `above`, the row
  // before it in the data (ignored at the start of a pass), and hands it
  // over. 0, or LodePNG's code 36 for an unknown filter type.
  unsigned Take(uint8_t* row, const uint8_t* above) {
    const Pass& p = passes_[pass_];
    const size_t bytes = RowBytes() - 1;
    if (const unsigned code = Unfilter(row[0], row + 1, (rowInPass_ == 0 ? zeros_.data() : above) + 1, bytes, step_))
      return code;
    const uint32_t y = p.y0 + rowInPass_ * p.dy;
    uint8_t* target = p.dx == 1 ? receiver_.RowTarget(y) : nullptr;
    uint8_t* out = target ? target : pixels_.data();
    if (numbers_) {
      UnpackColourNumbers(row + 1, mode_.bitdepth, p.width, out);
    } else if (const unsigned code = lodepng_convert(out, row + 1, &rgba_, &mode_, p.width, 1)) {
      return code;
    }
    if (!target) receiver_.Row(y, p.x0, p.dx, out, p.width);
    if (++rowInPass_ == p.height) {
      rowInPass_ = 0;
      ++pass_;
    }
    return 0;
  }

 private:
  struct Pass {
    uint32_t x0, y0, dx, dy, width, height;
  };

  const LodePNGColorMode& mode_;
  PngRowReceiver& receiver_;
  const LodePNGColorMode rgba_;
  const bool numbers_;  // colour numbers rather than RGBA
  size_t bitsPerPixel_ = 0, step_ = 1, widestRow_ = 1;
  std::vector<Pass> passes_;
  size_t pass_ = 0;
  uint32_t rowInPass_ = 0;
  std::vector<uint8_t> zeros_, pixels_;
};

// The picture data of a PNG fed in pieces as a file holds it: the zlib
// header checked as LodePNG checks it, the deflate stream inflated straight
// into the current row, each full row taken by a RowDecoder. Like LodePNG,
// the Adler-32 checksum of the rows is compared with the last four bytes of
// the data, and the data must make exactly the rows the header asks for.
class RowInflater {
 public:
  explicit RowInflater(RowDecoder& rows) : rows_(rows) {
    row_.assign(rows.WidestRow(), 0);
    above_.assign(rows.WidestRow(), 0);
    if (!rows_.Done()) rowBytes_ = rows_.RowBytes();
  }
  ~RowInflater() {
    if (started_) inflateEnd(&zlib_);
  }
  RowInflater(const RowInflater&) = delete;
  RowInflater& operator=(const RowInflater&) = delete;

  unsigned Feed(const uint8_t* data, size_t size) {
    KeepTail(data, size);
    while (size > 0 && !started_) {
      header_[headerBytes_++] = *data++;
      --size;
      if (headerBytes_ == 2)
        if (const unsigned code = StartInflating()) return code;
    }
    if (ended_ || size == 0) return 0;
    zlib_.next_in = const_cast<Bytef*>(data);
    zlib_.avail_in = uInt(size);
    while (zlib_.avail_in > 0 && !ended_) {
      int result;
      if (rows_.Done()) {
        // Every row is made: the stream may only end now.
        uint8_t spare[64];
        zlib_.next_out = spare;
        zlib_.avail_out = sizeof spare;
        result = inflate(&zlib_, Z_NO_FLUSH);
        if (zlib_.avail_out != sizeof spare) return 91;  // more data than the picture holds
      } else {
        zlib_.next_out = row_.data() + filled_;
        zlib_.avail_out = uInt(rowBytes_ - filled_);
        result = inflate(&zlib_, Z_NO_FLUSH);
        filled_ = rowBytes_ - zlib_.avail_out;
        if (filled_ == rowBytes_) {
          adler_ = adler32(adler_, row_.data(), uInt(rowBytes_));
          if (const unsigned code = rows_.Take(row_.data(), above_.data())) return code;
          std::swap(row_, above_);
          filled_ = 0;
          if (!rows_.Done()) rowBytes_ = rows_.RowBytes();
        }
      }
      if (result == Z_STREAM_END)
        ended_ = true;
      else if (result == Z_BUF_ERROR)
        break;  // no progress possible (never with room on both sides)
      else if (result != Z_OK)
        return result == Z_MEM_ERROR ? 83 : 1;  // 1: damaged deflate data
    }
    return 0;
  }

  // 0 when the data made every row and its checksum holds.
  unsigned Finish() const {
    if (total_ < 2) return 53;  // LodePNG's code for too little zlib data
    if (!ended_) return 1;      // the deflate stream stops short
    if (!rows_.Done()) return 91;
    if (total_ < 6 || BigEndian32(tail_) != uint32_t(adler_)) return 58;
    return 0;
  }

 private:
  void KeepTail(const uint8_t* data, size_t size) {
    total_ += size;
    if (size >= 4) {
      std::memcpy(tail_, data + size - 4, 4);
    } else if (size > 0) {
      std::memmove(tail_, tail_ + size, 4 - size);
      std::memcpy(tail_ + 4 - size, data, size);
    }
  }

  unsigned StartInflating() {
    if ((header_[0] * 256 + header_[1]) % 31 != 0) return 24;
    if ((header_[0] & 15) != 8 || (header_[0] >> 4) > 7) return 25;
    if ((header_[1] >> 5) & 1) return 26;
    if (inflateInit2(&zlib_, -15) != Z_OK) return 83;
    started_ = true;
    return 0;
  }

  RowDecoder& rows_;
  std::vector<uint8_t> row_, above_;
  size_t rowBytes_ = 0, filled_ = 0;
  z_stream zlib_{};
  bool started_ = false, ended_ = false;
  uint8_t header_[2] = {0, 0};
  int headerBytes_ = 0;
  uLong adler_ = 1;
  uint8_t tail_[4] = {0, 0, 0, 0};
  uint64_t total_ = 0;
};

struct InflaterDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

void TakePalette(const LodePNGColorMode& mode, std::vector<uint8_t>& paletteRgba) {
  if (mode.colortype == LCT_PALETTE) paletteRgba.assign(mode.palette, mode.palette + mode.palettesize * 4);
}

}  // namespace

void FilterRows(const uint8_t* in, uint32_t height, size_t rowBytes, size_t step, bool palette, uint8_t* out) {
  const size_t stride = rowBytes + 1;
  // Each row is filtered against the row above as given, so bands of rows go
  // to the worker pool, each with its own scratch rows.
  const int grain = int(std::max<size_t>(1, (size_t(1) << 18) / stride));
  ParallelFor(int(height), grain, [&](int begin, int end) {
    std::vector<uint8_t> zeros(rowBytes + 16, 0), tried(palette ? 0 : 4 * rowBytes);
    for (uint32_t y = uint32_t(begin); y < uint32_t(end); ++y) {
      const uint8_t* cur = in + size_t(y) * stride + 1;
      const uint8_t* up = y > 0 ? cur - stride : zeros.data();
      uint8_t* to = out + size_t(y) * stride;
      if (palette) {
        const bool repeats = y > 0 && std::memcmp(cur, up, rowBytes) == 0;
        to[0] = repeats ? 2 : 0;
        if (repeats)
          std::memset(to + 1, 0, rowBytes);
        else
          std::memcpy(to + 1, cur, rowBytes);
        continue;
      }
      // Type 0 is weighed unsigned, the differences as signed.
      uint64_t best = 0;
      for (size_t i = 0; i < rowBytes; ++i) best += cur[i];
      int type = 0;
      const uint64_t sums[4] = {FilterRow(cur, up, rowBytes, step, tried.data(), Sub{}),
                                FilterRow(cur, up, rowBytes, step, tried.data() + rowBytes, Up{}),
                                FilterRow(cur, up, rowBytes, step, tried.data() + 2 * rowBytes, Average{}),
                                FilterRow(cur, up, rowBytes, step, tried.data() + 3 * rowBytes, PaethPredictor{})};
      for (int t = 1; t <= 4; ++t)
        if (sums[t - 1] < best) {
          best = sums[t - 1];
          type = t;
        }
      to[0] = uint8_t(type);
      std::memcpy(to + 1, type == 0 ? cur : tried.data() + size_t(type - 1) * rowBytes, rowBytes);
    }
  });
}

bool ReadFileStart(const std::filesystem::path& path, size_t count, std::vector<uint8_t>& bytes,
                   std::string& error) {
  FileSource file;
  if (!file.Open(path, error)) return false;
  bytes.resize(size_t(std::min<uint64_t>(count, file.Size())));
  if (file.ReadAt(0, bytes.data(), bytes.size())) return true;
  error = "Could not read the file.";
  return false;
}

unsigned DecodePngRows(const std::vector<uint8_t>& png, bool readText, bool numbers, PngRowReceiver& receiver,
                       std::vector<uint8_t>& paletteRgba) {
  MemorySource source(png);
  lodepng::State state;
  unsigned width = 0, height = 0;
  std::vector<DataChunk> data;
  if (const unsigned code = WalkChunks(source, readText, true, state, width, height, data)) return code;
  const uint64_t expected = ScanlineBytes(width, height, state.info_png);
  if (uint64_t(width) * height > (uint64_t(1) << 36)) return 92;  // LodePNG's check decides
  // The picture data, joined when it spans several chunks.
  const uint8_t* in = nullptr;
  size_t inSize = 0;
  Buffer joined;
  if (data.size() == 1) {
    in = png.data() + data[0].at + 8;
    inSize = data[0].length;
  } else {
    for (const DataChunk& d : data) inSize += d.length;
    joined = FreshBuffer(inSize);
    if (!joined) return 83;
    size_t at = 0;
    for (const DataChunk& d : data) {
      std::memcpy(joined.get() + at, png.data() + d.at + 8, d.length);
      at += d.length;
    }
    in = joined.get();
  }
  // Rows that are already in the receiver's form (8-bit colour numbers, or
  // 8-bit RGBA) and not interlaced are inflated straight into the picture
  // when the receiver offers it whole.
  const LodePNGColorMode& mode = state.info_png.color;
  const bool asStored = state.info_png.interlace_method == 0 && mode.bitdepth == 8 &&
                        (numbers ? mode.colortype == LCT_PALETTE : mode.colortype == LCT_RGBA);
  // (Not for more rows than deflate could make of the data, which fails
  // below before anything is made.)
  const bool canFill = expected <= uint64_t(inSize) * 1032 + 1024;
  uint8_t* whole = asStored && canFill ? receiver.WholeTarget(height) : nullptr;
  Buffer rows;
  if (!whole) {
    rows = FreshBuffer(size_t(expected));
    if (!rows) return 83;
  }
  std::unique_ptr<libdeflate_decompressor, InflaterDeleter> inflater(libdeflate_alloc_decompressor());
  if (!inflater) return 83;
  size_t used = 0, made = 0;
  // Exactly the predicted rows from exactly the data given, or LodePNG decides.
  if (libdeflate_zlib_decompress_ex(inflater.get(), in, inSize, whole ? whole : rows.get(), size_t(expected), &used,
                                    &made) != LIBDEFLATE_SUCCESS ||
      used != inSize || made != expected)
    return 1;
  joined.reset();
  if (whole) {
    // Row y moves left by y + 1 bytes, past the filter bytes before it, and
    // is unfiltered against row y - 1, already in place.
    const size_t rowBytes = size_t(expected) / height - 1, step = mode.colortype == LCT_RGBA ? 4 : 1;
    const std::vector<uint8_t> zeros(rowBytes, 0);
    for (size_t y = 0; y < height; ++y) {
      uint8_t* row = whole + y * rowBytes;
      const uint8_t filter = row[y];
      std::memmove(row, row + y + 1, rowBytes);
      if (const unsigned code = Unfilter(filter, row, y > 0 ? row - rowBytes : zeros.data(), rowBytes, step))
        return code;
    }
    TakePalette(mode, paletteRgba);
    return 0;
  }
  RowDecoder decoder(state.info_png.color, width, height, state.info_png.interlace_method, numbers, receiver);
  const uint8_t* above = nullptr;
  for (uint8_t* row = rows.get(); !decoder.Done();) {
    const size_t bytes = decoder.RowBytes();
    if (const unsigned code = decoder.Take(row, above)) return code;
    above = row;
    row += bytes;
  }
  TakePalette(state.info_png.color, paletteRgba);
  return 0;
}

unsigned StreamPngFile(const std::filesystem::path& path, PngRowReceiver& receiver,
                       std::vector<uint8_t>& paletteRgba, std::string& error) {
  FileSource file;
  if (!file.Open(path, error)) return kPngFileUnreadable;
  lodepng::State state;
  unsigned width = 0, height = 0;
  std::vector<DataChunk> data;
  // Every chunk is checked, as LodePNG does, before any picture data is
  // inflated; the picture data is read, with its CRC, after.
  unsigned code = WalkChunks(file, std::nullopt, false, state, width, height, data);
  if (code == kUnreadable) error = "Could not read the file.";
  if (code) return code;
  RowDecoder decoder(state.info_png.color, width, height, state.info_png.interlace_method, true, receiver);
  RowInflater inflater(decoder);
  std::vector<uint8_t> piece(kPiece);
  for (const DataChunk& d : data) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
    for (uint32_t done = 0; done < d.length;) {
      const size_t n = std::min<size_t>(kPiece, d.length - done);
      if (!file.ReadAt(d.at + 8 + done, piece.data(), n)) {
        error = "Could not read the file.";
        return kPngFileUnreadable;
      }
      crc = crc32(crc, piece.data(), uInt(n));
      if ((code = inflater.Feed(piece.data(), n))) return code;
      done += uint32_t(n);
    }
    uint8_t stored[4];
    if (!file.ReadAt(d.at + 8 + d.length, stored, 4)) {
      error = "Could not read the file.";
      return kPngFileUnreadable;
    }
    if (BigEndian32(stored) != uint32_t(crc)) return 57;
  }
  if ((code = inflater.Finish())) return code;
  TakePalette(state.info_png.color, paletteRgba);
  return 0;
}

}  // namespace qrl
