#include "export/gif_reader.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

#include "base/rgb.h"
#include "document/machine_pictures.h"
#include "machines/builtin_systems.h"
#include "platform/memory_room.h"

namespace qrl {
// Its own namespace, so that the helpers' names never meet those of the other
// readers built into the same unit.
namespace gif {
namespace {

constexpr int32_t kLargestScreen = 4096;
constexpr uint32_t kCodes = 4096;  // LZW table entries, and the deepest a code unwinds

uint32_t Word(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8; }

// The bits of an image's data sub-blocks, least significant first, read
// across the blocks' bounds. The blocks must have been checked to lie inside
// the bytes (EndOfSubBlocks).
class SubBlockBits {
 public:
  SubBlockBits(const uint8_t* data, size_t size, size_t start) : data_(data), size_(size), at_(start) {}

  // The next `bits` bits, or false when the data has run out first.
  bool Read(int32_t bits, uint32_t& code) {
    while (count_ < bits) {
      if (left_ == 0) {
        if (at_ >= size_ || data_[at_] == 0) return false;
        left_ = data_[at_++];
      }
      buffer_ |= uint32_t(data_[at_++]) << count_;
      count_ += 8;
      --left_;
    }
    code = buffer_ & ((uint32_t(1) << bits) - 1);
    buffer_ >>= bits;
    count_ -= bits;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_;
  uint32_t left_ = 0;  // bytes left in the current sub-block
  uint32_t buffer_ = 0;
  int32_t count_ = 0;
};

// Where the sub-blocks starting at `at` end: after the zero-length
// terminator, or at the end of the bytes when there is none. False when a
// sub-block runs past the end.
bool EndOfSubBlocks(const uint8_t* data, size_t size, size_t at, size_t& end) {
  while (at < size) {
    const size_t length = data[at];
    ++at;
    if (length == 0) break;
    if (length > size - at) return false;
    at += length;
  }
  end = at;
  return true;
}

// Decodes LZW data into a sink that takes the colour numbers in order
// (Run) and then the zeros that stand for missing data (Zeros); the sink sees
// exactly `pixelCount` numbers in all when the result is true.
template <class Sink>
bool DecodeLzw(const uint8_t* data, size_t size, size_t& position, int32_t minimumCodeSize, uint64_t pixelCount,
               Sink& sink) {
  size_t end = 0;
  if (position > size || !EndOfSubBlocks(data, size, position, end)) return false;
  if (minimumCodeSize < 2 || minimumCodeSize > 8) return false;

  const uint32_t clear = uint32_t(1) << minimumCodeSize;
  const uint32_t endOfInformation = clear + 1;
  uint32_t next = clear + 2;
  int32_t codeSize = minimumCodeSize + 1;
  bool hasPrevious = false;
  uint32_t previous = 0;
  uint64_t written = 0;

  std::array<uint16_t, kCodes> prefix{};
  std::array<uint8_t, kCodes> suffix{};
  std::array<uint8_t, kCodes> stack{};
  std::array<uint8_t, kCodes + 1> values{};

  SubBlockBits bits(data, size, position);
  const auto finish = [&] {
    sink.Zeros(pixelCount - written);
    position = end;
    return true;
  };
  for (;;) {
    uint32_t code = 0;
    if (!bits.Read(codeSize, code)) return finish();
    if (code == clear) {
      next = clear + 2;
      codeSize = minimumCodeSize + 1;
      hasPrevious = false;
    } else if (code == endOfInformation) {
      return finish();
    } else if (!hasPrevious) {
      if (code >= clear) return false;
      if (written < pixelCount) {
        values[0] = uint8_t(code);
        sink.Run(values.data(), 1);
        ++written;
      }
      previous = code;
      hasPrevious = true;
    } else {
      if (code > next) return false;
      // A code not in the table yet (the next free one) is the previous
      // code's values followed by their first value.
      uint32_t at = code == next ? previous : code;
      size_t depth = 0;
      while (at >= clear) {
        if (depth >= kCodes) return false;
        stack[depth++] = suffix[at];
        at = prefix[at];
      }
      if (depth >= kCodes) return false;
      stack[depth++] = uint8_t(at);
      const uint8_t first = uint8_t(at);
      size_t count = 0;
      while (depth > 0) values[count++] = stack[--depth];
      if (code == next) {
        if (count >= kCodes) return false;
        values[count++] = first;
      }
      const uint64_t room = pixelCount - written;
      const size_t shown = room < count ? size_t(room) : count;
      if (shown > 0) sink.Run(values.data(), shown);
      written += shown;
      if (next < kCodes) {
        prefix[next] = uint16_t(previous);
        suffix[next] = first;
        if (next == (uint32_t(1) << codeSize) - 1 && codeSize < 12) ++codeSize;
        ++next;
      }
      previous = code;
    }
    if (written >= pixelCount) return finish();
  }
}

// Collects the colour numbers in a list.
struct ListSink {
  std::vector<uint8_t>& out;
  void Run(const uint8_t* values, size_t count) { out.insert(out.end(), values, values + count); }
  void Zeros(uint64_t count) { out.resize(out.size() + size_t(count), 0); }
};

// Takes the colour numbers and keeps none of them.
struct NoSink {
  void Run(const uint8_t*, size_t) {}
  void Zeros(uint64_t) {}
};

// Draws an image's colour numbers onto the screen as they are decoded: row by
// row, or in the four passes of an interlaced image; mapped to the document's
// colours; the image's see-through number and the places outside the screen
// left out. Nothing the size of the image is kept, so an image far larger
// than the screen costs no memory.
class ScreenSink {
 public:
  ScreenSink(std::vector<uint8_t>& screen, int32_t screenWidth, int32_t screenHeight, int64_t left, int64_t top,
             int64_t width, int64_t height, bool interlaced, int32_t seeThrough,
             const std::array<uint8_t, 256>& map, std::vector<uint8_t>& unset)
      : screen_(screen), screenWidth_(screenWidth), screenHeight_(screenHeight), left_(left), top_(top),
        width_(width), height_(height), interlaced_(interlaced), seeThrough_(seeThrough), map_(map),
        unset_(unset) {}

