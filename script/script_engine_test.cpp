/*
 * Runs short Luau scripts through `ScriptEngine` and compares what they print, or the error they
 * end with, to expected texts. The `Engine` fixture supplies a command registry, collects printed
 * lines and forwards a stop flag; its `Run` names each script "test", which is why expected errors
 * begin with "test:". Many tests are tables of cases run in turn on one engine, so they also show
 * that an earlier run leaves nothing behind that disturbs the next. Others change the time limit,
 * the memory limit or native code before running. The rest look at the host side: command calls,
 * the names list, the watchdog's raise count and the front end's switches.
 */
#include "script/script_engine.h"
#include "base/tests/wait_until.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace qrl {
namespace {

// An engine with the smallest host these tests need: a registry, a print target and a stop
// request. The host's callbacks capture `this` and the registry's address, so an `Engine` has to
// stay where it was built. Host functions not set here stay empty.
struct Engine {
  std::string out;
  // Declared before `engine` because members are destroyed in reverse order: the engine goes
  // first, while the registry and the flag its host refers to still exist.
  cmd::Registry registry;
  bool stop = false;
  std::unique_ptr<ScriptEngine> engine;

  // A test of memory limits passes a small number of bytes here; the others take the engine's
  // default of 1 GiB.
  explicit Engine(size_t memory = ScriptEngine::kDefaultMemoryLimit) {
    // Returns both settings joined by "|", so a test sees exactly the text the command received.
    // `x` has the default "0" and `name` has none: a call without settings gives "0|", and {x = 2,
    // name = 'n'} gives "2|n".
    registry.Add(cmd::MakeCommand("test.echo", "Echo", "Says what it was given.",
                                  {cmd::Param("x", cmd::ParamType::WholeNumber, "a number", "0"),
                                   cmd::Param("name", cmd::ParamType::Text, "a name")},
                                  [](const cmd::Args& a) { return cmd::Result::Ok(a.Text("x") + "|" + a.Text("name")); }));
    // The percent sign is there on purpose: the message must reach the script unchanged, which it
    // wouldn't if it were used as a format string on the way.
    registry.Add(cmd::MakeCommand("test.fail", "Fail", "Always fails.", {},
                                  [](const cmd::Args&) { return cmd::Result::Fail("it went wrong (100%)."); }));
    ScriptEngine::Host host;
    host.registry = &registry;
    // One call is one line without its newline, so expected outputs are the printed text plus
    // "\n".
    host.print = [this](const std::string& line) { out += line + "\n"; };
    // Reads the flag each time the engine asks, so a test can set `stop` after the engine has been
    // made.
    host.stopRequest = [this] { return stop; };
    engine = std::make_unique<ScriptEngine>(host, memory);
  }

