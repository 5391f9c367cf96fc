/*
 * Checks the JSON that describes commands as tools, from single quoted strings up to the whole
 * list. DrawPixel and SampleRegistry supply the commands; the tests compare the resulting text
 * exactly or search it for fragments, so key order and spacing count. The list is then read back
 * by the program's own JSON reader, and lastly handed to an outside Python script together with
 * sample calls. Changing a sample command therefore means changing the expected texts, and
 * sometimes the counts, further down.
 */
#include "commands/tool_json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/json.h"

namespace qrl::cmd {
namespace {

const char kColourHelp[] =
    "The colour number to paint with (the picture's see-through colour, usually 0, paints "
    "empty: info.picture says which).";

// Shared by draw.pixel and draw.line, so both carry the same help and the same range of 0 to 255.
Param DrawColour() {
  return MakeRequiredParam("colour", ParamType::WholeNumber, kColourHelp, 0, 255);
}

Command DrawPixel() {
  Command c;
  c.name = "draw.pixel";
  c.title = "Plot a pixel";
  c.help = "Sets one pixel of the active layer to a colour number.";
  // The limits of x and y count as none: the exact text expected below has no minimum or maximum
  // for them. That holds only while kNoMin is no lower than -1e9 and kNoMax no higher than 1e9.
  c.params = {MakeRequiredParam("x", ParamType::WholeNumber,
                                "Across, from the left (0 is the first column).", -1e9, 1e9),
              MakeRequiredParam("y", ParamType::WholeNumber, "Down, from the top.", -1e9, 1e9),
              DrawColour()};
  c.record = true;
  c.changes_nothing = false;
  return c;
}

// A registry holding commands of every kind of parameter, shaped like the
// program's own.
Registry SampleRegistry() {
  Registry reg;
  reg.Add(DrawPixel());

  Command line;
  line.name = "draw.line";
  line.title = "Draw a line";
  line.help = "A line between two points on the active layer (size: its thickness).";
  // No range is passed for the four coordinates, and their schemas are expected to show none.
  line.params = {MakeRequiredParam("x0", ParamType::WholeNumber, "Start, across."),
                 MakeRequiredParam("y0", ParamType::WholeNumber, "Start, down."),
                 MakeRequiredParam("x1", ParamType::WholeNumber, "End, across."),
                 MakeRequiredParam("y1", ParamType::WholeNumber, "End, down."),
                 DrawColour(),
                 Param("size", ParamType::WholeNumber,
                       "Line thickness in pixels (1: one pixel; more: a round pen that wide).",
                       "1", false, 1, 64),
                 MakeParam("pen", ParamType::Choice, "The pen's shape for thicker lines.",
                           "round", false, kNoMin, kNoMax, {"round", "square"})};
  reg.Add(line);

  Command set;
  set.name = "palette.set";
  set.title = "Set a palette colour";
  set.help = "Changes one colour of the palette (every pixel using it changes).";
  set.params = {MakeRequiredParam("index", ParamType::WholeNumber, "Which colour number.", 0, 255),
                MakeRequiredParam("colour", ParamType::Colour, "The new colour, like #FF8800."),
                Param("set", ParamType::WholeNumber, "Which palette set (0: the main palette).",
                      "0", false, 0, 255)};
  reg.Add(set);

  // Gathers the awkward cases in one command: texts that need escaping, one-sided limits, empty
  // help, an empty list of choices and a kind outside the enumeration.
  Command odd;
  odd.name = "test.odd";
  odd.title = "Odd \"texts\"";
  // After the compiler has read the escapes, this holds one backslash, a real tab, a control byte
  // and a two-byte UTF-8 letter. The first three must come out escaped and the last unchanged.
  odd.help = "Back\\slash, tab\there, \x01 and caf\xc3\xa9.";
  odd.params = {
      Param("scale", ParamType::Number, "", "1", false, 0.25, 4),
      Param("amount", ParamType::Number, "Only a floor.", "", false, 0, kNoMax),
      Param("big", ParamType::WholeNumber, "Wide.", "", false, -1000000, 1000000),
      Param("flag", ParamType::TrueOrFalse, "A switch.", "false"),
      MakeRequiredParam("label", ParamType::Text, "Line one.\nLine two."),
      Param("file", ParamType::FilePath, "C:\\pictures\\a.png"),
      MakeParam("none", ParamType::Choice, "No choices at all.", "", false, kNoMin, kNoMax, {}),
      Param("odd", static_cast<ParamType>(9), "An unknown kind."),
  };
  odd.changes_nothing = false;
  reg.Add(odd);

  Command info;
  info.name = "info.picture";
  info.title = "About the picture";
  info.help = "Its size, colours, layers, frames and active layer.";
  info.record = false;
  info.changes_nothing = true;
  reg.Add(info);

  // Only the name and title are set, which tests the defaults: no parameters, no help and no note
  // that it changes nothing.
  Command bare;
  bare.name = "plugin.bare";
  bare.title = "Bare";
  reg.Add(bare);
  return reg;
}

// The whole object is compared, so a moved key or an added space fails here even if the JSON means
// the same.
TEST(ToolJson, DrawPixelIsExact) {
  Registry reg;
  reg.Add(DrawPixel());
  const std::string expected =
      R"({"name":"draw.pixel","description":"Plot a pixel. Sets one pixel of the active layer to a colour number.","inputSchema":{"type":"object","properties":{"x":{"type":"integer","description":"Across, from the left (0 is the first column)."},"y":{"type":"integer","description":"Down, from the top."},"colour":{"type":"integer","minimum":0,"maximum":255,"description":"The colour number to paint with (the picture's see-through colour, usually 0, paints empty: info.picture says which)."}},"required":["x","y","colour"],"additionalProperties":false}})";
  EXPECT_EQ(ToolJson(reg.commands[0]), expected);
  EXPECT_EQ(reg.ToolsJson(), "[\n" + expected + "\n]");
}

TEST(ToolJson, QuotesEveryByteAsJsonWants) {
  EXPECT_EQ(JsonQuote(""), "\"\"");
  EXPECT_EQ(JsonQuote("a\"b\\c\td"), R"("a\"b\\c\td")");
  EXPECT_EQ(JsonQuote("\n\r\x01\x1b\x1f"), R"("\n\r\u0001\u001b\u001f")");
  // Bytes from 0x7f upwards and the slash pass through as they are. An ordinary literal is used
  // because a raw one would keep \xc3 as four characters.
  EXPECT_EQ(JsonQuote("caf\xc3\xa9 / \x7f"), "\"caf\xc3\xa9 / \x7f\"");
}

TEST(ToolJson, SchemasFollowTheDeclarations) {
  Registry reg = SampleRegistry();
  const Command& line = *reg.Find("draw.line");
  std::string schema = InputSchema(line);
  // Both limits are printed, and the default follows the help after one space.
  EXPECT_NE(schema.find(R"("size":{"type":"integer","minimum":1,"maximum":64,"description":"Line thickness in pixels (1: one pixel; more: a round pen that wide). Default: 1."})"),
            std::string::npos);
  EXPECT_NE(schema.find(R"("pen":{"type":"string","enum":["round","square"],"description":"The pen's shape for thicker lines. Default: round."})"),
            std::string::npos);
  EXPECT_NE(schema.find(R"("x0":{"type":"integer","description":"Start, across."})"),
            std::string::npos);
  // Only the required parameters are listed, in declaration order; size and pen are optional and
  // stay out.
  EXPECT_NE(schema.find(R"("required":["x0","y0","x1","y1","colour"])"), std::string::npos);

  const std::string odd = InputSchema(*reg.Find("test.odd"));
  // Compared whole to show what is left out as well: amount has no maximum, scale has no help
  // before its default, none keeps an empty enum, and the unknown kind 9 becomes a string.
  EXPECT_EQ(odd,
            R"({"type":"object","properties":{)"
            R"("scale":{"type":"number","minimum":0.25,"maximum":4,"description":"Default: 1."},)"
            R"("amount":{"type":"number","minimum":0,"description":"Only a floor."},)"
            R"("big":{"type":"integer","minimum":-1000000,"maximum":1000000,"description":"Wide."},)"
            R"("flag":{"type":"boolean","description":"A switch. Default: false."},)"
            R"("label":{"type":"string","description":"Line one.\nLine two."},)"
            R"("file":{"type":"string","description":"C:\\pictures\\a.png"},)"
            R"("none":{"type":"string","enum":[],"description":"No choices at all."},)"
            R"("odd":{"type":"string","description":"An unknown kind."}},)"
            R"("required":["label"],"additionalProperties":false})");

  EXPECT_NE(InputSchema(*reg.Find("palette.set"))
                .find(R"("colour":{"type":"string","pattern":"^#[0-9A-Fa-f]{6}$","description":"The new colour, like #FF8800."})"),
            std::string::npos);

  // Empty help leaves the title's full stop and space in place, hence "Bare. " with a trailing
  // space.
  EXPECT_EQ(ToolJson(*reg.Find("plugin.bare")),
            R"({"name":"plugin.bare","description":"Bare. ","inputSchema":{"type":"object","properties":{},"required":[],"additionalProperties":false}})");
  std::string info = ToolJson(*reg.Find("info.picture"));
  // The raw string needs the delimiter j because the text itself contains a bracket followed by a
  // quote, which would end a plain raw string early.
  EXPECT_NE(info.find(R"j("description":"About the picture. Its size, colours, layers, frames and active layer. (Changes nothing.)")j"),
            std::string::npos);
  EXPECT_NE(ToolJson(*reg.Find("test.odd"))
                .find("\"description\":\"Odd \\\"texts\\\". Back\\\\slash, tab\\there, \\u0001 and "
                      "caf\xc3\xa9.\""),
            std::string::npos);
}

TEST(ToolJson, ToolsStandOneALine) {
  Registry empty;
  // With no commands the opening and closing lines still appear, and the result is an empty JSON
  // array.
  EXPECT_EQ(empty.ToolsJson(), "[\n]");

  Registry reg = SampleRegistry();
  std::string all = reg.ToolsJson();
  std::string expected = "[";
  // The expected text is joined here independently of ToolsJson, with the separator in front of
  // each object.
  for (size_t i = 0; i < reg.commands.size(); ++i)
    expected += (i ? ",\n" : "\n") + ToolJson(reg.commands[i]);
  expected += "\n]";
  EXPECT_EQ(all, expected);

  // Our own reader takes it back, names in registration order.
  json::Value list;
  std::string error;
  ASSERT_TRUE(json::Parse(all, list, &error)) << error;
  ASSERT_EQ(list.type, json::Type::Array);
  // The sizes must match before the loop, which indexes both lists with the same i.
  ASSERT_EQ(list.items.size(), reg.commands.size());
  for (size_t i = 0; i < reg.commands.size(); ++i)
    EXPECT_EQ(list.items[i].GetString("name", ""), reg.commands[i].name);
}

// Python's jsonschema, not our own code, judges the schemas and what they
// accept.
TEST(ToolJson, SchemasAreValidJsonSchema) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(QRL_BINARY_DIR) / "commands_tool_json_test";
  fs::create_directories(dir);
  const fs::path tools = dir / "tools.json";
  const fs::path cases = dir / "cases.json";
  {
    // The inner block closes the stream, so the data is written out before the script opens the
    // file. Binary mode keeps the newlines unchanged.
    std::ofstream out(tools, std::ios::binary);
    out << SampleRegistry().ToolsJson();
  }
  {
    std::ofstream out(cases, std::ios::binary);
    // Each case is a tool name, its arguments and whether the schema must accept them. The
    // refusals each break one rule: 256 passes the maximum of 255, 1.5 is not whole, "hex" is not
    // among the choices, "ff8800" lacks the #, and an undeclared name such as size on draw.pixel
    // is not allowed. Values exactly on a limit, such as 64 or 0.25, are accepted.
    out << R"([
      ["draw.pixel", {"x": 1, "y": -2, "colour": 255}, true],
      ["draw.pixel", {"x": 1, "y": 2, "colour": 256}, false],
      ["draw.pixel", {"x": 1, "y": 2}, false],
      ["draw.pixel", {"x": 1.5, "y": 2, "colour": 1}, false],
      ["draw.pixel", {"x": 1, "y": 2, "colour": 1, "size": 2}, false],
      ["draw.line", {"x0": 0, "y0": 0, "x1": 3, "y1": 3, "colour": 1, "pen": "square", "size": 64}, true],
      ["draw.line", {"x0": 0, "y0": 0, "x1": 3, "y1": 3, "colour": 1, "pen": "hex"}, false],
      ["draw.line", {"x0": 0, "y0": 0, "x1": 3, "y1": 3, "colour": 1, "size": 65}, false],
      ["palette.set", {"index": 3, "colour": "#ff8800"}, true],
      ["palette.set", {"index": 3, "colour": "ff8800"}, false],
      ["test.odd", {"label": "x", "scale": 0.25, "amount": 0, "flag": true, "big": -1000000}, true],
      ["test.odd", {"label": "x", "scale": 4.5}, false],
      ["test.odd", {"label": "x", "flag": "yes"}, false],
      ["info.picture", {}, true],
      ["info.picture", {"set": 0}, false]
    ])";
  }
  const std::string script = std::string(QRL_SOURCE_DIR) + "/commands/tests/check_tool_schemas.py";
  // Single quotes keep a path with spaces as one argument. Standard error is redirected after
  // standard output, so both end up in report.txt.
  const std::string command = "/usr/bin/python3 '" + script + "' '" + tools.string() + "' '" +
                              cases.string() + "' > '" + (dir / "report.txt").string() + "' 2>&1";
  // The call returns once the script has finished, so the report can be read straight after it.
  int status = std::system(command.c_str());
  std::ifstream in(dir / "report.txt");
  std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << report;
  // The counts guard against a run that passes while checking too little. They match the six
  // commands of SampleRegistry and the fifteen cases above, so adding to either means changing
  // this text.
  EXPECT_NE(report.find("6 tools, 15 cases, 0 problems"), std::string::npos) << report;
}

}  // namespace
}  // namespace qrl::cmd
