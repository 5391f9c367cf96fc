// Damaged and hostile project files aimed at the first blocks (machine,
// palettes, layers) and the session-state area (stencil, selection, frames,
// mixer, layouts, embedded projects, sprites): cut short at every length,
// bytes changed at random, large values at every offset. Each read ends in
// one of the reader's messages or in a sound document, never in a crash, a
// hang or an allocation the file's own bytes do not justify. The sanitizer
// build runs these too (every test here is named ProjectDamage.*).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <string>

#include "base/plane_memory.h"
#include "document/project_file.h"
#include "document/tests/allocation_watch.h"
#include "document/tests/damage_harness.h"
#include "document/tests/project_old_files.h"
#include "document/tests/project_samples.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

using testing::Dice;

using testing::Messages;

using testing::AllocationWatch;

struct Sample {
  std::vector<uint8_t> bytes;
  size_t layersEnd = 0;  // where the session-state flags byte lies
};

Sample MakeRichFile(bool trueColour) {
  testing::SampleOptions o;
  o.width = 6;
  o.height = 5;
  o.layers = 4;
  o.frames = 3;
  o.trueColour = trueColour;
  o.seed = trueColour ? 41 : 42;
  auto doc = testing::MakeSampleDocument(o);
  SavedSessionState state = testing::MakeSampleState(*doc, 3);
  state.embeddedProjects = {{"5tiles", {'Q', 'O', 'R', 'L', 1, 2}}};
  Sample s;
  s.bytes = testing::Write(*doc, &state);
  // (The stencil bit is always set with a state, so the flags byte differs.)
  s.layersEnd = testing::SessionStateStart(*doc, s.bytes);
  return s;
}

const Sample& RichFile(bool trueColour) {
  static const Sample palette = MakeRichFile(false);
  static const Sample rgba = MakeRichFile(true);
  return trueColour ? rgba : palette;
}

// What every document the reader returns keeps, damaged input or not.
void ExpectSoundDocument(const Document& d, const SavedSessionState& s) {
  ASSERT_GE(d.width, 1);
  ASSERT_GE(d.height, 1);
  ASSERT_LE(d.width, Document::kMaxSide);
  ASSERT_LE(d.height, Document::kMaxSide);
  ASSERT_GE(d.palettes.size(), 1u);
  ASSERT_LE(d.palettes.size(), Document::kMaxPalettes);
  for (const Palette& p : d.palettes) {
    EXPECT_EQ(p.colours.size(), d.palettes[0].colours.size());
    EXPECT_GE(p.colours.size(), 1u);
    EXPECT_LE(p.colours.size(), Palette::kMaxColours);
    EXPECT_LE(p.bank.size(), Palette::kMaxBankColours);
    EXPECT_LE(p.cycles.size(), 256u);
    for (const CycleRange& c : p.cycles) {
      EXPECT_LE(c.kind, 3);
      EXPECT_GE(c.rateHz, 1);
      EXPECT_GE(c.hueSteps, 2);
      EXPECT_LE(c.slots.size(), 256u);
      EXPECT_LE(c.colours.size(), 256u);
    }
  }
  ASSERT_GE(d.layers.size(), 1u);
  ASSERT_LE(d.layers.size(), size_t(Document::kMaxLayers));
  for (size_t i = 0; i < d.layers.size(); ++i) {
    const Layer& l = d.layers[i];
    EXPECT_EQ(l.id, int32_t(i + 1));
    EXPECT_EQ(l.pixels.size(), d.PixelCount());
    EXPECT_EQ(l.rgba.size(), d.IsTrueColour() ? d.PixelCount() : 0u);
    for (const LayerObject& o : l.objects) {
      EXPECT_LE(o.kind, 2);
      EXPECT_LE(o.align, 2);
      EXPECT_GE(o.scale, 1);
      EXPECT_TRUE(std::isfinite(o.zoom));
    }
    if (l.kind == LayerKind::Adjustment && !l.adjustment.lutdata.empty()) {
      EXPECT_TRUE(l.adjustment.HasLut());
    }
  }
  EXPECT_GE(d.currentLayer, 0);
  EXPECT_LT(d.currentLayer, int32_t(d.layers.size()));
  ASSERT_GE(d.frames.size(), 1u);
  EXPECT_LE(d.frames.size(), 4096u);
  EXPECT_GE(d.currentFrame, 0);
  EXPECT_LT(d.currentFrame, int32_t(d.frames.size()));
  for (const Frame& f : d.frames) {
    for (const auto& [id, cel] : f.cels) EXPECT_EQ(cel.size(), d.PixelCount());
    for (const auto& [id, cel] : f.rgbaCels) EXPECT_EQ(cel.size(), d.PixelCount());
    EXPECT_LE(f.palette.size(), 256u);
  }
  EXPECT_GE(d.sprites.frameRate, 1);
  EXPECT_LE(d.sprites.frameRate, 1000);
  for (const Sprite& sp : d.sprites.sprites) {
    const int32_t cels = int32_t(sp.cels.size());
    for (const Cel& c : sp.cels) {
      EXPECT_GE(c.w, 1);
      EXPECT_GE(c.h, 1);
      EXPECT_GE(c.nineRight, 0);
    }
    for (const Pose& p : sp.poses)
      for (const PosePiece& piece : p.pieces) EXPECT_TRUE(piece.cel == 0 || piece.cel < cels);
    for (const Animation& a : sp.animations) {
      EXPECT_LE(uint8_t(a.loop), 2);
      for (const AnimationStep& step : a.steps) {
        EXPECT_TRUE(step.cel == 0 || step.cel < cels);
        EXPECT_LT(step.pose, int32_t(sp.poses.size()));
        EXPECT_GE(step.frames, 1);
      }
    }
  }
  // The saved state.
  if (!s.selection.Empty()) {
    EXPECT_GE(s.selection.bounds.x0, 0);
    EXPECT_GE(s.selection.bounds.y0, 0);
    EXPECT_LT(s.selection.bounds.x1, d.width);
    EXPECT_LT(s.selection.bounds.y1, d.height);
    EXPECT_EQ(s.selection.mask.size(),
              size_t(s.selection.bounds.Width()) * size_t(s.selection.bounds.Height()));
  }
  for (const ViewLayout& v : s.viewLayouts) {
    EXPECT_GE(v.zoom, 0);
    EXPECT_LT(v.zoom, ViewLayout::kZoomLevels);
    EXPECT_GE(v.paletteSet, 0);
    EXPECT_LT(v.paletteSet, int32_t(d.palettes.size()));
    for (int32_t id : v.hiddenLayers) EXPECT_GE(d.FindLayer(id), 0);
  }
  EXPECT_EQ(s.mixerColours.size(), size_t(s.mixerWidth) * size_t(s.mixerHeight));
  EXPECT_LE(s.mixerSetting, 2);
}