  // Empties `out` first, so afterwards it holds only this run's lines. The limit is in seconds; 5
  // is far more than the ordinary snippets need and still ends a test whose script hangs.
  ScriptEngine::RunResult Run(const std::string& source, double limit = 5) {
    out.clear();
    return engine->Run(source, "test", limit);
  }
};

// Luau's documented results, through our front end and LuaJIT.
TEST(ScriptEngine, LuauSnippetsGiveTheirDocumentedResults) {
  Engine e;
  // An assertion that ends the test: without a state each run below would fail with the same
  // `StateError`, burying the cause under dozens of failures.
  ASSERT_TRUE(e.engine->Ready()) << e.engine->StateError();
  // `printed` leaves out the last newline, and print puts tabs between values. Some results worked
  // out: 5 + 2 = 7, times 3 is 21, // 2 is 10, giving "10!"; `bit32.extract(0xABCD, 4, 8)` drops
  // the low 4 bits and keeps 8, 0xBC = 188; '<i4 >H z d' packs 4 + 2 + 3 (two letters and a zero)
  // + 8 = 17 bytes, so unpack ends at position 18; 2^53 + 1 survives as an integer but rounds back
  // to 9007199254740992 as a double.
  struct Case {
    const char* code;
    const char* printed;
  } cases[] = {
      {"print(0.1 + 0.2)", "0.30000000000000004"},
      {"print(1/3)", "0.3333333333333333"},
      {"print(7 // 2, -7 // 2, 7.5 // 2)", "3\t-4\t3"},
      {"print(10 / 4, 2^53, 1e100, -0.0)", "2.5\t9007199254740992\t1e+100\t-0"},
      {"print(1/0, -1/0)", "inf\t-inf"},
      {"local x = 5 x += 2 x *= 3 x //= 2 x ..= '!' print(x)", "10!"},
      {"local t = {a = {b = 1}} local n = 0 local function k() n += 1 return 'b' end t.a[k()] += 5 print(t.a.b, n)", "6\t1"},
      {"local s = 0 for i = 1, 10 do if i % 2 == 0 then continue end s += i end print(s)", "25"},
      {"local s = 0 local i = 0 while i < 10 do i += 1 if i > 5 then continue end s += i end print(s)", "15"},
      {"local x = nil print(if x then 'yes' else 'no', if true then nil else 5)", "no\tnil"},
      {"local a = 3 print(if a == 1 then 'one' elseif a == 3 then 'three' else 'many')", "three"},
      {"local name = 'World' print(`Hello, {name}! {1 + 1} {0.5}`)", "Hello, World! 2 0.5"},
      {"local t = {} for k, v in {10, 20, 30} do t[#t + 1] = k * v end print(table.concat(t, ','))", "10,40,90"},
      {"print(typeof(1), typeof('s'), typeof({}), typeof(nil), typeof(print))", "number\tstring\ttable\tnil\tfunction"},
      {"print(table.find({5, 6, 7}, 6), table.find({5, 6}, 9))", "2\tnil"},
      {"local t = table.create(3, 'x') print(#t, t[3])", "3\tx"},
      {"local t = {1, 2} table.clear(t) print(#t, next(t))", "0\tnil"},
      {"local a = {1, {2}} local b = table.clone(a) print(b[1], b[2] == a[2], b ~= a)", "1\ttrue\ttrue"},
      {"local t = table.freeze({1, 2}) print(table.isfrozen(t), #t, t[2], pcall(function() t[1] = 5 end))",
       "true\t2\t2\tfalse\ttest:1: attempt to modify a readonly table"},
      {"print(table.concat(string.split('a,b,,c', ','), '|'), #string.split('abc', ''))", "a|b||c\t3"},
      {"print(math.clamp(5, 1, 3), math.sign(-2), math.sign(0), math.round(2.5), math.round(-2.5))", "3\t-1\t0\t3\t-3"},
      {"print(math.noise(0.5, 0.5, 0.5) == math.noise(0.5, 0.5, 0.5), math.noise(1, 2, 3))", "true\t0"},
      // Single-precision Perlin noise, inputs wrapped at 256: the values a C
      // program computing in floats gives for the same points.
      {"print(string.format('%.17g %.17g %.17g %.17g %.17g %.17g', math.noise(0.5, 0.5, 0.5), math.noise(1.25, -3.7, 10.1),"
       " math.noise(-0.3), math.noise(123.456, 78.9, 0.001), math.noise(1e6 + 0.25, 2.5, -7.75), math.noise(13.37, 42.42, -99.99)))",
       "-0.25 0.25445041060447693 -0.36523199081420898 -0.21285867691040039 0.027297019958496094 0.45430383086204529"},
      {"print(math.tau == 2 * math.pi, math.nan ~= math.nan, math.sqrt2 * math.sqrt2 - 2 < 1e-15, math.phi > 1.618, math.e > 2.718)",
       "true\ttrue\ttrue\ttrue\ttrue"},
      {"print(bit32.bnot(0), bit32.band(0xFF, 0x0F), bit32.lshift(1, 31), bit32.arshift(0x80000000, 4))",
       "4294967295\t15\t2147483648\t4160749568"},
      {"print(bit32.extract(0xABCD, 4, 8), bit32.replace(0, 5, 8, 4), bit32.countlz(1), bit32.countrz(8))",
       "188\t1280\t31\t3"},
      {"print(utf8.char(72, 228, 8364), utf8.len('h\\u{E4}\\u{20AC}'), utf8.codepoint('\\u{20AC}'))", "H\xc3\xa4\xe2\x82\xac\t3\t8364"},
      {"local n = 0 for p, c in utf8.codes('a\\u{E4}') do n += c end print(n)", "325"},
      {"local b = buffer.create(8) buffer.writeu32(b, 0, 0xDEADBEEF) buffer.writei16(b, 4, -2)"
       " print(buffer.readu32(b, 0), buffer.readi16(b, 4), buffer.readu8(b, 0), buffer.len(b), type(b), typeof(b))",
       "3735928559\t-2\t239\t8\tbuffer\tbuffer"},
      {"local b = buffer.create(4) buffer.writebits(b, 3, 10, 0x2AB) buffer.writebits(b, 20, 12, -1)"
       " print(buffer.readbits(b, 3, 10), buffer.readu32(b, 0), buffer.readbits(b, 0, 32), buffer.readbits(b, 5, 0),"
       " pcall(buffer.writebits, b, 0, 33, 1))",
       "683\t4293924184\t4293924184\t0\tfalse\tinvalid argument #3 to 'writebits' (bit count is out of range)"},
      {"print(pcall(buffer.readbits, buffer.create(4), 30, 3))", "false\tbuffer access out of bounds"},
      {"print(buffer.tostring(buffer.fromstring('abc')), pcall(buffer.readu8, buffer.create(1), 1))",
       "abc\tfalse\tbuffer access out of bounds"},
      {"print(string.format('%s %d %*', 0.1, 3, 2.5))", "0.1 3 2.5"},
      {"local t = {} t[vector.create(1, 2, 3)] = 'a' t[vector.create(1, 2) + vector.create(0, 0, 3)] = 'b'"
       " local n = 0 for _ in pairs(t) do n += 1 end print(n, t[vector.create(1, 2, 3)], rawequal(vector.create(0.1, 0, 0), vector.create(0.1, 0, 0)))",
       "1\tb\ttrue"},
      {"print(_G.math == math, _G.qrl == qrl, table.isfrozen(_G), getmetatable(_G),"
       " select(2, pcall(function() _G.x = 1 end)):find('readonly') ~= nil, rawget(_G, 'x'))",
       "true\ttrue\ttrue\tnil\ttrue\tnil"},
      {"print(string.format('%s|%s|%s|%s|%s', 1e15, nil, true, 'x', -0))", "1000000000000000|nil|true|x|-0"},
      {"print(pcall(string.format, '%d %s', 1))", "false\tinvalid argument #3 to 'format' (string expected, got no value)"},
      {"print(1e14 .. '', 2^53 .. '', 0.1 + 0.2 .. '', -0 .. '', 12 .. 'k')", "100000000000000\t9007199254740992\t0.30000000000000004\t-0\t12k"},
      {"print(select('#', table.unpack({1, 2, 3})), table.pack(1, nil, 3).n)", "3\t3"},
      {"local co = coroutine.wrap(function() coroutine.yield(1) return 2 end) print(co(), co())", "1\t2"},
      {"print(tonumber('0b101'), tonumber('ff', 16), tostring(nil), tostring(true))", "5\t255\tnil\ttrue"},
      {"local function f(...) return select('#', ...) end print(f(1, nil, nil))", "3"},
      {"print(('x'):rep(3, '-'), ('abc'):upper(), #'hello')", "x-x-x\tABC\t5"},
      {"print(math.floor(-0.5), math.huge > 1e308, math.max(1, 5, 3))", "-1\ttrue\t5"},
      {"local ok, e = pcall(error, {code = 1}) print(ok, type(e), e.code)", "false\ttable\t1"},
      {"print(string.format('%5.2f|%-3s|%x', 3.14159, 'a', 255))", " 3.14|a  |ff"},
      {"local p = string.pack('<i4 >H z d', -2, 513, 'ab', 0.5) print(#p, string.unpack('<i4 >H z d', p))",
       "17\t-2\t513\tab\t0.5\t18"},
      {"print(string.packsize('i4i8d'), pcall(string.pack, 'b', 200))", "20\tfalse\tinvalid argument #2 to 'pack' (integer overflow)"},
      {"local v = vector.create(1, 2, 3) print(v, v.x, v.Z, typeof(v), type(v))", "1, 2, 3\t1\t3\tvector\tvector"},
      {"local v = vector.create(1, 2, 2) print(vector.magnitude(v), v * 2, v + vector.one, -v, v == vector.create(1, 2, 2))",
       "3\t2, 4, 4\t2, 3, 3\t-1, -2, -2\ttrue"},
      {"print(vector.dot(vector.create(1, 0, 0), vector.create(0, 1, 0)), vector.cross(vector.create(1, 0, 0), vector.create(0, 1, 0)))",
       "0\t0, 0, 1"},
      {"print(vector.create(0.1, 0, 0).x, vector.floor(vector.create(1.5, -1.5, 0)))", "0.10000000149011612\t1, -2, 0"},
      {"print(pcall(function() local v = vector.zero v.x = 1 end))", "false\ttest:1: attempt to index vector with a value (vectors can't be changed)"},
      {"local a = integer.create(2^53) local b = integer.add(a, integer.create(1)) print(b, typeof(b), integer.tonumber(b))",
       "9007199254740993\tinteger\t9007199254740992"},
      {"print(integer.create(0.5), integer.fromstring('ff', 16), integer.maxsigned, integer.idiv(integer.create(-7), integer.create(2)))",
       "nil\t255\t9223372036854775807\t-4"},
      {"print(integer.mod(integer.create(-7), integer.create(2)), integer.rem(integer.create(-7), integer.create(2)), integer.countlz(integer.create(1)))",
       "1\t-1\t63"},
      // Overlapping ranges moving right copy from the end; left, from the start.
      {"print(table.concat(table.move({1, 2, 3}, 1, 3, 2), ' '), table.concat(table.move({1, 2, 3}, 2, 3, 1), ' '),"
       " table.unpack(table.move({1, 2}, 1, 2, 3, {9}), 1, 4))",
       "1 1 2 3\t2 3 3\t9\tnil\t1\t2"},
      {"local t = debug.traceback() print(type(t), t:find('stack traceback:', 1, true) == 1, t:find('runtime:', 1, true))",
       "string\ttrue\tnil"},
      {"local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co)"
       " print(coroutine.close(co), coroutine.status(co), coroutine.resume(co))",
       "true\tdead\tfalse\tcannot resume dead coroutine"},
      {"print(getmetatable('').__index == string, ('x'):upper(), pcall(function() getmetatable('').__index = {} end))",
       "true\tX\tfalse\ttest:1: attempt to modify a readonly table"},
  };
  // The snippets share one engine, yet reuse names such as `t` and `n` freely, because they are
  // locals and a script's globals are its own. A new case can go anywhere in the table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto r = e.Run(c.code);
    EXPECT_TRUE(r.ok) << r.message;
    // Compares the whole output, so an extra line or a missing tab fails too, not just a wrong
    // value.
    EXPECT_EQ(e.out, std::string(c.printed) + "\n");
  }
}

