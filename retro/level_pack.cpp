/*
 * Picks a codec by a level file's kind number and hands it the whole buffer, in either direction;
 * both switches must keep the same numbering for a packed file to come back.
 */
#include "retro/level_pack.h"

#include "retro/enigma.h"
#include "retro/kosinski.h"
#include "retro/nemesis.h"

namespace qrl {

std::vector<uint8_t> PackLevelFile(int32_t kind, const std::vector<uint8_t>& bytes) {
  switch (kind) {
    case 1: {
      std::vector<uint8_t> out;
      codec::KosinskiCompress(bytes.data(), bytes.size(), out);
      // KosinskiDecompress stops at the end marker, so this zero is never read when kind 1 is
      // unpacked.
      if (out.size() % 2 != 0) out.push_back(0);
      return out;
    }
    case 2: return codec::KosinskiModuledCompress(bytes.data(), bytes.size());
    case 3: return codec::EnigmaCompress(bytes.data(), bytes.size());
    case 4: return codec::NemesisCompress(bytes.data(), bytes.size());
    default: return bytes;
  }
}

bool UnpackLevelFile(int32_t kind, const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  // Emptied before `bytes` is read, so the two must be different vectors.
  out.clear();
  switch (kind) {
    case 1: return codec::KosinskiDecompress(bytes.data(), bytes.size(), out);
    case 2: return codec::KosinskiModuledDecompress(bytes.data(), bytes.size(), out);
    case 3: return codec::EnigmaDecompress(bytes.data(), bytes.size(), out);
    case 4: return codec::NemesisDecompress(bytes.data(), bytes.size(), out);
    default: out = bytes; return true;
  }
}

}  // namespace qrl
