// TexturePacker project files: the writer's text byte for byte, the reader's
// rules on the tool's own layout and on damaged texts, round trips, and an
// outside reader (tests/tps_project_read.py, xml.etree) that finds the
// settings we wrote.
#include "sprites/tps_project.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/tests/thread_seconds.h"

namespace qrl {
namespace tps_test {

// The exact sentence ReadTpsProject leaves in `error` for a text without a Settings struct. The
// refusal tests compare it byte for byte, so a change of wording in the reader has to be made here
// too.
const char* const kNotProject = "That isn't a TexturePacker project (.tps).";

// A project around the given keys, each "<key>k</key>" + value, in the
// tool's layout.
std::string Project(const std::string& body) {
  // The body goes straight inside the Settings struct with no line break added, so a case can pass
  // its keys on one line. The marker the reader looks for and the closing tags come from here,
  // which leaves each case to hold just the settings it is about.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data version=\"1.0\">\n    <struct type=\"Settings\">\n" + body +
         "    </struct>\n</data>\n";
}

// Reads a text that has to be accepted. The check is an EXPECT because gtest's ASSERT macros
// return without a value and can't be used in a function that returns one. After a refusal the
// caller therefore still gets a project, reset to the defaults, and its own comparison runs as
// well.
TpsProject Read(const std::string& text) {
  TpsProject project;
  std::string error;
  EXPECT_TRUE(ReadTpsProject(text, project, error)) << error;
  return project;
}

// The raw string starts right after the parenthesis, so there is no line break before the XML
// declaration, and it ends with one after the data element. Indentation counts, as the comparison
// is of whole texts. Empty names are written as an open and close pair (<string></string>), while
// an empty file list is the single element <array/>.
const char* const kDefaultText = R"(<?xml version="1.0" encoding="UTF-8"?>
<data version="1.0">
    <struct type="Settings">
        <key>fileFormatVersion</key>
        <int>3</int>
        <key>texturePackerVersion</key>
        <string>4.1.0</string>
        <key>allowRotation</key>
        <false/>
        <key>premultiplyAlpha</key>
        <false/>
        <key>dataFormat</key>
        <string></string>
        <key>textureFileName</key>
        <filename></filename>
        <key>shapePadding</key>
        <uint>2</uint>
        <key>textureFormat</key>
        <enum type="SettingsBase::TextureFormat">png</enum>
        <key>borderPadding</key>
        <uint>2</uint>
        <key>maxTextureSize</key>
        <QSize>
            <key>width</key>
            <int>2048</int>
            <key>height</key>
            <int>2048</int>
        </QSize>
        <key>algorithmSettings</key>
        <struct type="AlgorithmSettings">
            <key>algorithm</key>
            <enum type="AlgorithmSettings::AlgorithmId">MaxRects</enum>
            <key>freeSizeMode</key>
            <enum type="AlgorithmSettings::AlgorithmFreeSizeMode">Best</enum>
            <key>sizeConstraints</key>
            <enum type="AlgorithmSettings::SizeConstraints">AnySize</enum>
            <key>forceSquared</key>
            <false/>
        </struct>
        <key>dataFileNames</key>
        <map type="GFileNameMap">
            <key>data</key>
            <struct type="DataFile">
                <key>name</key>
                <filename></filename>
            </struct>
        </map>
        <key>multiPack</key>
        <false/>
        <key>outputFormat</key>
        <enum type="SettingsBase::OutputFormat">RGBA8888</enum>
        <key>autoAliasEnabled</key>
        <true/>
        <key>globalSpriteSettings</key>
        <struct type="SpriteSettings">
            <key>scale</key>
            <double>1</double>
            <key>extrude</key>
            <uint>0</uint>
            <key>trimMode</key>
            <enum type="SpriteSettings::TrimMode">Trim</enum>
            <key>defaultPivotPoint</key>
            <point_f>0.5,0.5</point_f>
        </struct>
        <key>fileList</key>
        <array/>
    </struct>
</data>
)";

// Ties the struct's default values to the written text: changing a default in TpsProject, such as
// the padding of 2 or the size of 2048, breaks this test until kDefaultText follows.
TEST(TpsProjectWrite, DefaultRecordGivesTheToolsLayout) { EXPECT_EQ(WriteTpsProject(TpsProject()), kDefaultText); }

// Moves the settings away from their defaults, except polygon, which has a test of its own because
// it overrides the trim mode. A setting wired to the wrong key shows up as a difference in the
// full text.
TEST(TpsProjectWrite, EverySettingTurnedGivesItsOwnText) {
  TpsProject p;
  p.dataFormat = "json";
  p.dataFileName = "hero{n}.json";
  p.textureFileName = "hero{n}.png";
  // The second and third names hold the four characters that are escaped between them: R&D <b>.png
  // must come out as R&amp;D &lt;b&gt;.png, and the quotes around hi as &quot;.
  p.fileList = {"walk/01.png", "R&D <b>.png", "say \"hi\".png"};
  p.maxWidth = 4096;
  // Sizes are not clamped by the writer: -3 appears in the text as <int>-3</int>. It is the reader
  // that passes over a size that isn't positive.
  p.maxHeight = -3;
  // Unlike the sizes, a negative padding is raised to 0, so the <uint> element holds no minus
  // sign. The extrude of -5 below goes the same way, while the border padding of 7 is written as
  // it is.
  p.shapePadding = -1;
  p.borderPadding = 7;
  p.extrude = -5;
  p.powerOfTwo = true;
  p.allowRotation = true;
  // With polygon off, trim alone picks the trim mode, here None in place of Trim.
  p.trim = false;
  p.autoAlias = false;
  p.forceSquared = true;
  p.polygon = false;
  p.multiPack = true;
  const std::string expected = R"(<?xml version="1.0" encoding="UTF-8"?>
<data version="1.0">
    <struct type="Settings">
        <key>fileFormatVersion</key>
        <int>3</int>
        <key>texturePackerVersion</key>
        <string>4.1.0</string>
        <key>allowRotation</key>
        <true/>
        <key>premultiplyAlpha</key>
        <false/>
        <key>dataFormat</key>
        <string>json</string>
        <key>textureFileName</key>
        <filename>hero{n}.png</filename>
        <key>shapePadding</key>
        <uint>0</uint>
        <key>textureFormat</key>
        <enum type="SettingsBase::TextureFormat">png</enum>
        <key>borderPadding</key>
        <uint>7</uint>
        <key>maxTextureSize</key>
        <QSize>
            <key>width</key>
            <int>4096</int>
            <key>height</key>
            <int>-3</int>
        </QSize>
        <key>algorithmSettings</key>
        <struct type="AlgorithmSettings">
            <key>algorithm</key>
            <enum type="AlgorithmSettings::AlgorithmId">MaxRects</enum>
            <key>freeSizeMode</key>
            <enum type="AlgorithmSettings::AlgorithmFreeSizeMode">Best</enum>
            <key>sizeConstraints</key>
            <enum type="AlgorithmSettings::SizeConstraints">POT</enum>
            <key>forceSquared</key>
            <true/>
        </struct>
        <key>dataFileNames</key>
        <map type="GFileNameMap">
            <key>data</key>
            <struct type="DataFile">
                <key>name</key>
                <filename>hero{n}.json</filename>
            </struct>
        </map>
        <key>multiPack</key>
        <true/>
        <key>outputFormat</key>
        <enum type="SettingsBase::OutputFormat">RGBA8888</enum>
        <key>autoAliasEnabled</key>
        <false/>
        <key>globalSpriteSettings</key>
        <struct type="SpriteSettings">
            <key>scale</key>
            <double>1</double>
            <key>extrude</key>
            <uint>0</uint>
            <key>trimMode</key>
            <enum type="SpriteSettings::TrimMode">None</enum>
            <key>defaultPivotPoint</key>
            <point_f>0.5,0.5</point_f>
        </struct>
        <key>fileList</key>
        <array>
            <filename>walk/01.png</filename>
            <filename>R&amp;D &lt;b&gt;.png</filename>
            <filename>say &quot;hi&quot;.png</filename>
        </array>
    </struct>
</data>
)";
  EXPECT_EQ(WriteTpsProject(p), expected);
}

