// A recorded macro written as a Luau script: each command line one call, the
// values bare or quoted by their parameters' types, and nothing in a line able
// to break out of its call or its comment.
#include "script/macro_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrl {
namespace {

const std::string kHeader =
    "-- Quorel script (a recorded macro). Every command: qrl.<group>.<name>{ settings }; see Edit > Command "
    "palette.\n";

cmd::Registry ScriptRegistry() {
  using cmd::ParamType;
  cmd::Registry r;
  auto add = [&r](std::string name, std::vector<cmd::Param> params) {
    r.Add(cmd::MakeCommand(std::move(name), "", "", std::move(params), {}));
  };
  add("layer.add", {});
  add("draw.pixel", {cmd::MakeRequiredParam("x", ParamType::WholeNumber, ""),
                     cmd::MakeRequiredParam("y", ParamType::WholeNumber, ""),
                     cmd::MakeRequiredParam("colour", ParamType::WholeNumber, "")});
  add("layer.rename", {cmd::MakeRequiredParam("name", ParamType::Text, "")});
  add("colour.mix", {cmd::Param("amount", ParamType::Number, ""), cmd::Param("soft", ParamType::TrueOrFalse, ""),
                     cmd::Param("shade", ParamType::Colour, "")});
  add("model.turn", {cmd::Param("angle", ParamType::Number, "")});
  return r;
}

TEST(MacroToScript, TheLinesAsCallsInTheirOrder) {
  const cmd::Registry registry = ScriptRegistry();
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string calls;  // what follows the header line
  };
  const Case cases[] = {
      {"no settings, settings, a comment between",
       {"layer.add", "# painted by hand", "draw.pixel x=3 y=4"},
       "qrl.layer.add()\nqrl.draw.pixel{ x = 3, y = 4 }\n"},
      {"blank lines give nothing", {"", "   ", "\t"}, ""},
      {"settings in byte order of their names", {"draw.pixel y=2 colour=5 x=1"},
       "qrl.draw.pixel{ colour = 5, x = 1, y = 2 }\n"},
      {"a line feed and a quote in a text", {"layer.rename name=\"say \\\"hi\\\"\"=\"there\""},
       "qrl.layer.rename{ name = \"say \\\"hi\\\"\\nthere\" }\n"},
      {"a backslash, a tab and a control byte", {std::string("layer.rename name=\"a\\\\b\tc\x01\"")},
       "qrl.layer.rename{ name = \"a\\\\b\\x09c\\x01\" }\n"},
      {"UTF-8 passes through", {"layer.rename name=\"Ébauche ✓\""}, "qrl.layer.rename{ name = \"Ébauche ✓\" }\n"},
      {"a number's text 1e3 is bare", {"colour.mix amount=1e3"}, "qrl.colour.mix{ amount = 1e3 }\n"},
      {"a number with another letter is quoted", {"colour.mix amount=1x3"}, "qrl.colour.mix{ amount = \"1x3\" }\n"},
      {"an empty number is quoted", {"colour.mix amount=\"\""}, "qrl.colour.mix{ amount = \"\" }\n"},
      {"a whole number that isn't one is quoted", {"draw.pixel x=three y=-4"},
       "qrl.draw.pixel{ x = \"three\", y = -4 }\n"},
      {"true or false bare, other words quoted", {"colour.mix soft=true", "colour.mix soft=yes"},
       "qrl.colour.mix{ soft = true }\nqrl.colour.mix{ soft = \"yes\" }\n"},
      {"a colour is a string", {"colour.mix shade=#FF8800"}, "qrl.colour.mix{ shade = \"#FF8800\" }\n"},
      {"a setting the command doesn't list is text", {"layer.add count=2"}, "qrl.layer.add{ count = \"2\" }\n"},
      {"the colour and model groups like any other", {"colour.mix amount=2", "model.turn angle=-90"},
       "qrl.colour.mix{ amount = 2 }\nqrl.model.turn{ angle = -90 }\n"},
      {"a line that doesn't parse is a comment", {"layer.add name=\"open"}, "-- layer.add name=\"open\n"},
      {"an unknown command is a comment", {"layer.fly height=3"}, "-- (unknown command) layer.fly height=3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MacroToScript(c.lines, registry), kHeader + c.calls);
  }
  EXPECT_EQ(MacroToScript({}, registry), kHeader);
}

// Lines that don't come from the recorder (a hand-written macro) can't make
// the script run anything but command calls: every call and every comment
// stays one line, and a setting's name is only written bare when Luau reads
// it as a plain name.
TEST(MacroToScript, NoLineBreaksOutOfItsCallOrComment) {
  const cmd::Registry registry = ScriptRegistry();
  struct Case {
    const char* what;
    std::string line;
    std::string calls;
  };
  const Case cases[] = {
      {"a bad line holding a line feed", "layer.add\nos.exit()", "-- layer.add\\x0Aos.exit()\n"},
      {"an unknown command's line holding a line feed", "layer.fly\nx=1", "-- (unknown command) layer.fly\\x0Ax=1\n"},
      {"a bad line holding a carriage return", "layer.add x\rprint(1)", "-- layer.add x\\x0Dprint(1)\n"},
      {"a name Luau would run as an expression", "layer.add [os.exit()]=1",
       "qrl.layer.add{ [\"[os.exit()]\"] = \"1\" }\n"},
      {"a Luau keyword as a name", "layer.add end=1 for=2", "qrl.layer.add{ [\"end\"] = \"1\", [\"for\"] = \"2\" }\n"},
      {"a name starting with a digit", "layer.add 3d=1", "qrl.layer.add{ [\"3d\"] = \"1\" }\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = MacroToScript({c.line}, registry);
    EXPECT_EQ(script, kHeader + c.calls);
  }
  // A command whose name has a part Luau can't take after a full stop.
  cmd::Registry odd = ScriptRegistry();
  odd.Add(cmd::MakeCommand("model.end", "", "", {}, {}));
  odd.Add(cmd::MakeCommand("tiles.3d", "", "", {}, {}));
  EXPECT_EQ(MacroToScript({"model.end", "tiles.3d"}, odd), kHeader + "qrl.model[\"end\"]()\nqrl.tiles[\"3d\"]()\n");
}

}  // namespace
}  // namespace qrl
