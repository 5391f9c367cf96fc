// Our deflate writer judged by zlib's inflater: every input comes back whole,
// one piece or many joined, and incompressible bytes do not grow past the
// stored blocks' overhead.
#include "document/png_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "document/tests/png_test_support.h"

namespace qrl {
namespace {

// Inflates a raw deflate stream with zlib; false when zlib finds it damaged,
// not ended, or making other than `expected` bytes.
bool InflatesTo(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& expected) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  std::vector<uint8_t> out(expected.size() + 64);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = uInt(stream.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int status = inflate(&z, Z_FINISH);
  const size_t made = out.size() - z.avail_out;
  inflateEnd(&z);
  out.resize(made);
  return status == Z_STREAM_END && z.avail_in == 0 && out == expected;
}

std::vector<uint8_t> TiledRows(size_t size, size_t width, uint32_t seed) {
  // Rows of 16-byte tile rows picked at random from a few, as a map's
  // picture holds them.
  const std::vector<uint8_t> tiles = testing::Noise(16 * 16 * 8, seed);
  const std::vector<uint8_t> pick = testing::Noise(size / 16 + 1, seed + 1);
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    const size_t row = i / width, cell = (i % width) / 16;
    const size_t tile = pick[(row / 16) * (width / 16) + cell] % 8;
    bytes[i] = uint8_t(tiles[tile * 256 + (row % 16) * 16 + i % 16] % 12);
  }
  return bytes;
}

TEST(PngDeflate, EveryInputInflatesBackWhole) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"one byte", {42}});
  cases.push_back({"three bytes", {1, 1, 1}});
  cases.push_back({"zeros past the longest match", std::vector<uint8_t>(100000, 0)});
  cases.push_back({"noise, stored", testing::Noise(200000, 3)});
  std::vector<uint8_t> fewValues = testing::Noise(300000, 5);
  for (uint8_t& b : fewValues) b %= 4;  // short matches everywhere; more symbols than a block takes
  cases.push_back({"four values", fewValues});
  cases.push_back({"tiled rows", TiledRows(600000, 4096, 9)});
  std::vector<uint8_t> far = testing::Noise(32768 + 600, 11);
  std::copy(far.begin(), far.begin() + 600, far.end() - 600);  // a repeat exactly the window away
  cases.push_back({"repeat at the window's edge", far});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> stream;
    DeflatePiece(c.bytes.data(), 0, c.bytes.size(), true, stream);
    EXPECT_TRUE(InflatesTo(stream, c.bytes));
    EXPECT_LE(stream.size(), c.bytes.size() + c.bytes.size() / 1000 + 16);
  }
}

// Pieces made apart, each reaching back into the bytes before it, join into
// one stream; pieces of any size, the last one short.
TEST(PngDeflate, PiecesJoinIntoOneStream) {
  const std::vector<uint8_t> bytes = TiledRows(700000, 2048, 21);
  for (const size_t piece : {size_t(1000), size_t(40000), size_t(262144)}) {
    SCOPED_TRACE(piece);
    std::vector<uint8_t> stream;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const size_t to = std::min(bytes.size(), at + piece);
      DeflatePiece(bytes.data(), at, to, to == bytes.size(), stream);
    }
    EXPECT_TRUE(InflatesTo(stream, bytes));
    EXPECT_LT(stream.size(), bytes.size() / 4);
  }
}

}  // namespace
}  // namespace qrl
