/*
 * Checks the parts of the provider code that need no network, by comparing exact results for fixed
 * input. An account goes to its settings line and back, its base address feeds the model-list
 * request, and canned answers go through ParseModelList and ErrorText. The tests share no state,
 * and most are tables whose rows each pin one rule, so a change to a rule shows up as the row that
 * no longer fits.
 */
#include "online/ai/provider.h"

#include <gtest/gtest.h>

namespace qrl::ai {
namespace {

TEST(AiAccount, ReadsItsLineAsTheSettingsKeepIt) {
  struct Case {
    const char* line;
    bool ok;
    const char* model;
    double in, out;
    std::vector<std::string> models;
  };
  // Three fields are the least, the provider's id must match in letter case, and the name can't be
  // empty. Prices count only when both fields are there: "3" alone gives 0, while "3" with "abc"
  // gives 3 and 0. 1e6 and -2 both read as 0. In the last row " 2.5x" gives 2.5, the empty names
  // between semicolons are dropped, and the extra field is ignored.
  const Case cases[] = {
      {"n|anthropic", false, "", 0, 0, {}},
      {"n|anthropic|", true, "claude-sonnet-5-5", 0, 0, {}},
      {"n|Anthropic|", false, "", 0, 0, {}},
      {"|openai|m", false, "", 0, 0, {}},
      {"n|openai|||3|abc", true, "gpt-5.5", 3, 0, {}},
      {"n|openai|||3", true, "gpt-5.5", 0, 0, {}},
      {"n|openai|||1e6|-2", true, "gpt-5.5", 0, 0, {}},
      {"n|local|m|| 2.5x|0.25|a;;b;|more", true, "m", 2.5, 0.25, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Account account;
    ASSERT_EQ(account.FromText(c.line), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(account.name, "n");
    EXPECT_EQ(account.model, c.model);
    EXPECT_EQ(account.priceIn, c.in);
    EXPECT_EQ(account.priceOut, c.out);
    EXPECT_EQ(account.models, c.models);
  }
}

TEST(AiAccount, WritesALineThatSplitsBackIntoTheSameFields) {
  Account work;
  work.name = "Work";
  work.provider = Provider::OpenAi;
  work.models = {"gpt-a", "gpt-b"};
  // The empty model is written as empty; only reading fills in the default.
  EXPECT_EQ(work.ToText(), "Work|openai|||0|0|gpt-a;gpt-b");

  Account odd;
  // The name holds both separators. Writing turns each into a blank, so the line still splits at
  // the right places.
  odd.name = "x|y;z";
  odd.provider = Provider::Google;
  odd.address = "http://h/\n";
  odd.priceIn = 1.5;
  // 500 names are more than kModelsWritten, so 400 come back.
  for (int i = 0; i < 500; ++i) odd.models.push_back("m" + std::to_string(i));
  Account back;
  ASSERT_TRUE(back.FromText(odd.ToText()));
  EXPECT_EQ(back.name, "x y z");
  EXPECT_EQ(back.address, "http://h/ ");
  EXPECT_EQ(back.priceIn, 1.5);
  EXPECT_EQ(back.models.size(), 400u);
  EXPECT_EQ(back.model, "gemini-3.6-flash");
  // 2,000,000 × 1.5 / 1,000,000 = 3.0; the negative count is taken as 0.
  EXPECT_DOUBLE_EQ(back.Cost(2000000, -5), 3.0);
}

TEST(AiAccount, BaseUrlDropsTrailingSlashesAndBlanks) {
  Account a;
  a.provider = Provider::Anthropic;
  // Slashes and blanks alternate at the end, so stripping each kind once wouldn't be enough.
  a.address = "https://proxy.example/v1/ /";
  EXPECT_EQ(a.BaseUrl(), "https://proxy.example/v1");
  a.address.clear();
  EXPECT_EQ(ModelsRequestFor(a).url, "https://api.anthropic.com/v1/models?limit=1000");
  EXPECT_EQ(ModelsRequestFor(a).headers, std::vector<Header>{AnthropicVersionHeader()});
  a.provider = Provider::Local;
  EXPECT_EQ(ModelsRequestFor(a).url, "http://localhost:11434/v1/models");
  EXPECT_EQ(AuthHeader(Provider::Google, "k"), (Header{"x-goog-api-key", "k"}));
  EXPECT_EQ(AuthHeader(Provider::Local, "k"), (Header{"Authorization", "Bearer k"}));
}

TEST(AiModelList, KeepsTheUsableModelsInTheProvidersOrder) {
  const std::string list =
      R"({"data":[{"id":"a","created":5},{"id":"b","created":9},{"id":"c","created":5},)"
      R"({"id":"x-embed-1"},{"id":"whisper-2"},{"name":"by-name"}]})";
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(ParseModelList(Provider::OpenAi, 200, list, names, error));
  // Sorted by "created", newest first: b has 9, a and c tie at 5 and keep their order, and the
  // entry without a date comes last. The embedding and speech models are dropped.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c", "by-name"}));
  ASSERT_TRUE(ParseModelList(Provider::Local, 200, list, names, error));
  // A local list isn't sorted, and whisper-2 stays in it; only the embedding model goes.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "whisper-2", "by-name"}));
  ASSERT_TRUE(ParseModelList(Provider::Google, 200,
                             R"({"models":[{"name":"models/g1","supportedGenerationMethods":["generateContent"]},)"
                             R"({"name":"models/g2","supportedGenerationMethods":["embedContent"]}]})",
                             names, error));
  // Google's "models/" prefix is removed, and a model that can't do generateContent is left out.
  EXPECT_EQ(names, std::vector<std::string>{"g1"});
}

TEST(AiModelList, SaysWhyThereIsNoList) {
  struct Case {
    uint32_t status;
    const char* body;
    const char* error;
  };
  // "[1]" is valid JSON but no object, so the parentheses meant for the reader's reason stay
  // empty. A list whose models are all filtered out counts as a failure.
  const Case cases[] = {
      {502, "<html>", "the provider said 502."},
      {401, R"({"error":{"message":"bad key","type":"authentication_error"}})",
       "the provider said 401: bad key (authentication_error) (Check the account's key.)"},
      {200, "[1]", "the list of models couldn't be read ()."},
      {200, R"({"data":[{"id":"text-embedding-3"}]})", "the provider listed no models this account can use."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The old entry must be gone even when reading fails.
    std::vector<std::string> names{"stale"};
    std::string error;
    EXPECT_FALSE(ParseModelList(Provider::OpenAi, c.status, c.body, names, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(names.empty());
  }
}

TEST(AiErrorText, ReadsEachProvidersErrorBody) {
  // The type follows in parentheses unless the message already contains it, as "bad t here"
  // contains "t". Without a type, the status takes its place.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"error":{"message":"m","type":"t"}})", "m (t)"},
      {R"({"error":{"message":"bad t here","type":"t"}})", "bad t here"},
      {R"({"error":{"type":"t"}})", " (t)"},
      {R"({"error":{"code":429,"message":"slow","status":"RESOURCE_EXHAUSTED"}})", "slow (RESOURCE_EXHAUSTED)"},
      {R"({"error":"plain"})", "plain"},
      {R"({"message":"top"})", "top"},
      {"not json", ""},
  };
  for (const auto& [body, text] : cases) {
    SCOPED_TRACE(body);
    EXPECT_EQ(ErrorText(body), text);
  }
}

}  // namespace
}  // namespace qrl::ai
