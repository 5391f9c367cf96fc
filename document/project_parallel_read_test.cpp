// The planes of a project read together on the worker pool: the same document
// as reading them one after another, and the same sentences when the file is
// cut short or the disk fails inside a later plane.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "base/worker_pool.h"
#include "document/project_blocks.h"
#include "document/project_file.h"
#include "document/tests/project_samples.h"
#include "document/tests/tilemap_samples.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

constexpr size_t kRunByRun = SIZE_MAX;  // no run is read together

// Several threads even on a small machine, for the length of a test.
class ParallelRead : public ::testing::Test {
 protected:
  void SetUp() override { WorkerPool::OverrideThreadCount(4); }
  void TearDown() override { WorkerPool::OverrideThreadCount(0); }
};

struct Opened {
  std::unique_ptr<Document> doc;
  SavedSessionState state;
  std::string error;
  bool sourceFailed = false;
};

// Reads `bytes` with runs of at least `runBytes` read together, from memory or
// through a source read a window of 512 bytes at a time, whose reads fail once
// `failAfter` bytes have been given.
Opened OpenWith(const std::vector<uint8_t>& bytes, size_t runBytes, bool fromSource,
              size_t failAfter = SIZE_MAX) {
  Opened r;
  r.state.mixerWidth = 9;  // left as it is by a failed read
  testing::MemorySource source(bytes, failAfter);
  std::vector<uint8_t> window;
  ByteReader in = fromSource ? ByteReader(source, bytes.size(), window, 512) : ByteReader(bytes);
  in.parallelRunBytes = runBytes;
  r.doc = ReadProject(in, r.error, &r.state);
  r.sourceFailed = in.SourceFailed();
  return r;
}

struct StatefulSample {
  std::unique_ptr<Document> doc;
  SavedSessionState state;
};

StatefulSample MakeStatefulSample(int32_t w, int32_t h, bool trueColour, int32_t layers, int32_t frames, uint32_t seed) {
  StatefulSample s;
  s.doc = testing::MakeSampleDocument(testing::SampleOptionsOf(w, h, trueColour, layers, frames, seed));
  s.state = testing::MakeSampleState(*s.doc, seed);
  return s;
}

TEST_F(ParallelRead, GivesTheDocumentReadRunByRun) {
  struct Case {
    const char* name;
    StatefulSample sample;
  };
  std::vector<Case> cases;
  cases.push_back({"palette, odd width", MakeStatefulSample(33, 17, false, 6, 7, 1)});
  cases.push_back({"true colour", MakeStatefulSample(19, 23, true, 5, 4, 2)});
  cases.push_back({"one pixel", MakeStatefulSample(1, 1, true, 3, 5, 3)});
  cases.push_back({"32 layers", MakeStatefulSample(16, 9, false, 32, 3, 4)});
  // Every later block, and a reference image kept as a compressed PNG.
  StatefulSample everything = MakeStatefulSample(40, 30, true, 4, 3, 5);
  testing::AddLaterTables(*everything.doc, 5);
  everything.state.map = testing::MakeSampleMapState(testing::MapSampleOptions{}).map;
  cases.push_back({"every block", std::move(everything)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = testing::Write(*c.sample.doc, &c.sample.state);
    const Opened plain = OpenWith(bytes, kRunByRun, false);
    ASSERT_TRUE(plain.doc) << plain.error;
    for (size_t runBytes : {size_t(1), size_t(100)}) {
      for (bool fromSource : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "runs from " << runBytes << (fromSource ? " B, source" : " B"));
        const Opened together = OpenWith(bytes, runBytes, fromSource);
        ASSERT_TRUE(together.doc) << together.error;
        testing::ExpectSameDocument(*plain.doc, *together.doc);
        testing::ExpectSameState(*plain.doc, plain.state, together.state);
        EXPECT_EQ(testing::Write(*together.doc, &together.state), bytes);
      }
    }
  }
}