  void Run(const uint8_t* values, size_t count) {
    while (count > 0 && row_ < height_ && width_ > 0) {
      const size_t take = size_t(std::min<int64_t>(int64_t(count), width_ - column_));
      Draw(values, take);
      values += take;
      count -= take;
      column_ += take;
      if (column_ == width_) NextRow();
    }
  }

  // The highest colour number drawn.
  uint8_t Highest() const { return highest_; }

  void Zeros(uint64_t count) {
    // A row's part at a time, so that the zeros of a huge image cost its
    // rows, not its pixels.
    while (count > 0 && row_ < height_ && width_ > 0) {
      const int64_t take = std::min<int64_t>(int64_t(std::min<uint64_t>(count, uint64_t(width_))), width_ - column_);
      if (seeThrough_ != 0) DrawSame(0, take);
      count -= uint64_t(take);
      column_ += take;
      if (column_ == width_) NextRow();
    }
  }

 private:
  // The screen row that the image row being drawn lands on, -1 when it is
  // off the screen.
  int64_t ScreenRow() const {
    const int64_t y = top_ + row_;
    return y < screenHeight_ ? y : -1;
  }

  void Draw(const uint8_t* values, size_t count) {
    const int64_t y = ScreenRow();
    if (y < 0) return;
    uint8_t* line = screen_.data() + size_t(y) * size_t(screenWidth_);
    const int64_t x0 = left_ + column_;
    const int64_t inside = std::min<int64_t>(int64_t(count), screenWidth_ - x0);
    uint8_t* unset = unset_.data() + size_t(y) * size_t(screenWidth_);
    for (int64_t k = 0; k < inside; ++k)
      if (values[k] != seeThrough_) {
        const uint8_t n = map_[values[k]];
        line[x0 + k] = n;
        unset[x0 + k] = 0;
        highest_ = std::max(highest_, n);
      }
  }

