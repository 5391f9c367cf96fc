#include "sprites/tps_project.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include "sprites/sheet_data.h"

namespace qrl {

namespace tps_detail {

const char* const kNotTpsProject = "That isn't a TexturePacker project (.tps).";
const std::string kSettingsStruct = "<struct type=\"Settings\">";
const std::string kMaxTextureSizeKey = "<key>maxTextureSize</key>";
const std::string kDataFileNamesKey = "<key>dataFileNames</key>";
const std::string kFileListKey = "<key>fileList</key>";

// Finds one text in others, skipping ahead by the byte under the needle's
// last position (Horspool). A text repeating one of the needle's bytes
// millions of times, where std::string::find compares at every one, costs a
// step for every few bytes; and unlike memmem, which the sanitizers check
// over the whole rest of the text at every call, many searches through one
// long text stay linear in sanitizer builds too.
class TpsFinder {
 public:
  explicit TpsFinder(std::string needle) : needle_(std::move(needle)) {
    shift_.fill(needle_.size());
    for (size_t i = 0; i + 1 < needle_.size(); ++i) shift_[uint8_t(needle_[i])] = needle_.size() - 1 - i;
  }

  // The first needle at or after `from`.
  size_t In(const std::string& text, size_t from) const {
    const size_t m = needle_.size();
    if (m == 0 || from > text.size() || text.size() - from < m) return std::string::npos;
    const char last = needle_[m - 1];
    for (size_t at = from; at + m <= text.size();) {
      const char c = text[at + m - 1];
      if (c == last && std::memcmp(text.data() + at, needle_.data(), m - 1) == 0) return at;
      at += shift_[uint8_t(c)];
    }
    return std::string::npos;
  }
  size_t size() const { return needle_.size(); }