// Reads damaged bytes: a known message, or a sound document that (when
// `rewrite`) writes and reads back as itself. Returns the largest
// allocation of the read.
size_t ReadDamaged(const std::vector<uint8_t>& bytes, const std::string& what,
                   bool rewrite = true) {
  SCOPED_TRACE(what);
  const testing::DamagedRead read = testing::ReadDamagedBytes(bytes);
  if (!read.doc) return read.largest;
  ExpectSoundDocument(*read.doc, read.state);
  if (!rewrite) return read.largest;
  const auto again = testing::Write(*read.doc, &read.state);
  SavedSessionState stateAgain;
  std::string error;
  const auto back = ReadProject(again, error, &stateAgain);
  EXPECT_TRUE(back) << "a document read from damaged bytes wrote a file that reads as: " << error;
  if (back) {
    EXPECT_TRUE(testing::Write(*back, &stateAgain) == again);
  }
  return read.largest;
}

TEST(ProjectDamage, TheRichSamplesReadWhole) {
  for (bool trueColour : {false, true}) {
    const Sample& s = RichFile(trueColour);
    std::string error;
    ASSERT_TRUE(ReadProject(s.bytes, error)) << error;
    ASSERT_GT(s.layersEnd, 8u);
    ASSERT_LT(s.layersEnd, s.bytes.size());
  }
}

TEST(ProjectDamage, EveryCutOfARichFileEndsInItsMessage) {
  for (bool trueColour : {false, true}) {
    const Sample& s = RichFile(trueColour);
    for (size_t n = 0; n < s.bytes.size(); ++n) {
      const std::vector<uint8_t> cut(s.bytes.begin(), s.bytes.begin() + ptrdiff_t(n));
      std::string error;
      SavedSessionState state;
      state.mixerWidth = 9;
      ASSERT_FALSE(ReadProject(cut, error, &state)) << "cut at " << n;
      ASSERT_EQ(Messages().count(error), 1u) << "cut at " << n << ": " << error;
      if (n >= s.layersEnd) {
        ASSERT_EQ(error, "The file is damaged (bad stencil or selection).") << n;
      } else if (n >= 8) {
        ASSERT_NE(error, "The file is damaged (bad stencil or selection).") << n;
      }
      ASSERT_EQ(state.mixerWidth, 9) << "a failed read changed the caller's state";
    }
  }
}

