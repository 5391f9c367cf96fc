#pragma once
#include <string>

// The accounts' keys, kept in the desktop's Secret Service (libsecret) under
// the account's name, never in the settings, a picture, a log or a command.
// Where no Secret Service runs, a key lives in memory for this session only
// (KeysKept says which). Interface thread only.

namespace qrl::aihttp {

// True when keys outlive the program (a Secret Service answers).
bool KeysKept();

// Stores (or replaces) the account's key; true when it was kept.
bool StoreKey(const std::string& account, const std::string& key);
// The key, or empty when there is none.
std::string ReadKey(const std::string& account);
// True when a non-empty key is kept for the account.
bool HasKey(const std::string& account);
// Deletes the account's key; nothing is reported.
void ForgetKey(const std::string& account);

// The label the desktop's key manager shows: "Quorel AI: " and the name.
std::string KeyLabel(const std::string& account);

}  // namespace qrl::aihttp