 private:
  std::string needle_;
  std::array<size_t, 256> shift_{};
};

size_t FindTps(const std::string& text, const std::string& needle, size_t from) {
  return TpsFinder(needle).In(text, from);
}

std::string KeyElement(const std::string& key) { return "<key>" + key + "</key>"; }

std::string BoolElement(bool value) { return value ? "<true/>" : "<false/>"; }

std::string AtLeastZero(int32_t value) { return std::to_string(std::max<int32_t>(value, 0)); }

// The value of the element that follows position `from` (the end of a key
// element); see TpsValue.
std::string ValueAfter(const std::string& text, size_t from) {
  const size_t open = text.find('<', from);
  if (open == std::string::npos) return {};
  if (text.compare(open, 7, "<true/>") == 0) return "true";
  if (text.compare(open, 8, "<false/>") == 0) return "false";
  const size_t tagEnd = text.find('>', open);
  if (tagEnd == std::string::npos) return {};
  // An empty element (<string/>) holds nothing; the next closing tag would
  // belong to some later element.
  if (text[tagEnd - 1] == '/') return {};
  static const TpsFinder kClosingTag("</");
  const size_t close = kClosingTag.In(text, tagEnd + 1);
  if (close == std::string::npos) return {};
  return DecodeXmlEntities(text.substr(tagEnd + 1, close - tagEnd - 1));
}

// A signed decimal at the start of the value, held within 32 bits; text that
// doesn't start with a number gives 0 and an empty value gives `fallback`.
int32_t IntegerValue(const std::string& value, int32_t fallback) {
  if (value.empty()) return fallback;
  size_t i = 0;
  const bool negative = value[0] == '-';
  if (value[0] == '-' || value[0] == '+') i = 1;
  int64_t number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    number = std::min<int64_t>(number * 10 + (value[i] - '0'), int64_t(INT32_MAX) + 1);
  if (negative) number = -number;
  return int32_t(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
}

// The first key element of one name at or after a position that only ever
// moves forward: a position before the last one found gives that one again
// without searching, so walking many starts through the text stays linear.
class TpsKeyCursor {
 public:
  TpsKeyCursor(const std::string& text, const std::string& key) : text_(text), element_(KeyElement(key)) {}

  size_t At(size_t position) {
    if (!searched_ || position < from_ || (found_ != std::string::npos && position > found_)) {
      searched_ = true;
      from_ = position;
      found_ = element_.In(text_, position);
    }
    return found_;
  }
  size_t ElementSize() const { return element_.size(); }

 private:
  const std::string& text_;
  TpsFinder element_;
  bool searched_ = false;
  size_t from_ = 0, found_ = std::string::npos;
};

// Largest sheet size: the first maxTextureSize key whose width and height
// (the first of each from that key on) are both above 0.
void ReadTpsMaxTextureSize(const std::string& text, TpsProject& project) {
  TpsKeyCursor widthKey(text, "width"), heightKey(text, "height");
  size_t lastWidthAt = std::string::npos, lastHeightAt = std::string::npos;
  int32_t width = -1, height = -1;
  const TpsFinder sizeKey(kMaxTextureSizeKey);
  for (size_t at = sizeKey.In(text, 0); at != std::string::npos; at = sizeKey.In(text, at + 1)) {
    const size_t widthAt = widthKey.At(at), heightAt = heightKey.At(at);
    // No key from here on means none from any later occurrence either.
    if (widthAt == std::string::npos || heightAt == std::string::npos) return;
    if (widthAt != lastWidthAt) width = IntegerValue(ValueAfter(text, widthAt + widthKey.ElementSize()), -1);
    if (heightAt != lastHeightAt) height = IntegerValue(ValueAfter(text, heightAt + heightKey.ElementSize()), -1);
    lastWidthAt = widthAt;
    lastHeightAt = heightAt;
    if (width > 0 && height > 0) {
      project.maxWidth = width;
      project.maxHeight = height;
      return;
    }
  }
}

// The <filename> entries from the fileList key up to the first </array>
// after it. An empty array (<array/>) is an empty list: the </array> found
// after it would close some later list.
void ReadTpsFileList(const std::string& text, TpsProject& project) {
  const size_t key = FindTps(text, kFileListKey, 0);
  if (key == std::string::npos) return;
  size_t at = key + kFileListKey.size();
  const size_t open = text.find('<', at);
  if (open != std::string::npos) {
    const size_t tagEnd = text.find('>', open);
    if (tagEnd != std::string::npos && text[tagEnd - 1] == '/') return;
  }
  const size_t end = FindTps(text, "</array>", at);
  const TpsFinder opening("<filename>"), closing("</filename>");
  for (;;) {
    const size_t start = opening.In(text, at);
    if (start == std::string::npos || (end != std::string::npos && start >= end)) return;
    const size_t close = closing.In(text, start + opening.size());
    if (close == std::string::npos) return;
    project.fileList.push_back(
        DecodeXmlEntities(text.substr(start + opening.size(), close - start - opening.size())));
    at = close + closing.size();
  }
}

}  // namespace tps_detail

std::string TpsEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void AppendTpsKey(std::string& out, const std::string& key, const std::string& value) {
  out += "        <key>";
  out += key;
  out += "</key>\n        ";
  out += value;
  out += '\n';
}

std::string TpsValue(const std::string& text, const std::string& key, size_t start) {
  const std::string element = tps_detail::KeyElement(key);
  const size_t at = tps_detail::FindTps(text, element, start);
  if (at == std::string::npos) return {};
  return tps_detail::ValueAfter(text, at + element.size());
}

std::string WriteTpsProject(const TpsProject& p) {
  using namespace tps_detail;
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data version=\"1.0\">\n    <struct type=\"Settings\">\n";
  AppendTpsKey(out, "fileFormatVersion", "<int>3</int>");
  AppendTpsKey(out, "texturePackerVersion", "<string>4.1.0</string>");
  AppendTpsKey(out, "allowRotation", BoolElement(p.allowRotation));
  AppendTpsKey(out, "premultiplyAlpha", "<false/>");
  AppendTpsKey(out, "dataFormat", "<string>" + TpsEscape(p.dataFormat) + "</string>");
  AppendTpsKey(out, "textureFileName", "<filename>" + TpsEscape(p.textureFileName) + "</filename>");
  AppendTpsKey(out, "shapePadding", "<uint>" + AtLeastZero(p.shapePadding) + "</uint>");
  AppendTpsKey(out, "textureFormat", "<enum type=\"SettingsBase::TextureFormat\">png</enum>");
  AppendTpsKey(out, "borderPadding", "<uint>" + AtLeastZero(p.borderPadding) + "</uint>");
  AppendTpsKey(out, "maxTextureSize",
               "<QSize>\n            <key>width</key>\n            <int>" + std::to_string(p.maxWidth) +
                   "</int>\n            <key>height</key>\n            <int>" + std::to_string(p.maxHeight) +
                   "</int>\n        </QSize>");
  AppendTpsKey(out, "algorithmSettings",
               std::string("<struct type=\"AlgorithmSettings\">\n            <key>algorithm</key>\n"
                           "            <enum type=\"AlgorithmSettings::AlgorithmId\">") +
                   (p.polygon ? "Polygon" : "MaxRects") +
                   "</enum>\n            <key>freeSizeMode</key>\n"
                   "            <enum type=\"AlgorithmSettings::AlgorithmFreeSizeMode\">Best</enum>\n"
                   "            <key>sizeConstraints</key>\n"
                   "            <enum type=\"AlgorithmSettings::SizeConstraints\">" +
                   (p.powerOfTwo ? "POT" : "AnySize") +
                   "</enum>\n            <key>forceSquared</key>\n            " + BoolElement(p.forceSquared) +
                   "\n        </struct>");
  AppendTpsKey(out, "dataFileNames",
               "<map type=\"GFileNameMap\">\n            <key>data</key>\n            <struct type=\"DataFile\">\n"
               "                <key>name</key>\n                <filename>" +
                   TpsEscape(p.dataFileName) + "</filename>\n            </struct>\n        </map>");
  AppendTpsKey(out, "multiPack", BoolElement(p.multiPack));
  AppendTpsKey(out, "outputFormat", "<enum type=\"SettingsBase::OutputFormat\">RGBA8888</enum>");
  AppendTpsKey(out, "autoAliasEnabled", BoolElement(p.autoAlias));
  AppendTpsKey(out, "globalSpriteSettings",
               "<struct type=\"SpriteSettings\">\n            <key>scale</key>\n            <double>1</double>\n"
               "            <key>extrude</key>\n            <uint>" +
                   AtLeastZero(p.extrude) +
                   "</uint>\n            <key>trimMode</key>\n"
                   "            <enum type=\"SpriteSettings::TrimMode\">" +
                   (p.polygon ? "Polygon" : p.trim ? "Trim" : "None") +
                   "</enum>\n            <key>defaultPivotPoint</key>\n            <point_f>0.5,0.5</point_f>\n"
                   "        </struct>");
  std::string files;
  if (p.fileList.empty()) {
    files = "<array/>";
  } else {
    files = "<array>\n";
    for (const std::string& file : p.fileList) files += "            <filename>" + TpsEscape(file) + "</filename>\n";
    files += "        </array>";
  }
  AppendTpsKey(out, "fileList", files);
  out += "    </struct>\n</data>\n";
  return out;
}

bool ReadTpsProject(const std::string& text, TpsProject& project, std::string& error) {
  using namespace tps_detail;
  project = TpsProject();
  if (text.size() <= 23 || FindTps(text, kSettingsStruct, 0) == std::string::npos) {
    error = kNotTpsProject;
    return false;
  }
  project.dataFormat = TpsValue(text, "dataFormat", 0);
  project.textureFileName = TpsValue(text, "textureFileName", 0);
  const size_t names = FindTps(text, kDataFileNamesKey, 0);
  if (names != std::string::npos && FindTps(text, KeyElement("name"), names + kDataFileNamesKey.size()) != std::string::npos)
    project.dataFileName = TpsValue(text, "name", names);
  project.allowRotation = TpsValue(text, "allowRotation", 0) == "true";
  project.autoAlias = TpsValue(text, "autoAliasEnabled", 0) != "false";
  project.forceSquared = TpsValue(text, "forceSquared", 0) == "true";
  project.powerOfTwo = TpsValue(text, "sizeConstraints", 0) == "POT";
  project.shapePadding = IntegerValue(TpsValue(text, "shapePadding", 0), 2);
  project.borderPadding = IntegerValue(TpsValue(text, "borderPadding", 0), 2);
  project.extrude = IntegerValue(TpsValue(text, "extrude", 0), 0);
  const std::string trimMode = TpsValue(text, "trimMode", 0);
  project.trim = trimMode != "None";
  project.polygon = TpsValue(text, "algorithm", 0) == "Polygon" || trimMode == "Polygon";
  project.multiPack = TpsValue(text, "multiPack", 0) == "true";
  ReadTpsMaxTextureSize(text, project);
  ReadTpsFileList(text, project);
  return true;
}

}  // namespace qrl
