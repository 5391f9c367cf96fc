// The "AI assistants" set-up window's steps: the account editor, saving and
// deleting accounts (keys go to the key store, never to the settings), the
// default account, the access level, the model list and the test request.
// The window itself only draws and calls these (panels/ai/ai_windows.cpp).
#include <algorithm>
#include <chrono>
#include <cstring>

#include "app/online/ai_assistant.h"
#include "app/module.h"
#include "platform/settings.h"
#include "online/ai/conversation.h"
#include "online/ai/key_store.h"

namespace qrl {

namespace {

// Zeroing the whole field first clears the tail of a longer earlier text, and copying at most N -
// 1 bytes keeps a zero at the end. Longer text is cut there.
template <size_t N>
void Fill(std::array<char, N>& field, const std::string& text) {
  field.fill('\0');
  std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

// The search for the terminating zero stops at N, so a field without one is still read within its
// bounds.
template <size_t N>
std::string Text(const std::array<char, N>& field) {
  return std::string(field.data(), strnlen(field.data(), N));
}

// Writing through a volatile pointer keeps the compiler from dropping the stores as dead, which it
// may do with a plain fill of memory nobody reads again.
template <size_t N>
void Wipe(std::array<char, N>& field) {
  for (char& c : field) *static_cast<volatile char*>(&c) = 0;
}

// A failed save only reaches the status line; the changed settings stay in memory.
void SaveSettings(const ModuleContext& context) {
  std::string error;
  if (!context.UserSettings().Save(error)) context.SetStatus(error);
}

}  // namespace

void AiAssistant::LoadEditor(const Settings& settings, int32_t index) {
  const std::vector<ai::Account> accounts = Accounts(settings);
  // An index outside the list, such as -1, becomes -1: a new account, which SaveEditor appends
  // instead of overwriting one.
  edited = index >= 0 && size_t(index) < accounts.size() ? index : -1;
  ai::Account account;
  account.model = ai::DefaultModel(ai::Provider::Anthropic);
  if (edited >= 0) account = accounts[size_t(edited)];
  Fill(nameField, account.name);
  Fill(modelField, account.model);
  Fill(addressField, account.address);
  providerField = account.provider;
  priceInField = account.priceIn;
  priceOutField = account.priceOut;
  // The stored key is never shown here. An empty key field tells SaveEditor to leave the stored
  // one alone.
  Wipe(keyField);
  testMessage.clear();
  modelsMessage.clear();
}

void AiAssistant::ChangeProvider(ai::Provider provider) {
  // Picking the same provider again must not reset the model and address already typed.
  if (provider == providerField) return;
  providerField = provider;
  Fill(modelField, ai::DefaultModel(provider));
  addressField.fill('\0');
}

std::string AiAssistant::NameProblem(const Settings& settings) const {
  const std::string name = Text(nameField);
  if (name.empty()) return "The account needs a name.";
  // The bar separates the fields of an account's line in the settings, as in "Work|anthropic|...",
  // so a name holding one would split wrongly.
  if (name.find('|') != std::string::npos) return "A name can't hold \"|\".";
  const std::vector<ai::Account> accounts = Accounts(settings);
  for (size_t i = 0; i < accounts.size(); ++i)
    if (int32_t(i) != edited && accounts[i].name == name) return "There's already an account called that.";
  return {};
}

// Replaces the whole saved list. Unless keepDefault is set, a default that names no account moves
// to the first one: with "Work" as default and only "Play" left, it becomes "Play".
void AiAssistant::WriteAccounts(const std::vector<ai::Account>& accounts, bool keepDefault) {
  context_.UserSettings().ai_account.clear();
  for (const ai::Account& account : accounts) context_.UserSettings().ai_account.push_back(account.ToText());
  if (!keepDefault) {
    const bool named = std::any_of(accounts.begin(), accounts.end(),
                                   [&](const ai::Account& a) { return a.name == context_.UserSettings().ai_default; });
    if (accounts.empty())
      context_.UserSettings().ai_default.clear();
    else if (!named)
      context_.UserSettings().ai_default = accounts.front().name;
  }
  SaveSettings(context_);
}

void AiAssistant::SaveEditor() {
  if (!NameUsable(context_.UserSettings())) return;
  std::vector<ai::Account> accounts = Accounts(context_.UserSettings());
  ai::Account record;
  record.name = Text(nameField);
  record.provider = providerField;
  record.model = Text(modelField);
  if (record.model.empty()) record.model = ai::DefaultModel(record.provider);
  record.address = Text(addressField);
  // Prices are held to 0 to 100000: -5 is saved as 0.
  record.priceIn = std::clamp(priceInField, 0.0, 100000.0);
  record.priceOut = std::clamp(priceOutField, 0.0, 100000.0);
  std::string problem;
  if (edited >= 0 && size_t(edited) < accounts.size()) {
    ai::Account& saved = accounts[size_t(edited)];
    // The fetched model list belongs to a provider, so it survives a rename but not a change of
    // provider.
    if (saved.provider == record.provider) record.models = saved.models;
    if (saved.name != record.name) {
      std::string key = aihttp::ReadKey(saved.name);
      if (!key.empty()) {
        // The key is stored under the new name before the old entry goes. If that fails while the
        // key store works, the old entry stays, as it may be the only copy.
        if (aihttp::StoreKey(record.name, key) || !aihttp::KeysKept())
          aihttp::ForgetKey(saved.name);
        else
          problem = "The key stayed with the old name: the desktop's key store wouldn't keep it under the new one.";
        std::fill(key.begin(), key.end(), '\0');
      }
      // The default is kept by name and has to follow the rename, or WriteAccounts would find no
      // match and pick the first account.
      if (context_.UserSettings().ai_default == saved.name) context_.UserSettings().ai_default = record.name;
    }
    saved = record;
  } else {
    accounts.push_back(record);
    // Pointing at the new entry makes a second save update it instead of adding another.
    edited = int32_t(accounts.size()) - 1;
  }
  // Comes after the rename, so a newly typed key replaces the one just moved.
  if (keyField[0] != '\0') {
    if (!aihttp::StoreKey(record.name, Text(keyField)) && aihttp::KeysKept())
      problem = "The desktop's key store wouldn't keep it.";
  }
  Wipe(keyField);
  WriteAccounts(accounts);
  if (!problem.empty()) context_.ShowWarning("Couldn't keep the key", problem);
}

void AiAssistant::DeleteAccount(int32_t index) {
  std::vector<ai::Account> accounts = Accounts(context_.UserSettings());
  if (index < 0 || size_t(index) >= accounts.size()) return;
  // The name is needed to find the key, so this precedes the erase.
  aihttp::ForgetKey(accounts[size_t(index)].name);
  accounts.erase(accounts.begin() + index);
  // Later accounts have moved down by one, so the old index could point at a different account.
  edited = -1;
  WriteAccounts(accounts);
  DropConversation();
}

void AiAssistant::SetDefault(const std::string& name) {
  context_.UserSettings().ai_default = name;
  SaveSettings(context_);
}

// Levels outside 1 to 3 are pulled in: 0 becomes 1 and 7 becomes 3.
void AiAssistant::SetAccess(int32_t level) {
  context_.UserSettings().ai_access = uint32_t(std::clamp(level, 1, 3));
  SaveSettings(context_);
  DropConversation();
}

void AiAssistant::SetStream(bool on) {
  context_.UserSettings().ai_stream = on;
  SaveSettings(context_);
}

// Asks with the account as last saved, not with unsaved edits in the fields.
void AiAssistant::Test() {
  const std::vector<ai::Account> accounts = Accounts(context_.UserSettings());
  if (busy || edited < 0 || size_t(edited) >= accounts.size()) return;
  conversation_ = std::make_unique<ai::Conversation>(accounts[size_t(edited)], std::vector<ai::Tool>{},
                                                     "Reply in three words.", 64);
  conversation_->AddUserMessage("Say hello.", "");
  testing = true;
  testMessage = "Asking...";
  testOk = true;
  Send();
  // Not being busy after Send means no request is running, so the last log entry, if there is one,
  // serves as the reason.
  if (!busy) {
    testing = testOk = false;
    testMessage = log.empty() ? "It couldn't be asked." : log.back().text;
  }
}

void AiAssistant::RefreshModels() {
  const std::vector<ai::Account> accounts = Accounts(context_.UserSettings());
  // A valid future is a request still running or not yet collected by PollModels, so only one
  // exists at a time.
  if (models_.valid() || edited < 0 || size_t(edited) >= accounts.size()) return;
  const ai::Account& account = accounts[size_t(edited)];
  ai::ModelsRequest request = ai::ModelsRequestFor(account);
  std::string key = aihttp::ReadKey(account.name);
  // A local provider may work without a key; the others are stopped here before any request.
  if (key.empty() && account.provider != ai::Provider::Local) {
    modelsOk = false;
    modelsMessage = "Save the account's key first.";
    return;
  }
  if (!key.empty()) request.headers.push_back(ai::AuthHeader(account.provider, key));
  std::fill(key.begin(), key.end(), '\0');
  modelsAccount_ = account.name;
  modelsOk = true;
  modelsMessage = "Asking...";
  modelsStop_ = std::make_shared<std::atomic<bool>>(false);
  // The task owns its request and copies of the stop flag and limits, so it touches no member from
  // its own thread. It is mutable so that it can overwrite the header values, key included, after
  // the fetch.
  models_ = std::async(std::launch::async, [request = std::move(request), stop = modelsStop_, limits = limits]() mutable {
    aihttp::Response response = aihttp::Fetch("GET", request.url, request.headers, "", stop, nullptr, limits);
    for (ai::Header& header : request.headers) std::fill(header.value.begin(), header.value.end(), '\0');
    return response;
  });
}

void AiAssistant::PollModels() {
  // A zero wait only checks the state, so the caller is never held up.
  if (!models_.valid() || models_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  const aihttp::Response response = models_.get();
  std::vector<ai::Account> accounts = Accounts(context_.UserSettings());
  // Looked up by name because the list may have changed during the request; an answer for an
  // account deleted or renamed since is dropped.
  auto it = std::find_if(accounts.begin(), accounts.end(), [&](const ai::Account& a) { return a.name == modelsAccount_; });
  if (it == accounts.end()) return;
  if (response.status == 0) {
    modelsOk = false;
    modelsMessage = "No answer: " + response.error;
    return;
  }
  std::vector<std::string> names;
  std::string error;
  if (!ai::ParseModelList(it->provider, uint32_t(response.status), response.body, names, error)) {
    modelsOk = false;
    modelsMessage = "Couldn't list them: " + error;
    return;
  }
  modelsOk = true;
  modelsMessage = std::to_string(names.size()) + (names.size() == 1 ? " model" : " models") + " this account can use.";
  it->models = std::move(names);
  // Only the model list changed, so the default is left as it is.
  WriteAccounts(accounts, true);
}

}  // namespace qrl