// Polygon packing is written twice, as the algorithm and as the trim mode. The second use takes
// the place of the trim flag: with trim off the mode is still Polygon, and None appears only once
// polygon is off again. That is why a polygon project reads back with trim on.
TEST(TpsProjectWrite, PolygonPackingNamesPolygonInBothPlaces) {
  TpsProject p;
  p.polygon = true;
  p.trim = false;
  const std::string text = WriteTpsProject(p);
  EXPECT_NE(text.find("<enum type=\"AlgorithmSettings::AlgorithmId\">Polygon</enum>"), std::string::npos);
  EXPECT_NE(text.find("<enum type=\"SpriteSettings::TrimMode\">Polygon</enum>"), std::string::npos);
  p.polygon = false;
  EXPECT_NE(WriteTpsProject(p).find("<enum type=\"SpriteSettings::TrimMode\">None</enum>"), std::string::npos);
}

TEST(TpsProjectText, EscapeAndAppendKey) {
  // Escaping doesn't look for entities that are already there: &amp; becomes &amp;amp;, so that
  // decoding once gives back the same bytes. The last case passes its length of 6 because it holds
  // a zero byte, where a plain literal would end; the two bytes of the accented letter, the tab
  // and the line break pass through too.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain.png", "plain.png"},
      {"a&b", "a&amp;b"},
      {"<x>", "&lt;x&gt;"},
      {"\"q\"", "&quot;q&quot;"},
      {"it's", "it's"},
      {"&amp;", "&amp;amp;"},
      {std::string("\xC3\xA9\t\n\0z", 6), std::string("\xC3\xA9\t\n\0z", 6)},
  };
  for (const auto& c : cases) EXPECT_EQ(TpsEscape(c.first), c.second) << c.first;
  // Starting with text already in the string shows that the key is appended and what was there
  // stays.
  std::string out = "x";
  AppendTpsKey(out, "multiPack", "<true/>");
  EXPECT_EQ(out, "x        <key>multiPack</key>\n        <true/>\n");
}