  void DrawSame(uint8_t value, int64_t count) {
    const int64_t y = ScreenRow();
    if (y < 0) return;
    uint8_t* line = screen_.data() + size_t(y) * size_t(screenWidth_);
    const int64_t x0 = left_ + column_;
    const int64_t inside = std::min<int64_t>(count, screenWidth_ - x0);
    if (inside > 0) {
      std::fill(line + x0, line + x0 + inside, map_[value]);
      std::fill(unset_.begin() + y * screenWidth_ + x0, unset_.begin() + y * screenWidth_ + x0 + inside, uint8_t(0));
      highest_ = std::max(highest_, map_[value]);
    }
  }

  void NextRow() {
    column_ = 0;
    if (!interlaced_) {
      ++row_;
      return;
    }
    static constexpr int64_t kStart[4] = {0, 4, 2, 1};
    static constexpr int64_t kStep[4] = {8, 8, 4, 2};
    row_ += kStep[pass_];
    while (row_ >= height_ && pass_ < 3) row_ = kStart[++pass_];
    if (row_ >= height_) row_ = height_;  // every row has been drawn
  }

  std::vector<uint8_t>& screen_;
  int64_t screenWidth_, screenHeight_;
  int64_t left_, top_, width_, height_;
  bool interlaced_;
  int32_t seeThrough_;
  const std::array<uint8_t, 256>& map_;
  std::vector<uint8_t>& unset_;
  int64_t row_ = 0;  // the image row being drawn; height_ once all are
  int64_t column_ = 0;
  int32_t pass_ = 0;
  uint8_t highest_ = 0;
};

// What a graphic control extension says about the next image only.
struct GraphicControl {
  int32_t disposal = 0;
  int32_t delay = 10;  // hundredths of a second
  int32_t seeThrough = -1;
};

// The state of one read: the screen as composed so far and the frames made.
class GifReading {
 public:
  GifReading(const std::vector<uint8_t>& bytes, std::string& error) : bytes_(bytes), error_(error) {}

  std::unique_ptr<Document> Read();

 private:
  bool Fail(const char* sentence) {
    error_ = sentence;
    return false;
  }
  bool ReadExtension(size_t& at);
  bool ReadImage(size_t& at);
  bool CheckRoomForFrame();
  std::array<uint8_t, 256> ColourMap(const std::vector<Rgb>& local);
  void SeeThroughOnlyWhereUnset();
  std::unique_ptr<Document> MakeDocument();

