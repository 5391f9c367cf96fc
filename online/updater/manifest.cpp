/*
 * Turns the text of a manifest into a Manifest and decides whether it may be acted on.
 * ReadManifest first collects the fields in whatever order the lines come, then checks them one by
 * one and returns at the first fault. Last, SignedText rebuilds the signed string from the parsed
 * fields, and the signature decoded by DecodeSignature is verified against it. EncodeSignature is
 * the inverse of that decoding and must keep the same bit order. ParseVersion and IsNewerVersion
 * compare versions, and Sha512Hex gives digests in the lower-case form the manifest check demands.
 */
#include "online/updater/manifest.h"

#include <algorithm>
#include <cstring>

namespace qrl::updater {

// A letter's position is its 5-bit value: "0" is 0, "A" is 10 and "Z" is 31. The 33rd element is
// the terminating NUL that strchr needs.
const char kSignatureAlphabet[33] = "0123456789ABCDEFGHJKMNPQRTUVWXYZ";

namespace {

constexpr size_t kSignatureChars = 103;  // 512 bits and 3 spare, 5 a character

// True for an empty text as well, so the caller tests for that separately.
bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The lines of a manifest, each cut of its trailing CR and LF characters;
// empty lines skipped.
template <typename Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line feed is still read; `start` then passes the end of the text and
    // the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (!line.empty()) fn(line);
    start = end + 1;
  }
}

}  // namespace

std::string IncompleteMessage(std::string_view source) {
  std::string s(source);
  // "updates.example.org" gets "'s", while a source called "news" gets "'" alone.
  s += (!s.empty() && (s.back() == 's' || s.back() == 'S')) ? "'" : "'s";
  return s + " update information wasn't complete.";
}

bool ReadManifest(std::string_view text, Manifest& manifest, std::string& error, const PublicKey& key,
                  std::string_view source) {
  manifest = Manifest{};
  bool updateFlag = false, sizeSeen = false;
  int fields = 0;
  std::string signatureText;
  bool badSize = false;
  ForEachLine(text, [&](std::string_view line) {
    // ForEachLine can't be stopped early, so after a bad size the remaining lines are passed over
    // here.
    if (badSize) return;
    const size_t blank = line.find(' ');
    // Without a blank, `blank` is npos and the whole line is the key, with an empty value. Only
    // the first blank separates, so notes keep theirs and a second blank becomes part of the
    // value.
    const std::string_view k = line.substr(0, blank);
    const std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    if (k == "UPDATE") {
      updateFlag = value == "1";
    } else if (k == "VERSION" || k == "FILE" || k == "SHA512" || k == "NOTES") {
      std::string& field = k == "VERSION" ? manifest.version
                           : k == "FILE"  ? manifest.file
                           : k == "SHA512" ? manifest.sha512
                                           : manifest.notes;
      field.assign(value);
      ++fields;
    } else if (k == "SIZE") {
      // Twelve digits at most keep the sum below far from overflowing 64 bits.
      if (value.empty() || value.size() > 12 || !AllDigits(value)) {
        badSize = true;
        return;
      }
      uint64_t n = 0;
      for (char c : value) n = n * 10 + uint64_t(c - '0');
      manifest.size = n;
      sizeSeen = true;
    } else if (k == "SIG") {
      signatureText.assign(value);
    }
  });
  if (badSize) {
    error = "The update's size isn't a number.";
    return false;
  }
  // `fields` counts lines, not contents: a bare "NOTES" line is enough for notes, while a bare
  // "VERSION" passes here and fails the version check next.
  if (!updateFlag || fields < 4 || !sizeSeen || signatureText.empty()) {
    error = IncompleteMessage(source);
    return false;
  }
  const std::string& v = manifest.version;
  if (v.empty() || v.size() > 16 ||
      !std::all_of(v.begin(), v.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
    error = "The update's version isn't one Quorel understands.";
    return false;
  }
  if (!IsAllowedFileName(manifest.file)) {
    error = "The update's file name isn't allowed.";
    return false;
  }
  if (manifest.size < kMinUpdateBytes || manifest.size > kMaxUpdateBytes) {
    error = "The update's size doesn't look right.";
    return false;
  }
  const std::string& h = manifest.sha512;
  if (h.size() != 128 ||
      !std::all_of(h.begin(), h.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    error = "The update's checksum isn't valid.";
    return false;
  }
  Signature signature{};
  if (!DecodeSignature(signatureText, signature)) {
    error = "The update's signature is malformed.";
    return false;
  }
  // Built from the parsed values, so line order, CR LF and leading zeros don't affect the
  // signature: "001048576" is signed as 1048576.
  const std::string signedText = SignedText(manifest);
  // sodium_init may be called again and again; it returns 1 when the library is already set up,
  // and a negative value alone means failure.
  if (sodium_init() < 0 ||
      crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(signedText.data()),
                                  signedText.size(), key.data()) != 0) {
    error = "The update's signature doesn't check out, so it wasn't trusted.";
    return false;
  }
  return true;
}

bool ReadManifest(std::string_view text, Manifest& manifest, std::string& error, std::string_view source) {
  PublicKey key{};
  if (!BuiltInKey(key)) {
    // Without a key nothing can be trusted; the checks still run so that the
    // first fault the manifest has is the one named.
    key.fill(0);
  }
  return ReadManifest(text, manifest, error, key, source);
}

// The version, file name and digest have passed checks that exclude "|", and the notes come last.
// So two different checked manifests can't give the same string, even when the notes hold a "|".
std::string SignedText(const Manifest& m) {
  return "QUOREL-UPDATE|1|" + m.version + "|" + m.file + "|" + std::to_string(m.size) + "|" + m.sha512 + "|" +
         m.notes;
}

bool IsAllowedFileName(std::string_view name) {
  // The length test also makes reading name[0] below valid.
  if (name.size() < 5 || name.size() > 64) return false;
  if (name[0] == '.' || name[0] == '-') return false;
  for (char c : name) {
    // Bytes outside ASCII match none of these ranges, so an accented letter is refused.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
    if (!ok) return false;
  }
  return name.find("..") == std::string_view::npos;
}

std::string NormaliseSignatureText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '-' || c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // Comes after upper-casing, so that "o" has become "O" and is read as 0. Other characters are
    // kept as they are, for DecodeSignature to refuse.
    if (c == 'O') c = '0';
    else if (c == 'I' || c == 'L') c = '1';
    else if (c == 'S') c = '5';
    out += c;
  }
  return out;
}

