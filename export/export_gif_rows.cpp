// The GIF rows: the frames as an animation (one frame: a still picture), and
// the palette's colour cycling as frames.
#include "document/document.h"
#include "export/export_rows.h"
#include "retro/picture_encoders.h"

namespace qrl {

namespace {

const char* const kGifRowNoImage = "No image open.";

// The colour number a GIF leaves transparent: the see-through one when the
// source says so.
int32_t GifRowTransparent(const ExportSource& source) {
  return source.transparentSeeThrough ? int32_t(source.document->seeThrough) : -1;
}

}  // namespace

ExportWriter GifRowWriter() {
  return [](const ExportSource& source, const std::filesystem::path&, std::vector<uint8_t>& bytes, bool&,
            std::string& error) {
    if (source.document == nullptr) {
      error = kGifRowNoImage;
      return false;
    }
    // A true-colour picture comes as a palette copy, which keeps an entry for
    // the see-through colour: one that needs none keeps all its colours.
    const Document* open = source.openDocument;
    std::string unfit;
    if (open != nullptr && open->IsTrueColour() && exporter::WriteTrueColourGif(*open, source.layerMask, bytes, unfit))
      return true;
    return exporter::WriteAnimatedGif(*source.document, source.layerMask, source.paletteSet,
                                      GifRowTransparent(source), bytes, error, source.mergeColours);
  };
}

ExportWriter CyclingGifRowWriter() {
  return [](const ExportSource& source, const std::filesystem::path&, std::vector<uint8_t>& bytes, bool&,
            std::string& error) {
    if (source.document == nullptr) {
      error = kGifRowNoImage;
      return false;
    }
    return exporter::WriteCyclingGif(*source.document, source.layerMask, source.paletteSet,
                                     GifRowTransparent(source), bytes, error);
  };
}

}  // namespace qrl
