/*
 * Pins down which byte sequences count as UTF-8, how bad ones are replaced, and that paths keep
 * their bytes. The first three tests work on strings alone; the last creates real files in a
 * temporary folder.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace qrl {
namespace {

TEST(Utf8, TellsWellFormedSequencesFromBadOnes) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  // The embedded zero needs its explicit length, since a string built from a plain literal would
  // stop at the zero. F4 8F BF BF and F4 90 80 80 lie on either side of the U+10FFFF limit.
  const Case cases[] = {
      {"empty", "", true},
      {"ascii", "palette.gpl", true},
      {"two bytes", "colour \xC3\xA9", true},
      {"three bytes", "\xE2\x82\xAC", true},
      {"four bytes", "\xF0\x9F\x8E\xA8", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"embedded zero", std::string("a\0b", 3), true},
      {"stray continuation", "\x80", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"cut short", "\xE2\x82", false},
      {"latin-1 byte", "caf\xE9", false},
      {"0xFF", "\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.name;
}

TEST(Utf8, SequenceLengthAtAPosition) {
  // The sequences start at bytes 0, 1, 3 and 6; the bad FF is byte 10 and the size is 11.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA8\xFF";
  EXPECT_EQ(ValidUtf8Length(text, 0), 1u);
  EXPECT_EQ(ValidUtf8Length(text, 1), 2u);
  EXPECT_EQ(ValidUtf8Length(text, 2), 0u);  // inside a sequence
  EXPECT_EQ(ValidUtf8Length(text, 3), 3u);
  EXPECT_EQ(ValidUtf8Length(text, 6), 4u);
  EXPECT_EQ(ValidUtf8Length(text, 10), 0u);
  EXPECT_EQ(ValidUtf8Length(text, 11), 0u);  // past the end
}

// E9 announces three bytes but a space follows, so it alone is replaced and the space stays. In
// the cut-off pair each byte fails by itself, which gives two replacements.
TEST(Utf8, SanitisingReplacesOnlyTheBadBytes) {
  EXPECT_EQ(SanitiseUtf8("caf\xE9 ok"), "caf\xEF\xBF\xBD ok");
  EXPECT_EQ(SanitiseUtf8("\xE2\x82\xAC"), "\xE2\x82\xAC");
  EXPECT_EQ(SanitiseUtf8("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, PathsKeepTheirBytesEvenWhenNotUtf8) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("qrl_utf8_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const std::string name : {"pal\xC3\xA9tte.gpl", "caf\xE9.png"}) {
    const std::filesystem::path file = PathFromUtf8(PathToUtf8(folder) + "/" + name);
    // The temporary stream closes at the end of this statement, before the file is looked for.
    std::ofstream(file) << "x";
    EXPECT_TRUE(std::filesystem::exists(file)) << name;
    EXPECT_EQ(PathToUtf8(file.filename()), name);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qrl