// Pins down how little the scanner knows of XML: it finds the exact bytes <key>k</key>, takes the
// next tag whatever its name, and reads up to the first "</".
TEST(TpsProjectText, ValueOfAKey) {
  struct Case {
    std::string text, key;
    size_t start;
    std::string value;
  };
  // The QSize row gives "<key>w" because the value stops at the first "</", even inside a nested
  // element. In the rows with a start, the first key element is 12 characters long, so from 1 or
  // from 13 its beginning is already behind and the second key's 2 is found. A start of 100, past
  // the end of the text, gives an empty value. Entities are decoded once, so &amp;lt; becomes &lt;
  // and not <.
  const std::vector<Case> cases = {
      {"<key>a</key><true/>", "a", 0, "true"},
      {"<key>a</key>\n  <false/>", "a", 0, "false"},
      {"<key>a</key><string>true</string>", "a", 0, "true"},
      {"<key>a</key><int>5</int>", "a", 0, "5"},
      {"<key>a</key><enum type=\"X::Y\">POT</enum>", "a", 0, "POT"},
      {"<key>a</key><string></string><key>b</key><int>1</int>", "a", 0, ""},
      {"<key>a</key><string>R&amp;D &lt;1&gt; &quot;&apos;</string>", "a", 0, "R&D <1> \"'"},
      {"<key>a</key><string>&amp;lt;</string>", "a", 0, "&lt;"},
      {"<key>A</key><int>5</int>", "a", 0, ""},          // case matters
      {"<key> a</key><int>5</int>", "a", 0, ""},         // exact key element
      {"<key>a</key>", "a", 0, ""},                      // nothing after it
      {"<key>a</key><int", "a", 0, ""},                  // tag never ends
      {"<key>a</key><int>5", "a", 0, ""},                // never closed
      {"<key>a</key>junk<int>5</int>", "a", 0, "5"},     // text before the element is skipped
      {"<key>a</key><true />", "a", 0, ""},              // not the tool's empty element
      {"<key>a</key><string/><key>b</key><int>1</int>", "a", 0, ""},  // empty element holds nothing
      {"<key>a</key><QSize><key>w</key><int>1</int></QSize>", "a", 0, "<key>w"},
      {"<key>a</key><int>1</int><key>a</key><int>2</int>", "a", 0, "1"},
      {"<key>a</key><int>1</int><key>a</key><int>2</int>", "a", 1, "2"},
      {"<key>a</key><int>1</int><key>a</key><int>2</int>", "a", 13, "2"},
      {"<key>a</key><int>1</int>", "a", 100, ""},
      {"<key><key>a</key><int>4</int>", "a", 0, "4"},
      {"<key>aa</key><int>1</int><key>a</key><int>2</int>", "a", 0, "2"},
      {"<key>a</key<key>a</key><int>3</int>", "a", 0, "3"},
  };
  for (const Case& c : cases) {
    // Several rows share one text and differ only in the start, so the trace names both.
    SCOPED_TRACE(c.text + " from " + std::to_string(c.start));
    EXPECT_EQ(TpsValue(c.text, c.key, c.start), c.value);
  }
}

// The marker has to match to the byte: a lower case "settings", single quotes around the type, or
// a missing closing bracket are each enough for a refusal, even when well-formed keys follow.
TEST(TpsProjectRead, RefusesWhatIsNotAProject) {
  const std::vector<std::string> refused = {
      "",
      "<struct type=\"Settings\"",
      "<data><struct type=\"settings\"><key>dataFormat</key><string>json</string></struct></data>",
      "<data><struct type='Settings'><key>dataFormat</key><string>json</string></struct></data>",
      "{\"frames\": {}, \"meta\": {\"app\": \"x\"}}",
      "<?xml version=\"1.0\"?><data version=\"1.0\"><struct type=\"Other\"></struct></data>",
  };
  TpsProject p;
  std::string error;
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    // The project and the error are dirtied or cleared anew for each text. Without that, the reset
    // done for the first text, or the sentence it left behind, would let the later ones pass.
    p.dataFormat = "left over";
    p.fileList = {"x"};
    p.maxWidth = 9;
    error.clear();
    EXPECT_FALSE(ReadTpsProject(text, p, error));
    EXPECT_EQ(error, kNotProject);
    EXPECT_EQ(p, TpsProject());  // reset before the check
  }
  // The marker alone, 24 characters, is a project of defaults.
  p.dataFormat = "left over";
  // Closing tags aren't asked for, nor is a data element around the struct. The leftover data
  // format set just before shows that an accepted text resets the project as well.
  EXPECT_TRUE(ReadTpsProject("<struct type=\"Settings\">", p, error));
  EXPECT_EQ(p, TpsProject());
}

