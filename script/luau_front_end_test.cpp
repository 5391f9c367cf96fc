/*
 * Runs the Luau parser and the Luau-to-Lua translator on small source texts held in the tests. The
 * parser tests call Parse and look only at the errors in its result: none for valid input, and an
 * exact line and message for broken input. Further ones check that parsing goes on after an error
 * and that extreme nesting is refused. The translator test compares positions in the text that
 * TranslateLuau writes, so a change to its layout can fail it.
 */
#include <gtest/gtest.h>

#include "script/luau_syntax.h"
#include "script/luau_to_lua.h"

namespace qrl::luau {
namespace {

TEST(LuauParser, ReadsTheWholeGrammar) {
  const char* cases[] = {
      "local x: number = 5 x += 1 x -= 1 x *= 2 x /= 2 x //= 1 x %= 7 x ^= 2 local s = 'a' s ..= 'b'",
      "for i = 1, 10 do if i % 2 == 0 then continue end print(i) end",
      "local v = if x then 1 elseif y then 2 else 3",
      "local s = `a {1 + 2} b {`nested {x}`} c`",
      "for k, v in {1, 2, 3} do end",
      "type Point = { x: number, y: number } export type List<T> = { T }",
      "local function id<T>(v: T): T return v end",
      "local f = function(a: number, ...: string): (number, string) return a, ... end",
      "local n = (x :: any) :: number",
      "@native function fast(n) return n end",
      "local t: { [string]: (number) -> () } = {}",
      "local a: number | string? = nil local b: (A & B)? = nil",
      "local m = 0b1010_1010 + 0xFF_FF + 1_000_000",
      "local continue = 1 continue = continue + 1",
      "local type = 'x' print(type)",
      "local s = \"\\u{48}\\x49\\z\n   J\"",
      "local x = 10 // 3 local y = -x ^ 2",
      "repeat local done = true until done",
      "local t = { [1] = 'a'; b = 2, 'c' }",
      "obj:method 'text' obj:method { 1 } f `x`",
      "local r = typeof(x) == 'number'",
      "function a.b.c:d(e) return self, e end",
      "type F = <T>(T) -> T type G = (...number) -> ...string type H = typeof(print)",
  };
  for (const char* source : cases) {
    // Names the source in a failure message, since the loop shares one expectation among the
    // cases.
    SCOPED_TRACE(source);
    ParseResult r = Parse(source);
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0].message);
  }
}

// Compares just the first error of each case, so follow-on errors are allowed.
TEST(LuauParser, ReportsErrorsWithTheirLines) {
  struct Case {
    const char* source;
    int line;
    const char* message;
  } cases[] = {
      {"local x = 1\nif x then\nprint(x)\n", 4, "Expected 'end' (to close 'if' at line 2), got <eof>"},
      {"print(\"abc)", 1, "Malformed string; did you forget to finish it?"},
      {"local = 5", 1, "Expected identifier when parsing variable name, got '='"},
      {"x", 1, "Incomplete statement: expected assignment or a function call"},
      {"break", 1, "break statement must be inside a loop"},
      {"local t = {1, 2\nprint(t)", 2, "Expected '}' (to close '{' at line 1), got identifier 'print'"},
      {"local s = `a {{b}}`", 1, "Double braces are not permitted within interpolated strings; did you mean '\\{'?"},
      {"local v = if a then 1", 1, "Expected 'else' when parsing if-then-else expression, got <eof>"},
      {"f()\n(g)()", 2, "Ambiguous syntax: this looks like an argument list for a function call, but could also be a start of new statement; use ';' to separate statements"},
      {"local n = 0xZZ", 1, "Malformed number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ParseResult r = Parse(c.source);
    // Stops the test here, because the next lines index errors[0].
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors[0].line, c.line);
    EXPECT_EQ(r.errors[0].message, c.message);
  }
}

TEST(LuauParser, FindsLaterErrorsAfterTheFirst) {
  ParseResult r = Parse("local = 1\nprint('ok')\nlocal y = )\n");
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].line, 1);
  EXPECT_EQ(r.errors[1].line, 3);
}

TEST(LuauParser, DeepNestingIsAnErrorNotACrash) {
  // Each "(" nests one more expression, so the parser's depth limit must stop it long before the
  // native stack runs out.
  std::string deep(100000, '(');
  ParseResult r = Parse("local x = " + deep);
  ASSERT_FALSE(r.errors.empty());
  std::string blocks;
  // Blocks and table constructors recurse through other functions than parentheses do, so each
  // gets its own input.
  for (int i = 0; i < 5000; ++i) blocks += "do ";
  EXPECT_FALSE(Parse(blocks).errors.empty());
  std::string tables(50000, '{');
  EXPECT_FALSE(Parse("local t = " + tables).errors.empty());
}

TEST(LuauTranslation, KeepsEveryStatementOnItsLine) {
  const char* source =
      "local a = 1\n"
      "\n"
      "--[[ a comment\n"
      "over lines ]]\n"
      "local s = [[one\n"
      "two]]\n"
      "type T = {\n"
      "  x: number,\n"
      "}\n"
      "for i = 1, 3 do\n"
      "  if i == 2 then continue end\n"
      "  a += i\n"
      "end\n"
      "error('here')\n";
  std::string lua, error;
  ASSERT_TRUE(TranslateLuau(source, "t", lua, error)) << error;
  // Line 14 of the translation is the error call.
  int line = 1;
  size_t at = 0;
  while (line < 14 && (at = lua.find('\n', at)) != std::string::npos) ++line, ++at;
  // Fewer line ends would leave npos in at, and substr below would throw.
  ASSERT_EQ(line, 14);
  EXPECT_NE(lua.substr(at, lua.find('\n', at) - at).find("error(\"here\")"), std::string::npos) << lua;
}

}  // namespace
}  // namespace qrl::luau