TEST(ProjectDamage, RandomByteChangesInTheFirstBlocksGiveAMessageOrASoundDocument) {
  Dice d(7001);
  for (int round = 0; round < 4000; ++round) {
    const Sample& s = RichFile(round % 2 == 1);
    std::vector<uint8_t> bad = s.bytes;
    const int changes = d.In(1, 4);
    for (int k = 0; k < changes; ++k) {
      // Aimed at the first blocks and the session state, where these blocks
      // live (the later blocks have damage tests of their own).
      const size_t end = std::min(bad.size(), s.layersEnd + 600);
      const size_t at = d.Next() % end;
      bad[at] = d.Coin() ? uint8_t(bad[at] ^ (1u << d.In(0, 7))) : d.Byte();
    }
    // Every fourth sound result is also written and read again (writing
    // reserves a megabyte, which the sanitizer build makes slow).
    ReadDamaged(bad, "round " + std::to_string(round), round % 4 == 0);
    if (HasFatalFailure()) return;
  }
}

TEST(ProjectDamage, LargeValuesAtEveryOffsetStayWithinTheFile) {
  // Every 16- and 32-bit field, in turn, set to its largest value: each
  // count, length and size must be bounded by the bytes left before anything
  // is made of it. Records read from a count take a few dozen bytes each in
  // memory for the handful they take in the file, so the largest allocation
  // may exceed the file, but only by such a factor.
  for (bool trueColour : {false, true}) {
    const Sample& s = RichFile(trueColour);
    const size_t limit = 64 * s.bytes.size();
    size_t largest = 0;
    for (size_t at = 0; at + 4 <= s.bytes.size(); ++at) {
      for (const uint8_t top : {uint8_t(0xFF), uint8_t(0x7F)}) {
        const size_t wide =
            ReadDamaged(testing::Overwritten(s.bytes, at, {0xFF, 0xFF, 0xFF, top}), "u32 at " + std::to_string(at), false);
        ASSERT_LE(wide, limit) << "u32 at " << at;
        const size_t narrow =
            ReadDamaged(testing::Overwritten(s.bytes, at, {0xFF, top}), "u16 at " + std::to_string(at), false);
        ASSERT_LE(narrow, limit) << "u16 at " << at;
        largest = std::max({largest, wide, narrow});
        if (HasFatalFailure()) return;
      }
    }
    RecordProperty(trueColour ? "largest_rgba" : "largest_palette", std::to_string(largest));
    RecordProperty(trueColour ? "file_rgba" : "file_palette", std::to_string(s.bytes.size()));
  }
}

TEST(ProjectDamage, AHugeCanvasInATinyFileIsNeverMade) {
  // A header that claims 32 layers of 8192 x 8192 pixels with a few bytes
  // after it: refused before the picture is allocated.
  testing::OldFile f;
  f.width = 8192;
  f.height = 8192;
  std::vector<uint8_t> bytes = f.UpToPalettes();
  PutU16(bytes, 32);
  PutU16(bytes, 0);
  bytes.resize(bytes.size() + 1000, 1);
  AllocationWatch watch;
  std::string error;
  EXPECT_FALSE(ReadProject(bytes, error));
  EXPECT_EQ(error, "The file is damaged or incomplete.");
  EXPECT_LT(watch.Largest(), size_t(64 * 1024));
}