// Each case names only what differs from the defaults. As the whole records are compared, a case
// also fails when its text changes a setting it wasn't meant to touch.
TEST(TpsProjectRead, SettingsByTheirKeys) {
  struct Case {
    std::string label, body;
    std::function<void(TpsProject&)> expect;  // changes from the defaults
  };
  const std::vector<Case> cases = {
      {"rotation as an empty element", "<key>allowRotation</key><true/>", [](TpsProject& p) { p.allowRotation = true; }},
      {"rotation as text", "<key>allowRotation</key><string>true</string>",
       [](TpsProject& p) { p.allowRotation = true; }},
      {"rotation with a capital", "<key>allowRotation</key><string>True</string>", [](TpsProject&) {}},
      {"no alias key, no trim key", "<key>multiPack</key><true/>", [](TpsProject& p) { p.multiPack = true; }},
      {"alias off", "<key>autoAliasEnabled</key><false/>", [](TpsProject& p) { p.autoAlias = false; }},
      {"alias as odd text", "<key>autoAliasEnabled</key><string>no</string>", [](TpsProject&) {}},
      {"trim none", "<key>trimMode</key><enum>None</enum>", [](TpsProject& p) { p.trim = false; }},
      {"trim polygon", "<key>trimMode</key><enum>Polygon</enum>", [](TpsProject& p) { p.polygon = true; }},
      {"polygon algorithm, no trim", "<key>algorithm</key><enum>Polygon</enum><key>trimMode</key><enum>None</enum>",
       [](TpsProject& p) {
         // Either place turns polygon on. Here the algorithm does it and the trim mode None still
         // switches trim off; in the case before, the mode Polygon sets polygon and leaves trim at
         // its default of true.
         p.polygon = true;
         p.trim = false;
       }},
      {"power of two", "<key>sizeConstraints</key><enum>POT</enum>", [](TpsProject& p) { p.powerOfTwo = true; }},
      {"power of two in lower case", "<key>sizeConstraints</key><enum>pot</enum>", [](TpsProject&) {}},
      {"square", "<key>forceSquared</key><true/>", [](TpsProject& p) { p.forceSquared = true; }},
      {"numbers", "<key>shapePadding</key><uint>0</uint><key>borderPadding</key><int>-4</int><key>extrude</key><uint>3</uint>",
       [](TpsProject& p) {
         // A stated 0 counts as a value and replaces the default of 2. The negative padding is
         // kept at -4: raising it to 0 is the writer's work, not the reader's.
         p.shapePadding = 0;
         p.borderPadding = -4;
         p.extrude = 3;
       }},
      {"numbers of the wrong form", "<key>shapePadding</key><uint>x5</uint><key>borderPadding</key><uint> 5</uint>"
                                    "<key>extrude</key><uint>+3px</uint>",
       [](TpsProject& p) {
         // A number is an optional sign and the digits after it, and reading stops at the first
         // other character. "x5" and " 5" have no digit where one is due and give 0, while "+3px"
         // gives 3. Only an empty value keeps the default, as the next case shows.
         p.shapePadding = 0;
         p.borderPadding = 0;
         p.extrude = 3;
       }},
      {"empty numbers keep their defaults", "<key>shapePadding</key><uint></uint><key>extrude</key><uint/>",
       [](TpsProject&) {}},
      {"numbers beyond 32 bits", "<key>shapePadding</key><uint>99999999999999999999</uint>"
                                 "<key>borderPadding</key><int>-99999999999</int>",
       [](TpsProject& p) {
         // Numbers too large for the field stop at the ends of the 32-bit range instead of
         // wrapping round. The lowest value is spelled as a subtraction because 2147483648 without
         // its sign doesn't fit a 32-bit int.
         p.shapePadding = 2147483647;
         p.borderPadding = -2147483647 - 1;
       }},
      {"first key wins", "<key>dataFormat</key><string>json</string><key>dataFormat</key><string>xml</string>",
       [](TpsProject& p) { p.dataFormat = "json"; }},
      {"empty data format element", "<key>dataFormat</key><string/><key>textureFileName</key><filename>a.png</filename>",
       [](TpsProject& p) { p.textureFileName = "a.png"; }},
      {"entities in names", "<key>textureFileName</key><filename>R&amp;D.png</filename>",
       [](TpsProject& p) { p.textureFileName = "R&D.png"; }},
      {"data file name", "<key>dataFileNames</key><map><key>data</key><struct><key>name</key>"
                         "<filename>sheet{n}.json</filename></struct></map>",
       [](TpsProject& p) { p.dataFileName = "sheet{n}.json"; }},
      {"a name key before the map doesn't count", "<key>name</key><filename>early.json</filename>"
                                                  "<key>dataFileNames</key><map><key>data</key><struct>"
                                                  "<key>name</key><filename>late.json</filename></struct></map>",
       [](TpsProject& p) { p.dataFileName = "late.json"; }},
      {"map entry without a name", "<key>name</key><filename>early.json</filename><key>dataFileNames</key>"
                                   "<map><key>data</key><struct><key>file</key><filename>x.json</filename>"
                                   "</struct></map>",
       [](TpsProject&) {}},
      {"sheet size", "<key>maxTextureSize</key><QSize><key>width</key><int>512</int><key>height</key><int>256</int></QSize>",
       [](TpsProject& p) {
         // Width and height are taken as a pair: the cases below show that one bad or missing half
         // makes the reader drop both.
         p.maxWidth = 512;
         p.maxHeight = 256;
       }},
      {"a width of 0 skips to the next size",
       "<key>maxTextureSize</key><QSize><key>width</key><int>0</int><key>height</key><int>64</int></QSize>"
       "<key>maxTextureSize</key><QSize><key>width</key><int>128</int><key>height</key><int>32</int></QSize>",
       [](TpsProject& p) {
         // The first size, 0 by 64, is passed over whole. Its usable height of 64 isn't combined
         // with the 128 of the second size, which supplies both numbers.
         p.maxWidth = 128;
         p.maxHeight = 32;
       }},
      {"no usable size",
       "<key>maxTextureSize</key><QSize><key>width</key><int>0</int><key>height</key><int>64</int></QSize>"
       "<key>maxTextureSize</key><QSize><key>width</key><int>8</int><key>height</key><int>-1</int></QSize>",
       [](TpsProject&) {}},
      {"a size without its height", "<key>maxTextureSize</key><QSize><key>width</key><int>8</int></QSize>",
       [](TpsProject&) {}},
      {"the size's keys may come later", "<key>maxTextureSize</key><QSize/><key>other</key><QSize>"
                                         "<key>height</key><int>9</int><key>width</key><int>7</int></QSize>",
       [](TpsProject& p) {
         // Width and height are each looked up from the maxTextureSize key onwards, so their order
         // doesn't matter and the search runs on past the empty QSize into the next element.
         // Looking for the height only after the width would miss the 9 here.
         p.maxWidth = 7;
         p.maxHeight = 9;
       }},
      {"file list", "<key>fileList</key><array><filename>a.png</filename><filename>b &lt;2&gt;.png</filename></array>"
                    "<key>other</key><array><filename>c.png</filename></array>",
       [](TpsProject& p) { p.fileList = {"a.png", "b <2>.png"}; }},
      {"empty file list before another list", "<key>fileList</key><array/><key>ignoreFileList</key><array>"
                                              "<filename>c.png</filename></array>",
       [](TpsProject&) {}},
      {"file list never closed", "<key>fileList</key><array><filename>a.png</filename><filename>b.png</filename>",
       [](TpsProject& p) { p.fileList = {"a.png", "b.png"}; }},
      {"a file name cut off ends the list", "<key>fileList</key><array><filename>a.png</filename><filename>b.png",
       [](TpsProject& p) { p.fileList = {"a.png"}; }},
      {"empty file names count", "<key>fileList</key><array><filename></filename><string>x</string>"
                                 "<filename>z</filename></array>",
       [](TpsProject& p) { p.fileList = {"", "z"}; }},
  };
  // The expected record starts from the defaults on each round and the case's function applies its
  // changes, so no case inherits anything from the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TpsProject expected;
    c.expect(expected);
    EXPECT_EQ(Read(Project(c.body)), expected);
  }
}

