#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

// What every provider of the built-in assistant shares: the table of
// providers with their defaults, the account record that the settings keep as
// one line, prices, the key header, the model-list request and the reading of
// its answer, and the reading of a provider's JSON error body. No networking
// here: the HTTP client (online/ai/http.h) sends what this builds.

namespace qrl::ai {

// Which provider, and so which wire dialect, an account speaks.
enum class Provider : uint8_t {
  Anthropic = 0,  // Messages API
  OpenAi = 1,     // Responses API
  Google = 2,     // generateContent API
  Local = 3,      // an OpenAI-style Chat Completions server on this computer
};

// "anthropic", "openai", "google", "local"; empty outside the table.
std::string ProviderId(Provider provider);
// The provider's name as the windows show it ("Anthropic (Claude)", ...).
std::string ProviderLabel(Provider provider);

std::string DefaultModel(Provider provider);
std::string DefaultBaseUrl(Provider provider);

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};

// A GET request: the URL and its headers in order.
struct ModelsRequest {
  std::string url;
  std::vector<Header> headers;
};

// One account of the user's. The key is not part of it: it lives in the
// desktop's key store under the account's name (online/ai/key_store.h).
struct Account {
  std::string name;  // never empty in a valid account
  Provider provider = Provider::Anthropic;
  std::string model;    // empty: the provider's default
  std::string address;  // empty: the provider's default base URL
  double priceIn = 0;   // money per million tokens sent
  double priceOut = 0;  // money per million tokens received
  std::vector<std::string> models;  // as the last model list gave them

  static constexpr size_t kModelsWritten = 400;

  // One line: name|provider|model|address|price in|price out|models joined by ";".
  std::string ToText() const;
  // True when the text is an account (this is then filled); false leaves it
  // untouched. A read account always names its model.
  bool FromText(std::string_view text);
  // (max(sent,0) * price in + max(received,0) * price out) / 1,000,000.
  double Cost(int64_t sent, int64_t received) const;
  // The address or the provider's default, without trailing "/" or blanks.
  std::string BaseUrl() const;

  bool operator==(const Account&) const = default;
};

Header AuthHeader(Provider provider, const std::string& key);
Header AnthropicVersionHeader();
// True for the names of the headers that carry a key (any letter case).
bool IsKeyHeader(std::string_view name);

// The account's model-list request, without the key header.
ModelsRequest ModelsRequestFor(const Account& account);

// Reads a model-list answer: true with the usable names, or false with a
// lower-case error ending in a full stop. `names` is cleared first.
bool ParseModelList(Provider provider, uint32_t status, const std::string& body, std::vector<std::string>& names,
                    std::string& error);

// True when the model is left out of lists (embeddings, speech, pictures...).
bool IsUnusableModel(Provider provider, std::string_view name);

// The provider's message from a JSON error body, or empty.
std::string ErrorText(const std::string& body);

// The member as a whole number truncated toward zero; 0 when the value is
// absent, not an object, or the member is missing or not a number.
int32_t IntMember(const json::Value* value, std::string_view name);

// The member of an object, or null (also when the value is no object).
const json::Value* MemberOf(const json::Value* value, std::string_view name);
bool IsObject(const json::Value* value);
bool IsArray(const json::Value* value);

// The text member, or empty when missing or not a text.
std::string TextMember(const json::Value* value, std::string_view name);

}  // namespace qrl::ai
