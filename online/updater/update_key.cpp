// The update-signing public key comes from the build's configuration
// (QRL_UPDATE_PUBLIC_KEY), never from the source: a build without one trusts
// no update.
#include <cstring>

#include "online/updater/manifest.h"

#ifndef QRL_UPDATE_PUBLIC_KEY
#define QRL_UPDATE_PUBLIC_KEY ""
#endif

namespace qrl::updater {

bool BuiltInKey(PublicKey& key) {
  const char* hex = QRL_UPDATE_PUBLIC_KEY;
  if (std::strlen(hex) != key.size() * 2) return false;
  size_t used = 0;
  return sodium_init() >= 0 &&
         sodium_hex2bin(key.data(), key.size(), hex, std::strlen(hex), nullptr, &used, nullptr) == 0 &&
         used == key.size();
}

}  // namespace qrl::updater
