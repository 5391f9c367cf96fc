// The signing side of update manifests, for tests and for a maker's own
// releases: prints the signed "latest.txt" of an update file.
//
//   qrl_update_sign SECRET_KEY_FILE VERSION FILE NOTES
//
// SECRET_KEY_FILE holds the 64-byte Ed25519 secret key as 128 hexadecimal
// digits; FILE is the update file, named in the manifest by its file name.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "online/updater/manifest.h"

using namespace qrl::updater;

int main(int argc, char** argv) {
  if (argc != 5 || sodium_init() < 0) {
    std::fprintf(stderr, "usage: qrl_update_sign SECRET_KEY_FILE VERSION FILE NOTES\n");
    return 2;
  }
  std::string hex;
  std::ifstream(argv[1]) >> hex;
  unsigned char secret[crypto_sign_SECRETKEYBYTES];
  size_t used = 0;
  if (sodium_hex2bin(secret, sizeof secret, hex.c_str(), hex.size(), nullptr, &used, nullptr) != 0 ||
      used != sizeof secret) {
    std::fprintf(stderr, "qrl_update_sign: %s holds no secret key\n", argv[1]);
    return 1;
  }
  std::ifstream in(argv[3], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qrl_update_sign: can't read %s\n", argv[3]);
    return 1;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string data = bytes.str();
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string name = argv[3];
  name = name.substr(name.find_last_of('/') + 1);
  const Manifest m{argv[2], name, Sha512Hex(state), argv[4], data.size()};
  const std::string text = SignedText(m);
  Signature sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       secret);
  std::printf("UPDATE 1\nVERSION %s\nFILE %s\nSIZE %llu\nSHA512 %s\nNOTES %s\nSIG %s\n", m.version.c_str(),
              m.file.c_str(), static_cast<unsigned long long>(m.size), m.sha512.c_str(), m.notes.c_str(),
              EncodeSignature(sig).c_str());
  return 0;
}
