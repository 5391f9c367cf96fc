#pragma once
// Reference pictures kept beside a document's own pixels: placing them
// against the picture, finding which one lies under a picture pixel and
// picking a colour from it (reading them from files is
// formats/reference_pictures.h). Reference images are never composited,
// exported or painted on.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "document/document.h"

namespace qrl {

// The largest side of a reference picture.
constexpr int32_t kReferenceMaxSide = 8192;

// Places and scales the record against a picture of W x H. Fit over: as large
// as fits inside the picture and centred on it. Beside: as tall as the
// picture, to its right with a gap of W / 32 (at least 2), top-aligned.
// Nothing changes when a side of the image or of the picture is below 1.
void FitReferenceImage(ReferenceImage& image, int32_t pictureWidth, int32_t pictureHeight, bool fitOver);

// A new record taking over the name and the RGBA pixels (4 bytes a pixel),
// with a fresh serial, placed by FitReferenceImage. Negative sizes are stored
// as 0.
ReferenceImage MakeReferenceImage(std::string name, std::vector<uint8_t> pixels, int32_t width, int32_t height,
                                  int32_t pictureWidth, int32_t pictureHeight, bool fitOver);

// The picture kinds a reference image is read from, for the file dialog's
// filter and the window's texts: every picture kind that opens, as
// ReadReferencePicture (formats/reference_pictures.h) reads them.
inline constexpr const char* kReferencePictureFilter =
    "Pictures (*.png, *.bmp, *.pcx, *.tga, *.ppm, *.pgm, *.pnm, *.jpg, *.jpeg, *.tif, *.tiff, *.webp, *.heic, *.heif, "
    "*.gif, *.iff, *.lbm, *.ilbm, *.ham, *.acbm, *.scr, *.nxi, *.spr, *.koa, *.kla, *.koala, *.art, *.pi1, *.pi2, "
    "*.pi3, *.pc1, *.pc2, *.pc3)";
inline constexpr const char* kReferencePicturePattern =
    "*.png;*.bmp;*.pcx;*.tga;*.ppm;*.pgm;*.pnm;*.jpg;*.jpeg;*.tif;*.tiff;*.webp;*.heic;*.heif;*.gif;*.iff;*.lbm;*.ilbm;"
    "*.ham;*.acbm;*.scr;*.nxi;*.spr;*.koa;*.kla;*.koala;*.art;*.pi1;*.pi2;*.pi3;*.pc1;*.pc2;*.pc3";

// A percentage as the opacity byte: percent x 2.55, halves away from zero,
// worked in whole numbers so that 50% gives 128 (2.55 has no exact double).
uint8_t ReferenceOpacityByte(int32_t percent);

// The topmost shown reference image hit by a picture position (its whole
// rectangle, scaled), or -1.
int32_t ReferenceAt(const CanvasHead& document, double px, double py);

// The colour of the topmost shown reference image at picture pixel (px, py)
// whose pixel there is not fully transparent. False when none gives one.
bool ReferenceColourAt(const CanvasHead& document, int32_t px, int32_t py, Rgb& colour);

// The palette index nearest the colour (squared distance, the first on a
// tie), skipping `skip` (pass -1 to skip nothing); 0 for an empty palette.
int32_t NearestPickIndex(const std::vector<Rgb>& palette, Rgb colour, int32_t skip);

// The status sentence for an added reference image, cut at 199 bytes.
std::string ReferenceAddedText(const ReferenceImage& image);

}  // namespace qrl
