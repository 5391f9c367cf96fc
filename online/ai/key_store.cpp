// Keys in the Secret Service, or in memory where none runs. See
// online/ai/key_store.h.
#include "online/ai/key_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace qrl::aihttp {

namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.quorel.AiKey",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Keys of this session when no Secret Service runs, and what HasKey found.
struct Memory {
  std::map<std::string, std::string> keys;
  std::map<std::string, bool> has;
  std::optional<bool> kept;
};

Memory& Mem() {
  static Memory memory;
  return memory;
}

void Wipe(std::string& text) {
  for (char& c : text) *static_cast<volatile char*>(&c) = 0;
  text.clear();
}

}  // namespace

std::string KeyLabel(const std::string& account) { return "Quorel AI: " + account; }

bool KeysKept() {
  Memory& m = Mem();
  if (!m.kept) {
    // Without a session bus libsecret would try to start one; there is no
    // service to ask then.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    bool ok = bus && *bus;
    if (ok) {
      GError* error = nullptr;
      gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "application", "quorel", "account",
                                                 "\x01probe", nullptr);
      ok = error == nullptr;
      if (error) g_error_free(error);
      if (found) secret_password_free(found);
    }
    m.kept = ok;
  }
  return *m.kept;
}

bool StoreKey(const std::string& account, const std::string& key) {
  Memory& m = Mem();
  m.has.erase(account);
  if (!KeysKept()) {
    m.keys[account] = key;
    return false;
  }
  GError* error = nullptr;
  const bool ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, KeyLabel(account).c_str(),
                                             key.c_str(), nullptr, &error, "application", "quorel", "account",
                                             account.c_str(), nullptr);
  if (error) g_error_free(error);
  return ok;
}

std::string ReadKey(const std::string& account) {
  Memory& m = Mem();
  if (!KeysKept()) {
    auto it = m.keys.find(account);
    return it == m.keys.end() ? std::string() : it->second;
  }
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "application", "quorel", "account",
                                             account.c_str(), nullptr);
  if (error) g_error_free(error);
  std::string key = found ? found : "";
  if (found) secret_password_free(found);  // overwrites it with zeros
  return key;
}

bool HasKey(const std::string& account) {
  Memory& m = Mem();
  auto it = m.has.find(account);
  if (it != m.has.end()) return it->second;
  std::string key = ReadKey(account);
  const bool has = !key.empty();
  Wipe(key);
  m.has[account] = has;
  return has;
}

void ForgetKey(const std::string& account) {
  Memory& m = Mem();
  m.has.erase(account);
  if (auto it = m.keys.find(account); it != m.keys.end()) {
    Wipe(it->second);
    m.keys.erase(it);
  }
  if (!KeysKept()) return;
  GError* error = nullptr;
  secret_password_clear_sync(Schema(), nullptr, &error, "application", "quorel", "account", account.c_str(), nullptr);
  if (error) g_error_free(error);
}

}  // namespace qrl::aihttp