TEST(ProjectDamage, HugeCountsInTinyFilesAllocateNothingBig) {
  // A one-pixel picture followed by session sub-blocks whose counts claim far
  // more than the file holds.
  const auto doc = testing::BlankPicture(1, 1);
  const SavedSessionState none;
  const auto plain = testing::Write(*doc);
  const auto withState = testing::Write(*doc, &none);
  const size_t layersEnd = testing::SessionStateStart(*doc, withState);
  const std::vector<uint8_t> base(plain.begin(), plain.begin() + ptrdiff_t(layersEnd));
  struct Case {
    const char* what;
    uint8_t flags;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"frames", 8, {0x00, 0x10, 0x00, 0x00}},             // 4096 frames, no durations
      {"mixer", 128, {0xFF, 0xFF, 0xFF, 0x00, 0x02}},      // 65535 x 255 colours
      {"layouts", 64, {0xFF, 0xFF, 0, 0}},                 // 65535 layouts
      {"embedded", 32, {0x01, 0x00, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},  // 2 GiB project
      {"sprites", 16, {50, 0, 0, 0, 0, 0, 0xFF, 0xFF}},   // 65535 sprites
      {"selection", 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = base;
    bytes.push_back(c.flags);
    bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
    AllocationWatch watch;
    std::string error;
    SavedSessionState state;
    EXPECT_FALSE(ReadProject(bytes, error, &state)) << c.what;
    EXPECT_LT(watch.Largest(), size_t(64 * 1024)) << c.what;
    EXPECT_EQ(error, "The file is damaged (bad stencil or selection).") << c.what;
  }
}

// What a read of damaged bytes ends in: its message, or the file that the
// document it gave writes.
std::string Outcome(const std::unique_ptr<Document>& doc, const std::string& error,
                    const SavedSessionState& state) {
  if (!doc) return "message: " + error;
  const auto bytes = testing::Write(*doc, &state);
  return std::string(bytes.begin(), bytes.end());
}

// A file read a window at a time (as one on disk is) ends exactly as the
// same bytes read whole: cut anywhere, bytes changed, large values anywhere.
// Windows of a few bytes put their edges inside every field.
TEST(ProjectDamage, ReadingThroughASmallWindowEndsAsReadingTheWholeFile) {
  Dice d(7002);
  for (bool trueColour : {false, true}) {
    const Sample& s = RichFile(trueColour);
    std::vector<std::vector<uint8_t>> files;
    for (size_t n = 0; n < s.bytes.size(); n += 7) files.emplace_back(s.bytes.begin(), s.bytes.begin() + ptrdiff_t(n));
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> bad = s.bytes;
      for (int k = d.In(1, 4); k > 0; --k) bad[d.Next() % bad.size()] = d.Byte();
      files.push_back(std::move(bad));
    }
    for (size_t at = 0; at + 4 <= s.bytes.size(); at += 5)
      files.push_back(testing::Overwritten(s.bytes, at, {0xFF, 0xFF, 0xFF, 0xFF}));
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE("file " + std::to_string(i));
      const auto& bytes = files[i];
      std::string wholeError, windowError;
      SavedSessionState wholeState, windowState;
      const auto whole = ReadProject(bytes, wholeError, &wholeState);
      const size_t window = size_t(d.In(2, 40));
      size_t largest = 0;
      std::unique_ptr<Document> windowed;
      {
        AllocationWatch watch;
        windowed = testing::ReadThroughWindow(bytes, window, windowError, &windowState);
        largest = watch.Largest();
      }
      ASSERT_EQ(Outcome(windowed, windowError, windowState), Outcome(whole, wholeError, wholeState))
          << "window " << window;
      ASSERT_LE(largest, 64 * std::max<size_t>(bytes.size(), 1));
    }
  }
}

// Files on disk: a huge canvas claimed by a tiny file, and a rich file cut
// short, read within the file's own size and with the reader's messages.
TEST(ProjectDamage, AFileOnDiskIsReadWithinItsOwnSize) {
  testing::OldFile f;
  f.width = 8192;
  f.height = 8192;
  std::vector<uint8_t> huge = f.UpToPalettes();
  PutU16(huge, 32);
  PutU16(huge, 0);
  huge.resize(huge.size() + 1000, 1);
  const Sample& rich = RichFile(true);
  const std::vector<uint8_t> cut(rich.bytes.begin(), rich.bytes.end() - 3);
  struct Case {
    const char* what;
    const std::vector<uint8_t>& bytes;
    const char* message;
  } cases[] = {
      {"huge canvas", huge, "The file is damaged or incomplete."},
      {"cut short", cut, "The file is damaged (bad stencil or selection)."},
  };
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("qrl_damage_" + std::to_string(::getpid()) + ".qrx");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream file(path, std::ios::binary);
      file.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    }
    std::string error;
    AllocationWatch watch;
    EXPECT_FALSE(ReadProjectFile(path, error));
    EXPECT_EQ(error, c.message);
    EXPECT_LE(watch.Largest(), std::max<size_t>(c.bytes.size(), size_t(64 * 1024)));
  }
  std::filesystem::remove(path);
}

TEST(ProjectDamage, EveryStringCountAboveTheBytesLeftFailsCleanly) {
  // A count one past the bytes that follow fails; the same count with the
  // bytes there reads, whatever its size.
  for (uint32_t n : {0u, 1u, 4096u, 4097u, 100000u}) {
    std::vector<uint8_t> bytes;
    PutU32(bytes, n);
    bytes.resize(bytes.size() + n, 'x');
    ByteReader whole(bytes);
    EXPECT_EQ(whole.String().size(), n);
    EXPECT_TRUE(whole.ok);
    if (n == 0) continue;
    bytes.pop_back();
    ByteReader cut(bytes);
    const std::string s = cut.String();
    EXPECT_FALSE(cut.ok);
    EXPECT_TRUE(s.empty());
  }
}

}  // namespace
}  // namespace qrl
