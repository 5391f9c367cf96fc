/*
 * Turns a tile layer's data element into chunks of 32-bit cells, read from CSV, from base64 text
 * with optional compression, or from single tile elements. ReadTmxLayerData passes each chunk, or
 * the whole element when there is none, to ReadTmxCells; base64 goes on through DecodeBase64Cells
 * and DecompressLayerData, limited to the bytes the cells need. CSV has a second route:
 * LiftTmxCsvCells moves numbers out of the raw XML into arrays before parsing and leaves numbered
 * words behind, which ReadTmxCells resolves through CurrentTmxLiftedCells. Those arrays must
 * outlive the reading.
 */
#include "interchange/tiled_layer_data.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "base/text.h"
#include "interchange/tiled_common.h"

namespace qrl {
namespace {

constexpr const char* kShortLayer = "A layer has fewer cells than its size says.";

int64_t CellCount(int32_t width, int32_t height) {
  // The sides are widened before multiplying, so the product of two int32_t values can't overflow;
  // a negative side counts as 0.
  return int64_t(std::max(width, 0)) * int64_t(std::max(height, 0));
}

// Inflates a zlib stream (`raw` false) or a raw deflate body, making at most
// `limit` bytes. False when the stream is damaged or ends early.
bool Inflate(std::string_view in, bool raw, std::string& out, size_t limit) {
  out.clear();
  z_stream z{};
  // A negative window size tells zlib to expect bare deflate data with no header or checksum,
  // which is what remains once DecompressGzip has stepped over the gzip header.
  if (inflateInit2(&z, raw ? -15 : 15) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  // avail_in is narrower than size_t on common 64-bit platforms, so the input is handed over in
  // portions of at most 1 GiB, with `fed` counting what zlib has been given.
  z.avail_in = uInt(std::min<size_t>(in.size(), 0x40000000u));
  size_t fed = z.avail_in;
  bool ok = false;
  unsigned char buffer[65536];
  for (;;) {
    if (out.size() >= limit) {
      ok = true;  // everything a reader can use is made
      break;
    }
    z.next_out = buffer;
    // The room offered shrinks near the end, so `out` can't pass `limit`: a limit of 70000 is
    // filled as 65536 and then 4464 bytes.
    z.avail_out = uInt(std::min<size_t>(sizeof buffer, limit - out.size()));
    const int r = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<char*>(buffer), size_t(z.next_out - buffer));
    if (r == Z_STREAM_END) {
      ok = true;
      break;
    }
    // Z_BUF_ERROR here only means that this portion is used up. When nothing is left to feed, the
    // same code falls through to the break below and the stream counts as ended early.
    if (r == Z_BUF_ERROR && z.avail_in == 0 && fed < in.size()) {
      const size_t more = std::min<size_t>(in.size() - fed, 0x40000000u);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
      z.avail_in = uInt(more);
      fed += more;
      continue;
    }
    if (r != Z_OK) break;
  }
  inflateEnd(&z);
  return ok;
}

bool DecompressGzip(std::string_view in, std::string& out, std::string& error, size_t limit) {
  const std::string damaged = "The layer's gzip data is damaged.";
  // A gzip member has at least a 10-byte header and an 8-byte trailer. This length check also
  // makes the fixed reads up to in[11] below valid.
  if (in.size() < 18 || uint8_t(in[0]) != 0x1F || uint8_t(in[1]) != 0x8B) {
    error = damaged;
    return false;
  }
  const uint8_t flags = uint8_t(in[3]);
  size_t start = 10;
  // The extra field starts with a two-byte little-endian length at offset 10, so its content ends
  // at 12 plus that length. The optional parts must be skipped in the order used here: extra
  // field, name, comment, header checksum.
  if (flags & 4) start = 12 + (size_t(uint8_t(in[10])) | size_t(uint8_t(in[11])) << 8);
  auto skipZeroEnded = [&] {
    while (start < in.size() && in[start] != 0) ++start;
    if (start < in.size()) ++start;
  };
  if (flags & 8) skipZeroEnded();
  if (flags & 16) skipZeroEnded();
  if (flags & 2) start += 2;
  // A length taken from the data can put `start` past the end, and substr would then throw, so
  // this check has to come before it.
  if (start >= in.size()) {
    error = damaged;
    return false;
  }
  if (!Inflate(in.substr(start), true, out, limit)) {
    error = damaged;
    return false;
  }
  return true;
}

bool DecompressZstd(std::string_view in, std::string& out, std::string& error, size_t limit) {
  const std::string damaged = "The layer's zstd data is damaged.";
  if (in.size() < 4) {
    error = damaged;
    return false;
  }
  const unsigned long long declared = ZSTD_getFrameContentSize(in.data(), in.size());
  if (declared == ZSTD_CONTENTSIZE_ERROR) {
    error = damaged;
    return false;
  }
  constexpr unsigned long long kTrusted = 1ull << 30;
  size_t capacity;
  // A declared size of up to 1 GiB is used as the ceiling. Otherwise the ceiling is 64 times the
  // input but at least 1 MiB: 1000 bytes give 1048576, 20000 bytes give 1280000.
  if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared <= kTrusted) {
    capacity = size_t(declared);
  } else {
    capacity = std::max<size_t>(in.size() * 64, size_t(1) << 20);
  }
  // Decode in steps so that no more than the reader can use is ever held:
  // past `capacity` the frame is damaged; at `limit` reading stops.
  ZSTD_DStream* stream = ZSTD_createDStream();
  if (!stream) {
    error = damaged;
    return false;
  }
  out.clear();
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  const size_t wanted = std::min(capacity, limit);
  bool ok = false;
  char buffer[65536];
  for (;;) {
    // One byte more than `capacity` is allowed so that a frame giving too much shows itself in the
    // check below. That check ends the loop as soon as the size passes `capacity`, so this
    // subtraction can't wrap.
    const size_t room = std::min<size_t>(sizeof buffer, capacity + 1 - out.size());
    ZSTD_outBuffer output{buffer, room, 0};
    const size_t r = ZSTD_decompressStream(stream, &output, &input);
    if (ZSTD_isError(r)) break;
    out.append(buffer, output.pos);
    if (out.size() > capacity) break;  // more than the frame may give
    if (r == 0) {
      ok = true;  // the frame is whole
      break;
    }
    // Stopping before the frame is whole is accepted only when `limit` is below `capacity`;
    // otherwise the loop must see the frame's end.
    if (out.size() >= limit && limit < capacity) {
      ok = true;
      break;
    }
    if (input.pos >= input.size && output.pos == 0) break;  // the frame ends early
  }
  ZSTD_freeDStream(stream);
  if (!ok) {
    out.clear();
    error = damaged;
    return false;
  }
  // The last step can run past `limit` by part of a buffer, so the surplus is cut off here.
  if (out.size() > wanted) out.resize(wanted);
  return true;
}

}  // namespace

