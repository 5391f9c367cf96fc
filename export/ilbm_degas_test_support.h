// Small IFF and Degas files made in the tests from colour numbers.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qrl::testing {

inline void PutBe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
inline void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  PutBe16(out, v >> 16);
  PutBe16(out, v & 0xFFFF);
}

// Runs of three or more equal bytes as repeats, the rest as copies.
inline std::vector<uint8_t> PackRuns(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < in.size()) {
    size_t run = 1;
    while (i + run < in.size() && run < 128 && in[i + run] == in[i]) ++run;
    if (run >= 3) {
      out.push_back(uint8_t(int8_t(1 - int(run))));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    size_t start = i, n = 0;
    while (i < in.size() && n < 128) {
      if (i + 2 < in.size() && in[i] == in[i + 1] && in[i] == in[i + 2]) break;
      ++i;
      ++n;
    }
    out.push_back(uint8_t(n - 1));
    out.insert(out.end(), in.begin() + long(start), in.begin() + long(start + n));
  }
  return out;
}

// An IFF FORM of the given type holding the chunks (each padded to even).
struct IffFile {
  std::string type = "ILBM";
  std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;

  void Add(const std::string& id, std::vector<uint8_t> data) { chunks.emplace_back(id, std::move(data)); }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    out.insert(out.end(), type.begin(), type.end());
    for (const auto& [id, data] : chunks) {
      out.insert(out.end(), id.begin(), id.end());
      PutBe32(out, uint32_t(data.size()));
      out.insert(out.end(), data.begin(), data.end());
      if (data.size() & 1) out.push_back(0);
    }
    const uint32_t length = uint32_t(out.size() - 8);
    out[4] = uint8_t(length >> 24);
    out[5] = uint8_t(length >> 16);
    out[6] = uint8_t(length >> 8);
    out[7] = uint8_t(length);
    return out;
  }
};

inline std::vector<uint8_t> Bmhd(int width, int height, int planes, int masking = 0, int compression = 0,
                                 int transparent = 0, int xAspect = 10, int yAspect = 11) {
  std::vector<uint8_t> b;
  PutBe16(b, uint32_t(width));
  PutBe16(b, uint32_t(height));
  PutBe32(b, 0);
  b.push_back(uint8_t(planes));
  b.push_back(uint8_t(masking));
  b.push_back(uint8_t(compression));
  b.push_back(0);
  PutBe16(b, uint32_t(transparent));
  b.push_back(uint8_t(xAspect));
  b.push_back(uint8_t(yAspect));
  PutBe16(b, uint32_t(width));
  PutBe16(b, uint32_t(height));
  return b;
}

inline std::vector<uint8_t> Cmap(const std::vector<uint32_t>& colours) {
  std::vector<uint8_t> c;
  for (uint32_t v : colours) {
    c.push_back(uint8_t(v >> 16));
    c.push_back(uint8_t(v >> 8));
    c.push_back(uint8_t(v));
  }
  return c;
}

inline std::vector<uint8_t> Be32Bytes(uint32_t v) {
  std::vector<uint8_t> b;
  PutBe32(b, v);
  return b;
}

// The unpacked rows of an ILBM body: each row one plane after another, each
// plane padded to 16 pixels, then a plane of `maskByte` when masked.
inline std::vector<uint8_t> IlbmRows(const std::vector<uint8_t>& numbers, int width, int height, int planes,
                                     bool mask = false, uint8_t maskByte = 0xFF) {
  const size_t planeBytes = size_t(width + 15) / 16 * 2;
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y)
    for (int p = 0; p < planes + (mask ? 1 : 0); ++p) {
      std::vector<uint8_t> plane(planeBytes, p == planes ? maskByte : 0);
      if (p < planes)
        for (int x = 0; x < width; ++x)
          if ((numbers[size_t(y) * size_t(width) + size_t(x)] >> p) & 1) plane[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      out.insert(out.end(), plane.begin(), plane.end());
    }
  return out;
}

// The rows of a chunky PBM body: one byte a pixel, rows padded to even.
inline std::vector<uint8_t> PbmRows(const std::vector<uint8_t>& numbers, int width, int height) {
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y) {
    out.insert(out.end(), numbers.begin() + long(y) * width, numbers.begin() + long(y + 1) * width);
    if (width & 1) out.push_back(0);
  }
  return out;
}

// Degas picture data of 200 or 400 rows: plain files interleave a word a
// plane for every 16 pixels; compressed ones hold each row's planes one after
// another (packed afterwards).
inline std::vector<uint8_t> DegasData(const std::vector<uint8_t>& numbers, int width, int height, int planes,
                                      bool planeRows) {
  std::vector<uint8_t> out(size_t(width) * size_t(height) * size_t(planes) / 8, 0);
  const size_t rowBytes = size_t(width) * size_t(planes) / 8;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int p = 0; p < planes; ++p) {
        if (!((numbers[size_t(y) * size_t(width) + size_t(x)] >> p) & 1)) continue;
        size_t byte;
        int bit;
        if (planeRows) {
          byte = size_t(p) * size_t(width / 8) + size_t(x / 8);
          bit = 7 - x % 8;
        } else {
          byte = size_t(x / 16) * size_t(planes) * 2 + size_t(p) * 2 + size_t((x % 16) / 8);
          bit = 7 - x % 8;
        }
        out[size_t(y) * rowBytes + byte] |= uint8_t(1 << bit);
      }
  return out;
}

}  // namespace qrl::testing
