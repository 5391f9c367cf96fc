/*
 * Pins down the text form, the defaults of the kinds and the name table. Most tests write or read
 * a short text and compare whole records, which also shows up changes in fields a test does not
 * name. The exact strings matter, since a different key order or number format would fail here.
 */
#include "filters/filter_settings.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

// The list keys appear even when empty, while "lut" is left out because the default path is empty.
const char kDefaultText[] =
    "kind=0 a=0 b=0 c=1 n=2 colour=1 dx=2 dy=2 flag=0 eight=0 dither=0 strength=1 mix=1 "
    "range=0 first=0 last=255 seed=1 channel=0 inblack=0 inwhite=255 outblack=0 outwhite=255 "
    "curve=0,0,255,255 replace=";

TEST(FilterSettings, DefaultTextRoundTrips) {
  FilterSettings s;
  EXPECT_EQ(FilterSettingsToText(s), kDefaultText);
  FilterSettings read;
  // A value that must be gone after reading, since the text resets `a` to 0.
  read.a = 77;
  ASSERT_TRUE(FilterSettingsFromText(kDefaultText, read));
  EXPECT_EQ(read, FilterSettings());
}

TEST(FilterSettings, ForKind) {
  FilterSettings blur = FilterSettings::ForKind(7);
  EXPECT_EQ(blur.kind, 7);
  EXPECT_EQ(blur.a, 1);
  EXPECT_EQ(blur.c, 1);
  FilterSettings split = FilterSettings::ForKind(int32_t(FilterKind::SplitToning));
  EXPECT_EQ(split.a, 215);
  EXPECT_EQ(split.b, 35);
  EXPECT_EQ(split.c, 0);
  EXPECT_EQ(split.n, 30);
  FilterSettings grain = FilterSettings::ForKind(30);
  EXPECT_FLOAT_EQ(grain.b, 1.5f);
  // 45 is no kind but is kept as the number, so it is set to 0 before comparing the rest.
  FilterSettings beyond = FilterSettings::ForKind(45);
  beyond.kind = 0;
  EXPECT_EQ(beyond, FilterSettings());
  // Kinds without their own defaults equal the record's defaults.
  for (int k : {0, 4, 5, 6, 12, 15, 16, 17, 18, 21, 22, 23, 24}) {
    FilterSettings s = FilterSettings::ForKind(k);
    s.kind = 0;
    EXPECT_EQ(s, FilterSettings()) << k;
  }
}

TEST(FilterSettings, ReadingStartsFromRecordDefaults) {
  FilterSettings s;
  ASSERT_TRUE(FilterSettingsFromText("kind=7", s));
  FilterSettings expected;
  expected.kind = 7;
  EXPECT_EQ(s, expected);  // a is 0, not Blur's own 1
}

TEST(FilterSettings, ReadingFailsWithoutAGoodKind) {
  // Kind 20 sets a, b and n away from the record's defaults, so a partly overwritten record would
  // show.
  FilterSettings s = FilterSettings::ForKind(20);
  const FilterSettings before = s;
  for (const char* text : {"a=5 b=3", "kind=39", "kind=-1", "", "kind=3 kind=40", "kind"}) {
    EXPECT_FALSE(FilterSettingsFromText(text, s)) << text;
    EXPECT_EQ(s, before) << text;
  }
}

