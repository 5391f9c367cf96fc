// A true-colour picture holds no colour-number plane and no preview plane
// until something needs them. Every operation that reads those planes must
// give what it gave when they were there as zeros: each case below runs on
// the lazy picture and on a twin whose planes are made up front, and the two
// results must match byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "document/colour_modes.h"
#include "document/document.h"
#include "document/merge_down.h"
#include "document/picture_import.h"
#include "document/project_file.h"
#include "document/undo_stack.h"
#include "formats/file_kinds.h"
#include "formats/open_file.h"
#include "machines/builtin_systems.h"
#include "paint/brush.h"
#include "paint/colour_spans.h"

namespace qrl {
namespace {

// A 7 x 5 picture (odd sizes) of many colours, some half transparent, with
// a second layer and a second frame that was visited, so that stored cels
// exist for both layers.
std::unique_ptr<Document> LazyFixture() {
  constexpr int32_t w = 7, h = 5;
  std::vector<uint32_t> rgba(size_t(w) * h);
  for (size_t i = 0; i < rgba.size(); ++i)
    rgba[i] = uint32_t(i * 37 + 11) | uint32_t(i * 91 % 256) << 8 | uint32_t(255 - i * 5) << 16 |
              uint32_t(i % 4 == 0 ? 0x80 : 0xFF) << 24;
  ScreenMode mode;
  mode.width = w;
  mode.height = h;
  auto d = MakeTrueColourDocument(BuiltInSystems()[0], mode, std::move(rgba));
  const int32_t top = d->AddLayer("Top");
  for (size_t i = 0; i < d->PixelCount(); i += 3) d->layers[size_t(top)].rgba[i] = 0xFF102030u + uint32_t(i);
  d->layers[size_t(top)].blend = BlendMode::Multiply;
  d->AddFrame(1, true);
  d->SetCurrentFrame(1);
  d->layers[0].rgba[4] = 0xFF00FF00u;
  d->SetCurrentFrame(0);
  return d;
}

// The same picture as it was held before: every plane made, as zeros.
std::unique_ptr<Document> EagerTwin(const Document& lazy) {
  auto d = std::make_unique<Document>(lazy);
  d->MakeAbsentNumbers();
  d->preview.assign(d->PixelCount(), 0);
  return d;
}

std::vector<uint8_t> ProjectBytes(const Document& d) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(WriteProject(d, bytes, error)) << error;
  return bytes;
}

std::vector<uint8_t> PngBytes(const Document& d, const char* name) {
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / name;
  std::string error;
  EXPECT_TRUE(d.EncodePng(file, true, 0, 0xFFFFFFFFu, error)) << error;
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool PlanesAbsent(const Document& d) {
  for (const Layer& l : d.layers)
    if (!l.pixels.empty()) return false;
  for (const Frame& f : d.frames)
    for (const auto& [id, cel] : f.cels)
      if (!cel.empty()) return false;
  return d.preview.empty();
}

TEST(TrueColourPlanes, OpenedAndMadePicturesHoldNoPlanesUntilUsed) {
  auto d = LazyFixture();
  EXPECT_TRUE(d->IsTrueColour());
  EXPECT_TRUE(PlanesAbsent(*d)) << "made, a layer added, a frame copied and visited";
  d->SetCurrentFrame(1);
  EXPECT_TRUE(PlanesAbsent(*d));
  d->SetCurrentFrame(0);

  // A photo opened from a PNG file the way the program opens it.
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "lazy_open.png";
  std::string error;
  ASSERT_TRUE(d->EncodePng(file, true, 0, 1u, error)) << error;
  const bool kept = PictureImport().keepTrueColour;
  PictureImport().keepTrueColour = true;
  RegisterCanvasFileKinds();
  auto opened = OpenDocumentFile(file, error, nullptr, nullptr);
  PictureImport().keepTrueColour = kept;
  ASSERT_TRUE(opened) << error;
  ASSERT_TRUE(opened->IsTrueColour());
  EXPECT_EQ(opened->layers[0].rgba, d->FlattenCurrentFrameRgba(1u));
  EXPECT_TRUE(PlanesAbsent(*opened));

  // A project reopened gives up its planes of zeros and saves the same bytes.
  const std::vector<uint8_t> saved = ProjectBytes(*d);
  const std::filesystem::path project = std::filesystem::path(::testing::TempDir()) / "lazy_open.qrx";
  std::ofstream(project, std::ios::binary).write(reinterpret_cast<const char*>(saved.data()), std::streamsize(saved.size()));
  auto reopened = OpenDocumentFile(project, error, nullptr, nullptr);
  ASSERT_TRUE(reopened) << error;
  EXPECT_TRUE(PlanesAbsent(*reopened));
  EXPECT_EQ(ProjectBytes(*reopened), saved);

  // Painting colours makes no plane; a preview stroke makes the preview
  // plane only, and a see-through number other than zero makes the colour
  // numbers it must now tell apart.
  UndoStack undo;
  undo.BeginStroke(*opened, "Paint");
  ASSERT_TRUE(FillColourSpans(*opened, undo, {ColourSpan{2, 1, 3, int32_t(0xFF0000FFu)}}));
  undo.EndStroke(*opened);
  EXPECT_TRUE(PlanesAbsent(*opened));
  opened->FillPreviewRgbaSpan(1, 0, 2, 0xFFFFFFFFu);
  EXPECT_TRUE(opened->preview.empty());
  opened->FillPreviewSpan(1, 0, 2, 3);
  EXPECT_EQ(opened->preview.size(), opened->PixelCount());
  EXPECT_TRUE(opened->layers[0].pixels.empty());
  opened->SetSeeThrough(4);
  EXPECT_EQ(opened->layers[0].pixels, std::vector<uint8_t>(opened->PixelCount(), 0));
  const int32_t added = opened->AddLayer("");
  EXPECT_EQ(opened->layers[size_t(added)].pixels, std::vector<uint8_t>(opened->PixelCount(), 4));
}

// Each operation, then what it leaves or gives as bytes.
struct LazyCase {
  const char* name;
  std::function<std::vector<uint8_t>(Document&)> run;
};

template <class T>
std::vector<uint8_t> AsBytes(const std::vector<T>& v) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(v.data());
  return std::vector<uint8_t>(p, p + v.size() * sizeof(T));
}

// Everything a picture holds that the operations may change, frames included.
std::vector<uint8_t> Held(const Document& d) {
  std::vector<uint8_t> out = ProjectBytes(d);
  for (int32_t f = 0; f < d.FrameCount(); ++f) {
    const auto rgba = AsBytes(d.FlattenFrameRgba(f, 0xFFFFFFFFu));
    const auto numbers = d.FlattenFrame(f, 0xFFFFFFFFu);
    out.insert(out.end(), rgba.begin(), rgba.end());
    out.insert(out.end(), numbers.begin(), numbers.end());
  }
  return out;
}

TEST(TrueColourPlanes, EveryReaderGivesWhatTheMadePlanesGave) {
  const LazyCase cases[] = {
      {"flatten", [](Document& d) { return Held(d); }},
      {"save PNG", [](Document& d) { return PngBytes(d, "lazy_case.png"); }},
      {"undo of a paint step",
       [](Document& d) {
         UndoStack undo;
         undo.BeginStroke(d, "Paint");
         FillColourSpans(d, undo, {ColourSpan{1, 0, 6, int32_t(0xFF445566u)}, ColourSpan{4, 5, 9, 0}});
         undo.EndStroke(d);
         std::vector<uint8_t> out = Held(d);
         EXPECT_TRUE(undo.Undo());
         const auto back = Held(d);
         out.insert(out.end(), back.begin(), back.end());
         return out;
       }},
      {"to a palette picture",
       [](Document& d) {
         std::string error;
         EXPECT_TRUE(ToPalette(d, 16, error)) << error;
         return Held(d);
       }},
      {"merge down",
       [](Document& d) {
         std::string error;
         EXPECT_TRUE(MergeDown(d, 1, error)) << error;
         return Held(d);
       }},
      {"resize",
       [](Document& d) {
         std::string error;
         EXPECT_TRUE(d.Resize(ResizeKind::Nearest, 11, 3, error)) << error;
         return Held(d);
       }},
      {"copy and paste a region",
       [](Document& d) {
         const Brush picked = Brush::PickUp(d, 1, IntRect{1, 1, 4, 3});
         std::vector<ColourSpan> spans;
         picked.Stamp(4, 2, 0, true, spans);
         UndoStack undo;
         undo.BeginStroke(d, "Paste");
         FillColourSpans(d, undo, spans);
         undo.EndStroke(d);
         std::vector<uint8_t> out = AsBytes(picked.pixels);
         const auto held = Held(d);
         out.insert(out.end(), held.begin(), held.end());
         return out;
       }},
      {"new frame then back",
       [](Document& d) {
         d.SetCurrentFrame(d.AddFrame(2, false));
         d.SetCurrentFrame(0);
         return Held(d);
       }},
  };
  for (const LazyCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto lazy = LazyFixture();
    auto eager = EagerTwin(*lazy);
    ASSERT_TRUE(PlanesAbsent(*lazy));
    EXPECT_EQ(c.run(*lazy), c.run(*eager));
  }
}

// A see-through number other than zero, reached with planes still unmade,
// makes them as zeros first: the saved bytes stay those of made planes.
TEST(TrueColourPlanes, ASeeThroughNumberBesidesZeroKeepsTheZeros) {
  auto lazy = LazyFixture();
  auto eager = EagerTwin(*lazy);
  lazy->SetSeeThrough(3);
  eager->SetSeeThrough(3);
  EXPECT_EQ(ProjectBytes(*lazy), ProjectBytes(*eager));
  lazy->AddLayer("");
  eager->AddLayer("");
  EXPECT_EQ(Held(*lazy), Held(*eager));
}

}  // namespace
}  // namespace qrl