// The tool's own files carry many more keys, nest structs in maps and arrays,
// may order keys differently and break lines as Windows does.
TEST(TpsProjectRead, FindsItsSettingsInAFullerProject) {
  // Several keys here are traps for a scanner that matches loosely. The <key type="filename">
  // elements aren't plain <key> elements, trimThreshold comes just before trimMode, and a second
  // array of file names follows the real list. The paddings and the rotation stand after the
  // lists, so reading can't stop there.
  std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<data version="1.0">
	<struct type="Settings">
		<key>fileFormatVersion</key>
		<int>6</int>
		<key>dataFormat</key>
		<string>phaser</string>
		<key>textureFileName</key>
		<filename>out/atlas-{n}.png</filename>
		<key>premultiplyAlpha</key>
		<false/>
		<key>algorithmSettings</key>
		<struct type="AlgorithmSettings">
			<key>algorithm</key>
			<enum type="AlgorithmSettings::AlgorithmId">MaxRects</enum>
			<key>freeSizeMode</key>
			<enum type="AlgorithmSettings::AlgorithmFreeSizeMode">Best</enum>
			<key>sizeConstraints</key>
			<enum type="AlgorithmSettings::SizeConstraints">POT</enum>
			<key>forceSquared</key>
			<false/>
			<key>maxRects</key>
			<struct type="AlgorithmSettings::MaxRectsSettings">
				<key>heuristic</key>
				<enum type="AlgorithmSettings::MaxRectsSettings::Heuristic">Best</enum>
			</struct>
		</struct>
		<key>maxTextureSize</key>
		<QSize>
			<key>width</key>
			<int>1024</int>
			<key>height</key>
			<int>512</int>
		</QSize>
		<key>dataFileNames</key>
		<map type="GFileNameMap">
			<key>data</key>
			<struct type="DataFile">
				<key>name</key>
				<filename>out/atlas-{n}.json</filename>
			</struct>
		</map>
		<key>multiPack</key>
		<true/>
		<key>contentProtection</key>
		<struct type="ContentProtection">
			<key>key</key>
			<string></string>
		</struct>
		<key>autoAliasEnabled</key>
		<true/>
		<key>globalSpriteSettings</key>
		<struct type="SpriteSettings">
			<key>scale</key>
			<double>1</double>
			<key>extrude</key>
			<uint>1</uint>
			<key>trimThreshold</key>
			<uint>1</uint>
			<key>trimMode</key>
			<enum type="SpriteSettings::TrimMode">Trim</enum>
		</struct>
		<key>individualSpriteSettings</key>
		<map type="IndividualSpriteSettingsMap">
			<key type="filename">walk/01.png</key>
			<key type="filename">walk/02.png</key>
			<struct type="IndividualSpriteSettings">
				<key>pivotPoint</key>
				<point_f>0.5,0.5</point_f>
				<key>scale9Borders</key>
				<rect>8,8,16,16</rect>
			</struct>
		</map>
		<key>fileList</key>
		<array>
			<filename>walk</filename>
			<filename>jump/land.png</filename>
		</array>
		<key>ignoreFileList</key>
		<array>
			<filename>walk/old.png</filename>
		</array>
		<key>shapePadding</key>
		<uint>0</uint>
		<key>borderPadding</key>
		<uint>1</uint>
		<key>allowRotation</key>
		<true/>
	</struct>
</data>
)";
  // The same text with a carriage return put before each line feed. The values sit within single
  // lines, so both forms must give the same record.
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // Trim, autoAlias, forceSquared and polygon aren't set here, since the text states what their
  // defaults already say. walk/old.png is missing from the list because the list ends at its own
  // </array>.
  TpsProject expected;
  expected.dataFormat = "phaser";
  expected.dataFileName = "out/atlas-{n}.json";
  expected.textureFileName = "out/atlas-{n}.png";
  expected.fileList = {"walk", "jump/land.png"};
  expected.maxWidth = 1024;
  expected.maxHeight = 512;
  expected.shapePadding = 0;
  expected.borderPadding = 1;
  expected.extrude = 1;
  expected.powerOfTwo = true;
  expected.allowRotation = true;
  expected.multiPack = true;
  EXPECT_EQ(Read(text), expected);
  EXPECT_EQ(Read(crlf), expected);
}

