/*
 * Pins down the lenient reading of Godot text resources with small texts written in place, so no
 * files are needed. The first test covers splitting into sections, the second the look-ups built
 * from them, and the third the functions that decode single values. Many expectations fix what
 * happens on odd input, so a change that makes the reader stricter will show up here.
 */
#include "interchange/godot_resource.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(GodotResourceText, SectionsAttributesAndPropertiesAsRawText) {
  // The text packs the hard cases together: a property before any header, a header over two lines,
  // values that span lines inside brackets and inside quotes, and a string holding both "=" and
  // "]".
  const char* text =
      "lead = 1\n"
      "[gd_scene load_steps=2 format=3]\n"
      "; a comment line\n"
      "[node name=\"Ground\"\n  type=\"TileMapLayer\" parent=\".\"]\n"
      "data = PackedInt32Array(1,\n 2,\n 3)\n"
      "label = \"a = b ] c\nnext\"\n"
      "a line without an equals sign\n"
      "\"quoted key\" = Vector2i(16, 16)\n";
  std::vector<GodotSection> sections;
  ASSERT_TRUE(ParseGodotResourceText(text, sections));
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].name, "");
  EXPECT_EQ(*sections[0].FindProperty("lead"), "1");
  EXPECT_EQ(sections[1].name, "gd_scene");
  EXPECT_EQ(*sections[1].FindAttribute("format"), "3");
  const GodotSection& node = sections[2];
  EXPECT_EQ(*node.FindAttribute("name"), "\"Ground\"");
  EXPECT_EQ(*node.FindAttribute("type"), "\"TileMapLayer\"");
  // The line without an equals sign leaves no property behind, so three remain of the four entries
  // under this header.
  ASSERT_EQ(node.properties.size(), 3u);
  EXPECT_EQ(*node.FindProperty("data"), "PackedInt32Array(1,\n 2,\n 3)");
  EXPECT_EQ(*node.FindProperty("label"), "\"a = b ] c\nnext\"");
  EXPECT_EQ(*node.FindProperty("quoted key"), "Vector2i(16, 16)");
  EXPECT_EQ(node.FindProperty("missing"), nullptr);

  // A header still open at the end fails the whole text; one left open at
  // its very bracket as well.
  EXPECT_FALSE(ParseGodotResourceText("[gd_scene format=3]\n[node name=\"A\"\n", sections));
  EXPECT_FALSE(ParseGodotResourceText("[", sections));
  EXPECT_TRUE(ParseGodotResourceText("", sections));
  EXPECT_TRUE(sections.empty());
}

TEST(GodotResourceText, IndexKeepsTheLaterOfRepeatedIds) {
  GodotResource resource;
  ASSERT_TRUE(ParseGodotResourceText(
      "[gd_resource type=\"TileSet\" format=3]\n"
      "[ext_resource type=\"Texture2D\" path=\"res://a.png\" id=\"1\"]\n"
      "[ext_resource type=\"Texture2D\" path=\"res://b.png\" id=\"1\"]\n"
      "[ext_resource type=\"Texture2D\" id=\"2\"]\n"
      "[sub_resource type=\"TileSetAtlasSource\" id=\"A\"]\n"
      "[resource]\nsources/0 = SubResource(\"A\")\n",
      resource.sections));
  IndexGodotResource(resource);
  EXPECT_EQ(resource.extResources.at("1"), "res://b.png");
  EXPECT_EQ(resource.extResources.at("2"), "");
  // The index counts every section, not just the sub_resource ones: gd_resource is 0 and the three
  // ext_resource sections are 1 to 3.
  EXPECT_EQ(resource.subResources.at("A"), 4u);
  EXPECT_EQ(resource.resourceIndex, 5);
}

TEST(GodotResourceText, ValueFunctions) {
  EXPECT_EQ(GodotUnquote("&\"Idle\""), "Idle");
  EXPECT_EQ(GodotUnquote("\"a\\\"b\""), "a\"b");
  EXPECT_EQ(GodotUnquote(" 12 "), "12");
  EXPECT_EQ(GodotUnquote("\"x\\n\\ty\""), "x\n\ty");
  EXPECT_EQ(GodotNumbers("Vector2i(16, 16)"), (std::vector<double>{16, 16}));
  EXPECT_EQ(GodotNumbers("Color(1, 1, 1, 0.5)"), (std::vector<double>{1, 1, 1, 0.5}));
  // The 7 is inside a string and does not count; -.5e1 shows that a number may begin with a point
  // after its sign, and comes to -5.
  EXPECT_EQ(GodotNumbers("\"7 in a string\" -.5e1 +3"), (std::vector<double>{-5, 3}));

  const std::string v32 = "Vector2i(32, 16)", empty, half = "2.5", minusHalf = "-2.5", huge = "1e30";
  EXPECT_EQ(GodotInt(&v32, 0), 32);
  EXPECT_EQ(GodotInt(&empty, 3), 3);
  EXPECT_EQ(GodotInt(nullptr, 3), 3);
  EXPECT_EQ(GodotInt(&half, 0), 3);
  EXPECT_EQ(GodotInt(&minusHalf, 0), -3);
  // A number that is present but too large gives 0, not the fallback of 7, which is kept for null
  // and for texts without numbers.
  EXPECT_EQ(GodotInt(&huge, 7), 0);

  const std::string yes = "true  ", upper = "TRUE", one = "1";
  EXPECT_TRUE(GodotBool(&yes, false));
  // The fallback is true here so that a false result can only come from the text itself.
  EXPECT_FALSE(GodotBool(&upper, true));
  EXPECT_FALSE(GodotBool(&one, true));
  EXPECT_TRUE(GodotBool(nullptr, true));

  char kind = 0;
  std::string id;
  ASSERT_TRUE(GodotResourceRef("ExtResource( \"1_abcd\" )", kind, id));
  EXPECT_EQ(kind, 'E');
  EXPECT_EQ(id, "1_abcd");
  ASSERT_TRUE(GodotResourceRef("SubResource(\"TileSet_1\")", kind, id));
  EXPECT_EQ(kind, 'S');
  EXPECT_FALSE(GodotResourceRef("Resource(\"x\")", kind, id));
  EXPECT_FALSE(GodotResourceRef("ExtResource", kind, id));

  struct Case {
    const char* value;
    bool ok;
    std::vector<uint8_t> bytes;
  };
  // In "AA*C" the first two characters already complete one byte before the "*" fails the call,
  // which is why a 0 is expected beside the false. The value 256 wraps to 0 and -1 to 255, while
  // 1e300 is a multiple of 256 and gives 0.
  const Case cases[] = {
      {"PackedByteArray(\"AAEC\")", true, {0, 1, 2}},
      {"PackedByteArray(\"AA EC==\")", true, {0, 1, 2}},
      {"PackedByteArray(0, 255, 256)", true, {0, 255, 0}},
      {"PackedByteArray(-1, 1e300)", true, {255, 0}},
      {"PackedInt32Array(65536, -1)", true, {0, 0, 1, 0, 255, 255, 255, 255}},
      {"PackedVector2Array(1, 2)", false, {}},
      {"PackedByteArray(\"AA*C\")", false, {0}},
      {"PackedByteArray)(", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The 9 put in beforehand must be gone afterwards, in the failing cases too, which shows that
    // the output is cleared before anything is checked.
    std::vector<uint8_t> bytes{9};
    EXPECT_EQ(GodotPackedBytes(c.value, bytes), c.ok);
    EXPECT_EQ(bytes, c.bytes);
  }
}

}  // namespace
}  // namespace qrl
