// Project files on disk: the bytes a save writes, checked against the bytes
// the earlier whole-file writer made for the same documents; opening files,
// and what both keep in memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/project_file.h"
#include "platform/safe_file.h"
#include "platform/tests/file_size_limit.h"
#include "document/tests/allocation_watch.h"
#include "document/tests/project_samples.h"
#include "document/tests/tilemap_samples.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;
using testing::MakeSampleDocument;
using testing::SampleOptions;

// FNV-1a, 64 bits: enough to tell two files apart in a fixture table.
uint64_t Fnv64(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

struct Saved {
  std::unique_ptr<Document> doc;
  std::unique_ptr<SavedSessionState> state;  // null: saved without one
};

Saved Sample(int32_t w, int32_t h, bool trueColour, int32_t layers, int32_t frames, uint32_t seed,
             bool withState) {
  Saved s;
  s.doc = MakeSampleDocument(testing::SampleOptionsOf(w, h, trueColour, layers, frames, seed));
  if (withState) s.state = std::make_unique<SavedSessionState>(testing::MakeSampleState(*s.doc, seed));
  return s;
}

// Every block of the file: later tables, a tile map with its layers and an
// embedded project. Reference images are left out: they are kept as PNG
// files, whose bytes are the PNG encoder's (their round trip is tested with
// the later blocks).
Saved Everything(bool trueColour) {
  SampleOptions o;
  o.trueColour = trueColour;
  o.seed = trueColour ? 21 : 22;
  Saved s;
  s.doc = MakeSampleDocument(o);
  testing::AddLaterTables(*s.doc, o.seed);
  s.doc->references.clear();
  s.state = std::make_unique<SavedSessionState>(testing::MakeSampleState(*s.doc, 3));
  const SavedSessionState map = testing::MakeSampleMapState(testing::MapSampleOptions{});
  s.state->map = map.map;
  SampleOptions small;
  small.seed = 5;
  s.state->embeddedProjects = {{"12tiles", testing::Write(*MakeSampleDocument(small))}};
  return s;
}

struct FixtureCase {
  const char* name;
  std::function<Saved()> make;
  size_t size;    // of the file the earlier writer made
  uint64_t hash;  // Fnv64 of that file
};

const std::vector<FixtureCase>& Fixtures() {
  static const std::vector<FixtureCase> cases = {
      {"palette", [] { return Sample(24, 17, false, 5, 3, 1, true); }, 8449, 0x9073c994d0745685ull},
      {"true colour", [] { return Sample(19, 23, true, 5, 3, 2, true); }, 33340, 0x6282f6aa21a86e66ull},
      {"many layers, no state", [] { return Sample(8, 8, false, 32, 2, 3, false); }, 7376, 0x97fc95cd62f9816dull},
      {"everything, palette", [] { return Everything(false); }, 26048, 0x93eb6634bc968a0cull},
      {"everything, true colour", [] { return Everything(true); }, 48913, 0xcd9d470daa32ef13ull},
      {"large true colour", [] { return Sample(700, 500, true, 4, 3, 9, true); }, 19296127, 0xd4db4fd4f09b1e02ull},
  };
  return cases;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Streams the file through a sink of `chunk` bytes.
std::vector<uint8_t> Streamed(const Saved& s, size_t chunk) {
  std::vector<uint8_t> file, buffer;
  ByteSink sink(buffer, [&](const uint8_t* data, size_t n) {
    file.insert(file.end(), data, data + n);
    return true;
  }, chunk);
  WriteProject(*s.doc, sink, s.state.get());
  EXPECT_TRUE(sink.Finish());
  EXPECT_EQ(sink.Size(), file.size());
  return file;
}

class ProjectSave : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("qrl_project_save_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// In memory, streamed in runs of any length, and saved to disk: the very
// bytes the earlier writer made.
TEST_F(ProjectSave, EveryWayOfWritingMakesTheSameBytesAsBefore) {
  for (const FixtureCase& c : Fixtures()) {
    SCOPED_TRACE(c.name);
    const Saved s = c.make();
    const auto bytes = testing::Write(*s.doc, s.state.get());
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(Fnv64(bytes), c.hash) << std::hex << Fnv64(bytes);
    const bool large = bytes.size() > 1000000;
    for (size_t chunk : {size_t(1), size_t(7), size_t(4096), size_t(1) << 20}) {
      if (large && chunk < 4096) continue;
      SCOPED_TRACE("runs of " + std::to_string(chunk));
      EXPECT_TRUE(Streamed(s, chunk) == bytes);
    }
    std::string error;
    const fs::path path = dir / "saved.qrx";
    ASSERT_TRUE(SaveProjectFile(path, *s.doc, error, s.state.get())) << error;
    EXPECT_TRUE(FileBytes(path) == bytes);
    EXPECT_FALSE(fs::exists(dir / "saved.qrx.tmp"));
  }
}

// Opening from disk reads what reading the bytes whole reads: a document
// that writes the same file again, with its saved state.
TEST_F(ProjectSave, OpeningAFileReadsWhatItsBytesHold) {
  for (const FixtureCase& c : Fixtures()) {
    SCOPED_TRACE(c.name);
    const Saved s = c.make();
    const auto bytes = testing::Write(*s.doc, s.state.get());
    std::string error;
    const fs::path path = dir / "open.qrx";
    ASSERT_TRUE(SaveProjectFile(path, *s.doc, error, s.state.get())) << error;
    SavedSessionState state;
    const auto doc = ReadProjectFile(path, error, &state);
    ASSERT_TRUE(doc) << error;
    testing::ExpectSameDocument(*s.doc, *doc);
    EXPECT_FALSE(doc->changed);
    EXPECT_TRUE(testing::Write(*doc, s.state ? &state : nullptr) == bytes);
    // Windows of every size down to two bytes read the same.
    for (size_t window : {size_t(2), size_t(3), size_t(64), size_t(5000), size_t(1) << 20}) {
      SCOPED_TRACE("window " + std::to_string(window));
      SavedSessionState windowState;
      const auto windowed = testing::ReadThroughWindow(bytes, window, error, &windowState);
      ASSERT_TRUE(windowed) << error;
      EXPECT_TRUE(testing::Write(*windowed, s.state ? &windowState : nullptr) == bytes);
    }
  }
}

// The largest allocation of a save is a working buffer, of an open one plane
// (not a copy of the whole file, which both made before).
TEST_F(ProjectSave, NeitherSavingNorOpeningHoldsTheWholeFileInMemory) {
  const Saved s = Sample(700, 500, true, 4, 3, 9, true);
  const size_t file = testing::Write(*s.doc, s.state.get()).size();
  const size_t plane = s.doc->PixelCount() * 4;
  const fs::path path = dir / "big.qrx";
  std::string error;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first" : "second");
    size_t saving = 0, opening = 0;
    {
      testing::AllocationWatch watch;
      ASSERT_TRUE(SaveProjectFile(path, *s.doc, error, s.state.get())) << error;
      saving = watch.Largest();
    }
    {
      testing::AllocationWatch watch;
      ASSERT_TRUE(ReadProjectFile(path, error)) << error;
      opening = watch.Largest();
    }
    EXPECT_LE(saving, ByteReader::kWindow + 4096) << "of a file of " << file;
    EXPECT_LE(opening, std::max(plane, ByteReader::kWindow) + 4096) << "of a file of " << file;
  }
}

// Reference images are kept as PNG files, encoded once and reused by later
// saves while they stay the same: a change of their pixels or size, which
// leaves their serial as it was, is saved anew.
TEST_F(ProjectSave, AChangedReferenceImageIsSavedAnew) {
  const Saved s = Sample(6, 5, false, 3, 1, 12, false);
  ReferenceImage r;
  r.name = "sketch";
  r.width = 3;
  r.height = 2;
  r.pixels.assign(24, 200);
  r.serial = NextSerial();
  s.doc->references = {r};
  const fs::path path = dir / "refs.qrx";
  auto savedPixels = [&] {
    std::string error;
    EXPECT_TRUE(SaveProjectFile(path, *s.doc, error)) << error;
    const auto back = ReadProjectFile(path, error);
    EXPECT_TRUE(back && back->references.size() == 1) << error;
    return back && back->references.size() == 1 ? back->references[0].pixels : std::vector<uint8_t>{};
  };
  EXPECT_EQ(savedPixels(), r.pixels);
  EXPECT_EQ(savedPixels(), r.pixels);
  s.doc->references[0].pixels[5] = 7;
  EXPECT_EQ(savedPixels(), s.doc->references[0].pixels);
  s.doc->references[0].width = 2;
  s.doc->references[0].height = 3;
  EXPECT_EQ(savedPixels(), s.doc->references[0].pixels);
}

TEST_F(ProjectSave, OpeningWhatIsNotAReadableFileSaysSo) {
  const fs::path fifo = dir / "pipe.qrx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir / "folder.qrx";
  fs::create_directories(folder);
  struct Case {
    fs::path path;
    const char* message;
  };
  for (const Case& c : {Case{dir / "missing.qrx", "Could not open the file."},
                        Case{folder, "Could not open the file."},
                        Case{fifo, "Could not open the file. It is a pipe or a device, not a file."}}) {
    SCOPED_TRACE(c.path.filename().string());
    std::string error;
    SavedSessionState state;
    state.mixerWidth = 9;
    EXPECT_FALSE(ReadProjectFile(c.path, error, &state));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(state.mixerWidth, 9);
  }
  { std::ofstream(dir / "empty.qrx", std::ios::binary); }
  std::string error;
  EXPECT_FALSE(ReadProjectFile(dir / "empty.qrx", error));
  EXPECT_EQ(error, "This is not a Quorel file.");
}

// A source that stops giving bytes ends the read as a failure of the disk,
// wherever it stops, and leaves the caller's state alone.
TEST_F(ProjectSave, ADiskThatFailsMidwayIsNotTakenForDamage) {
  const Saved s = Everything(true);
  const auto bytes = testing::Write(*s.doc, s.state.get());
  for (size_t after = 0; after < bytes.size(); after += 997) {
    SCOPED_TRACE(after);
    testing::MemorySource source(bytes, after);
    std::vector<uint8_t> window;
    ByteReader in(source, bytes.size(), window, 256);
    std::string error;
    SavedSessionState state;
    state.mixerWidth = 9;
    EXPECT_FALSE(ReadProject(in, error, &state));
    EXPECT_TRUE(in.SourceFailed());
    EXPECT_EQ(state.mixerWidth, 9);
  }
}

// A file-size limit makes the writes fail the way a full disk does: the old
// file stays whole, no temporary file is left, and the save stops handing
// bytes to the disk at the first failure.
TEST_F(ProjectSave, AFailedSaveKeepsTheOldFile) {
  const Saved s = Sample(300, 200, true, 3, 2, 4, true);
  const fs::path path = dir / "kept.qrx";
  { std::ofstream(path, std::ios::binary) << "old content"; }
  std::string error;
  bool ok = true;
  ASSERT_NO_FATAL_FAILURE(
      test::WithFileSizeLimit(100000, [&] { ok = SaveProjectFile(path, *s.doc, error, s.state.get()); }));
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "Could not write the file. The disk may be full.");
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old content");
  EXPECT_FALSE(fs::exists(dir / "kept.qrx.tmp"));

  // Runs after a failed one are refused without reaching the disk.
  int offered = 0;
  EXPECT_FALSE(WriteFileSafely(
      dir / "runs.bin",
      [&](const WriteRun& write) {
        for (int i = 0; i < 3; ++i) offered += write(nullptr, size_t(1) << 40) ? 10 : 1;
      },
      error));
  EXPECT_EQ(offered, 3);
  EXPECT_EQ(error, "Could not write the file. The disk may be full.");
}

}  // namespace
}  // namespace qrl
