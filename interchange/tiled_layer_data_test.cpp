/*
 * Checks how layer cells are read from TMX `data` elements, from the text of the element to the
 * numbers or the sentence of refusal. Plain layers go through ReadData, which parses a small
 * element and hands back the cells of its one chunk; chunked elements, the base64 decoder and the
 * byte limit of decompression are reached by direct calls. Encoded input is packed on the spot
 * from known cells, so a test compares plain numbers. Error sentences are compared whole, so a
 * change of wording fails here too.
 */
#include "interchange/tiled_layer_data.h"

#include <gtest/gtest.h>

#include "interchange/tests/tiled_test_support.h"

namespace qrl {
namespace {

using namespace tiled_test;

// Reads a `data` element text as one layer of width x height.
bool ReadData(const std::string& xml, int32_t width, int32_t height, std::vector<uint32_t>& cells,
              std::string& error) {
  std::vector<TiledChunk> chunks;
  if (!ReadTmxLayerData(XmlText(xml), width, height, chunks, error)) return false;
  // An element without `chunk` children must come back as exactly one chunk; the next line still
  // copes with none, because EXPECT does not stop the run.
  EXPECT_EQ(chunks.size(), 1u);
  cells = chunks.empty() ? std::vector<uint32_t>() : chunks[0].cells;
  return true;
}

std::string Encoded(const std::string& compression, const std::string& base64) {
  // An empty word leaves the attribute out altogether, which is how uncompressed base64 is
  // written.
  return "<data encoding=\"base64\"" + (compression.empty() ? "" : " compression=\"" + compression + "\"") + ">" +
         base64 + "</data>";
}

TEST(TiledLayerData, CsvKeepsTheLayersCellsWhole) {
  struct Case {
    const char* text;
    std::vector<uint32_t> cells;  // empty: refused
  };
  // Six cells are wanted. A seventh number is dropped and a missing one refuses the layer. Any
  // character but a digit only separates, so "-5" gives 5 and "5x6" gives 5 and 6. 4294967296 is
  // held at 4294967295 instead of wrapping to 0, and 2147483649 (0x80000001) keeps its top bit.
  const Case cases[] = {
      {"1,2,3,4,5,6,7", {1, 2, 3, 4, 5, 6}},
      {"1,2,3,4,5", {}},
      {"\n-5, 4294967296,\r\n2147483649 ,0,0,9\n", {5, 4294967295u, 2147483649u, 0, 0, 9}},
      {"1;2 3\t4|5x6", {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint32_t> cells;
    std::string error;
    const bool ok = ReadData(std::string("<data encoding=\"csv\">") + c.text + "</data>", 3, 2, cells, error);
    EXPECT_EQ(ok, !c.cells.empty());
    if (ok) EXPECT_EQ(cells, c.cells);
    else EXPECT_EQ(error, "A layer has fewer cells than its size says.");
  }
}

TEST(TiledLayerData, EveryCompressionGivesTheSameCells) {
  const std::vector<uint32_t> cells = {1, 2, 0x80000003u, 4, 0, 6};
  const std::string raw = CellBytes(cells);
  std::string gzipNamed = Deflate(raw, 31);
  // A gzip header with a file name and a comment (flags 8 and 16).
  gzipNamed[3] = char(8 | 16);
  // The fixed gzip header is 10 bytes, so the name and comment go in right after it. The length is
  // given because both texts end in a zero byte: 8 + 10 = 18.
  gzipNamed.insert(10, std::string("map.bin\0a comment\0", 18));
  const std::pair<std::string, std::string> forms[] = {
      {"", raw}, {"zlib", Deflate(raw)}, {"gzip", Deflate(raw, 31)}, {"gzip", gzipNamed}, {"zstd", Zstd(raw)},
      {"zstd", ZstdUnsized(raw)}};
  for (const auto& [compression, bytes] : forms) {
    SCOPED_TRACE(compression);
    std::vector<uint32_t> out;
    std::string error;
    ASSERT_TRUE(ReadData(Encoded(compression, Base64(bytes)), 3, 2, out, error)) << error;
    EXPECT_EQ(out, cells);
  }
}

TEST(TiledLayerData, Base64SkipsBlanksAndTakesUrlSafeLetters) {
  // Chosen so that the text holds both special letters: the bytes FE FF FF FB 3E 3E 3E 3E encode
  // as "/v//+z4+Pj4=". Other values could leave the URL-safe half of the test with nothing to
  // replace.
  const std::string raw = CellBytes({0xFBFFFFFEu, 0x3E3E3E3Eu});
  std::string text = Base64(raw);
  std::string spaced, urlSafe;
  for (char c : text) {
    spaced += c;
    spaced += " \n";
    urlSafe += c == '+' ? '-' : c == '/' ? '_' : c;
  }
  EXPECT_EQ(DecodeTiledBase64(spaced), raw);
  EXPECT_EQ(DecodeTiledBase64(urlSafe), raw);
  EXPECT_EQ(DecodeTiledBase64("QQ==QUFB"), "A");  // stops at the first "="
}

TEST(TiledLayerData, DamagedAndUnknownDataIsRefusedWithItsSentence) {
  const std::string raw = CellBytes({1, 2, 3, 4, 5, 6});
  std::string badZlib = Deflate(raw);
  // The packed cells stay intact, so only a reader that runs on to the checksum can refuse this.
  badZlib[badZlib.size() - 1] ^= 0x55;  // the Adler-32 check
  // Leaves the ten header bytes and seven more, so the stream stops before its end.
  std::string shortGzip = Deflate(raw, 31).substr(0, 17);
  const std::string whole = Zstd(raw);
  const std::string badZstd = whole.substr(0, whole.size() - 3);  // the frame ends early
  struct Case {
    std::string compression, bytes, error;
  };
  // The compression word is matched by case, and an unknown one is repeated in the sentence as the
  // file wrote it. The last two cases unpack without damage but give 12 and 20 bytes where 3 x 2
  // cells need 24.
  const Case cases[] = {
      {"zlib", badZlib, "The layer's zlib data is damaged."},
      {"zlib", "nonsense", "The layer's zlib data is damaged."},
      {"gzip", shortGzip, "The layer's gzip data is damaged."},
      {"gzip", std::string(20, 'x'), "The layer's gzip data is damaged."},
      {"zstd", "abc", "The layer's zstd data is damaged."},
      {"zstd", "abcdefgh", "The layer's zstd data is damaged."},
      {"zstd", badZstd, "The layer's zstd data is damaged."},
      {"lz4", raw,
       "Layers compressed with lz4 can't be read: save the map with zlib, gzip, zstd or CSV in Tiled (Map > Map "
       "Properties > Tile Layer Format)."},
      {"ZLIB", Deflate(raw), "Layers compressed with ZLIB can't be read: save the map with zlib, gzip, zstd or CSV "
                             "in Tiled (Map > Map Properties > Tile Layer Format)."},
      {"", CellBytes({1, 2, 3}), "A layer has fewer cells than its size says."},
      {"zlib", Deflate(CellBytes({1, 2, 3, 4, 5})), "A layer has fewer cells than its size says."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compression + " " + c.error);
    std::vector<uint32_t> out;
    std::string error;
    EXPECT_FALSE(ReadData(Encoded(c.compression, Base64(c.bytes)), 3, 2, out, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(TiledLayerData, BombsAreCutAtTheLayersSize) {
  // 64 MiB of zeros in a few kilobytes: only the layer's 6 cells are made.
  const std::string zeros(size_t(64) << 20, '\0');
  for (const std::string& compression : {std::string("zlib"), std::string("gzip"), std::string("zstd")}) {
    SCOPED_TRACE(compression);
    const std::string packed = compression == "zlib" ? Deflate(zeros)
                               : compression == "gzip" ? Deflate(zeros, 31)
                                                       : Zstd(zeros);
    std::string out, error;
    // 24 bytes are 6 cells of four bytes. Reaching the limit counts as success, not as damage.
    ASSERT_TRUE(DecompressLayerData(packed, compression, out, error, 24)) << error;
    EXPECT_EQ(out.size(), 24u);
  }
  // A frame without its size that grows past 64 times its length and 1 MiB
  // is damaged when the layer wants all of it.
  const std::string unsized = ZstdUnsized(std::string(size_t(4) << 20, '\0'));
  std::string out, error;
  // The limit equals the full 4 MiB, so the cut cannot end the read before the growth check does.
  EXPECT_FALSE(DecompressLayerData(unsized, "zstd", out, error, size_t(4) << 20));
  EXPECT_EQ(error, "The layer's zstd data is damaged.");
}

TEST(TiledLayerData, TileElementsPadOrDrop) {
  std::vector<uint32_t> cells;
  std::string error;
  // A tile without a gid still takes its place as 0, and the fourth cell, which has no element, is
  // filled with 0.
  ASSERT_TRUE(ReadData(R"(<data><tile gid="5"/><tile/><tile gid="2147483649"/></data>)", 2, 2, cells, error));
  EXPECT_EQ(cells, (std::vector<uint32_t>{5, 0, 2147483649u, 0}));
  ASSERT_TRUE(ReadData(R"(<data><tile gid="1"/><tile gid="2"/><tile gid="3"/></data>)", 2, 1, cells, error));
  EXPECT_EQ(cells, (std::vector<uint32_t>{1, 2}));
  // CSV written in capitals is not "csv": the element form gives empty cells.
  ASSERT_TRUE(ReadData(R"(<data encoding="CSV">1,2</data>)", 2, 1, cells, error));
  EXPECT_EQ(cells, (std::vector<uint32_t>{0, 0}));
}

TEST(TiledLayerData, ChunksTakeThePlaceOfTheText) {
  std::vector<TiledChunk> chunks;
  std::string error;
  // The 9s would fill the 2 x 2 layer exactly, yet they are ignored once chunks are present. The y
  // that is not a number reads as 0.
  ASSERT_TRUE(ReadTmxLayerData(XmlText(R"(<data encoding="csv">9,9,9,9<chunk x="-16" y="32" width="2" height="1">1,2</chunk>)"
                                    R"(<chunk x="5" y="x" width="1" height="1">3</chunk></data>)"),
                               2, 2, chunks, error));
  ASSERT_EQ(chunks.size(), 2u);
  // The position stays as the file gives it, negative included; moving chunks to the map's origin
  // is left to ReadTiledMapText.
  EXPECT_EQ(chunks[0], (TiledChunk{-16, 32, 2, 1, {1, 2}}));
  EXPECT_EQ(chunks[1], (TiledChunk{5, 0, 1, 1, {3}}));
  // A failing chunk ends the read.
  EXPECT_FALSE(ReadTmxLayerData(XmlText(R"(<data encoding="csv"><chunk width="2" height="1">1</chunk></data>)"), 2, 2,
                                chunks, error));
}

TEST(TiledLayerData, EmptyAndOversizedLayers) {
  std::vector<uint32_t> cells;
  std::string error;
  EXPECT_TRUE(ReadData(R"(<data encoding="csv"></data>)", 0, 5, cells, error));
  EXPECT_TRUE(cells.empty());
  EXPECT_TRUE(ReadData(R"(<data encoding="base64"></data>)", 0, 0, cells, error));
  // A negative side counts as 0, so this layer needs no cells and reads well.
  EXPECT_TRUE(ReadData(R"(<data></data>)", -4, 3, cells, error));
  EXPECT_TRUE(cells.empty());
  // Sizes that could not be held are refused before anything is allocated.
  for (auto [w, h] : {std::pair{65536, 1}, std::pair{65535, 65535}, std::pair{1, 2147483647}}) {
    SCOPED_TRACE(w);
    // The sides may reach 65535, but 65535 x 65535 is far more than the 2^26 cells allowed. The
    // text holds a single number, so getting the size sentence and not the one about fewer cells
    // shows that the size is checked first.
    EXPECT_FALSE(ReadData(R"(<data encoding="csv">1</data>)", w, h, cells, error));
    EXPECT_EQ(error, "The map's size can't be used.");
  }
}

}  // namespace
}  // namespace qrl
