#pragma once
// 9-patch cels: the four borders that cut a cel into a 3 x 3 grid whose
// corners stay as drawn when the sprite is drawn larger. These are the edits
// and the save that the 9-patch section of the Sprites window makes
// (panels/sprites/nine_patch_section.cpp draws it; SpriteModule::SaveCelAsNinePatch
// writes the Android picture, app/sprites/nine_patch_cels.cpp). The ones that
// take the sprite module are sprite undo steps on the chosen sprite and
// change nothing when the cel they name does not exist.
#include <cstdint>
#include <filesystem>
#include <string>

#include "sprites/sprite_set.h"

namespace qrl {

class SpriteModule;

// The whole size of a cel, before trimming, and where its image sits in it:
// the untrimmed size with the image at the trim offset for a trimmed cel,
// else the size as shown (turned cels swapped) with the image at 0, 0.
struct CelWholeSize {
  int32_t width = 0, height = 0;
  int32_t imageX = 0, imageY = 0;
};
CelWholeSize WholeSizeOf(const Cel& cel);

// The border a cel gets when it becomes a 9-patch: a third of the smaller
// side of its whole size, at least 1.
int32_t DefaultNineBorder(const Cel& cel);

// Makes the cel a 9-patch with the default border all round (`on`), or a
// plain cel (all borders 0).
void SetNinePatch(Cel& cel, bool on);

// Sets the borders from the section's drag field, kept inside the whole size:
// left to 0..W, right to what left leaves, top to 0..H, bottom to what top
// leaves.
void SetNineBorders(Cel& cel, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Gives every cel of the sprite the borders of cel `cel`.
void CopyNineBordersToAll(Sprite& sprite, int32_t cel);

// The name the Save dialog starts with: the cel's name, else the sprite's,
// without its extension and with ".9.png".
std::string NinePatchFileName(const Sprite& sprite, const Cel& cel);

// The status line after a 9-patch was saved to `path`.
std::string NinePatchSavedReport(const std::filesystem::path& path);

// "9-patch on" / "9-patch off": the checkbox of cel `cel` of the chosen
// sprite.
void SetChosenSpriteNinePatch(SpriteModule& sprites, int32_t cel, bool on);
// "9-patch borders": every cel of the chosen sprite takes cel `cel`'s borders.
void SameNineBordersForEveryCel(SpriteModule& sprites, int32_t cel);
// "Save as Android .9.png...": asks for a file (the window side's saveFileDialog hook) and
// writes cel `cel` of the chosen sprite there; a failure is shown as a
// warning, a success in the status line. False when nothing was written.
bool SaveChosenCelAsNinePatch(SpriteModule& sprites, int32_t cel);

}  // namespace qrl