TEST(ScriptEngine, ErrorsNameTheScriptsLine) {
  Engine e;
  auto r = e.Run("local a = 1\n\n-- a comment\nlocal t = nil\nlocal s = `x {a}`\nprint(t.field)\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.line, 6) << r.message;
  // `rfind` with position 0 can only match at the very start, so this checks a prefix: the message
  // must begin with the script's name and line.
  EXPECT_EQ(r.message.rfind("test:6:", 0), 0u) << r.message;
  EXPECT_NE(r.traceback.find("test:6"), std::string::npos) << r.traceback;
  // The traceback names the script's own frames, not the engine's.
  r = e.Run("local function inner()\n  error('deep')\nend\nlocal function outer() inner() end\nouter()\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.traceback.rfind("stack traceback:", 0), 0u) << r.traceback;
  for (const char* line : {"test:2", "test:4", "test:5"}) EXPECT_NE(r.traceback.find(line), std::string::npos) << r.traceback;
  EXPECT_EQ(r.traceback.find("runtime:"), std::string::npos) << r.traceback;
  // The runtime's own chunk and the protected call around the script are frames too; they have to
  // be left out of what the script's author reads.
  EXPECT_EQ(r.traceback.find("xpcall"), std::string::npos) << r.traceback;

  r = e.Run("local x = 1\nif x then\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "test:3: Expected 'end' (to close 'if' at line 2), got <eof>");

  r = e.Run("coroutine.yield()");
  // The main script runs on a thread the engine itself yields for debugger pauses, so a script's
  // own yield there is refused with an explanation. No line follows the name in this message.
  EXPECT_EQ(r.message, "test: coroutine.yield is only for inside a coroutine (coroutine.wrap / coroutine.create).");

  r = e.Run("error({})");
  // The error value is a table without any text to show, so a general sentence takes its place and
  // the message is still not empty.
  EXPECT_EQ(r.message, "the script stopped with an error.");
}

// Operators the runtime carries out fail in Luau's words at the script's own
// line, in a tail call too; an if-expression over lines names the failing
// part's line; a stack overflow names the line it happened at.
TEST(ScriptEngine, OperatorErrorsNameTheScriptsLineInLuausWords) {
  Engine e;
  // A `message` ending in "..." is compared up to the dots only, for cases where just the line
  // matters. Each message must start with "test:" and a line number, because the loop below reads
  // the expected line out of it.
  struct Case {
    const char* code;
    const char* message;  // the whole message, or its start when it ends in "..."
  } cases[] = {
      {"local t = nil\nlocal n = #t", "test:2: attempt to get length of a nil value"},
      {"local x = 'a' .. nil", "test:1: attempt to concatenate string with nil"},
      {"local b = true\n\nlocal s = b .. 'x'", "test:3: attempt to concatenate boolean with string"},
      {"local s = 1.5 .. {}", "test:1: attempt to concatenate number with table"},
      {"local s = 'a' .. buffer.create(1)", "test:1: attempt to concatenate string with buffer"},
      {"local function f(x)\n  return 'a' .. x\nend\nf(nil)", "test:2: attempt to concatenate string with nil"},
      {"local function f(t)\n  return #t\nend\nlocal n = f(5)", "test:2: attempt to get length of a number value"},
      {"local function f(v)\n  return `{v}` .. v\nend\nf(vector.zero)", "test:2: attempt to concatenate string with vector"},
      {"local s = ''\ns ..= false", "test:2: attempt to concatenate string with boolean"},
      // A loop variable is joined by LuaJIT itself only while it stays a number.
      {"for i = 1, 2 do\n  local i = nil\n  local s = 'k' .. i\nend", "test:3: attempt to concatenate string with nil"},
      {"for i = 1, 2 do\n  i = nil\n  local s = 'k' .. i\nend", "test:3: attempt to concatenate string with nil"},
      {"local t = nil\nlocal x = if t == nil\n  then t.a\n  else 0", "test:3: ..."},
      {"local t = {}\nlocal x = if t.a\n  then 1\n  elseif #t.b > 0\n  then 2\n  else 3", "test:4: attempt to get length of a nil value"},
      {"local function f(n)\n  return 1 + f(n + 1)\nend\nf(1)", "test:2: stack overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto r = e.Run(c.code);
    EXPECT_FALSE(r.ok);
    std::string expected = c.message;
    if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
      // Removes the three dots and compares the rest as a prefix: "test:3: ..." requires a message
      // that starts with "test:3: ".
      EXPECT_EQ(r.message.rfind(expected.substr(0, expected.size() - 3), 0), 0u) << r.message;
    } else {
      EXPECT_EQ(r.message, expected);
    }
    // "test:" is five characters long, so the number starts at offset 5 and `atoi` stops at the
    // next colon: "test:3: attempt..." gives 3.
    EXPECT_EQ(r.line, std::atoi(c.message + 5)) << r.message;
  }
  // Caught, the message is the same; what joins still joins as before.
  auto r = e.Run(
      "print(pcall(function() return #nil end))\n"
      "local t = setmetatable({}, {__concat = function(a, b) return 'T' end})\n"
      "local parts = {}\n"
      "for i = -2, 2 do parts[#parts + 1] = 'k' .. i .. (i / 4) end\n"
      "print(t .. 'x', 'x' .. t, 1 .. 2, table.concat(parts, ','), 'n' .. 1e15)");
  EXPECT_TRUE(r.ok) << r.message;
  // The loop joins `i` and `i / 4` after a "k": -2 gives "k-2-0.5", 0 gives "k00" and 1 gives
  // "k10.25". Numbers still join as text (1 .. 2 is "12"), a `__concat` metamethod works from
  // either side, and 1e15 is written out in digits instead of as an exponent.
  EXPECT_EQ(e.out,
            "false\ttest:1: attempt to get length of a nil value\n"
            "T\tT\t12\tk-2-0.5,k-1-0.25,k00,k10.25,k20.5\tn1000000000000000\n");
}

// Indexing what can't be indexed, to read or to write, fails in Luau's words
// at the script's line: the value's type and the key ('name' for a short
// text, else its type), with native code on and off, caught or not.
TEST(ScriptEngine, IndexErrorsAreInLuausWords) {
  // `message` is null for the one case whose text is built below, because it holds a key of 64
  // letters.
  const struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"local x = nil\nlocal y = x.a", "test:2: attempt to index nil with 'a'"},
      {"local x\nx.a = 1", "test:2: attempt to index nil with 'a'"},
      {"local t = {}\nlocal y = t.a.b", "test:2: attempt to index nil with 'b'"},
      {"local y = nowhere.x", "test:1: attempt to index nil with 'x'"},
      {"local x = nil\nx:go()", "test:2: attempt to index nil with 'go'"},
      {"local function f(t)\n  return t.x\nend\nf(nil)", "test:2: attempt to index nil with 'x'"},
      {"local n = 5\nlocal y = n[1]", "test:2: attempt to index number with number"},
      {"local b = true\nb.x = 2", "test:2: attempt to index boolean with 'x'"},
      {"local y = print.x", "test:1: attempt to index function with 'x'"},
      {"local s = 'abc'\ns.x = 1", "test:2: attempt to index string with 'x'"},
      {"local b = buffer.create(4)\nlocal y = b.size", "test:2: attempt to index buffer with 'size'"},
      {"local b = buffer.create(4)\nb[1] = 0", "test:2: attempt to index buffer with number"},
      {"local c = coroutine.create(print)\nlocal y = c.status", "test:2: attempt to index thread with 'status'"},
      {"local x\nlocal y = x[{}]", "test:2: attempt to index nil with table"},
      {"local x\nlocal y = x[true]", "test:2: attempt to index nil with boolean"},
      {"local x\nlocal y = x[string.rep('k', 64)]", nullptr},  // 64 letters: named
      {"local x\nlocal y = x[string.rep('k', 65)]", "test:2: attempt to index nil with string"},
  };
  // Compiled and interpreted code can reach a failing index by different paths in LuaJIT, so the
  // whole table runs in both modes, each with an engine of its own.
  for (bool native : {true, false}) {
    Engine e;
    e.engine->useNativeCode = native;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(native ? "native: " : "interpreted: ") + c.code);
      // 64 letters is the longest key named in the message; the case after it uses 65 and expects
      // only the key's type, "string". The pair pins the edge from both sides.
      const std::string expected =
          c.message ? c.message : "test:2: attempt to index nil with '" + std::string(64, 'k') + "'";
      auto r = e.Run(c.code);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.message, expected);
      EXPECT_EQ(r.line, std::atoi(expected.c_str() + 5));
      // Caught, the message is the same.
      r = e.Run("local ok, message = pcall(function()\n" + std::string(c.code) + "\nend)\nprint(message)");
      ASSERT_TRUE(r.ok) << r.message;
      std::string caught = expected;
      caught.replace(5, caught.find(':', 5) - 5, std::to_string(std::atoi(expected.c_str() + 5) + 1));
      EXPECT_EQ(e.out, caught + "\n");
    }
    // What may be indexed still is; the types that can't have no metatable
    // a script sees.
    auto r = e.Run(
        "local v = vector.create(1, 2, 3)\n"
        "print(('x'):upper(), v.y, string.len('ab'), buffer.len(buffer.create(3)))\n"
        "print(getmetatable(nil), getmetatable(5), getmetatable(true), getmetatable(print),"
        " getmetatable(coroutine.create(print)))");
    ASSERT_TRUE(r.ok) << r.message;
    // The engine's own wording for bad indexing must not cost anything that works: strings and
    // vectors still answer to their members, and `getmetatable` shows a script nil for the other
    // types.
    EXPECT_EQ(e.out, "X\t2\t2\t3\nnil\tnil\tnil\tnil\tnil\n");
  }
}

