#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrl {
namespace {

TEST(Text, TrimsAndSplitsAtCLocaleWhiteSpaceOnly) {
  EXPECT_EQ(TrimBlanks(" \t\r\n\v\fa b \n"), "a b");
  EXPECT_EQ(TrimBlanks("   "), "");
  // A no-break space (UTF-8 C2 A0) is part of a word, not white space.
  const std::vector<std::string_view> words = SplitWords("\tone  two\r\n\xC2\xA0three\v");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], "one");
  EXPECT_EQ(words[1], "two");
  EXPECT_EQ(words[2], "\xC2\xA0three");
  EXPECT_TRUE(SplitWords(" \n ").empty());
}

TEST(Text, LineReaderGivesEachLineWithoutItsEnding) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"\n\nthree", {"", "", "three"}},
      {"a\r\r\nb\rc", {"a\r", "b\rc"}},  // only the carriage return before a line feed goes
      {"last\n\n", {"last", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    LineReader reader(c.text);
    std::vector<std::string_view> got;
    for (std::string_view line; reader.Next(line);) {
      got.push_back(line);
      EXPECT_EQ(reader.Number(), got.size());
    }
    EXPECT_EQ(got, c.lines);
  }
}

}  // namespace
}  // namespace qrl
