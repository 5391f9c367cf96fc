#include "document/picture_import.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "document/colour_modes.h"
#include "document/png_file.h"
#include "document/project_file.h"

namespace qrl {

PictureImportOptions& PictureImport() {
  static PictureImportOptions options;
  return options;
}

PictureReader PlatformPictureReader;

std::string SizeText(int32_t width, int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

void Freshen(Document& doc) {
  doc.path.clear();
  doc.changed = false;
  ++doc.layersVersion;
  ++doc.paletteVersion;
}

namespace {

// A palette long enough for every colour number the pixels use (at most 256
// entries), so that no pixel points past it; missing entries are black.
std::vector<Rgb> CoveringPalette(std::vector<Rgb> palette, const std::vector<uint8_t>& numbers) {
  if (palette.size() > 256) palette.resize(256);
  uint8_t highest = 0;
  for (uint8_t n : numbers) highest = std::max(highest, n);
  if (palette.size() < size_t(highest) + 1) palette.resize(size_t(highest) + 1, Rgb{0, 0, 0});
  return palette;
}

std::string UpperName(const std::string& extension) {
  std::string name = extension.size() > 1 ? extension.substr(1) : extension;
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
}

bool ReadPngPicture(const std::filesystem::path& path, DecodedImage& picture, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, error)) return false;
  PngHeader header;
  if (InspectPng(bytes, header) != 0) {
    error = "That isn't a PNG file.";
    return false;
  }
  if (header.width > uint32_t(picture.sizeLimit) || header.height > uint32_t(picture.sizeLimit)) {
    error = "The picture is too large to open (the most is " + SizeText(picture.sizeLimit, picture.sizeLimit) +
            " pixels).";
    return false;
  }
  uint32_t w = 0, h = 0;
  if (header.colourType == 3) {
    std::vector<uint8_t> palette;
    if (DecodePngIndexed(bytes, picture.indices, palette, w, h) != 0) {
      error = "The PNG couldn't be read.";
      return false;
    }
    picture.isPalette = true;
    for (size_t i = 0; i + 3 < palette.size(); i += 4) {
      picture.palette.push_back(Rgb{palette[i], palette[i + 1], palette[i + 2]});
      if (picture.seeThrough < 0 && palette[i + 3] == 0) picture.seeThrough = int32_t(i / 4);
    }
    picture.palette = CoveringPalette(std::move(picture.palette), picture.indices);
  } else {
    std::vector<uint8_t> rgba;
    if (DecodePngRgba(bytes, rgba, w, h) != 0) {
      error = "The PNG couldn't be read.";
      return false;
    }
    picture.rgba.resize(size_t(w) * size_t(h));
    std::copy_n(rgba.data(), picture.rgba.size() * 4, reinterpret_cast<uint8_t*>(picture.rgba.data()));
  }
  picture.width = int32_t(w);
  picture.height = int32_t(h);
  return true;
}

}  // namespace