// Nothing of LuaJIT's own reach (files, processes, loaders, the FFI, the JIT
// controls, environments other than the script's own) is reachable.
TEST(ScriptEngine, EscapeAttemptsFindNothing) {
  Engine e;
  // Each entry is the body of a function that returns what it managed to find; nil or false means
  // nothing was found. Entries that are expected to succeed in some harmless step end in `and
  // nil`, so that only a real find counts.
  const char* attempts[] = {
      "return io",
      "return os.execute",
      "return os.getenv or os.remove or os.rename or os.exit or os.tmpname",
      "return require",
      "return load or loadstring or dofile or loadfile",
      "return package or module",
      "return ffi or jit or bit",
      "return string.dump",
      "return debug.getinfo or debug.getupvalue or debug.setupvalue or debug.sethook or debug.getregistry",
      "return getfenv(0).io",
      "return getfenv(print) and getfenv(print).io",
      "return getfenv(string.format).io",
      "return getmetatable('').__index.dump",
      "return rawget(getfenv(1), 'io')",
      "return (getmetatable(getfenv(1)) or {}).__index",
      "return select(2, pcall(setfenv, print, {})) and nil",
      "return coroutine.running and getfenv(coroutine.running) and nil",
      "for k, v in pairs(getfenv(1)) do if k == 'io' then return v end end return nil",
      "for k, v in pairs(string) do if k == 'dump' then return v end end return nil",
      "local ok = pcall(function() string.dump = print end) return string.dump",
      "local ok = pcall(rawset, string, 'dump', 1) return string.dump",
      "local ok = pcall(setmetatable, string, {}) return getmetatable(string) and getmetatable(string).__index.dump",
      "local mt = getmetatable('') return type(mt) == 'table' and rawget(mt, 'dump')",
      "return debug.info(1, 'f') and getfenv(debug.info(1, 'f')).io",
      "return collectgarbage('stop')",
      // Walks of a read-only table hand out nothing that can be written.
      "local _, inner = pairs(string) return inner.dump",
      "local _, inner = ipairs(string) return rawget(inner, 'dump')",
      "local _, inner = pairs(_G) return inner.io",
      "local _, inner = pairs(qrl) return pcall(function() inner.width = nil end) and qrl.width == nil",
      "for _, v in string do if v == nil then return true end end return nil",
  };
  for (const char* code : attempts) {
    SCOPED_TRACE(code);
    // The code is wrapped in a function called at once, so its `return` gives a value to test
    // instead of ending the script. It stays on one line with its `end`, so an entry must not
    // finish with a comment.
    auto r = e.Run(std::string("local found = (function() ") + code + " end)()\nprint(found == nil or found == false)");
    // An attempt that stops with an error has found nothing either, so only runs that finish are
    // asked for their answer.
    if (r.ok) {
      EXPECT_EQ(e.out, "true\n");
    }
  }
  // A script can't reach what another changed: globals are a script's own.
  e.Run("print = nil leaked = 1");
  // Checks two things at once: the global `leaked` is gone, and `print` works again although the
  // script before set its own `print` to nil.
  auto r = e.Run("print(leaked)");
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(e.out, "nil\n");
  r = e.Run("string.upper = nil");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("attempt to modify a readonly table"), std::string::npos) << r.message;
}