  const std::vector<uint8_t>& bytes_;
  std::string& error_;
  int32_t width_ = 0, height_ = 0;
  std::vector<Rgb> palette_;       // the document's
  int32_t seeThrough_ = -1;        // the document's, from the first image that names one
  GraphicControl control_;
  std::vector<uint8_t> screen_;    // made when the first image arrives
  // 1 where disposal 2 cleared the screen to the fill value and nothing was
  // drawn since, and the same for each frame (empty when it has no such
  // place).
  std::vector<uint8_t> unset_;
  std::vector<std::vector<uint8_t>> frameUnset_;
  std::vector<std::vector<uint8_t>> frames_;
  std::vector<int32_t> durations_;  // milliseconds, one a frame
  uint8_t highest_ = 0;             // the highest colour number on any frame
  uint64_t memoryRoom_ = 0;
  bool roomKnown_ = false;
  std::vector<Rgb> lastLocal_;      // the local table whose map was made last
  std::array<uint8_t, 256> lastMap_{};
};

std::unique_ptr<Document> GifReading::Read() {
  const size_t size = bytes_.size();
  const uint8_t* data = bytes_.data();
  if (size <= 12 || (std::string(reinterpret_cast<const char*>(data), 6) != "GIF87a" &&
                     std::string(reinterpret_cast<const char*>(data), 6) != "GIF89a")) {
    error_ = "That isn't a GIF file.";
    return nullptr;
  }
  width_ = int32_t(Word(data + 6));
  height_ = int32_t(Word(data + 8));
  if (width_ < 1 || width_ > kLargestScreen || height_ < 1 || height_ > kLargestScreen) {
    error_ = "The GIF is too large to open.";
    return nullptr;
  }
  size_t at = 13;
  if (data[10] & 0x80) {
    const size_t colours = size_t(2) << (data[10] & 7);
    if (size - at < colours * 3) {
      error_ = "The GIF is incomplete.";
      return nullptr;
    }
    palette_.resize(colours);
    for (size_t i = 0; i < colours; ++i) palette_[i] = Rgb{data[at + 3 * i], data[at + 3 * i + 1], data[at + 3 * i + 2]};
    at += colours * 3;
  }
  while (at < size && data[at] != ';') {
    if (data[at] == '!') {
      if (!ReadExtension(at)) return nullptr;
    } else if (data[at] == ',') {
      if (!ReadImage(at)) return nullptr;
    } else {
      error_ = "The GIF is damaged.";
      return nullptr;
    }
  }
  if (frames_.empty()) {
    error_ = "The GIF has no pictures in it.";
    return nullptr;
  }
  return MakeDocument();
}

bool GifReading::ReadExtension(size_t& at) {
  const size_t size = bytes_.size();
  const uint8_t* data = bytes_.data();
  if (size - at < 2) return Fail("The GIF is damaged.");
  if (data[at + 1] == 0xF9 && size - at >= 7 && data[at + 2] == 4) {
    const uint8_t packed = data[at + 3];
    control_.disposal = (packed / 4) & 7;
    control_.delay = int32_t(Word(data + at + 4));
    control_.seeThrough = (packed & 1) ? int32_t(data[at + 6]) : -1;
  }
  at += 2;
  while (at < size) {
    const size_t length = data[at];
    at += 1 + length;
    if (length == 0) break;
  }
  return true;
}

bool GifReading::ReadImage(size_t& at) {
  const size_t size = bytes_.size();
  const uint8_t* data = bytes_.data();
  if (size - at < 10) return Fail("The GIF is damaged.");
  const int64_t left = Word(data + at + 1);
  const int64_t top = Word(data + at + 3);
  const int64_t width = Word(data + at + 5);
  const int64_t height = Word(data + at + 7);
  const uint8_t packed = data[at + 9];
  at += 10;
  std::vector<Rgb> local;
  if (packed & 0x80) {
    const size_t colours = size_t(2) << (packed & 7);
    if (size - at < colours * 3) return Fail("The GIF is incomplete.");
    local.resize(colours);
    for (size_t i = 0; i < colours; ++i) local[i] = Rgb{data[at + 3 * i], data[at + 3 * i + 1], data[at + 3 * i + 2]};
    at += colours * 3;
  }
  if (at >= size) return Fail("The GIF is incomplete.");
  const int32_t minimumCodeSize = data[at++];
  const uint64_t pixelCount = uint64_t(width) * uint64_t(height);

  if (frames_.size() >= size_t(Document::kMaxFrames)) {
    error_ = "The GIF has more pictures than the " + std::to_string(Document::kMaxFrames) +
             " frames a picture can have.";
    return false;
  }
  if (!CheckRoomForFrame()) return false;

  if (palette_.empty()) palette_ = local;
  if (palette_.empty()) {
    // Damaged picture data is the first thing wrong with the image.
    NoSink none;
    if (!DecodeLzw(data, size, at, minimumCodeSize, pixelCount, none))
      return Fail("The GIF's picture data is damaged.");
    return Fail("The GIF has no colours.");
  }
  if (seeThrough_ < 0 && control_.seeThrough >= 0) seeThrough_ = control_.seeThrough;
  const uint8_t fill = uint8_t(seeThrough_ < 0 ? 0 : seeThrough_);
  if (frames_.empty()) {
    screen_.assign(size_t(width_) * size_t(height_), fill);
    unset_.assign(screen_.size(), 0);  // the first fill shows as colour 0, as ImageMagick shows it
  }
  std::vector<uint8_t> before, unsetBefore;
  if (control_.disposal == 3) {
    before = screen_;
    unsetBefore = unset_;
  }

  const std::array<uint8_t, 256> map = ColourMap(local);
  ScreenSink sink(screen_, width_, height_, left, top, width, height, (packed & 0x40) != 0, control_.seeThrough, map,
                  unset_);
  if (!DecodeLzw(data, size, at, minimumCodeSize, pixelCount, sink)) return Fail("The GIF's picture data is damaged.");
  highest_ = std::max({highest_, sink.Highest(), fill});

  frames_.push_back(screen_);
  frameUnset_.push_back(std::find(unset_.begin(), unset_.end(), 1) != unset_.end() ? unset_ : std::vector<uint8_t>{});
  durations_.push_back(control_.delay <= 1 ? 100 : control_.delay * 10);

  if (control_.disposal == 2) {
    const int64_t x1 = std::min<int64_t>(left + width, width_), y1 = std::min<int64_t>(top + height, height_);
    for (int64_t y = top; y < y1; ++y)
      if (left < x1) {
        std::fill(screen_.begin() + y * width_ + left, screen_.begin() + y * width_ + x1, fill);
        std::fill(unset_.begin() + y * width_ + left, unset_.begin() + y * width_ + x1, uint8_t(1));
      }
  } else if (control_.disposal == 3) {
    screen_ = std::move(before);
    unset_ = std::move(unsetBefore);
  }
  control_ = GraphicControl{};
  return true;
}

// Refuses a frame when all of them, with the screen and its copy, would not
// fit in the memory that was free when the first image arrived.
bool GifReading::CheckRoomForFrame() {
  if (!roomKnown_) {
    memoryRoom_ = MemoryRoom(ReadMemoryFacts());
    roomKnown_ = true;
  }
  const uint64_t planes = 2 * uint64_t(frames_.size()) + 6;  // with the planes of pixels left unset
  const std::string refusal =
      MemoryRefusal(planes * uint64_t(width_) * uint64_t(height_), memoryRoom_, "Opening this GIF");
  if (refusal.empty()) return true;
  error_ = refusal;
  return false;
}

// The document colour number of each of the image's colour numbers: the same
// number without a local table or with one equal to the document's palette;
// otherwise the document colour equal to the local colour. A local colour the
// palette lacks is added to it while it has room (an animation whose frames
// each bring their own colours keeps them), and takes the nearest document
// colour once the palette is full. Numbers past the table take the last one's.
std::array<uint8_t, 256> GifReading::ColourMap(const std::vector<Rgb>& local) {
  std::array<uint8_t, 256> map{};
  if (local.empty() || local == palette_) {
    for (int32_t i = 0; i < 256; ++i) map[size_t(i)] = uint8_t(i);
    return map;
  }
  if (local == lastLocal_) return lastMap_;
  for (size_t i = 0; i < 256; ++i) {
    if (i >= local.size()) {
      map[i] = map[local.size() - 1];
      continue;
    }
    const Rgb colour = local[i];
    int32_t best = 0, bestDistance = std::numeric_limits<int32_t>::max();
    for (size_t k = 0; k < palette_.size() && bestDistance > 0; ++k) {
      const int32_t distance = ColourDistance(colour, palette_[k]);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = int32_t(k);
      }
    }
    if (bestDistance > 0 && palette_.size() < 256) {
      best = int32_t(palette_.size());
      palette_.push_back(colour);
    }
    map[i] = uint8_t(best);
  }
  lastLocal_ = local;
  lastMap_ = map;
  return map;
}

// A GIF that names no see-through number shows every pixel it draws, and
// the screen's first fill as colour 0; the places disposal 2 cleared show
// through, as players show them, in a number no other pixel holds: a spare
// entry after the colours, else the first number not used. With every
// number used they keep colour 0.
void GifReading::SeeThroughOnlyWhereUnset() {
  bool anyUnset = false;
  for (const std::vector<uint8_t>& unset : frameUnset_) anyUnset = anyUnset || !unset.empty();
  if (!anyUnset) return;
  if (palette_.size() <= highest_) palette_.resize(size_t(highest_) + 1, Rgb{0, 0, 0});  // numbers past the table
  int32_t spare = -1;
  if (palette_.size() < 256) {
    spare = int32_t(palette_.size());
    palette_.push_back(Rgb{0, 0, 0});
  } else {
    std::array<bool, 256> drawn{};
    for (size_t f = 0; f < frames_.size(); ++f)
      for (size_t i = 0; i < frames_[f].size(); ++i)
        if (frameUnset_[f].empty() || !frameUnset_[f][i]) drawn[frames_[f][i]] = true;
    for (int32_t n = 0; n < 256 && spare < 0; ++n)
      if (!drawn[size_t(n)]) spare = n;
  }
  if (spare < 0) return;
  for (size_t f = 0; f < frames_.size(); ++f)
    for (size_t i = 0; i < frameUnset_[f].size(); ++i)
      if (frameUnset_[f][i]) frames_[f][i] = uint8_t(spare);
  seeThrough_ = spare;
  highest_ = std::max(highest_, uint8_t(spare));
}

std::unique_ptr<Document> GifReading::MakeDocument() {
  screen_ = {};
  unset_ = {};
  if (seeThrough_ < 0) SeeThroughOnlyWhereUnset();
  frameUnset_ = {};
  const std::string name = "GIF " + std::to_string(width_) + " x " + std::to_string(height_);
  std::unique_ptr<Document> doc = NewDocumentForMode(BuiltInSystems()[0], name, width_, height_, 1, 1, 256);
  // Colour numbers past the file's table (an image without a table of its
  // own may use any number its code size allows, and the see-through number
  // any number) get black, so that every number has its colour.
  if (palette_.size() <= highest_) palette_.resize(size_t(highest_) + 1, Rgb{0, 0, 0});
  SetImportedPalette(*doc, palette_);
  doc->seeThrough = uint8_t(seeThrough_ < 0 ? 0 : seeThrough_);
  doc->layers[0].pixels = std::move(frames_[0]);
  doc->frames[0].duration = durations_[0];
  for (size_t i = 1; i < frames_.size(); ++i) {
    const int32_t position = doc->AddFrame(int32_t(i), false);
    if (position < 0) {  // the images were counted against the limit as they came
      error_ = Document::FrameLimitMessage();
      return nullptr;
    }
    doc->SetCurrentFrame(position);
    doc->layers[0].pixels = std::move(frames_[i]);
    doc->frames[size_t(position)].duration = durations_[i];
  }
  doc->SetCurrentFrame(0);
  // A GIF that names no see-through colour (a GIF87a never can) and draws
  // every pixel shows every one.
  if (seeThrough_ < 0) NothingSeeThrough(*doc);
  ++doc->layersVersion;
  ++doc->paletteVersion;
  return doc;
}

}  // namespace
}  // namespace gif

bool DecodeGifLzw(const std::vector<uint8_t>& bytes, size_t& position, int32_t minimumCodeSize, size_t pixelCount,
                  std::vector<uint8_t>& out) {
  out.clear();
  gif::ListSink sink{out};
  return gif::DecodeLzw(bytes.data(), bytes.size(), position, minimumCodeSize, pixelCount, sink);
}

std::unique_ptr<Document> ReadGif(const std::vector<uint8_t>& bytes, std::string& error) {
  try {
    return gif::GifReading(bytes, error).Read();
  } catch (const std::bad_alloc&) {
    error = "There isn't enough memory to open this picture.";
    return nullptr;
  }
}

}  // namespace qrl