std::string LowerExtension(const std::filesystem::path& path) {
  const std::u8string u = path.extension().u8string();
  std::string ext(u.begin(), u.end());
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

std::unique_ptr<Document> PictureToDocument(const DecodedImage& picture, const PictureImportOptions& options,
                                            bool* reduced, std::string& error, std::string* note) {
  const int32_t w = picture.width, h = picture.height;
  if (w < 1 || h < 1 || w > kOpenedPictureLimit || h > kOpenedPictureLimit) {
    error = "The picture is empty or too large (the most is 4096 x 4096).";
    return nullptr;
  }
  const size_t count = size_t(w) * size_t(h);
  if (picture.isPalette ? picture.indices.size() < count : picture.rgba.size() < count) {
    error = "The picture data is incomplete.";
    return nullptr;
  }
  if (reduced) *reduced = false;
  auto doc = DocumentFromImage(w, h);
  std::string report = "Opened a " + SizeText(w, h) + " picture";
  if (picture.isPalette) {
    doc->layers[0].pixels.assign(picture.indices.begin(), picture.indices.begin() + ptrdiff_t(count));
    doc->palettes[0].colours = CoveringPalette(picture.palette, doc->layers[0].pixels);
    doc->seeThrough = picture.seeThrough >= 0 && picture.seeThrough < 256 ? uint8_t(picture.seeThrough) : 0;
    report += " with " + std::to_string(doc->palettes[0].colours.size()) + " colours";
    if (options.paletteToTrueColour) {
      ToTrueColour(*doc);
      report += ", as true colour";
    }
  } else {
    doc->colourMode = 1;
    doc->layers[0].rgba.assign(picture.rgba.begin(), picture.rgba.begin() + ptrdiff_t(count));
    if (options.keepTrueColour) {
      report += " as true colour";
    } else {
      const int32_t colours = std::clamp(options.colours, 2, 256);
      if (!ToPalette(*doc, colours, error)) return nullptr;
      if (reduced) *reduced = true;
      report += " and reduced it to " + std::to_string(colours) + " colours";
    }
  }
  report += ".";
  if (note) *note = report;
  Freshen(*doc);
  return doc;
}

bool ShrinkToMaxSize(DecodedImage& picture) {
  const int32_t ow = picture.width, oh = picture.height;
  if (ow <= kOpenedPictureLimit && oh <= kOpenedPictureLimit) return false;
  const double s = std::min(double(kOpenedPictureLimit) / oh, double(kOpenedPictureLimit) / ow);
  const int32_t nw = std::max(1, int32_t(std::trunc(ow * s)));
  const int32_t nh = std::max(1, int32_t(std::trunc(oh * s)));
  if (picture.isPalette) {
    std::vector<size_t> column(static_cast<size_t>(nw));
    for (int32_t x = 0; x < nw; ++x)
      column[size_t(x)] = size_t(std::min<int64_t>((int64_t(2 * x + 1) * ow) / (2 * int64_t(nw)), ow - 1));
    std::vector<uint8_t> out(size_t(nw) * size_t(nh), 0);
    const size_t have = picture.indices.size();
    for (int32_t y = 0; y < nh; ++y) {
      const int64_t sy = std::min<int64_t>((int64_t(2 * y + 1) * oh) / (2 * int64_t(nh)), oh - 1);
      for (int32_t x = 0; x < nw; ++x) {
        const size_t at = size_t(sy) * size_t(ow) + column[size_t(x)];
        out[size_t(y) * size_t(nw) + size_t(x)] = at < have ? picture.indices[at] : 0;
      }
    }
    picture.indices = std::move(out);
  } else {
    auto span = [](int32_t i, int32_t old, int32_t now, int32_t& from, int32_t& to) {
      from = int32_t(int64_t(i) * old / now);
      to = std::max(from + 1, int32_t(int64_t(i + 1) * old / now));
    };
    std::vector<uint32_t> out(size_t(nw) * size_t(nh), 0);
    const size_t have = picture.rgba.size();
    for (int32_t y = 0; y < nh; ++y) {
      int32_t y0, y1;
      span(y, oh, nh, y0, y1);
      for (int32_t x = 0; x < nw; ++x) {
        int32_t x0, x1;
        span(x, ow, nw, x0, x1);
        uint64_t sum[4] = {0, 0, 0, 0};
        uint64_t n = 0;
        for (int32_t sy = y0; sy < y1; ++sy)
          for (int32_t sx = x0; sx < x1; ++sx) {
            const size_t at = size_t(sy) * size_t(ow) + size_t(sx);
            const uint32_t c = at < have ? picture.rgba[at] : 0;
            for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
            ++n;
          }
        uint32_t c = 0;
        for (int k = 0; k < 4; ++k) c |= uint32_t((sum[k] + n / 2) / n) << (8 * k);
        out[size_t(y) * size_t(nw) + size_t(x)] = c;
      }
    }
    picture.rgba = std::move(out);
  }
  picture.width = nw;
  picture.height = nh;
  return true;
}

bool ReadBuiltInPicture(const std::filesystem::path& path, DecodedImage& picture, std::string& error) {
  picture = DecodedImage::Prepared(16384);
  const std::string ext = LowerExtension(path);
  try {
    if (ext == ".png") return ReadPngPicture(path, picture, error);
    if (ext == ".bmp" || ext == ".pcx" || ext == ".tga" || ext == ".ppm" || ext == ".pgm" || ext == ".pnm") {
      std::vector<uint8_t> bytes;
      if (!ReadWholeFile(path, bytes, error)) return false;
      return ReadSimplePicture(bytes, ext, picture, error);
    }
  } catch (const std::bad_alloc&) {
    picture = DecodedImage::Prepared(16384);
    error = "There isn't enough memory to open this picture.";
    return false;
  }
  if (PlatformPictureReader) return PlatformPictureReader(path, picture, error);
  error = "Quorel can't open " + (ext.empty() ? std::string("files without an extension") : ext + " files") +
          " yet.";
  return false;
}

bool ReadSimplePicture(const std::vector<uint8_t>&, const std::string& extension, DecodedImage& picture,
                       std::string& error) {
  picture.width = picture.height = 0;
  if (extension == ".bmp" || extension == ".pcx" || extension == ".tga" || extension == ".ppm" ||
      extension == ".pgm" || extension == ".pnm") {
    error = "Quorel can't open " + UpperName(extension) + " pictures yet. Save it as a PNG and open that.";
    return false;
  }
  error = "Not a built-in format.";
  return false;
}

std::unique_ptr<Document> OpenNativeFile(const std::filesystem::path& path, const std::string& extension,
                                         std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, error)) {
    error = "Could not open the file.";
    return nullptr;
  }
  error = "Quorel can't open " + UpperName(extension) + " files yet.";
  return nullptr;
}

}  // namespace qrl