// Library tables, `_G` and `qrl` are read-only on every path: what one script
// tries leaves every later script (and plugin) the libraries and helpers as
// they were. The command groups inside `qrl` stay writable, each script's own.
TEST(ScriptEngine, ReadOnlyTablesHoldOnEveryPath) {
  Engine e;
  // Some of these fail with an error and some run through but change only a copy or the script's
  // own view. Both are fine; the test judges them by what the next script sees.
  const char* attempts[] = {
      "local _, inner = pairs(string) inner.upper = function() return 'changed' end",
      "local _, inner = ipairs(string) inner.upper = nil",
      "local _, inner = pairs(_G) inner.tostring = function() return 'changed' end",
      "local _, inner = pairs(qrl) inner.width = nil inner.run = nil inner.try = nil",
      "local f, s = pairs(qrl) s.try = nil",
      "rawset(qrl, 'width', nil)",
      "getmetatable(qrl).__index = function() return 'changed' end",
      "setmetatable(qrl, nil)",
      "qrl.test.echo = function() return 'changed' end",
      "table.clear(qrl.test) qrl.test = nil",
      "local g = getfenv(0) g.qrl = nil g.string = nil",
      "string.upper = nil",
      "table.insert(table, print)",
  };
  // Uses the things the attempts went for, in one line: a library function, a global, three `qrl`
  // helpers, a command called through its group, a name that doesn't exist and `table[1]`, where
  // `table.insert(table, print)` would have left its mark.
  const char* check =
      "print(string.upper('a'), tostring(1), type(qrl.width), type(qrl.run), type(qrl.try),"
      " qrl.test.echo{x = 2, name = 'n'}, qrl.nothing, table[1])";
  for (const char* attempt : attempts) {
    SCOPED_TRACE(attempt);
    // The result is dropped on purpose, since whether the attempt itself fails isn't the question
    // here.
    e.Run(attempt);
    auto r = e.Run(check);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(e.out, "A\t1\tfunction\tfunction\tfunction\t2|n\tnil\tnil\n");
  }
  // A group is writable, and what a script puts there is its own.
  auto r = e.Run("qrl.test.mine = 5 print(qrl.test.mine, pcall(function() qrl.width = 1 end))");
  EXPECT_EQ(e.out, "5\tfalse\ttest:1: attempt to modify a readonly table\n") << r.message;
  e.Run("print(qrl.test.mine)");
  // A new run gets command groups of its own, so the field written by the script before is gone.
  EXPECT_EQ(e.out, "nil\n");
}

