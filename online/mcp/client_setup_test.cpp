/*
 * Checks the settings merge against exact output text, then the snippet and the token. The merge
 * cases run through one table, and each successful result is fed back in to show that a second run
 * leaves it as it is. Nothing here touches the disk.
 */
#include "online/mcp/client_setup.h"

#include <gtest/gtest.h>

namespace qrl::mcp {
namespace {

TEST(McpClientSetup, MergesTheEntryIntoSettingsFiles) {
  struct Case {
    const char* name;
    std::string old;
    bool ok;
    std::string expectedOrError;  // the new text, or the error
    bool replaced;
    int blocks;
  };
  // Indented as it appears one level down, after "mcpServers": the inner lines are absolute, so
  // this text fits only at that depth.
  const std::string entry = "{\n    \"quorel\": {\n      \"command\": \"/q\",\n      \"args\": [\"--mcp\"]\n    }\n  }";
  const Case cases[] = {
      {"empty", "", true, "{\n  \"mcpServers\": " + entry + "\n}\n", false, 0},
      {"blank lines", "\n \r\n\t\n", true, "{\n  \"mcpServers\": " + entry + "\n}\n", false, 0},
      {"byte-order mark", "\xEF\xBB\xBF{}", true, "{\n  \"mcpServers\": " + entry + "\n}\n", false, 0},
      {"another server stays", R"({"mcpServers":{"x":{"command":"y"}}})", true,
       "{\n  \"mcpServers\": {\n    \"x\": {\n      \"command\": \"y\"\n    },\n    \"quorel\": {\n      \"command\": "
       "\"/q\",\n      \"args\": [\"--mcp\"]\n    }\n  }\n}\n",
       false, 0},
      {"env stays", R"({"mcpServers":{"quorel":{"env":{"A":"1"},"command":"old"}}})", true,
       "{\n  \"mcpServers\": {\n    \"quorel\": {\n      \"env\": {\n        \"A\": \"1\"\n      },\n      \"command\": "
       "\"/q\",\n      \"args\": [\"--mcp\"]\n    }\n  }\n}\n",
       true, 0},
      {"two blocks", "{\"a\":1}\n{\"b\":2}", true,
       "{\n  \"a\": 1,\n  \"b\": 2,\n  \"mcpServers\": " + entry + "\n}\n", false, 2},
      {"array servers", R"({"mcpServers":[]})", false, "\"mcpServers\" in the settings file isn't an object ({ ... }).",
       false, 0},
      {"not an object", "[1]", false, "The settings file isn't a JSON object ({ ... }).", false, 0},
      {"bad JSON", "{\"a\":", false, "The settings file isn't valid JSON: ", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text, error;
    // Both start at values no successful case expects together, so a call that left them unset
    // would be caught: `blocks` is never expected to be -1.
    bool replaced = true;
    int32_t blocks = -1;
    // An ASSERT leaves the whole test, so the cases after a failing one don't run; SCOPED_TRACE
    // names the one that failed.
    ASSERT_EQ(AddServerToConfig(c.old, "quorel", "/q", {"--mcp"}, text, error, replaced, blocks), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(text, c.expectedOrError);
      EXPECT_EQ(replaced, c.replaced);
      EXPECT_EQ(blocks, c.blocks);
      // Running it again changes nothing.
      std::string again;
      ASSERT_TRUE(AddServerToConfig(text, "quorel", "/q", {"--mcp"}, again, error, replaced, blocks));
      EXPECT_EQ(again, text);
    } else {
      // Only the start is compared, because the bad JSON case ends with the parser's own wording.
      EXPECT_TRUE(error.starts_with(c.expectedOrError)) << error;
    }
  }
}

TEST(McpClientSetup, SnippetAndToken) {
  // The expected text has no outer braces and no final line break, and each backslash of the path
  // is doubled by JSON escaping.
  EXPECT_EQ(ServerEntrySnippet("quorel", "C:\\Q\\q.exe", {"--mcp"}),
            "\"quorel\": {\n  \"command\": \"C:\\\\Q\\\\q.exe\",\n  \"args\": [\"--mcp\"]\n}");
  const std::string a = MakeToken(), b = MakeToken();
  EXPECT_EQ(a.size(), 48u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two tokens of 192 random bits practically never match, so equal ones mean the bytes aren't
  // random.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace qrl::mcp
