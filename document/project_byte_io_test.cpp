// The little-endian primitives of the project file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "document/byte_io.h"

namespace qrl {
namespace {

TEST(ProjectByteIo, WritersAreLittleEndian) {
  std::vector<uint8_t> out;
  PutU16(out, 0x1234);
  PutU32(out, 0xA1B2C3D4u);
  PutS16(out, -2);
  PutS32(out, -3);
  PutRgb(out, Rgb{1, 2, 3});
  PutString(out, "ab");
  PutPlusOneU16(out, -1);
  PutPlusOneU16(out, 4);
  PutFloat32(out, 1.0f);
  // Negative numbers are in two's complement, so -2 is FE FF. The string carries a u32 length of 2
  // before its letters. The plus-one fields hold 0 for -1 and 5 for 4, and 1.0f is 0x3F800000 with
  // its lowest byte first.
  const std::vector<uint8_t> expected = {0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0xFE, 0xFF,
                                         0xFD, 0xFF, 0xFF, 0xFF, 1,    2,    3,    2,
                                         0,    0,    0,    'a',  'b',  0,    0,    5,
                                         0,    0,    0,    0x80, 0x3F};
  EXPECT_EQ(out, expected);

  ByteReader in(out);
  EXPECT_EQ(in.U16(), 0x1234);
  EXPECT_EQ(in.U32(), 0xA1B2C3D4u);
  EXPECT_EQ(in.S16(), -2);
  EXPECT_EQ(in.S32(), -3);
  EXPECT_EQ(in.Rgb(), (Rgb{1, 2, 3}));
  EXPECT_EQ(in.String(), "ab");
  EXPECT_EQ(in.PlusOneU16(), -1);
  EXPECT_EQ(in.PlusOneU16(), 4);
  EXPECT_EQ(in.Float32(), 1.0f);
  EXPECT_TRUE(in.ok);
  // Nothing left over means each read took exactly as many bytes as its writer put out.
  EXPECT_EQ(in.Left(), 0u);
}

TEST(ProjectByteIo, AShortReadYieldsZeroAndEveryLaterReadToo) {
  const std::vector<uint8_t> bytes = {7, 8, 9};
  ByteReader in(bytes);
  EXPECT_EQ(in.U8(), 7);
  EXPECT_EQ(in.U32(), 0u);  // two bytes left
  EXPECT_FALSE(in.ok);
  EXPECT_EQ(in.U8(), 0);  // would have been 8: the reader no longer moves
  EXPECT_EQ(in.U16(), 0);
  EXPECT_EQ(in.String(), "");
  EXPECT_EQ(in.Rgb(), Rgb{});
  // Filled with 5 beforehand, so a zero shows that a failed read clears the target instead of
  // leaving it alone.
  uint8_t dst[2] = {5, 5};
  in.Bytes(dst, 2);
  EXPECT_EQ(dst[0], 0);
  // Two bytes were never read, yet a failed reader reports none left.
  EXPECT_EQ(in.Left(), 0u);
}

TEST(ProjectByteIo, StringsAreBoundedByTheBytesLeftNotBy4096) {
  std::vector<uint8_t> bytes;
  PutString(bytes, std::string(4097, 'q'));
  ByteReader in(bytes);
  EXPECT_EQ(in.String().size(), 4097u);
  EXPECT_TRUE(in.ok);

  std::vector<uint8_t> hostile;
  PutU32(hostile, 0xFFFFFFF0u);
  // 60 bytes follow a length of almost 4 GiB, so it has to be checked before the string is sized.
  hostile.resize(64, 'x');
  ByteReader bad(hostile);
  EXPECT_EQ(bad.String(), "");
  EXPECT_FALSE(bad.ok);
}

TEST(ProjectByteIo, BytesIntoAVectorNeverSizesItBeyondTheData) {
  const std::vector<uint8_t> bytes(10, 1);
  ByteReader in(bytes);
  std::vector<uint8_t> out = {3};
  in.Bytes(out, size_t(1) << 40);
  EXPECT_FALSE(in.ok);
  EXPECT_TRUE(out.empty());
  // An empty vector could still have reserved room for the 2^40 bytes asked for. The small
  // capacity shows that the size was checked first.
  EXPECT_LT(out.capacity(), 16u);
}

TEST(ProjectByteIo, WordsAreLittleEndianAndBoundedByTheData) {
  const std::vector<uint8_t> bytes = {9, 1, 2, 3, 4, 5, 6, 7, 8};
  ByteReader in(bytes);
  in.U8();  // the words need not be aligned
  std::vector<uint32_t> words;
  in.Words(words, 2);
  EXPECT_EQ(words, (std::vector<uint32_t>{0x04030201u, 0x08070605u}));
  EXPECT_TRUE(in.ok);
  ByteReader short_(bytes);
  in.Words(words, 3);
  // Three words need 12 bytes and the data has 9. The vector is emptied rather than filled with
  // the two words that would fit.
  short_.Words(words, 3);
  EXPECT_FALSE(short_.ok);
  EXPECT_TRUE(words.empty());
}

TEST(ProjectByteIo, CountsAreBoundedByTheirLimitAndTheBytesLeft) {
  std::vector<uint8_t> bytes;
  PutU32(bytes, 3);
  bytes.resize(bytes.size() + 6);
  {
    ByteReader in(bytes);
    EXPECT_EQ(in.Count(10, 2), 3u);  // 3 items of 2 bytes fit in 6
    EXPECT_TRUE(in.ok);
  }
  {
    ByteReader in(bytes);
    EXPECT_EQ(in.Count(10, 3), 0u);  // 9 bytes do not
    EXPECT_FALSE(in.ok);
  }
  {
    ByteReader in(bytes);
    EXPECT_EQ(in.Count(2, 1), 0u);  // above the limit
    EXPECT_FALSE(in.ok);
  }
  ByteReader in(bytes);
  EXPECT_TRUE(in.Fits(0, 1000000));
  // Nothing has been read yet, so the 4 count bytes and the 6 after them make exactly 10.
  EXPECT_TRUE(in.Fits(10, 1));
  // 2^62 x 8 is 2^65, which wraps to 0 in 64 bits. Multiplying first would make this request look
  // as if it fitted.
  EXPECT_FALSE(in.Fits(uint64_t(1) << 62, 8));
  EXPECT_FALSE(in.ok);
}

TEST(ProjectByteIo, FixedRoundsHalvesAwayFromZeroAndStoresZeroForTheUnstorable) {
  struct Case {
    double value, scale;
    int32_t stored;
  };
  // Values are multiplied by the scale and then rounded: 0.0005 x 1000 = 0.5 gives 1, and 1.2344 x
  // 1000 = 1234.4 gives 1234. A result outside the int32 range becomes 0 and is not clamped, as
  // 2147483648 shows right after the largest value that fits.
  const Case cases[] = {
      {2.5, 1, 3},
      {-2.5, 1, -3},
      {0.0005, 1000, 1},
      {-0.0005, 1000, -1},
      {1.2344, 1000, 1234},
      {-45.5, 10, -455},
      {std::nan(""), 100, 0},
      {std::numeric_limits<double>::infinity(), 1, 0},
      {-std::numeric_limits<double>::infinity(), 1, 0},
      {2147483647.0, 1, 2147483647},
      {2147483648.0, 1, 0},
      {-2147483648.0, 1, -2147483647 - 1},
      {-2147483649.0, 1, 0},
      {3e9, 1000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedToInt(c.value, c.scale), c.stored) << c.value;

  std::vector<uint8_t> out;
  PutFixedU16(out, 600.0, 100);  // 60000
  // Stored as -250, and the 12.5 below as 200. Both come back exactly, so plain equality will do.
  PutFixedS16(out, -0.25, 1000);
  PutFixedS32(out, 12.5, 16);
  ByteReader in(out);
  EXPECT_EQ(in.FixedU16(100), 600.0f);
  EXPECT_EQ(in.FixedS16(1000), -0.25f);
  EXPECT_EQ(in.FixedS32(16), 12.5f);
}

TEST(ProjectByteIo, ColourListsKeepTheirLimit) {
  std::vector<uint8_t> out;
  std::vector<Rgb> colours(300, Rgb{9, 8, 7});
  PutRgbList(out, colours, 256);
  // The writer cuts a list that is too long, here to 256 colours of three bytes after the u16
  // count. The reader, below, refuses such a list and empties the target.
  EXPECT_EQ(out.size(), 2u + 256 * 3);
  std::vector<Rgb> read;
  ByteReader in(out);
  ReadRgbList(in, read, 256);
  EXPECT_EQ(read.size(), 256u);
  EXPECT_TRUE(in.ok);

  std::vector<uint8_t> more;
  PutRgbList(more, colours, 300);
  ByteReader over(more);
  ReadRgbList(over, read, 256);
  EXPECT_FALSE(over.ok);
  EXPECT_TRUE(read.empty());
}

}  // namespace
}  // namespace qrl
