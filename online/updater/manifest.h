#pragma once
// The update manifest ("latest.txt"): the newest version the update source
// offers, its file's name, size and SHA-512 digest, a line of notes, and an
// Ed25519 signature over all of them. Reading it checks every field in a fixed
// order and verifies the signature; only a manifest that passes is acted on.
// Pure computation: no file, network or window access.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

namespace qrl::updater {

struct Manifest {
  std::string version;  // digits and points
  std::string file;     // the update file's name at the source
  std::string sha512;   // 128 lower-case hexadecimal digits
  std::string notes;    // one line; may be empty
  uint64_t size = 0;    // bytes
};

using PublicKey = std::array<uint8_t, crypto_sign_PUBLICKEYBYTES>;
using Signature = std::array<uint8_t, crypto_sign_BYTES>;

// The update-signing public key the build was configured with
// (QRL_UPDATE_PUBLIC_KEY, 64 hexadecimal digits); false when the build has
// none, and then no manifest is ever trusted.
bool BuiltInKey(PublicKey& key);

// The longest manifest text read; a longer one counts as not fetched.
constexpr size_t kMaxManifestBytes = 8192;
// The update file's size limits, both ends allowed.
constexpr uint64_t kMinUpdateBytes = 1024;
constexpr uint64_t kMaxUpdateBytes = 536870912;

// Reads a manifest text into `manifest` (first reset) and checks it in this
// order: complete, version, file name, size range, checksum text, signature
// text, signature (under `key`). True when every check passes (`error` left
// alone); else false with the user's sentence in `error`, and `manifest`
// holds what had been read. `source` names the update source in the
// sentence of an incomplete manifest. Never throws.
bool ReadManifest(std::string_view text, Manifest& manifest, std::string& error, const PublicKey& key,
                  std::string_view source);
// The same under the built-in key.
bool ReadManifest(std::string_view text, Manifest& manifest, std::string& error, std::string_view source);

// "QUOREL-UPDATE|1|version|file|size|sha512|notes", the size in plain decimal.
std::string SignedText(const Manifest& manifest);

// 5 to 64 characters of ASCII letters, digits, "-", "." and "_", not starting
// with "." or "-", holding no "..".
bool IsAllowedFileName(std::string_view name);

// The signature text's 32-letter alphabet (digits and upper-case letters
// without O, I, L and S).
extern const char kSignatureAlphabet[33];
// Drops "-", blanks, tabs, CR and LF; upper-cases; reads O as 0, I and L as 1,
// S as 5.
std::string NormaliseSignatureText(std::string_view text);
// 103 characters of the alphabet (after normalising) into 64 bytes; the three
// spare bits must be 0.
bool DecodeSignature(std::string_view text, Signature& signature);
// The 103-character text of a signature (the signing side's half).
std::string EncodeSignature(const Signature& signature);

// Dotted versions: "1..2" reads 1, 0, 2; reading stops at the first
// character that is neither a digit nor a point.
std::vector<uint32_t> ParseVersion(std::string_view text);
// Whether `a` is newer than `b` (missing numbers count as 0; an empty `a` is
// never newer).
bool IsNewerVersion(std::string_view a, std::string_view b);

// Finishes a SHA-512 computation the caller has fed: 128 lower-case
// hexadecimal digits.
std::string Sha512Hex(crypto_hash_sha512_state& state);

// "<source>'s update information wasn't complete." ("'" alone after a final s).
std::string IncompleteMessage(std::string_view source);

}  // namespace qrl::updater
