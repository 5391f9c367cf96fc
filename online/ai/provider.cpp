// Providers, accounts, prices, the model list and error bodies of the
// built-in assistant. See online/ai/provider.h.
#include "online/ai/provider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/text.h"

namespace qrl::ai {

namespace {

struct ProviderRow {
  // Written into saved accounts and matched exactly by FromText, so changing one makes accounts
  // saved with it unreadable.
  const char* id;
  const char* label;
  const char* model;
  const char* baseUrl;
};

// The order has to follow the Provider values: Row uses the value as an index, and FromText turns
// an index back into a Provider.
constexpr ProviderRow kProviders[] = {
    {"anthropic", "Anthropic (Claude)", "claude-sonnet-5-5", "https://api.anthropic.com/v1"},
    {"openai", "OpenAI", "gpt-5.5", "https://api.openai.com/v1"},
    {"google", "Google (Gemini)", "gemini-3.6-flash", "https://generativelanguage.googleapis.com/v1beta"},
    {"local", "A local model (OpenAI-style server)", "llama3.1", "http://localhost:11434/v1"},
};

// Null for a value outside the table, which the four functions below turn into empty text.
const ProviderRow* Row(Provider provider) {
  const size_t i = size_t(provider);
  return i < std::size(kProviders) ? &kProviders[i] : nullptr;
}

// Every "|", ";", carriage return and line feed becomes a space.
std::string Clean(std::string text) {
  // These characters are the separators of the saved form. A name "a|b" is saved as "a b"; left as
  // it was, it would shift each field after it when read back.
  for (char& c : text)
    if (c == '|' || c == ';' || c == '\r' || c == '\n') c = ' ';
  return text;
}

// Empty pieces are kept, so positions stay fixed: "a||b" gives three pieces, and empty text gives
// one empty piece. The pieces point into the caller's text and mustn't outlive it.
std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(at, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

double ReadPrice(std::string_view piece) {
  // strtod needs text that ends in a zero byte, which a string_view doesn't promise.
  const std::string text(piece);
  const double value = std::strtod(text.c_str(), nullptr);
  // Text without a number, a negative price and anything from a million up all become 0.
  return std::isfinite(value) && value > 0 && value < 1e6 ? value : 0;
}

}  // namespace

std::string ProviderId(Provider provider) {
  const ProviderRow* row = Row(provider);
  return row ? row->id : "";
}

std::string ProviderLabel(Provider provider) {
  const ProviderRow* row = Row(provider);
  return row ? row->label : "";
}

std::string DefaultModel(Provider provider) {
  const ProviderRow* row = Row(provider);
  return row ? row->model : "";
}

std::string DefaultBaseUrl(Provider provider) {
  const ProviderRow* row = Row(provider);
  return row ? row->baseUrl : "";
}

// Writes seven fields parted by "|": name, provider id, model, address, the two prices and the
// models, which are parted by ";". FromText reads them by position, so the two must change
// together.
std::string Account::ToText() const {
  std::string names;
  for (size_t i = 0; i < models.size() && i < kModelsWritten; ++i) {
    if (i) names += ';';
    names += Clean(models[i]);
  }
  return Clean(name) + "|" + ProviderId(provider) + "|" + Clean(model) + "|" + Clean(address) + "|" +
         json::FormatNumber(priceIn) + "|" + json::FormatNumber(priceOut) + "|" + names;
}

// Name, provider and model fields are required; the rest may be missing from the end. The prices
// are read as a pair, so five pieces leave both at their defaults.
bool Account::FromText(std::string_view text) {
  const std::vector<std::string_view> pieces = Split(text, '|');
  if (pieces.size() < 3 || pieces[0].empty()) return false;
  // Starts one past the last row, which stands for "no such provider" if the loop finds no match.
  size_t kind = std::size(kProviders);
  for (size_t i = 0; i < std::size(kProviders); ++i)
    if (pieces[1] == kProviders[i].id) kind = i;
  if (kind == std::size(kProviders)) return false;
  // Read into a separate account and moved over at the end, so text that is refused leaves this
  // one untouched.
  Account read;
  read.name = std::string(pieces[0]);
  read.provider = Provider(kind);
  // An empty model is filled in with the provider's default at once, unlike an empty address,
  // which stays empty until BaseUrl is called.
  read.model = pieces[2].empty() ? DefaultModel(read.provider) : std::string(pieces[2]);
  if (pieces.size() >= 4) read.address = std::string(pieces[3]);
  if (pieces.size() >= 6) {
    read.priceIn = ReadPrice(pieces[4]);
    read.priceOut = ReadPrice(pieces[5]);
  }
  if (pieces.size() >= 7)
    for (std::string_view model : Split(pieces[6], ';'))
      if (!model.empty()) read.models.emplace_back(model);
  *this = std::move(read);
  return true;
}

// Prices are per million tokens: 2000 sent at 3 and 1000 received at 15 come to (6000 + 15000) /
// 1000000 = 0.021. Negative counts are taken as 0.
double Account::Cost(int64_t sent, int64_t received) const {
  return (double(std::max<int64_t>(sent, 0)) * priceIn + double(std::max<int64_t>(received, 0)) * priceOut) /
         1000000.0;
}

// Callers append paths that begin with a slash, so slashes and spaces at the end are removed.
std::string Account::BaseUrl() const {
  std::string url = address.empty() ? DefaultBaseUrl(provider) : address;
  while (!url.empty() && (url.back() == '/' || url.back() == ' ')) url.pop_back();
  return url;
}

// A header name added here has to be added to IsKeyHeader too, or the HTTP client won't know that
// the request carries a key.
Header AuthHeader(Provider provider, const std::string& key) {
  switch (provider) {
    case Provider::Anthropic: return {"x-api-key", key};
    case Provider::Google: return {"x-goog-api-key", key};
    default: return {"Authorization", "Bearer " + key};
  }
}

Header AnthropicVersionHeader() { return {"anthropic-version", "2023-06-01"}; }

// Compared in lower case, as header names are the same in any case.
bool IsKeyHeader(std::string_view name) {
  const std::string lower = LowerCaseAscii(std::string(name));
  return lower == "authorization" || lower == "x-api-key" || lower == "x-goog-api-key";
}

// The key isn't part of the result; the caller has to add AuthHeader itself.
ModelsRequest ModelsRequestFor(const Account& account) {
  ModelsRequest request;
  request.url = account.BaseUrl();
  switch (account.provider) {
    case Provider::Anthropic:
      request.url += "/models?limit=1000";
      request.headers.push_back(AnthropicVersionHeader());
      break;
    case Provider::Google: request.url += "/models?pageSize=1000"; break;
    default: request.url += "/models"; break;
  }
  return request;
}

// Takes null and values that aren't objects, so lookups can be nested without a check at each
// step.
const json::Value* MemberOf(const json::Value* value, std::string_view name) {
  return value && value->type == json::Type::Object ? value->Find(name) : nullptr;
}

bool IsObject(const json::Value* value) { return value && value->type == json::Type::Object; }
bool IsArray(const json::Value* value) { return value && value->type == json::Type::Array; }

std::string TextMember(const json::Value* value, std::string_view name) {
  if (!value || value->type != json::Type::Object) return {};
  const json::Value* member = value->Find(name);
  return member && member->type == json::Type::String ? member->text : std::string();
}

// Drops the fraction and holds the number within 32 bits before converting, as converting a number
// out of range is undefined: 2.9 gives 2, and 3e9 gives 2147483647.
int32_t IntMember(const json::Value* value, std::string_view name) {
  if (!value || value->type != json::Type::Object) return 0;
  const json::Value* member = value->Find(name);
  if (!member || member->type != json::Type::Number || !std::isfinite(member->number)) return 0;
  return int32_t(std::clamp(std::trunc(member->number), -2147483648.0, 2147483647.0));
}

// The names are emptied first, so a failure leaves none behind. The error is written on failure
// only; a success doesn't clear an old one.
bool ParseModelList(Provider provider, uint32_t status, const std::string& body, std::vector<std::string>& names,
                    std::string& error) {
  names.clear();
  if (status < 200 || status > 299) {
    const std::string said = ErrorText(body);
    error = "the provider said " + std::to_string(status) + (said.empty() ? "." : ": " + said);
    if (status == 401 || status == 403) error += " (Check the account's key.)";
    return false;
  }
  json::Value root;
  std::string message;
  if (!json::Parse(body, root, &message) || root.type != json::Type::Object) {
    // The message is the parser's, and stays empty when the text was sound JSON but not an object.
    error = "the list of models couldn't be read (" + message + ").";
    return false;
  }
  if (provider == Provider::Google) {
    const json::Value* models = root.Find("models");
    if (models && models->type == json::Type::Array)
      for (const json::Value& item : models->items) {
        std::string name = TextMember(&item, "name");
        // "models/gemini-3.6-flash" becomes "gemini-3.6-flash", since the address of a request has
        // "models/" in it already.
        if (name.compare(0, 7, "models/") == 0) name.erase(0, 7);
        const json::Value* methods = item.Find("supportedGenerationMethods");
        bool generates = false;
        if (methods && methods->type == json::Type::Array)
          for (const json::Value& m : methods->items)
            generates = generates || (m.type == json::Type::String && m.text == "generateContent");
        // A model that doesn't list generateContent is dropped, even if it has no list of methods
        // at all.
        if (!name.empty() && generates && !IsUnusableModel(provider, name)) names.push_back(name);
      }
  } else {
    // Servers differ in the member they use, so "models" is tried when "data" is missing; the same
    // goes for "id" and "name" below.
    const json::Value* list = root.Find("data");
    if (!list) list = root.Find("models");
    std::vector<std::pair<std::string, double>> kept;
    if (list && list->type == json::Type::Array)
      for (const json::Value& item : list->items) {
        std::string name = TextMember(&item, "id");
        if (name.empty()) name = TextMember(&item, "name");
        if (name.empty() || IsUnusableModel(provider, name)) continue;
        const json::Value* created = item.type == json::Type::Object ? item.Find("created") : nullptr;
        kept.emplace_back(name, created && created->type == json::Type::Number ? created->number : 0.0);
      }
    // Newest first for OpenAI. The sort is stable, so models with equal times, including those
    // without one, which count as 0, stay in the server's order. Other providers' lists aren't
    // sorted.
    if (provider == Provider::OpenAi)
      std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (auto& [name, created] : kept) names.push_back(std::move(name));
  }
  // A list with nothing usable in it is reported as a failure, so success means at least one name.
  if (names.empty()) {
    error = "the provider listed no models this account can use.";
    return false;
  }
  return true;
}

// The first word found in the name decides, so "embed" must stay first: a local "audio-embed" is
// ruled out by it, but would be let through if "audio" were tried before. For a local server the
// other words rule nothing out.
bool IsUnusableModel(Provider provider, std::string_view name) {
  static constexpr const char* kWords[] = {"embed",      "tts",   "whisper", "dall-e",   "moderation", "transcribe",
                                           "image",      "imagen", "realtime", "audio", "aqa",        "veo"};
  const std::string lower = LowerCaseAscii(std::string(name));
  for (const char* word : kWords)
    if (lower.find(word) != std::string::npos)
      return provider != Provider::Local || std::string_view(word) == "embed";
  return false;
}

// Gives empty text when the body holds no message it knows, and callers then show the status
// alone. "error" may be a string or an object.
std::string ErrorText(const std::string& body) {
  json::Value root;
  if (!json::Parse(body, root) || root.type != json::Type::Object) return {};
  const json::Value* error = root.Find("error");
  if (error && error->type == json::Type::String) return error->text;
  if (error && error->type == json::Type::Object) {
    const std::string message = TextMember(error, "message");
    std::string kind = TextMember(error, "type");
    if (kind.empty()) kind = TextMember(error, "status");
    // The kind is added just when the message doesn't mention it: "invalid x-api-key" with the
    // type authentication_error gives "invalid x-api-key (authentication_error)".
    if (!kind.empty() && message.find(kind) == std::string::npos) return message + " (" + kind + ")";
    return message;
  }
  return TextMember(&root, "message");
}

}  // namespace qrl::ai
