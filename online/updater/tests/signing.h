#pragma once
// A key pair made afresh for each test program (never a real key), and
// manifests signed with it as the maker's signing tool would.
#include <string>

#include "online/updater/manifest.h"

namespace qrl::updater::testing {

struct TestKeys {
  PublicKey pub{};
  unsigned char secret[crypto_sign_SECRETKEYBYTES] = {};
  TestKeys() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pub.data(), secret);
  }
};

inline const TestKeys& Keys() {
  static const TestKeys keys;
  return keys;
}

inline std::string SignatureText(const Manifest& m, const unsigned char* secret = Keys().secret) {
  const std::string text = SignedText(m);
  Signature sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       secret);
  return EncodeSignature(sig);
}

inline std::string Sha512Of(const std::string& bytes) {
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return Sha512Hex(state);
}

// The manifest text of `m`, signed, its lines in the usual order.
inline std::string ManifestText(const Manifest& m, const std::string& signature) {
  return "UPDATE 1\nVERSION " + m.version + "\nFILE " + m.file + "\nSIZE " + std::to_string(m.size) +
         "\nSHA512 " + m.sha512 + "\nNOTES " + m.notes + "\nSIG " + signature + "\n";
}
inline std::string ManifestText(const Manifest& m) { return ManifestText(m, SignatureText(m)); }

inline Manifest ManifestFor(const std::string& version, const std::string& file, const std::string& bytes,
                            const std::string& notes = "Faster saving.") {
  return Manifest{version, file, Sha512Of(bytes), notes, bytes.size()};
}

}  // namespace qrl::updater::testing