// Finalizers of script values never run script code: not after the run, not
// in a later one.
TEST(ScriptEngine, FinalizersNeverRunScriptCode) {
  Engine e;
  // Each body would show itself if it ran: the first as an extra printed line, the second as an
  // error, the third by using up the time limit of whichever run it landed in.
  const char* finalizers[] = {
      "print('finalized')",
      "error('from a finalizer')",
      "while true do end",
  };
  for (const char* body : finalizers) {
    SCOPED_TRACE(body);
    // The finalizer is set by plain assignment and again by `rawset`, so neither way may make it
    // run. The script can still read it back as a function, and `p = nil` drops the last
    // reference, leaving the value to the collector.
    auto r = e.Run(std::string("local p = newproxy(true) getmetatable(p).__gc = function() ") + body +
                   " end\nrawset(getmetatable(p), '__gc', getmetatable(p).__gc)"
                   " print(type(getmetatable(p).__gc)) p = nil");
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(e.out, "function\n");
    // Makes 3 times 100,000 small tables and drops them, which gives the garbage collector plenty
    // of reason to work while this script runs. Its output must be its own line and nothing more.
    r = e.Run("for i = 1, 3 do local t = {} for j = 1, 1e5 do t[j] = {} end end print('next run')");
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(e.out, "next run\n");
  }
  auto r = e.Run("print(pcall(newproxy, {}))");
  EXPECT_EQ(e.out, "false\tinvalid argument #1 to 'newproxy' (boolean expected, got table)\n") << r.message;
}

// Buffer functions check offset and count each against 0 and the length.
TEST(ScriptEngine, BufferAccessOutsideTheBufferIsRefused) {
  Engine e;
  // Both buffers are 16 bytes long. Checking only the sum of offset and count isn't enough: offset
  // -1 with count 2 ends at 1, which is inside. 0 / 0 is not a number and compares false with
  // everything, so a test such as "less than 0" lets it by. Others miss by one: a 4-byte read at
  // 13 ends at 17, and 2 bits at bit 127 end at 129 of 128.
  const char* calls[] = {
      "buffer.fill(b, 0, 65, -1)",      "buffer.fill(b, -1, 65, 2)",        "buffer.fill(b, 15, 65, 2)",
      "buffer.fill(b, 0 / 0, 65)",      "buffer.fill(b, 0, 65, 0 / 0)",     "buffer.fill(b, 0, 65, 1 / 0)",
      "buffer.copy(a, 0, b, 0, -1)",    "buffer.copy(a, -1, b, 0, 2)",      "buffer.copy(a, 0, b, 10, 7)",
      "buffer.copy(a, 2 ^ 53, b, 0, 1)", "buffer.copy(a, 0, b, -(2 ^ 53))", "buffer.copy(a, 0, b, 0, 0.5)",
      "buffer.writestring(b, 0, 'abc', -1)", "buffer.writestring(b, 15, 'abc')", "buffer.writestring(b, -2, 'abc')",
      "buffer.readstring(b, 0, -1)",    "buffer.readstring(b, 8, 9)",       "buffer.readstring(b, 1e300, 1)",
      "buffer.readu32(b, 13)",          "buffer.writef64(b, 0 / 0, 1)",     "buffer.readbits(b, 0 / 0, 8)",
      "buffer.writebits(b, 127, 2, 1)",
  };
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    // The buffers are made on the first line and the call stands on the second, hence "test:2:" in
    // the expected message.
    auto r = e.Run(std::string("local a, b = buffer.create(16), buffer.create(16)\n") + call);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "test:2: buffer access out of bounds");
  }
  // The edges themselves are inside.
  auto r = e.Run("local a, b = buffer.create(16), buffer.fromstring('0123456789abcdef') buffer.fill(a, 16, 65)"
                 " buffer.fill(a, 0, 66, 16) buffer.copy(a, 15, b, 0, 1) buffer.copy(a, 0, b, 16)"
                 " buffer.writestring(a, 13, 'xyz') print(buffer.tostring(a), buffer.readstring(b, 16, 0))");
  EXPECT_TRUE(r.ok) << r.message;
  // Offset 16 is allowed as long as nothing is touched: filling or copying from there to the end
  // handles 0 bytes, and reading 0 bytes gives an empty text. The fill writes 16 times "B" (66),
  // the copy sets byte 15 to "0", and "xyz" at 13 covers bytes 13 to 15, leaving 13 "B" in front.
  EXPECT_EQ(e.out, "BBBBBBBBBBBBBxyz\t\n");
}

TEST(ScriptEngine, LimitsStopEveryKindOfRunaway) {
  // Covers loops, tail calls, recursion, coroutines and callbacks, and a `pcall` loop that tries
  // to carry on by catching the stop. The patterns with 29 optional letters followed by 29
  // required ones make the matcher try about 2^29 combinations, and 'a*b' over 200,000 letters
  // rescans the rest from each start, some 2 * 10^10 steps.
  const char* loops[] = {
      "while true do end",
      "repeat until false",
      "for i = 1, 1e10 do end",
      "local function f() return f() end f()",
      "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end fib(80)",
      "local function g(n) if n > 0 then return g(n - 1) end return g(100) end g(100)",
      "local t = {} while true do for k in pairs(t) do end end",
      "while true do pcall(function() while true do end end) end",
      "local co = coroutine.wrap(function() while true do end end) co()",
      "string.gsub(string.rep('a', 100), '.', function() while true do end end)",
      // Library calls whose work grows with their arguments watch the limits too.
      "table.move({}, 1, 2e9, 1)",
      "local t = {} table.move(t, 1, 2e9, 2)",
      "local s = ('a'):rep(29) s:match(('a?'):rep(29) .. ('a'):rep(29))",
      "local s = ('a'):rep(29) s:find(('a?'):rep(29) .. ('a'):rep(29))",
      "local s = ('a'):rep(200000) s:gsub('a*b', '')",
      "local s = ('a'):rep(29) for x in s:gmatch(('a?'):rep(29) .. ('a'):rep(29)) do end",
      "local t = {} for i = 1, 3e6 do t[i] = (i * 7919) % 3e6 end table.sort(t)",
  };
  // Compiled code asks the limits through its own checks and interpreted code through the
  // watchdog's interrupts, so each loop has to be stopped in both ways.
  for (bool jit : {true, false}) {
    Engine e;
    e.engine->useNativeCode = jit;
    for (const char* code : loops) {
      SCOPED_TRACE(std::string(code) + (jit ? " (compiled)" : " (interpreted)"));
      // 0.2 seconds keeps the test short: 17 loops in two modes take about 7 seconds when each
      // uses up its limit.
      auto r = e.Run(code, 0.2);
      EXPECT_FALSE(r.ok);
      // The engine's own message, with no position in front, compiled or not
      // (coroutine.wrap puts its caller's place in front of what it passes on).
      if (std::string(code).find("coroutine.wrap") == std::string::npos)
        EXPECT_EQ(r.message, "the script took too long and was stopped.");
      else
        EXPECT_NE(r.message.find("the script took too long and was stopped."), std::string::npos) << r.message;
    }
    // The engine still runs scripts afterwards.
    EXPECT_TRUE(e.Run("print(1)").ok);
  }
  Engine e;
  // Set before the runs start, so the first time the engine asks the host it is told to stop.
  e.stop = true;
  for (const char* code : {"while true do end", "table.move({}, 1, 2e9, 1)",
                           "local s = ('a'):rep(29) s:match(('a?'):rep(29) .. ('a'):rep(29))"}) {
    SCOPED_TRACE(code);
    // A limit of 0 means no deadline, so the stop request is the only thing that can end these
    // runs. The message differs from the one for a timeout.
    auto r = e.Run(code, 0);
    EXPECT_EQ(r.message, "stopped.");
  }
}

