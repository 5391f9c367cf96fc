// Helpers of the Tiled reader tests: layer bytes in every encoding Tiled
// writes, and a file reader that serves texts from memory.
#pragma once
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/xml.h"
#include "interchange/tiled_properties.h"
#include "interchange/tmx_reader.h"

namespace qrl::tiled_test {

inline std::string CellBytes(const std::vector<uint32_t>& cells) {
  std::string out;
  for (uint32_t c : cells)
    for (int k = 0; k < 4; ++k) out.push_back(char((c >> (8 * k)) & 0xFF));
  return out;
}

inline std::string Base64(const std::string& bytes) {
  static const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out.push_back(letters[(v >> (6 * k)) & 63]);
  }
  if (i + 1 == bytes.size()) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    out += letters[(v >> 18) & 63];
    out += letters[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += letters[(v >> 18) & 63];
    out += letters[(v >> 12) & 63];
    out += letters[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// windowBits 15: a zlib stream; 31: a gzip member; -15: a raw deflate body.
inline std::string Deflate(const std::string& bytes, int windowBits = 15) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(bytes.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string Zstd(const std::string& bytes) {
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3));
  return out;
}

// A frame that does not state its content size.
inline std::string ZstdUnsized(const std::string& bytes) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  out.resize(ZSTD_compress2(c, out.data(), out.size(), bytes.data(), bytes.size()));
  ZSTD_freeCCtx(c);
  return out;
}

// Serves the texts of `files` by path and counts the requests.
struct MemoryFiles {
  std::map<std::string, std::string> files;
  std::map<std::string, int> asked;
  TiledFileReader Reader() {
    return [this](const std::string& path, std::string& text) {
      ++asked[path];
      auto found = files.find(path);
      if (found == files.end()) return false;
      text = found->second;
      return true;
    };
  }
};

inline XmlElement XmlText(const std::string& text) {
  XmlElement root;
  std::string error;
  EXPECT_TRUE(ParseXml(text, root, error)) << error;
  return root;
}

inline json::Value JsonText(const std::string& text) {
  json::Value v;
  std::string error;
  EXPECT_TRUE(json::Parse(text, v, &error)) << error;
  return v;
}

// Points the learned property types at a fresh list for one test.
struct Learning {
  PropertyTypes types;
  Learning() { CurrentTiledTypes = &types; }
  ~Learning() { CurrentTiledTypes = nullptr; }
};

}  // namespace qrl::tiled_test
