// Keys in the Secret Service, or in memory where none runs. See
// online/ai/key_store.h.
#include "online/ai/key_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "platform/late_library.h"

namespace qrl::aihttp {

namespace {

// libsecret, opened when keys are first asked for rather than at start: it
// brings GLib, GIO and libgcrypt with it.
struct SecretLibrary {
  decltype(&::secret_password_lookup_sync) lookup = nullptr;
  decltype(&::secret_password_store_sync) store = nullptr;
  decltype(&::secret_password_clear_sync) clear = nullptr;
  decltype(&::secret_password_free) free = nullptr;
  decltype(&::g_error_free) error_free = nullptr;
};

// Gives null unless all five functions were found, so callers needn't check them one by one.
const SecretLibrary* LateSecret() {
  static LateLibrary library("libsecret-1.so.0");
  static SecretLibrary secret;
  const bool loaded = library.Load(secret, [](LateLibrary& l, SecretLibrary& t) {
    t.lookup = l.Find<decltype(t.lookup)>("secret_password_lookup_sync");
    t.store = l.Find<decltype(t.store)>("secret_password_store_sync");
    t.clear = l.Find<decltype(t.clear)>("secret_password_clear_sync");
    t.free = l.Find<decltype(t.free)>("secret_password_free");
    t.error_free = l.Find<decltype(t.error_free)>("g_error_free");
    return t.lookup && t.store && t.clear && t.free && t.error_free;
  });
  return loaded ? &secret : nullptr;
}

// The loaded library; KeysKept has made sure of it before any call.
const SecretLibrary& Secret() { return *LateSecret(); }

// The attribute names here must match those in each call below, where the list of names and values
// ends with a null pointer. "application" is the same throughout, so "account" is what tells the
// keys apart.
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
  // Filled by HasKey; StoreKey and ForgetKey drop the account's entry, so that the next HasKey
  // looks again.
  std::map<std::string, bool> has;
  // Empty until KeysKept has first been called; after that its answer holds until the program
  // ends.
  std::optional<bool> kept;
};

Memory& Mem() {
  static Memory memory;
  return memory;
}

// Writing through a volatile pointer keeps the compiler from leaving out writes to text that is
// about to be cleared.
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
    // The library is opened last, so without a bus it isn't loaded at all.
    bool ok = bus && *bus && LateSecret() != nullptr;
    if (ok) {
      GError* error = nullptr;
      gchar* found = Secret().lookup(Schema(), nullptr, &error, "application", "quorel", "account",
                                                 "\x01probe", nullptr);
      // Finding nothing is the expected outcome and counts as yes; just an error means that no
      // service answers.
      ok = error == nullptr;
      if (error) Secret().error_free(error);
      if (found) Secret().free(found);
    }
    m.kept = ok;
  }
  return *m.kept;
}

// False has two meanings: with no service the key is held in memory for this session, while a
// service that refuses leaves it stored nowhere new.
bool StoreKey(const std::string& account, const std::string& key) {
  Memory& m = Mem();
  m.has.erase(account);
  if (!KeysKept()) {
    m.keys[account] = key;
    return false;
  }
  GError* error = nullptr;
  const bool ok = Secret().store(Schema(), SECRET_COLLECTION_DEFAULT, KeyLabel(account).c_str(),
                                             key.c_str(), nullptr, &error, "application", "quorel", "account",
                                             account.c_str(), nullptr);
  if (error) Secret().error_free(error);
  return ok;
}

// An error from the service reads the same as having no key: empty text.
std::string ReadKey(const std::string& account) {
  Memory& m = Mem();
  if (!KeysKept()) {
    auto it = m.keys.find(account);
    return it == m.keys.end() ? std::string() : it->second;
  }
  GError* error = nullptr;
  gchar* found = Secret().lookup(Schema(), nullptr, &error, "application", "quorel", "account",
                                             account.c_str(), nullptr);
  if (error) Secret().error_free(error);
  std::string key = found ? found : "";
  if (found) Secret().free(found);  // overwrites it with zeros
  return key;
}

// Remembers a "no" as well as a "yes", so asking repeatedly doesn't go to the service each time.
// The key itself is wiped once its presence is known.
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
  // The copy in memory goes first, and is overwritten before its entry is removed; the service is
  // asked afterwards, if there is one.
  if (auto it = m.keys.find(account); it != m.keys.end()) {
    Wipe(it->second);
    m.keys.erase(it);
  }
  if (!KeysKept()) return;
  GError* error = nullptr;
  Secret().clear(Schema(), nullptr, &error, "application", "quorel", "account", account.c_str(), nullptr);
  if (error) Secret().error_free(error);
}

}  // namespace qrl::aihttp