// Projects that survive writing and reading unchanged, shared by the round trip and the outside
// reader. A project added here needs paddings and an extrude of at least 0, a width and a height
// of at least 1, and trim on whenever polygon is on; otherwise writing changes it. The first one
// stays at the defaults.
std::vector<TpsProject> RoundTripProjects() {
  std::vector<TpsProject> projects(5);
  projects[1].dataFormat = "json";
  projects[1].dataFileName = "sheet.json";
  projects[1].textureFileName = "sheet.png";
  projects[1].fileList = {"a.png", "b.png"};
  TpsProject& odd = projects[2];
  odd.dataFormat = "<json & \"co\">";
  odd.dataFileName = "R&D/it's {n}.json";
  // A name that already looks escaped. It comes back right only if the writer escapes its
  // ampersands again and the reader decodes just one level.
  odd.textureFileName = "&lt;literal&gt; &amp; &quot;.png";
  // The last two names are the closing tags the reader uses to end a list and a name. Escaped,
  // they hold no "<", so they can't end either early. The empty name must keep its place in the
  // list too. An XML parser turns a carriage return into a line feed, so a name with one would not
  // pass the outside reader.
  odd.fileList = {"&", "<", "x&amp;y", "\xC3\xA9t\xC3\xA9.png", "two\nlines.png", "", "</array>", "</filename>"};
  // The smallest usable width beside the largest 32-bit height, so both ends of the range are
  // covered at once.
  odd.maxWidth = 1;
  odd.maxHeight = 2147483647;
  odd.shapePadding = 0;
  odd.borderPadding = 0;
  odd.extrude = 2147483647;
  odd.powerOfTwo = true;
  odd.allowRotation = true;
  odd.autoAlias = false;
  odd.forceSquared = true;
  odd.multiPack = true;
  projects[3].polygon = true;  // trim stays on: polygon packing trims
  projects[3].maxWidth = 256;
  projects[3].maxHeight = 8192;
  // Names that read like the tool's flags. TpsValue gives "true" for <true/> as well as for that
  // text, but in a file list both must stay plain names.
  projects[3].fileList = {"true", "<true/>"};
  projects[4].trim = false;
  projects[4].dataFormat = "true";
  // A key element as a value. In the text it stands before the data file's name, so left unescaped
  // it could be taken for the real name key.
  projects[4].textureFileName = "<key>name</key>";
  return projects;
}

// The second comparison writes the record that was read and expects the same bytes, so repeated
// saving doesn't make a project drift.
TEST(TpsProjectRead, ReadsBackWhatItWrites) {
  for (const TpsProject& project : RoundTripProjects()) {
    const std::string text = WriteTpsProject(project);
    SCOPED_TRACE(text);
    const TpsProject back = Read(text);
    EXPECT_EQ(back, project);
    EXPECT_EQ(WriteTpsProject(back), text);
  }
}

// The counterpart to the round trip: values that change once when written and read. Negative
// paddings and extrude become 0, and trim comes back on because the trim mode says Polygon. The
// usable height of 100 is lost together with the width of 0, since a size counts only as a pair,
// and both return to 2048.
TEST(TpsProjectRead, WritingSettlesWhatCannotBeKept) {
  TpsProject p;
  p.shapePadding = -3;
  p.borderPadding = -1;
  p.extrude = -9;
  p.maxWidth = 0;  // no usable size: the default comes back
  p.maxHeight = 100;
  p.polygon = true;
  p.trim = false;
  TpsProject expected;
  expected.shapePadding = 0;
  expected.borderPadding = 0;
  expected.extrude = 0;
  expected.polygon = true;
  expected.trim = true;
  EXPECT_EQ(Read(WriteTpsProject(p)), expected);
}

