/*
 * Checks that palette edits run through EditPaletteStep become undo steps only when they change
 * the palette state, and that undo puts that state back. Each test builds a small picture and its
 * own UndoStack, makes edits in a lambda, then looks at the undo list and the document. The edit
 * functions make no step themselves, so their effect on the undo list is seen only through the
 * wrapper.
 */
#include "document/palette_edit.h"

#include <gtest/gtest.h>

#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// The last colour, {1, 1, 1}, is the one AddBankColours copies while the bank is still empty.
std::unique_ptr<Document> Picture() {
  return testing::PalettePicture(4, 4, {{0, 0, 0}, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 1, 1}});
}

// The colour number is part of the key, so repeated calls for one number merge and calls for
// another number do not.
void SetColour(Document& d, UndoStack& undo, int32_t number, Rgb colour) {
  EditPaletteStep(d, undo, "Edit colour", ColourEditKey(0, number),
                  [&](Document& doc) { doc.SetPaletteColour(0, number, colour); });
}

TEST(PaletteEdit, NoChangeNoStep) {
  auto d = Picture();
  UndoStack undo;
  EXPECT_FALSE(EditPaletteStep(*d, undo, "Edit colour", "", [](Document& doc) { doc.SetPaletteColour(0, 1, {10, 20, 30}); }));
  // The picture has a single palette, which DeletePalette refuses to remove, so the states before
  // and after are equal.
  EXPECT_FALSE(EditPaletteStep(*d, undo, "Delete palette", "", [](Document& doc) { DeletePalette(doc, 0); }));
  EXPECT_TRUE(undo.UndoList().empty());
  EXPECT_FALSE(d->changed);
}

TEST(PaletteEdit, SliderDragIsOneStepAndKeysKeepStepsApart) {
  auto d = Picture();
  UndoStack undo;
  // Ten different greys under the one key "colour:0:3" leave a single step.
  for (uint8_t v = 100; v < 110; ++v) SetColour(*d, undo, 3, {v, v, v});
  ASSERT_EQ(undo.UndoList().size(), 1u);
  EXPECT_EQ(undo.UndoList()[0].label, "Edit colour");
  SetColour(*d, undo, 4, {5, 5, 5});
  EXPECT_EQ(undo.UndoList().size(), 2u);
  undo.Undo();
  undo.Undo();
  // The first undo takes back colour 4 and the second the whole drag, so colour 3 returns to its
  // value before the first of the ten edits.
  EXPECT_EQ(d->palettes[0].colours[3], (Rgb{70, 80, 90}));
  // After an undo the same key starts a new step.
  SetColour(*d, undo, 3, {1, 2, 3});
  SetColour(*d, undo, 3, {1, 2, 4});
  EXPECT_EQ(undo.UndoList().size(), 1u);
  undo.Redo();  // nothing to redo: the new step cleared the list
  EXPECT_EQ(d->palettes[0].colours[3], (Rgb{1, 2, 4}));
}

TEST(PaletteEdit, StructuralEditsUndoWhole) {
  auto d = Picture();
  UndoStack undo;
  CycleRange range;
  range.firstSlot = 1;
  range.lastSlot = 3;
  EditPaletteStep(*d, undo, "Add colour cycle", "", [&](Document& doc) { AddCycleRange(doc, 0, range); });
  EditPaletteStep(*d, undo, "Add bank colours", "", [](Document& doc) { AddBankColours(doc, 0); });
  EXPECT_EQ(d->palettes[0].bank, std::vector<Rgb>(16, Rgb{1, 1, 1}));
  int32_t added = -1;
  EditPaletteStep(*d, undo, "New palette", "", [&](Document& doc) { added = AddPaletteCopy(doc, 0); });
  EXPECT_EQ(added, 1);
  EXPECT_EQ(d->palettes[1].name, "Palette 2");
  PaletteState full = TakePaletteState(*d);
  EditPaletteStep(*d, undo, "Delete palette", "", [](Document& doc) { DeletePalette(doc, 0); });
  EXPECT_EQ(d->palettes.size(), 1u);
  EXPECT_EQ(d->palettes[0].name, "Palette 2");
  undo.Undo();
  EXPECT_EQ(TakePaletteState(*d), full);  // back in its place with its cycles and bank colours
  // A change of one field of one cycle range is a change.
  range.smooth = true;
  EXPECT_TRUE(EditPaletteStep(*d, undo, "Edit colour cycle", CycleEditKey(0, 0),
                              [&](Document& doc) { SetCycleRange(doc, 0, 0, range); }));
  // The palette has just range 0, so removing range 5 changes nothing and makes no step.
  EXPECT_FALSE(EditPaletteStep(*d, undo, "Remove colour cycle", "", [](Document& doc) { RemoveCycleRange(doc, 0, 5); }));
  EditPaletteStep(*d, undo, "Set transparent colour", "", [](Document& doc) { doc.SetSeeThrough(4); });
  undo.Undo();
  EXPECT_EQ(d->seeThrough, 0);
  EditPaletteStep(*d, undo, "Remove bank colours", "", [](Document& doc) { RemoveBankColours(doc, 0); });
  EXPECT_TRUE(d->palettes[0].bank.empty());
}

TEST(PaletteEdit, UseColoursGrowsButNeverShrinks) {
  auto d = Picture();
  UndoStack undo;
  d->AddPalette("Other", 0);
  // Two colours for a palette of five: colours 0 and 1 are replaced and the other three stay.
  std::vector<Rgb> list{{9, 9, 9}, {8, 8, 8}};
  EXPECT_TRUE(EditPaletteStep(*d, undo, "Load palette", "", [&](Document& doc) { UsePaletteColours(doc, 0, list); }));
  EXPECT_EQ(d->palettes[0].colours.size(), 5u);
  EXPECT_EQ(d->palettes[0].colours[1], (Rgb{8, 8, 8}));
  list.assign(7, Rgb{200, 0, 0});
  EditPaletteStep(*d, undo, "Load palette", "", [&](Document& doc) { UsePaletteColours(doc, 0, list); });
  EXPECT_EQ(d->palettes[0].colours.size(), 7u);
  EXPECT_EQ(d->palettes[1].colours.size(), 7u);  // every palette keeps one size
}

}  // namespace
}  // namespace qrl