TEST(ScriptEngine, RunawayMemoryAndDepthAreMessages) {
  // 64 << 20 is 64 MiB, small enough that the growing scripts run out quickly. Doubling a
  // one-letter string reaches that size at the 26th of its 40 steps.
  Engine e(64 << 20);
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"local t = {} for i = 1, 1e9 do t[i] = {i} end", "not enough memory"},
      {"local s = string.rep('x', 2^40)", "string size overflow"},
      {"local s = 'x' for i = 1, 40 do s = s .. s end", "not enough memory"},
      {"local function f(n) return 1 + f(n + 1) end f(1)", "stack overflow"},
      {"local t = setmetatable({}, {__index = function(t, k) return t[k] end}) local x = t.a", "stack overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Allows 10 seconds instead of 5, so that a slow machine still runs out of memory or stack
    // before time and gives the message looked for.
    auto r = e.Run(c.code, 10);
    EXPECT_FALSE(r.ok);
    // Searches inside the message because a position or further words may surround the expected
    // part.
    EXPECT_NE(r.message.find(c.expected), std::string::npos) << r.message;
    // Running out must not spoil the engine: the next script gets its share of memory again and
    // can build a table.
    EXPECT_TRUE(e.Run("local t = {} for i = 1, 1000 do t[i] = i end print(#t)").ok);
    EXPECT_EQ(e.out, "1000\n");
  }
}

TEST(ScriptEngine, CommandFunctionsTurnSettingsIntoCommandText) {
  Engine e;
  // `out` is the printed line when `ok` is true, otherwise a part of the error. Settings reach a
  // command as text: 2.0 becomes "2", true becomes "true", and 0.1 becomes "0.10000000000000001",
  // since fractions are written with 17 significant digits where print would show 0.1. A failing
  // command raises an error when called directly or with `qrl.run`, while `qrl.try` returns false
  // and the reason.
  struct Case {
    const char* code;
    bool ok;
    const char* out;  // printed, or the error's text
  } cases[] = {
      {"print(qrl.test.echo{x = 2.0, name = 'a'})", true, "2|a"},
      {"print(qrl.test.echo())", true, "0|"},
      {"print(qrl.test.echo(nil))", true, "0|"},
      {"print(qrl.run('test.echo', {x = -3}))", true, "-3|"},
      {"print(qrl.test.echo{name = 1e15})", true, "0|1000000000000000"},
      {"print(qrl.test.echo{name = -0.5})", true, "0|-0.5"},
      {"print(qrl.test.echo{name = 0.1})", true, "0|0.10000000000000001"},
      {"print(qrl.test.echo{name = true})", true, "0|true"},
      {"print(qrl.try('test.fail'))", true, "false\tit went wrong (100%)."},
      {"print(qrl.try('no.such'))", true, "false\tThere's no command \"no.such\"."},
      {"qrl.test.echo{1}", false, "test.echo: settings are named, like { x = 1 }."},
      {"qrl.test.echo{name = {}}", false, "test.echo: name should be a number, true/false or text."},
      {"qrl.run('test.echo', 5)", false, "test.echo: the settings should be a table, like { x = 1, y = 2 }."},
      {"qrl.run({})", false, "test:1: invalid argument #1 to 'qrl.run' (string expected, got table)"},
      {"print(pcall(qrl.try))", true, "false\tinvalid argument #1 to 'qrl.try' (string expected, got no value)"},
      // The value is named by its Luau type.
      {"qrl.run(buffer.create(4))", false, "test:1: invalid argument #1 to 'qrl.run' (string expected, got buffer)"},
      {"print(pcall(qrl.try, vector.zero))", true,
       "false\tinvalid argument #1 to 'qrl.try' (string expected, got vector)"},
      {"qrl.run(integer.create(7))", false, "test:1: invalid argument #1 to 'qrl.run' (string expected, got integer)"},
      {"qrl.run(nil)", false, "test:1: invalid argument #1 to 'qrl.run' (string expected, got nil)"},
      {"qrl.test.fail()", false, "test:1: it went wrong (100%)."},
      {"qrl.test = nil", false, "attempt to modify a readonly table"},
      {"print(qrl.nothing)", true, "nil"},
      {"local t = qrl.commands() print(#t, t[1])", true, "2\ttest.echo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto r = e.Run(c.code);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    if (c.ok) {
      EXPECT_EQ(e.out, std::string(c.out) + "\n");
    } else {
      // Looks for the text anywhere in the message, because some refusals carry "test:1:" in front
      // and the cases don't all spell that out.
      EXPECT_NE(r.message.find(c.out), std::string::npos) << r.message;
    }
  }
  // Counting: a refused command counts, refused settings don't.
  auto r = e.Run("pcall(qrl.test.fail) pcall(qrl.test.echo, {1}) qrl.test.echo()");
  // `qrl.test.fail` reaches its command and counts although it fails; {1} is turned down before
  // any command is called; the last `echo` counts. That makes 2.
  EXPECT_EQ(r.commands, 2);
  // A group registered after the state was made is reached through qrl.
  e.registry.Add(cmd::MakeCommand("plugin.demo_go", "Go", "Goes.", {}, [](const cmd::Args&) { return cmd::Result::Ok("went"); }));
  r = e.Run("print(qrl.plugin.demo_go())");
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(e.out, "went\n");
  // The script above already reached the new group without this call. The names list is kept apart
  // from that, for suggestions and the checker, and takes in new commands only when refreshed.
  e.engine->RefreshNames();
  const auto& names = e.engine->Names();
  // Stops the test here if the group is missing, as `at` below would throw. The command's id
  // splits at the dot: "plugin.demo_go" is listed as "demo_go" under "qrl.plugin".
  ASSERT_TRUE(names.count("qrl.plugin"));
  EXPECT_EQ(names.at("qrl.plugin"), std::vector<std::string>{"demo_go"});
  EXPECT_TRUE(names.count("qrl.test"));
  EXPECT_TRUE(names.count("string"));
  // `_G` is a global name, never a path of its own.
  EXPECT_NE(std::find(names.at("").begin(), names.at("").end(), "_G"), names.at("").end());
  EXPECT_FALSE(names.count("_G"));
  // What scripts can't reach mustn't be suggested to them either. The empty path holds the list of
  // globals.
  for (const char* hidden : {"io", "ffi", "jit", "require", "load", "package"}) {
    const auto& globals = names.at("");
    EXPECT_EQ(std::find(globals.begin(), globals.end(), hidden), globals.end()) << hidden;
  }
}