bool TiledLayerTooLarge(int64_t width, int64_t height) {
  width = std::max<int64_t>(width, 0);
  height = std::max<int64_t>(height, 0);
  // The sides are tested first, so the product is formed only when both are within kTiledMaxSide.
  return width > kTiledMaxSide || height > kTiledMaxSide || width * height > kTiledMaxLayerCells;
}

std::string DecodeTiledBase64(std::string_view text) { return DecodeBase64Text(text, true); }

bool DecompressLayerData(std::string_view bytes, const std::string& compression, std::string& out,
                         std::string& error, size_t limit) {
  if (compression.empty()) {
    out.assign(bytes.substr(0, std::min(bytes.size(), limit)));
    return true;
  }
  if (compression == "zlib") {
    if (!Inflate(bytes, false, out, limit)) {
      error = "The layer's zlib data is damaged.";
      return false;
    }
    return true;
  }
  if (compression == "gzip") return DecompressGzip(bytes, out, error, limit);
  if (compression == "zstd") return DecompressZstd(bytes, out, error, limit);
  error = "Layers compressed with " + compression +
          " can't be read: save the map with zlib, gzip, zstd or CSV in Tiled (Map > Map Properties > Tile Layer "
          "Format).";
  return false;
}

namespace {

// Appends the numbers of CSV cell text as the reader reads them: each run of
// digits one number (held at 0xFFFFFFFF), everything else a separator.
void ReadCsvNumbers(std::string_view t, std::vector<uint32_t>& cells, size_t most) {
  // Empty places don't count as cells: "1,,2" gives the two numbers 1 and 2. Reading stops at
  // `most`, whatever text is left.
  size_t i = 0;
  while (i < t.size() && cells.size() < most) {
    if (t[i] < '0' || t[i] > '9') {
      ++i;
      continue;
    }
    uint64_t v = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      v = v * 10 + uint64_t(t[i++] - '0');
      if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    cells.push_back(uint32_t(v));
  }
}

bool IsCsvText(std::string_view t) {
  for (const char c : t)
    if (!((c >= '0' && c <= '9') || c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) return false;
  return true;
}

// The end of the tag that starts at `open` (just past its '>'), quoted
// values skipped; npos when it has none.
size_t TagEnd(std::string_view text, size_t open) {
  // Holds the quote character that opened the value, so the other kind of quote or a '>' inside it
  // doesn't end the tag.
  char quote = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (quote) {
      if (text[i] == quote) quote = 0;
    } else if (text[i] == '"' || text[i] == '\'') {
      quote = text[i];
    } else if (text[i] == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

bool StartsTag(std::string_view text, size_t at, std::string_view name) {
  if (text.compare(at, name.size(), name) != 0) return false;
  // The character after the name must end it, or "<database" would be taken for "<data".
  const size_t after = at + name.size();
  return after < text.size() && (text[after] == ' ' || text[after] == '>' || text[after] == '/' ||
                                 text[after] == '\n' || text[after] == '\t' || text[after] == '\r');
}

// True when the tag's attributes say encoding="csv".
bool SaysCsv(std::string_view tag) {
  for (size_t at = tag.find("encoding"); at != std::string_view::npos; at = tag.find("encoding", at + 1)) {
    // Whitespace must come before the word, so an attribute whose name merely ends in "encoding"
    // is passed over.
    if (at == 0 || (tag[at - 1] != ' ' && tag[at - 1] != '\n' && tag[at - 1] != '\t' && tag[at - 1] != '\r'))
      continue;
    size_t i = at + 8;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\n' || tag[i] == '\t' || tag[i] == '\r')) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\n' || tag[i] == '\t' || tag[i] == '\r')) ++i;
    if (i + 4 < tag.size() && (tag[i] == '"' || tag[i] == '\'') && tag.compare(i + 1, 3, "csv") == 0 &&
        tag[i + 4] == tag[i])
      return true;
  }
  return false;
}

// Lifts the text from `from` to the next '<' when it is all CSV; `next` is
// that '<'. False when it is not, or there is no '<'.
bool LiftCsvRun(std::string_view text, size_t from, size_t& next, std::string& out, size_t& copied,
                TiledLiftedCells& lifted) {
  next = text.find('<', from);
  if (next == std::string_view::npos) return false;
  const std::string_view run = text.substr(from, next - from);
  if (!IsCsvText(run)) return false;
  // Short runs and the blanks between chunks stay.
  if (run.size() < 32) return true;
  std::vector<uint32_t> cells;
  ReadCsvNumbers(run, cells, size_t(kTiledMaxLayerCells));
  // `out` holds the rewritten form of everything before `copied`. The text up to the run is copied
  // as it is, the word and the array's index stand in for the run, and `copied` moves past it.
  out.append(text.substr(copied, from - copied));
  out += kTiledLiftedWord;
  out += std::to_string(lifted.arrays.size());
  lifted.arrays.push_back(std::move(cells));
  copied = next;
  return true;
}

// The numbers lifted for an element whose whole text is a lifted place's
// word, when a lifted text is being read.
const std::vector<uint32_t>* LiftedCells(std::string_view text) {
  const TiledLiftedCells* lifted = CurrentTmxLiftedCells;
  // A word with no digits after it is refused, as is text that doesn't begin with the word.
  if (!lifted || text.size() <= kTiledLiftedWord.size() || text.compare(0, kTiledLiftedWord.size(), kTiledLiftedWord))
    return nullptr;
  size_t place = 0;
  for (size_t i = kTiledLiftedWord.size(); i < text.size(); ++i) {
    // Stopping once `place` exceeds the number of arrays keeps a long run of digits from
    // overflowing it.
    if (text[i] < '0' || text[i] > '9' || place > lifted->arrays.size()) return nullptr;
    place = place * 10 + size_t(text[i] - '0');
  }
  return place < lifted->arrays.size() ? &lifted->arrays[place] : nullptr;
}

}  // namespace

bool LiftTmxCsvCells(std::string_view text, std::string& out, TiledLiftedCells& lifted) {
  out.clear();
  lifted.arrays.clear();
  // Text that already holds the word can't be lifted, since its own words would be mistaken for
  // places left here. On false `out` is empty, so the caller has to read the text it started with.
  if (text.find(kTiledLiftedWord) != std::string_view::npos) return false;
  size_t copied = 0;
  for (size_t at = text.find("<data"); at != std::string_view::npos; at = text.find("<data", at + 1)) {
    if (!StartsTag(text, at, "<data")) continue;
    const size_t end = TagEnd(text, at);
    if (end == std::string_view::npos) break;
    // `end` is just past the '>', so end - 2 is the character before it; a '/' there marks an
    // element with no content.
    if (text[end - 2] == '/' || !SaysCsv(text.substr(at, end - at))) continue;
    size_t next = 0;
    if (!LiftCsvRun(text, end, next, out, copied, lifted)) continue;
    // The chunks of an infinite map, each its own place.
    while (StartsTag(text, next, "<chunk")) {
      const size_t chunkEnd = TagEnd(text, next);
      if (chunkEnd == std::string_view::npos || text[chunkEnd - 2] == '/') break;
      // Each chunk must be closed straight after its numbers; anything else ends the lifting for
      // this element and leaves the rest of its text as it was.
      if (!LiftCsvRun(text, chunkEnd, next, out, copied, lifted) || text.compare(next, 8, "</chunk>") != 0) break;
      if (!LiftCsvRun(text, next + 8, next, out, copied, lifted)) break;
    }
    // The loop adds one before searching again, so stepping back by one resumes the search exactly
    // at `next`.
    at = next > at ? next - 1 : at;
  }
  if (lifted.arrays.empty()) {
    out.clear();
    return false;
  }
  out.append(text.substr(copied));
  return true;
}

bool ReadTmxCells(const std::string& encoding, const std::string& compression, std::string& error,
                  const XmlElement& element, int32_t width, int32_t height, TiledChunk& chunk) {
  chunk.width = width;
  chunk.height = height;
  chunk.cells.clear();
  if (TiledLayerTooLarge(width, height)) {
    error = kTiledSizeError;
    return false;
  }
  const size_t count = size_t(CellCount(width, height));
  if (encoding == "csv") {
    const std::vector<uint32_t>* lifted = LiftedCells(element.text);
    if (lifted) {
      // Surplus numbers are dropped here, and a shortage is caught by the size check that both CSV
      // routes share.
      chunk.cells.assign(lifted->begin(), lifted->begin() + ptrdiff_t(std::min(count, lifted->size())));
    } else {
      // A number takes at least two characters with its separator, so the
      // text bounds what is reserved as well as the size.
      chunk.cells.reserve(std::min(count, element.text.size() / 2 + 1));
      ReadCsvNumbers(element.text, chunk.cells, count);
    }
    if (chunk.cells.size() < count) {
      chunk.cells.clear();
      error = kShortLayer;
      return false;
    }
    return true;
  }
  if (encoding == "base64") return DecodeBase64Cells(element.text, compression, count, chunk.cells, error);
  for (const XmlElement& tile : element.children) {
    if (tile.name != "tile") continue;
    if (chunk.cells.size() >= count) break;  // the rest would be dropped
    const std::string* gid = tile.FindAttribute("gid");
    chunk.cells.push_back(gid ? TiledUnsigned(*gid) : 0);
  }
  // Missing tile elements become 0, unlike CSV and base64, where too few cells are an error.
  chunk.cells.resize(count);
  return true;
}

bool ReadTmxLayerData(const XmlElement& data, int32_t width, int32_t height, std::vector<TiledChunk>& chunks,
                      std::string& error) {
  const std::string encoding = data.Attribute("encoding"), compression = data.Attribute("compression");
  bool anyChunk = false;
  for (const XmlElement& child : data.children) {
    if (child.name != "chunk") continue;
    anyChunk = true;
    TiledChunk chunk;
    chunk.x = TmxInt(child, "x", 0);
    chunk.y = TmxInt(child, "y", 0);
    if (!ReadTmxCells(encoding, compression, error, child, TmxInt(child, "width", 0), TmxInt(child, "height", 0),
                      chunk))
      return false;
    // Chunks read before a failing one stay in `chunks`, so on false its content is incomplete.
    chunks.push_back(std::move(chunk));
  }
  // Chunks carry their own sizes, so `width` and `height` matter only when there are none.
  if (anyChunk) return true;
  TiledChunk chunk;
  if (!ReadTmxCells(encoding, compression, error, data, width, height, chunk)) return false;
  chunks.push_back(std::move(chunk));
  return true;
}

std::string TiledTintText(const std::string& text) {
  const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (digits.size() != 6 && digits.size() != 8) return {};
  // The cast matters because isxdigit is undefined for negative values, which a plain char can
  // hold.
  for (const char c : digits)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  return "#" + digits;
}

int32_t AddTiledOffset(int32_t a, int32_t b) {
  // The sum is made in 64 bits and then clamped, so 2147483647 + 1 stays 2147483647.
  return int32_t(std::clamp<int64_t>(int64_t(a) + b, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

PendingLayer StartPendingLayer(std::string name, bool visible, float opacity, int32_t offsetX, int32_t offsetY,
                               float parallaxX, float parallaxY, bool locked, int32_t mapWidth, int32_t mapHeight) {
  PendingLayer layer;
  layer.name = std::move(name);
  layer.visible = visible;
  layer.opacity = opacity;
  layer.offsetX = offsetX;
  layer.offsetY = offsetY;
  layer.parallaxX = parallaxX;
  layer.parallaxY = parallaxY;
  layer.locked = locked;
  layer.width = mapWidth;
  layer.height = mapHeight;
  return layer;
}

bool DecodeBase64Cells(std::string_view text, const std::string& compression, size_t count,
                       std::vector<uint32_t>& cells, std::string& error) {
  std::string bytes;
  // Each cell takes four bytes, so decompression stops at count * 4 and anything after that is
  // ignored.
  if (!DecompressLayerData(DecodeTiledBase64(text), compression, bytes, error, count * 4)) return false;
  if (bytes.size() < count * 4) {
    error = kShortLayer;
    return false;
  }
  cells.resize(count);
  // Read as unsigned bytes, since a negative char would spread its sign over the higher bits. The
  // lowest byte comes first whatever the machine's own order: 01 00 00 80 gives 0x80000001.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < count; ++i, b += 4)
    cells[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

}  // namespace qrl
