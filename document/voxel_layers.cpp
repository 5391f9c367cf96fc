/*
 * Converts between a palette picture and a voxel model, one picture layer to each horizontal
 * slice. Both directions check their input first and give up with a sentence in the error string,
 * because the copying loops index without bounds checks. Opening a model copies colour numbers
 * straight across, while going back renumbers them so that voxel 0 stays free for empty cells.
 * Picture rows run downwards and model rows upwards, so both directions flip the rows the same way
 * and a slice keeps its orientation on a round trip.
 */
#include "document/voxel_layers.h"

#include <algorithm>
#include <array>

#include "machines/builtin_systems.h"

namespace qrl {

std::unique_ptr<Document> VoxToLayers(const VoxFile& file, std::string& error) {
  if (file.models.empty()) {
    error = "The .vox file has no model 1.";
    return nullptr;
  }
  const VoxModel& m = file.models[0];
  const int32_t sx = m.size[0], sy = m.size[1], sz = m.size[2];
  if (sx > 4096 || sy > 4096) {
    error = "That model is too big to open as layers.";
    return nullptr;
  }
  // The voxel count must match the three sides exactly, since the row pointers below are worked
  // out from the sides alone.
  if (sx < 1 || sy < 1 || sz < 1 || m.voxels.size() != size_t(sx) * size_t(sy) * size_t(sz)) {
    error = "The .vox file's model is damaged.";
    return nullptr;
  }
  // At the largest size let through, 4096 x 4096, 2^29 / 2^24 is 32, so the clamp gives 32 layers
  // for any size that gets here.
  const int64_t area = std::max<int64_t>(int64_t(sx) * sy, 1);
  const int32_t limit = int32_t(std::clamp<int64_t>((int64_t(1) << 29) / area, 1, 32));
  if (sz > limit) {
    error = "That model is " + std::to_string(sz) + " slices high, and a picture can have " + std::to_string(limit) +
            " layers: it opens as a 3D model (File > 3D model to sprites) instead.";
    return nullptr;
  }
  ScreenMode mode;
  mode.name = "Voxels " + std::to_string(sx) + " x " + std::to_string(sy) + " x " + std::to_string(sz);
  mode.width = sx;
  mode.height = sy;
  mode.pixelWidth = mode.pixelHeight = 1;
  mode.maxColours = 256;
  std::unique_ptr<Document> doc = MakeDocument(BuiltInSystems()[0], mode);
  std::vector<Rgb> colours(file.palette.begin(), file.palette.end());
  // Voxel 0 means an empty cell, so its colour entry is set to black and the number becomes the
  // see-through one below.
  colours[0] = Rgb{0, 0, 0};
  doc->palettes[0].SetColours(colours);
  doc->seeThrough = 0;
  const size_t pixels = size_t(sx) * size_t(sy);
  for (int32_t k = 0; k < sz; ++k) {
    int32_t layer = 0;
    // The new document already has a layer, which takes the lowest slice; the others are added on
    // top of it.
    if (k == 0) {
      doc->layers[0].name = "Slice 1";
    } else {
      doc->currentLayer = int32_t(doc->layers.size()) - 1;
      layer = doc->AddLayer("Slice " + std::to_string(k + 1));
      if (layer < 0) {
        error = "The picture can't have that many layers (" + std::to_string(sz) + " slices).";
        return nullptr;
      }
    }
    // Taken afresh each round, after AddLayer: adding a layer can move the others in memory and
    // leave an older reference dangling.
    std::vector<uint8_t>& out = doc->layers[size_t(layer)].pixels;
    out.assign(pixels, 0);
    for (int32_t r = 0; r < sy; ++r) {
      // Picture row 0 is the model's highest row: with sy = 4, r = 0 reads y = 3 and r = 3 reads y
      // = 0.
      const uint8_t* row = &m.voxels[size_t(sx) * (size_t(sy - 1 - r) + size_t(sy) * size_t(k))];
      std::copy(row, row + sx, out.begin() + ptrdiff_t(size_t(r) * size_t(sx)));
    }
  }
  doc->currentLayer = int32_t(doc->layers.size()) - 1;
  ++doc->layersVersion;
  ++doc->paletteVersion;
  return doc;
}

bool LayersToVox(const Document& doc, VoxFile& file, std::string& error) {
  // Cleared before any check, so a refused picture leaves an empty file and not the caller's
  // earlier contents.
  file = VoxFile{};
  if (doc.IsTrueColour()) {
    error = "Voxels from layers need a palette picture (their colours become the model's colour numbers).";
    return false;
  }
  if (doc.width > 256 || doc.height > 256) {
    error = "A .vox model can be up to 256 x 256 x 256: the picture is larger.";
    return false;
  }
  const uint32_t shown = doc.VisibleLayerMask();
  std::vector<const Layer*> slices;
  // The mask has 32 bits, so stopping at layer 32 also keeps the shift in range. Adjustment layers
  // are passed over and take up no slice.
  for (size_t i = 0; i < doc.layers.size() && i < 32; ++i)
    if ((shown >> i & 1) && doc.layers[i].kind != LayerKind::Adjustment) slices.push_back(&doc.layers[i]);
  if (slices.empty()) {
    error = "The picture has no layers shown to make slices from.";
    return false;
  }
  const size_t pixels = doc.PixelCount();
  for (const Layer* layer : slices)
    if (!layer->pixels.empty() && layer->pixels.size() != pixels) {
      error = "The layers aren't all the picture's size, so they can't be stacked into voxels.";
      return false;
    }
  std::array<bool, 256> used{};
  for (const Layer* layer : slices)
    for (size_t i = 0; i < pixels; ++i) used[layer->NumberAt(i)] = true;
  // The see-through number becomes an empty cell, so it needs no palette entry. When it is 255
  // itself, clearing it here also lets the simple shift below be used.
  used[doc.seeThrough] = false;
  std::array<uint8_t, 256> map{};
  // One arm is a temporary, so the whole expression is a copy of the colours; binding it to a
  // const reference keeps that copy alive to the end of the function.
  const std::vector<Rgb>& colours = doc.palettes.empty() ? std::vector<Rgb>() : doc.palettes[0].colours;
  const auto colourOf = [&colours](int32_t n) { return size_t(n) < colours.size() ? colours[size_t(n)] : Rgb{0, 0, 0}; };
  // Number n moves to n + 1, so 7 becomes 8. Number 255 would become 256, which a byte can't hold,
  // hence the packing branch when it is used.
  if (!used[255]) {
    for (int32_t n = 0; n < 255; ++n) {
      map[size_t(n)] = uint8_t(n + 1);
      if (used[size_t(n)]) file.palette[size_t(n + 1)] = colourOf(n);
    }
  } else {
    // Packing keeps the order of the used numbers: 3, 9 and 255 become 1, 2 and 3.
    int32_t next = 1;
    for (int32_t n = 0; n < 256; ++n) {
      if (!used[size_t(n)]) continue;
      if (next > 255) {
        error = "The layers use more than 255 colours (a .vox model can have 255).";
        file = VoxFile{};
        return false;
      }
      map[size_t(n)] = uint8_t(next);
      file.palette[size_t(next)] = colourOf(n);
      ++next;
    }
  }
  VoxModel model;
  model.size = {doc.width, doc.height, int32_t(slices.size())};
  model.name = "Layers";
  model.voxels.assign(pixels * slices.size(), 0);
  for (size_t k = 0; k < slices.size(); ++k)
    for (int32_t r = 0; r < doc.height; ++r)
      for (int32_t c = 0; c < doc.width; ++c) {
        const uint8_t n = slices[k]->NumberAt(size_t(r) * size_t(doc.width) + size_t(c));
        // The cell keeps the 0 it was filled with, which means empty.
        if (n == doc.seeThrough) continue;
        model.voxels[size_t(c) + size_t(doc.width) * (size_t(doc.height - 1 - r) + size_t(doc.height) * k)] =
            map[n];
      }
  file.models.push_back(std::move(model));
  return true;
}

}  // namespace qrl