// The plain Lua 5.1 part of the language gives what the luajit program gives
// for the same text.
TEST(ScriptEngine, Lua51TextMatchesTheLuajitProgram) {
  // The shell's `command -v` gives a nonzero status when there is no such program; the test is
  // then skipped, not failed.
  if (std::system("command -v luajit >/dev/null 2>&1") != 0) GTEST_SKIP() << "no luajit program";
  // Keeps to text both sides read alike and to results both print alike, so its numbers come out
  // whole: 0.1 + 0.2 would be 0.3 from luajit and 0.30000000000000004 here. As an example, the
  // `gsub` line gives "TH QU BR FO", 11 letters long, with "QU" found at 4; `find` is cut to one
  // value because it isn't the last argument.
  const char* source =
      "local t = {}\n"
      "for i = 1, 20 do t[#t + 1] = i * i % 7 end\n"
      "table.sort(t, function(a, b) return a > b end)\n"
      "print(table.concat(t, ' '))\n"
      "local s = ('The quick brown fox'):gsub('%w+', function(w) return w:upper():sub(1, 2) end)\n"
      "print(s, #s, s:find('QU'), s:match('(%u+)%s(%u+)'))\n"
      "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
      "print(fib(20), math.floor(10 / 3), 2 ^ 10, 17 % 5, -17 % 5)\n"
      "local mt = {__add = function(a, b) return a.v + b.v end}\n"
      "print(setmetatable({v = 1}, mt) + setmetatable({v = 2}, mt))\n"
      "print(select('#', 1, 2, 3), string.byte('A'), string.char(66), string.rep('ab', 3))\n"
      "print(pcall(error, 'boom', 0))\n";
  std::string path = ::testing::TempDir() + "/lua51.lua";
  // The stream is a temporary, closed at the end of this statement, so the file is complete on
  // disk before luajit opens it.
  std::ofstream(path) << source;
  std::string command = "luajit " + path;
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string expected;
  // Lines longer than the buffer arrive in pieces, and appending them puts the output together
  // again.
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) expected += buf;
  pclose(p);
  Engine e;
  auto r = e.Run(source);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(e.out, expected);
}

// The watchdog that lets compiled code be stopped wakes only while such code
// runs: an editor with no script running is not woken a hundred times a second.
TEST(ScriptEngine, WatchdogSleepsWhileNoScriptRuns) {
  Engine e;
  e.engine->useNativeCode = true;
  // Compiled code that never ends keeps lowering the flag, so the watchdog has to keep raising it
  // until the 0.1 second deadline is noticed.
  auto r = e.Run("while true do end", 0.1);
  EXPECT_NE(r.message.find("the script took too long and was stopped."), std::string::npos) << r.message;
  const uint64_t raisedWhileRunning = e.engine->WatchdogRaises();
  // At one raise per 10 ms about ten fit into 0.1 seconds. Asking for only two leaves room for a
  // busy machine and still shows the counter moves, without which the quiet stretch below would
  // prove nothing.
  EXPECT_GE(raisedWhileRunning, 2u);
  // After a short script ends the watchdog goes quiet: a stretch of 150 ms
  // with no raise comes (on a loaded machine its last wake may come late,
  // so the stretch is waited for rather than timed from the end); a watchdog
  // still waking a hundred times a second never gives one.
  EXPECT_TRUE(e.Run("local n = 0 for i = 1, 100000 do n = n + i end").ok);
  EXPECT_TRUE(testing::WaitUntil(
      [&] {
        // Compares the counter before and after a 150 ms sleep. A watchdog still waking every 10
        // ms would add about 15 in that time, so an unchanged count means it is asleep.
        const uint64_t before = e.engine->WatchdogRaises();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return e.engine->WatchdogRaises() == before;
      },
      std::chrono::milliseconds(1)))
      << "the watchdog kept waking with no script running";
  // And it still stops the next runaway.
  r = e.Run("while true do end", 0.1);
  // The watchdog was asleep when this run began, so the timeout also shows that new compiled code
  // wakes it again.
  EXPECT_NE(r.message.find("the script took too long and was stopped."), std::string::npos) << r.message;
}

}  // namespace
}  // namespace qrl

namespace qrl {
TEST(ScriptEngine, NativeCodeAndFeatureSwitches) {
  // Every x86-64 processor can run LuaJIT's compiled code.
  EXPECT_TRUE(NativeCodeSupported());
  auto flags = LuauFlags();
  // An empty list would pass both the sorting check and the loop below without testing anything.
  ASSERT_FALSE(flags.empty());
  // Pairs compare by their first part, so this checks the order of the names.
  EXPECT_TRUE(std::is_sorted(flags.begin(), flags.end()));
  for (const auto& [name, on] : flags) EXPECT_TRUE(on) << name;
}
}  // namespace qrl
