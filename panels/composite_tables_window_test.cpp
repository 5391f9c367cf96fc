// The canvas keeps its blend tables and colour maps on the graphics card under
// the key FillLayerParams gives; every edit must change that key unless the
// tables it stands for come out the same. No window is opened here.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/document_commands.h"
#include "commands/registry.h"
#include "document/document.h"
#include "document/selection.h"
#include "document/undo_stack.h"
#include "filters/filter_settings.h"
#include "render/composite_tables.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A palette picture that needs every kind of lookup: a pixel layer, an
// adjustment layer and a blended pixel layer on top (active), two frames and
// two palette sets, with room in the palette for one more colour.
struct Canvas {
  std::unique_ptr<Document> doc;
  UndoStack undo;
  Selection selection;
  cmd::Registry registry;

  Canvas() {
    doc = testing::BlankPicture(12, 10, 32);
    doc->palettes[0].colours.resize(16);
    for (size_t i = 0; i < 16; ++i) doc->palettes[0].colours[i] = Rgb{uint8_t(i * 16), uint8_t(200 - i * 9), 90};
    doc->AddPalette("Second", 0);
    doc->AddLayer("Adjust");
    doc->layers[1].kind = LayerKind::Adjustment;
    doc->layers[1].adjustment = FilterSettings::ForKind(int(FilterKind::Invert));
    doc->AddLayer("Top");
    doc->layers[2].blend = BlendMode::Multiply;
    doc->layers[2].opacity = 128;
    for (size_t i = 0; i < doc->PixelCount(); ++i) {
      doc->layers[0].pixels[i] = uint8_t(i % 16);
      doc->layers[2].pixels[i] = uint8_t(i * 7 % 16);
    }
    doc->AddFrame(1, true);
    cmd::AddDocumentCommands(registry, cmd::DocAccess{[this] { return doc.get(); }, [this] { return &undo; },
                                                      [this] { return selection.Empty() ? nullptr : &selection; },
                                                      {}, {}});
  }
};

// What the canvas would keep: the key and the tables it stands for.
struct Kept {
  uint64_t key = 0;
  LayerTables tables;
};

Kept Look(const Document& d) {
  Kept k;
  CompositeParams params;
  k.key = FillLayerParams(d, d.VisibleLayerMask(), 8, params);
  if (k.key) k.tables = BuildLayerTables(d, params);
  return k;
}

void ExpectKeyFollowsTables(const Kept& before, const Kept& after, const char* when) {
  if (before.key != after.key) return;
  EXPECT_TRUE(before.tables.maps == after.tables.maps && before.tables.cubes == after.tables.cubes &&
              before.tables.blends == after.tables.blends)
      << when << ": the tables changed under an unchanged key";
}

TEST(CompositeKey, EveryEditCommandAndItsUndoAndRedoChangeTheKeyOrLeaveTheTables) {
  const char* const lines[] = {
      "draw.pixel x=1 y=1 colour=3",
      "draw.line x0=0 y0=0 x1=9 y1=5 colour=2",
      "draw.rect x=1 y=1 w=4 h=3 colour=4 filled=true",
      "draw.ellipse cx=5 cy=5 rx=3 colour=5",
      "draw.fill x=0 y=0 colour=6",
      "palette.set index=3 colour=#FF8800",
      "palette.set index=4 colour=#123456 set=1",
      "palette.transparent index=2",
      "palette.ramp from=1 to=9",
      "layer.select index=0",
      "layer.show index=2 visible=false",
      "frame.duration ms=250",
      "filter.apply name=Invert",
      "filter.apply name=Invert to=palette",
      "layer.flip axis=x",
  };
  // Every command that changes something has a line here.
  const Canvas all;
  for (const cmd::Command& c : all.registry.commands) {
    if (c.changes_nothing) continue;
    bool listed = false;
    for (const char* line : lines) listed |= std::string(line).rfind(c.name + " ", 0) == 0;
    EXPECT_TRUE(listed) << c.name << " has no line in this table";
  }
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    Canvas c;
    const Kept start = Look(*c.doc);
    const cmd::Result r = c.registry.RunLine(line);
    ASSERT_TRUE(r.ok) << r.message;
    const Kept edited = Look(*c.doc);
    ExpectKeyFollowsTables(start, edited, "the command");
    if (c.undo.UndoList().empty()) continue;  // choosing and showing layers make no step
    ASSERT_TRUE(c.undo.Undo());
    const Kept undone = Look(*c.doc);
    ExpectKeyFollowsTables(edited, undone, "undo");
    ASSERT_TRUE(c.undo.Redo());
    ExpectKeyFollowsTables(undone, Look(*c.doc), "redo");
  }
}

TEST(CompositeKey, DocumentEditsChangeTheKeyOrLeaveTheTables) {
  const struct {
    const char* name;
    std::function<void(Document&)> edit;
  } edits[] = {
      {"SetSeeThrough", [](Document& d) { d.SetSeeThrough(7); }},
      {"SetPaletteColour", [](Document& d) { d.SetPaletteColour(0, 5, Rgb{1, 2, 3}); }},
      {"AddColour", [](Document& d) { d.AddColour(Rgb{250, 0, 0}); }},
      {"AddPalette", [](Document& d) { d.AddPalette("Third", 1); }},
      {"MoveLayer", [](Document& d) { d.MoveLayer(1, 1); }},
      {"DeleteLayer", [](Document& d) { d.DeleteLayer(1); }},
      {"SetCurrentFrame", [](Document& d) { d.SetCurrentFrame(1); }},
      {"layer opacity", [](Document& d) { d.layers[2].opacity = 40; }},
      {"layer blend mode", [](Document& d) { d.layers[2].blend = BlendMode::Screen; }},
      {"adjustment settings", [](Document& d) { d.layers[1].adjustment = FilterSettings::ForKind(int(FilterKind::Greyscale)); }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    Canvas c;
    const Kept start = Look(*c.doc);
    e.edit(*c.doc);
    ExpectKeyFollowsTables(start, Look(*c.doc), e.name);
  }
}

}  // namespace
}  // namespace qrl