// Cut anywhere, planes included, or with a disk that stops giving bytes: no
// document, the caller's state untouched, and the sentence of the plain read.
TEST_F(ParallelRead, FailsAsTheRunByRunReadAnywhereInTheFile) {
  const StatefulSample s = MakeStatefulSample(48, 32, true, 4, 3, 6);
  const std::vector<uint8_t> bytes = testing::Write(*s.doc, &s.state);
  for (size_t cut = 0; cut < bytes.size(); cut += 499) {
    SCOPED_TRACE(cut);
    const std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + cut);
    const Opened plain = OpenWith(shorter, kRunByRun, false);
    ASSERT_FALSE(plain.doc);
    ASSERT_TRUE(testing::Messages().count(plain.error)) << plain.error;
    for (bool fromSource : {false, true}) {
      const Opened together = OpenWith(shorter, 1, fromSource);
      EXPECT_FALSE(together.doc);
      EXPECT_EQ(together.error, plain.error);
      EXPECT_EQ(together.state.mixerWidth, 9);
      EXPECT_FALSE(together.sourceFailed);
    }
    const Opened failing = OpenWith(bytes, 1, true, cut);
    EXPECT_FALSE(failing.doc);
    EXPECT_TRUE(failing.sourceFailed);
    EXPECT_EQ(failing.state.mixerWidth, 9);
  }
}

// A frames block cut halfway keeps none of the cels it had noted before the
// cut: no frame is left with an empty one.
TEST_F(ParallelRead, ACutFramesBlockLeavesNoEmptyCels) {
  const auto doc = testing::MakeSampleDocument(testing::SampleOptionsOf(8, 8, true, 3, 4, 9));
  std::vector<uint8_t> block;
  ByteSink sink(block);
  WriteFramesBlock(sink, *doc);
  block.resize(block.size() / 2);
  auto read = testing::MakeSampleDocument(testing::SampleOptionsOf(8, 8, true, 3, 4, 9));
  ByteReader in(block);
  in.parallelRunBytes = 1;
  ReadFramesBlock(in, kProjectVersion, *read);
  EXPECT_FALSE(in.ok);
  for (const Frame& f : read->frames) {
    EXPECT_TRUE(f.cels.empty());
    EXPECT_TRUE(f.rgbaCels.empty());
  }
}

// On disk, planes above the size read together by default.
TEST_F(ParallelRead, ABigFileOnDiskReadsBackAndACutOneSaysWhere) {
  const fs::path path = fs::temp_directory_path() /
                        ("qrl_parallel_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".qrx");
  const StatefulSample s = MakeStatefulSample(640, 480, true, 3, 2, 7);
  ASSERT_GT(size_t(640 * 480), ByteReader::kParallelRun);
  const std::vector<uint8_t> bytes = testing::Write(*s.doc, &s.state);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::string error;
  SavedSessionState state;
  const auto doc = ReadProjectFile(path, error, &state);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(testing::Write(*doc, &state), bytes);

  // Inside the last layer's colours (3 layers of 5 bytes a pixel come first),
  // and inside the last frame's cels.
  const size_t pixels = 640 * 480;
  struct Cut {
    size_t size;
    const char* message;
  };
  // The later cut first, as the file is cut shorter each time.
  for (const Cut& c : {Cut{bytes.size() - 2 * pixels, "The file is damaged (bad stencil or selection)."},
                       Cut{14 * pixels, "The file is damaged or incomplete."}}) {
    SCOPED_TRACE(c.size);
    fs::resize_file(path, c.size);
    const std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + c.size);
    EXPECT_EQ(OpenWith(shorter, kRunByRun, false).error, c.message);
    state.mixerWidth = 9;
    EXPECT_FALSE(ReadProjectFile(path, error, &state));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(state.mixerWidth, 9);
  }
  fs::remove(path);
}

}  // namespace
}  // namespace qrl