bool DecodeSignature(std::string_view text, Signature& signature) {
  const std::string s = NormaliseSignatureText(text);
  if (s.size() != kSignatureChars) return false;
  // 103 characters give 515 bits: 64 full bytes and the top three bits of a 65th.
  uint8_t bytes[65] = {};
  for (size_t i = 0; i < s.size(); ++i) {
    // strchr would find a NUL at the alphabet's own terminator and yield the value 32, so it has
    // to be refused first.
    if (s[i] == '\0') return false;
    const char* at = std::strchr(kSignatureAlphabet, s[i]);
    if (!at) return false;
    const unsigned value = unsigned(at - kSignatureAlphabet);
    for (unsigned b = 0; b < 5; ++b) {
      if (!(value & (16u >> b))) continue;
      // Bits run from the highest down, in characters and bytes alike. A first character "5"
      // (00101) sets bits 2 and 4, which makes the first byte 0x28.
      const size_t p = i * 5 + b;
      bytes[p / 8] |= uint8_t(1u << (7 - p % 8));
    }
  }
  // Refusing set spare bits leaves each signature just one normalised text. `signature` is written
  // after this, so a failed decode leaves it untouched.
  if (bytes[64] != 0) return false;
  std::memcpy(signature.data(), bytes, 64);
  return true;
}

std::string EncodeSignature(const Signature& signature) {
  std::string out;
  for (size_t i = 0; i < kSignatureChars; ++i) {
    unsigned value = 0;
    for (unsigned b = 0; b < 5; ++b) {
      const size_t p = i * 5 + b;
      // The last character covers bits 510 to 514. The bound keeps the read inside the 64 bytes
      // and makes the three spare bits 0.
      const bool bit = p < 512 && (signature[p / 8] >> (7 - p % 8)) & 1;
      value = value << 1 | unsigned(bit);
    }
    out += kSignatureAlphabet[value];
  }
  return out;
}

std::vector<uint32_t> ParseVersion(std::string_view text) {
  std::vector<uint32_t> out;
  uint32_t number = 0;
  // Tells a missing number from a written 0, so "2.19." gives 2 and 19 without a third entry.
  bool digits = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Saturates rather than wraps, so an absurdly long number stays large.
      const uint64_t n = uint64_t(number) * 10 + uint64_t(c - '0');
      number = n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
      digits = true;
    } else if (c == '.') {
      out.push_back(digits ? number : 0);
      number = 0;
      digits = false;
    } else {
      break;
    }
  }
  if (digits) out.push_back(number);
  return out;
}

bool IsNewerVersion(std::string_view a, std::string_view b) {
  const std::vector<uint32_t> x = ParseVersion(a), y = ParseVersion(b);
  if (x.empty()) return false;
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    // The first difference decides: 2.19 is newer than 2.18.9 because 19 beats 18, and the 9 is
    // never looked at.
    const uint32_t p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
    if (p != q) return p > q;
  }
  return false;
}

std::string Sha512Hex(crypto_hash_sha512_state& state) {
  unsigned char digest[crypto_hash_sha512_BYTES];
  // Ends the computation, so the caller has to initialise the state again before another use.
  crypto_hash_sha512_final(&state, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(128);
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace qrl::updater