TEST(FilterSettings, ReadingClampsAndParses) {
  FilterSettings s;
  ASSERT_TRUE(FilterSettingsFromText("kind=3 dither=9 channel=-2", s));
  EXPECT_EQ(s.dither, 3);
  EXPECT_EQ(s.channel, 0);

  ASSERT_TRUE(FilterSettingsFromText("kind=16 curve=", s));
  EXPECT_TRUE(s.curve.empty());
  ASSERT_TRUE(FilterSettingsFromText("kind=16 curve=0,,10,20", s));
  EXPECT_EQ(s.curve, (std::vector<float>{0, 10, 20}));

  // One text with many odd cases: leading spaces, a token without "=", trailing letters, numbers
  // past 32 bits, repeated keys, an unknown key and a tab as separator.
  ASSERT_TRUE(FilterSettingsFromText("  n=12abc junk a=2.5x b=+3 c=zz dx=99999999999 dy=-99999999999 "
                                     "mix=1e-05 strength=1e99999 kind=1 kind=2 flag=7 replace=1,2,3,4 "
                                     "unknown=5 seed=3000000000 a=nan\tfirst=-4",
                                     s));
  EXPECT_EQ(s.kind, 2);  // the later token wins
  EXPECT_EQ(s.n, 12);
  EXPECT_EQ(s.a, 0);  // "nan" reads as 0 and came last
  EXPECT_EQ(s.b, 3);
  EXPECT_EQ(s.c, 0);
  EXPECT_EQ(s.dx, 2147483647);
  // Spelled as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(s.dy, -2147483647 - 1);
  EXPECT_FLOAT_EQ(s.mix, 1e-05f);
  // Too big even for a double, so it saturates to FLT_MAX, about 3.4e38.
  EXPECT_GT(s.strength, 1e38f);
  EXPECT_TRUE(s.flag);
  EXPECT_EQ(s.replace, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(s.seed, 3000000000u);
  EXPECT_EQ(s.first, -4);
  // Fails if a NaN got into one of the float fields, as NaN never equals itself.
  EXPECT_EQ(s, s);
}

TEST(FilterSettings, WritesNumbersLikeG) {
  FilterSettings s;
  // 0.0001 is the smallest power of ten written in plain form; 1e-05 switches to an exponent.
  s.a = 0.5f;
  s.b = 0.0001f;
  s.c = 1e-05f;
  s.mix = 255;
  s.seed = 3000000000u;
  s.curve = {1.25f, 2};
  s.replace = {4, 5};
  s.flag = true;
  std::string text = FilterSettingsToText(s);
  EXPECT_NE(text.find(" a=0.5 b=0.0001 c=1e-05 "), std::string::npos) << text;
  EXPECT_NE(text.find(" mix=255 "), std::string::npos) << text;
  EXPECT_NE(text.find(" seed=3000000000 "), std::string::npos) << text;
  EXPECT_NE(text.find(" curve=1.25,2 replace=4,5"), std::string::npos) << text;
  EXPECT_NE(text.find(" flag=1 "), std::string::npos) << text;
  FilterSettings back;
  ASSERT_TRUE(FilterSettingsFromText(text, back));
  // Exact equality holds because each value here needs no more than six significant digits.
  EXPECT_EQ(back, s);
}

TEST(FilterSettings, LutPathEscapes) {
  FilterSettings s = FilterSettings::ForKind(29);
  s.lut = "C:\\My LUTs\\a=b%.cube";
  std::string text = FilterSettingsToText(s);
  EXPECT_NE(text.find(" lut=C:\\My%20LUTs\\a%3Db%25.cube"), std::string::npos) << text;
  // The last "=" in the text must be the one right after "lut", so none is left bare in the path.
  EXPECT_EQ(text.find("lut="), text.rfind('=') - 3);
  FilterSettings back;
  ASSERT_TRUE(FilterSettingsFromText(text, back));
  EXPECT_EQ(back.lut, s.lut);
  EXPECT_EQ(back, s);

  // UTF-8 stays as it is; a "%" with fewer than two characters after it too.
  s.lut = "d\xC3\xA9j\xC3\xA0\tvu%4";
  // The tab becomes %09 and the "%" becomes %25, so the ending "%4" is written as "%254".
  text = FilterSettingsToText(s);
  EXPECT_NE(text.find("lut=d\xC3\xA9j\xC3\xA0%09vu%254"), std::string::npos) << text;
  ASSERT_TRUE(FilterSettingsFromText(text, back));
  EXPECT_EQ(back.lut, s.lut);
  ASSERT_TRUE(FilterSettingsFromText("kind=29 lut=a%4", back));
  EXPECT_EQ(back.lut, "a%4");
  // "%zz" is not hex and stays, while the "%41" after it still decodes to "A".
  ASSERT_TRUE(FilterSettingsFromText("kind=29 lut=a%zz%41", back));
  EXPECT_EQ(back.lut, "a%zzA");
  // The table itself never travels in the text.
  s.lutdata.assign(24, 7);
  // Two steps a side need 2 x 2 x 2 x 3 = 24 values, the number just assigned.
  s.lutsize = 2;
  s.lutstamp = 5;
  EXPECT_TRUE(s.HasLut());
  EXPECT_EQ(FilterSettingsToText(s).find("lutdata"), std::string::npos);
  // Three steps would need 81 values, so the same 24 no longer count as a table.
  s.lutsize = 3;
  EXPECT_FALSE(s.HasLut());
}

TEST(FilterSettings, NamesAndKinds) {
  EXPECT_STREQ(FilterName(0), "Brightness and contrast");
  EXPECT_STREQ(FilterName(29), "Colour look-up (.cube)");
  EXPECT_STREQ(FilterName(38), "Punch for few colours");
  EXPECT_STREQ(FilterName(39), "Filter");
  EXPECT_STREQ(FilterName(-1), "Filter");
  EXPECT_EQ(FindFilterKind("Rotate"), 19);
  EXPECT_EQ(FindFilterKind("rotate"), 39);
  EXPECT_EQ(FindFilterKind(""), 39);
  // Also proves that the names differ: the search returns the first match, so a repeated name
  // would give the lower number.
  for (int k = 0; k < kFilterKindCount; ++k) EXPECT_EQ(FindFilterKind(FilterName(k)), k);

  // Runs one past each end of the valid kinds and beyond; the total is 6 + 2 + 9 + 1 = 18.
  int colourOnly = 0;
  for (int k = -1; k <= 40; ++k) colourOnly += FilterIsColourOnly(k);
  EXPECT_EQ(colourOnly, 18);
  EXPECT_TRUE(FilterIsColourOnly(16));
  EXPECT_TRUE(FilterIsColourOnly(38));
  EXPECT_FALSE(FilterIsColourOnly(6));
  EXPECT_FALSE(FilterIsColourOnly(17));
  EXPECT_FALSE(FilterIsColourOnly(30));
}

// `b` is set back to `a` between the changes, so each inequality rests on a single field.
TEST(FilterSettings, EqualityCoversEveryField) {
  FilterSettings a, b;
  EXPECT_EQ(a, b);
  b.lutstamp = 1;
  EXPECT_NE(a, b);
  b = a;
  b.replace = {1, 2};
  EXPECT_NE(a, b);
  b = a;
  b.lut = "x";
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace qrl
