/*
 * Checks reading typed colours and writing them back, including that a failed read leaves the
 * caller's colour as it was.
 */
#include "palette/colour_text.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(ColourText, ParseHexRgbTakesTheTypedForms) {
  // No accepted text below gives this colour, so a failed read that wrote something would show.
  const Rgb untouched{1, 2, 3};
  struct Case {
    const char* text;
    bool ok;
    Rgb colour;
  } cases[] = {
      {"#f0a", true, {255, 0, 170}},
      {"F0A", true, {255, 0, 170}},
      {"#abc", true, {0xAA, 0xBB, 0xCC}},
      {"12 34 56", true, {18, 52, 86}},
      {"#12 34 56", true, {0x12, 0x34, 0x56}},
      {"#C0ffee", true, {0xC0, 0xFF, 0xEE}},
      {"#12345", false, untouched},
      {"#1234567", false, untouched},
      {"", false, untouched},
      {"#GGG", false, untouched},
      {"red", false, untouched},  // e and d are digits: two is no colour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Rgb colour = untouched;
    EXPECT_EQ(ParseHexRgb(c.text, colour), c.ok);
    EXPECT_EQ(colour, c.colour);
  }
}

TEST(ColourText, HexTextIsCapitalRrggbbThatReadsBack) {
  const Rgb colour{0x0A, 0xB0, 0xFF};
  EXPECT_EQ(HexText(colour), "#0AB0FF");
  Rgb back;
  // Reading back also proves that the leading zero of 0A is written: without it there would be
  // five digits and the read would fail.
  ASSERT_TRUE(ParseHexRgb(HexText(colour), back));
  EXPECT_EQ(back, colour);
}

}  // namespace
}  // namespace qrl