// Hostile texts end in a record or the sentence, quickly: the work grows in
// step with the text (the reading thread's processor time).
TEST(TpsProjectRead, HostileTexts) {
  static const std::string kSettings = "<data><struct type=\"Settings\">";
  // Repeats `step` after `head` up to `size` bytes, then adds `tail`.
  const auto filled = [](const std::string& head, const std::string& step, size_t size, const std::string& tail) {
    // The loop may pass `size` by less than one step, which the reserve allows for, so the string
    // isn't moved while it grows.
    std::string text = head;
    text.reserve(size + step.size() + tail.size());
    while (text.size() < size) text += step;
    return text + tail;
  };
  // The texts are held as functions and built one at a time inside the loop, so only one of these
  // texts of many megabytes has to exist at once.
  const std::vector<std::pair<std::string, std::function<std::string()>>> texts = {
      {"100 MB of entities",
       [&] { return filled(kSettings + "<key>dataFormat</key><string>", "&amp;lt;&lt;", 100u << 20, "</string>"); }},
      {"half a million sizes, none usable",
       [&] {
         // The step is 60 bytes, so 30 MB hold 524288 sizes, and the only height stands at the
         // very end. A reader that searched for the height afresh from each size would cross the
         // rest of the text half a million times; this case takes far too long unless that search
         // is shared or skipped.
         return filled(kSettings, "<key>maxTextureSize</key><QSize><key>width</key><int>0</int>", 30u << 20,
                       "<key>height</key><int>5</int>");
       }},
      {"half a million sizes, widths far behind",
       [&] { return filled(kSettings, "<key>maxTextureSize</key>", 20u << 20, "<key>width</key><int>4</int><key>height</key><int>0</int>"); }},
      {"half a million sizes, cut off",
       [&] { return filled(kSettings, "<key>maxTextureSize</key><key>height</key><key>width</key><x", 20u << 20, ""); }},
      {"a million levels", [&] { return filled(kSettings, "<struct><key>fileList</key><array>", 34u << 20, ""); }},
      {"file names never closed",
       [&] { return filled(kSettings + "<key>fileList</key><array>", "<filename><filename>", 20u << 20, ""); }},
      {"50 MB of <",
       [&] {
         // The run is used twice, before the marker and after a key, for about 100 MB in all. The
         // first half is full of false starts for the marker, the second opens a tag that doesn't
         // end.
         const std::string lt(50u << 20, '<');
         return lt + kSettings + "<key>dataFormat</key>" + lt;
       }},
      {"100 MB of nothing", [] { return std::string(100u << 20, ' '); }},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.first);
    const std::string text = t.second();
    TpsProject p;
    std::string error;
    // The clock starts after the text is built, so only the reader's own time is held against the
    // limit.
    const double start = ThreadSeconds();
    const bool ok = ReadTpsProject(text, p, error);
    const double seconds = ThreadSeconds() - start;
    EXPECT_LT(seconds, 20.0);
    // Either outcome is allowed, but an accepted text must keep the default size: each size in
    // these texts is cut off, incomplete or has a 0 in it.
    if (ok) {
      EXPECT_EQ(p.maxWidth, 2048);
      EXPECT_EQ(p.maxHeight, 2048);
    } else {
      EXPECT_EQ(error, kNotProject);
    }
  }
}

// Speed alone could be had by giving up early, so this checks that large texts are also read to
// their end. Neither text closes its Settings struct, which the reader accepts.
TEST(TpsProjectRead, HostileTextsGiveTheirFirstValues) {
  std::string files = "<data><struct type=\"Settings\"><key>fileList</key><array>";
  for (int i = 0; i < 100000; ++i) files += "<filename>f" + std::to_string(i) + "</filename>";
  files += "</array>";
  const TpsProject p = Read(files);
  // An ASSERT, because the next line indexes the last name and would read out of bounds in a
  // shorter list.
  ASSERT_EQ(p.fileList.size(), 100000u);
  EXPECT_EQ(p.fileList[99999], "f99999");
  std::string big = "<data><struct type=\"Settings\"><key>dataFormat</key><string>";
  for (int i = 0; i < 1000000; ++i) big += "&amp;lt;";
  big += "</string>";
  const TpsProject q = Read(big);
  // Each 8-byte &amp;lt; decodes to the 4 bytes &lt;, so a million of them make 4000000. Decoding
  // twice would leave 1000000 bytes of "<".
  ASSERT_EQ(q.dataFormat.size(), 4000000u);
  EXPECT_EQ(q.dataFormat.substr(0, 8), "&lt;&lt;");
}

// The outside reader: xml.etree parses the file and a reader written from
// the layout (key and value pairs) finds the settings we wrote.
const char* const kTpsPython = "/usr/bin/python3";

// Writes the text to a file of its own, runs the Python reader on it and returns whether that
// ended with exit code 0. `output` gets what the script printed, including its error messages.
bool RunTpsJudge(const std::string& text, std::string& output) {
  namespace fs = std::filesystem;
  // Counts the calls within this process. Together with the process id it gives each call a new
  // folder, so test programs running side by side don't overwrite each other's file.
  static int made = 0;
  const fs::path folder =
      fs::temp_directory_path() / ("qrl_tps_judge_" + std::to_string(getpid()) + "_" + std::to_string(++made));
  fs::create_directories(folder);
  const fs::path file = folder / "project.tps";
  {
    // The inner block closes the stream, and so flushes it, before the script opens the file.
    // Binary mode keeps the line breaks as they were written.
    std::ofstream out(file, std::ios::binary);
    out << text;
  }
  // The error stream is joined to the output so that a failed check can show the script's
  // complaint. It also means that on success the script may print nothing besides its JSON, or the
  // parse in the test fails.
  const std::string command = std::string(kTpsPython) + " " + QRL_SOURCE_DIR + "/sprites/tests/tps_project_read.py '" +
                              file.string() + "' 2>&1";
  // Callers reuse one string for several runs; without this, text from an earlier run would stay
  // in front of the new output.
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // The pipe is read to its end first, so the script can't be left waiting on a full pipe. The
  // status is 0 only for a normal exit with code 0; a failed start or a signal gives something
  // else.
  const int status = pclose(pipe);
  // With an error code passed in, a folder that can't be removed doesn't throw, and the script's
  // verdict stands.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return status == 0;
}

// The round trip would miss a mistake shared by our writer and reader, such as a wrong key name
// used by both. Here a separate XML parser has to find the same settings.
TEST(TpsProjectJudge, OutsideReaderFindsWhatWeWrote) {
  if (!std::filesystem::exists(kTpsPython)) GTEST_SKIP() << kTpsPython << " is missing";
  std::vector<TpsProject> projects = RoundTripProjects();
  for (const TpsProject& project : projects) {
    const std::string text = WriteTpsProject(project);
    SCOPED_TRACE(text);
    std::string output;
    ASSERT_TRUE(RunTpsJudge(text, output)) << output;
    json::Value v;
    std::string error;
    ASSERT_TRUE(json::Parse(output, v, &error)) << error << "\n" << output;
    // No project here has "?" as a name, so a missing key can't pass for an empty one. The numbers
    // use -1 in the same way, which none of the expected values can be.
    EXPECT_EQ(v.GetString("dataFormat", "?"), project.dataFormat);
    EXPECT_EQ(v.GetString("dataFileName", "?"), project.dataFileName);
    EXPECT_EQ(v.GetString("textureFileName", "?"), project.textureFileName);
    EXPECT_EQ(v.GetNumber("maxWidth", -1), project.maxWidth);
    EXPECT_EQ(v.GetNumber("maxHeight", -1), project.maxHeight);
    // The expected numbers repeat the writer's rule that anything below 0 is written as 0, so a
    // project with a negative padding could be added to the list without changing this line.
    EXPECT_EQ(v.GetNumber("shapePadding", -1), std::max(project.shapePadding, 0));
    EXPECT_EQ(v.GetNumber("borderPadding", -1), std::max(project.borderPadding, 0));
    EXPECT_EQ(v.GetNumber("extrude", -1), std::max(project.extrude, 0));
    // The second argument is the opposite of what is expected, so a flag missing from the reader's
    // output fails whichever way the project has it set.
    EXPECT_EQ(v.GetBool("powerOfTwo", !project.powerOfTwo), project.powerOfTwo);
    EXPECT_EQ(v.GetBool("allowRotation", !project.allowRotation), project.allowRotation);
    // Polygon packing is written in place of the trim mode, so such a project counts as trimmed
    // whatever its own flag says.
    EXPECT_EQ(v.GetBool("trim", !project.trim), project.trim || project.polygon);
    EXPECT_EQ(v.GetBool("autoAlias", !project.autoAlias), project.autoAlias);
    EXPECT_EQ(v.GetBool("forceSquared", !project.forceSquared), project.forceSquared);
    EXPECT_EQ(v.GetBool("polygon", !project.polygon), project.polygon);
    EXPECT_EQ(v.GetBool("multiPack", !project.multiPack), project.multiPack);
    const json::Value* files = v.Find("fileList");
    // Has to stop the test on failure, as the next lines go through this pointer. The size check
    // after it likewise guards the indexing in the loop.
    ASSERT_TRUE(files && files->type == json::Type::Array);
    ASSERT_EQ(files->items.size(), project.fileList.size());
    for (size_t i = 0; i < project.fileList.size(); ++i) EXPECT_EQ(files->items[i].text, project.fileList[i]);
  }
}

// Shows that the outside reader can say no; otherwise its agreement in the test above would prove
// little. The intact text has to pass first, so the refusal can only come from the line that is
// taken out.
TEST(TpsProjectJudge, OutsideReaderRefusesABrokenProject) {
  if (!std::filesystem::exists(kTpsPython)) GTEST_SKIP() << kTpsPython << " is missing";
  std::string text = WriteTpsProject(TpsProject());
  std::string output;
  ASSERT_TRUE(RunTpsJudge(text, output)) << output;
  // A key whose value went missing: the pairs no longer line up.
  text.replace(text.find("        <int>3</int>\n"), 21, "");
  // The line removed is 21 characters: eight spaces, the 12 of <int>3</int> and the line break.
  // That leaves the fileFormatVersion key directly followed by the next key.
  EXPECT_FALSE(RunTpsJudge(text, output));
  // A script that crashed or couldn't be found would also end with a failure code; the word shows
  // that the reader itself turned the project down.
  EXPECT_NE(output.find("Refused"), std::string::npos) << output;
}

}  // namespace tps_test
}  // namespace qrl
