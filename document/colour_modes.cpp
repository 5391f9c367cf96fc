/*
 * Turns whole documents from colour numbers to 32-bit colours and back, and cuts palettes to a
 * locked size. The current frame's pixels sit in the layers while other frames keep theirs by
 * layer id, so the conversions handle both places. ToTrueColour looks numbers up in each frame's
 * own palette; ToPalette and KeepToPalette work out new numbers for every 32-bit plane, then share
 * ReplacePlanes and BecomePalettePicture. Refusals come before the first write, and the version
 * counters go up once the data is in place.
 */
#include "document/colour_modes.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "base/worker_pool.h"
#include "palette/colour_reduction.h"

namespace qrl {

namespace {

// The grain for splitting rows across the worker pool. Each callback writes only the pixels of its
// own rows, so pieces running side by side don't touch the same element.
constexpr int32_t kRowGrain = 64;

// Alpha 128 still counts as a colour, 127 becomes see-through. ToPalette relies on the same test
// choosing both its samples and the pixels it converts.
bool Opaque(uint32_t c) { return AlphaOf(c) >= 128; }

template <class T>
void Release(std::vector<T>& v) {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<T>().swap(v);
}

// Colour numbers to 32-bit colours through a 256-entry lookup; the result is
// picture-sized, zeros past the end of a short source.
std::vector<uint32_t> NumbersToRgba(const Document& d, const std::vector<uint8_t>& src,
                                    const std::array<uint32_t, 256>& lookup) {
  const size_t count = d.PixelCount();
  std::vector<uint32_t> out(count, 0u);
  const size_t have = std::min(src.size(), count);
  ParallelFor(d.height, kRowGrain, [&](int32_t first, int32_t last) {
    // Clips the piece to the pixels the source has: a 2 by 2 picture with 2 stored numbers gives
    // end = 2, and the last two pixels stay 0.
    const size_t end = std::min(size_t(last) * size_t(d.width), have);
    for (size_t i = size_t(first) * size_t(d.width); i < end; ++i) out[i] = lookup[src[i]];
  });
  return out;
}

// Every 32-bit plane of the document: each layer's colours, then every
// stored plane of every frame.
template <class F>
void ForEachPlane(Document& d, F f) {
  // The visiting order matters to ToPalette, which hands out entries in the order colours are met:
  // the layers come before the stored frames.
  for (Layer& l : d.layers) f(l.rgba);
  for (Frame& fr : d.frames)
    for (auto& [id, plane] : fr.rgbaCels) f(plane);
}

// Puts the colour numbers made from each plane in place of the planes: the
// layers' own in `pixels`, the frames' stored ones in `cels`; every 32-bit
// plane is released.
template <class Convert>
void ReplacePlanes(Document& d, Convert convert) {
  for (Layer& l : d.layers) {
    l.pixels = convert(l.rgba);
    Release(l.rgba);
  }
  for (Frame& fr : d.frames) {
    // Writes over the numbers this plane may still have from before it became true colour, since
    // ToTrueColour leaves them in place.
    for (auto& [id, plane] : fr.rgbaCels) fr.cels[id] = convert(plane);
    std::unordered_map<int32_t, std::vector<uint32_t>>().swap(fr.rgbaCels);
  }
}

// The palette conversions end the same way: one palette for every frame.
void BecomePalettePicture(Document& d, const std::vector<Rgb>& palette) {
  // The planes were all numbered against the one new palette, so a frame palette left behind would
  // show them in the wrong colours.
  for (Frame& fr : d.frames) {
    fr.hasPalette = false;
    Release(fr.palette);
  }
  Release(d.stashedMainColours);
  if (d.palettes.empty()) {
    Palette main;
    main.name = "Main";
    d.palettes.push_back(std::move(main));
  }
  d.palettes[0].colours = palette;
  d.palettes[0].alpha.clear();  // new colour numbers, every one opaque
  d.colourMode = ColourMode::Palette;
  d.changed = true;
  d.layersVersion += 2;
  d.paletteVersion += 2;
}

}  // namespace

void Document::RememberOpenedPalette() {
  // The first palette remembered wins, so later edits to the colours don't replace it.
  if (!openedPalette.empty() || colourMode != ColourMode::Palette) return;
  openedPalette = FramePalette(currentFrame);
  if (openedPalette.size() > 256) openedPalette.resize(256);
  openedSeeThrough = seeThrough;
}

std::vector<Rgb> Document::MainPalette() const {
  if (palettes.empty()) return {};
  std::vector<Rgb> colours = palettes[0].colours;
  // A lock of 3 cuts eight colours to three; a lock of 20 changes nothing. Only the returned copy
  // is cut.
  if (lockedColours > 0 && size_t(lockedColours) < colours.size()) colours.resize(size_t(lockedColours));
  return colours;
}

void ToTrueColour(Document& d, bool seeThroughClear) {
  if (d.colourMode == ColourMode::TrueColour) return;
  // Has to run before the mode changes, because it does nothing for a true-colour picture.
  d.RememberOpenedPalette();
  for (int32_t fi = 0; fi < d.FrameCount(); ++fi) {
    const std::vector<Rgb> colours = d.FramePalette(fi);
    // Built anew for each frame, since frames may give one number different colours. Entries not
    // filled stay 0, transparent black. The alpha comes from the first palette even when the frame
    // has its own colours.
    std::array<uint32_t, 256> lookup{};
    // A colour number's alpha (a tile set's partly clear colours) comes along.
    for (size_t c = 0; c < std::min<size_t>(colours.size(), 256); ++c)
      if (c != d.seeThrough || !seeThroughClear)
        lookup[c] = PackRgba(colours[c], d.palettes.empty() ? uint8_t(255) : d.palettes[0].AlphaOf(c));
    Frame& fr = d.frames[fi];
    for (Layer& l : d.layers) {
      if (fi == d.currentFrame) {
        l.rgba = NumbersToRgba(d, l.pixels, lookup);
      } else if (auto it = fr.cels.find(l.id); it != fr.cels.end()) {
        // A layer with nothing stored for this frame gets no 32-bit plane here either.
        fr.rgbaCels[l.id] = NumbersToRgba(d, it->second, lookup);
      }
    }
  }
  d.colourMode = ColourMode::TrueColour;
  d.changed = true;
  d.layersVersion += 2;
  d.paletteVersion += 1;
}

bool ToPalette(Document& d, int32_t colours, std::string& error) {
  if (d.colourMode != ColourMode::TrueColour) return true;

  size_t opaque = 0;
  ForEachPlane(d, [&](const std::vector<uint32_t>& plane) {
    opaque += size_t(std::count_if(plane.begin(), plane.end(), Opaque));
  });
  std::vector<uint8_t> samples;
  // The first pass only counted, so the room is taken once, four bytes a sample; the minimum of
  // one covers the black sample used when nothing is opaque.
  samples.reserve(std::max<size_t>(opaque, 1) * 4);
  ForEachPlane(d, [&](const std::vector<uint32_t>& plane) {
    for (uint32_t c : plane)
      if (Opaque(c)) samples.insert(samples.end(), {RedOf(c), GreenOf(c), BlueOf(c), 255});
  });
  if (samples.empty()) samples = {0, 0, 0, 255};

  const int32_t n = std::clamp(colours, 2, 256);
  ColourReduction reduction;
  // One colour fewer than asked, since the see-through colour takes an entry: 8 gives at most 7
  // reduced colours. Nothing in the document has been written yet, so a failure can simply return.
  if (!MergeAlikeColours(samples, n - 1, {}, reduction)) {
    error = "The colours couldn't be reduced.";
    return false;
  }

  const uint8_t s = d.seeThrough;
  // Entries that get no reduced colour, the see-through one among them, stay black.
  std::vector<Rgb> palette(size_t(n), Rgb{0, 0, 0});
  // The reduced colours take their entries in the order the picture first
  // uses them, so a picture that already fits keeps its colours in order.
  std::vector<size_t> order;
  std::vector<uint8_t> met(reduction.palette.size(), 0);
  // Stops as soon as every reduced colour has been met; those that no sample maps to are appended
  // afterwards.
  for (size_t i = 0; i + 3 < samples.size() && order.size() < met.size(); i += 4) {
    const uint16_t k = reduction.IndexOf(Rgb{samples[i], samples[i + 1], samples[i + 2]});
    if (k < met.size() && !met[k]) {
      met[k] = 1;
      order.push_back(k);
    }
  }
  for (size_t k = 0; k < met.size(); ++k)
    if (!met[k]) order.push_back(k);
  // Freed before the new planes are made, as the samples can take as much room as all the 32-bit
  // planes together.
  Release(samples);
  std::vector<uint8_t> entryOf(reduction.palette.size(), s);
  for (size_t o = 0, entry = 0; o < order.size(); ++o, ++entry) {
    // Steps over the see-through number. With s = 0 three colours get 1, 2 and 3; with s = 200 and
    // n = 16 nothing is skipped and fifteen colours fill 0 to 14.
    if (entry == s) ++entry;
    if (entry >= size_t(n)) break;
    palette[entry] = reduction.palette[order[o]];
    entryOf[order[o]] = uint8_t(entry);
  }

  const size_t count = d.PixelCount();
  ReplacePlanes(d, [&](const std::vector<uint32_t>& plane) {
    // Starting from the see-through number covers the pixels that aren't opaque and those a short
    // plane lacks.
    std::vector<uint8_t> out(count, s);
    const size_t have = std::min(plane.size(), count);
    ParallelFor(d.height, kRowGrain, [&](int32_t first, int32_t last) {
      const size_t end = std::min(size_t(last) * size_t(d.width), have);
      for (size_t i = size_t(first) * size_t(d.width); i < end; ++i) {
        const uint32_t c = plane[i];
        if (!Opaque(c)) continue;
        // Every opaque colour was among the samples, so each has its entry.
        const uint16_t k = reduction.IndexOf(Rgb{RedOf(c), GreenOf(c), BlueOf(c)});
        if (k < entryOf.size()) out[i] = entryOf[k];
      }
    });
    return out;
  });
  BecomePalettePicture(d, palette);
  return true;
}

bool KeepToPalette(Document& d, const std::vector<Rgb>& palette, int32_t seeThrough, DitherKind dither,
                   std::string& error) {
  if (palette.size() < 2) {
    error = "There's no palette to keep to.";
    return false;
  }
  if (palette.size() > 256) {
    error = "A palette has 256 colours at most.";
    return false;
  }
  const std::vector<Rgb> colours = palette;  // the caller's list may be one of the document's own
  const uint8_t t = uint8_t(std::clamp(seeThrough, 0, int32_t(colours.size()) - 1));

  if (d.colourMode != ColourMode::TrueColour) {
    const std::vector<Rgb> keptPalette = d.openedPalette;
    const uint8_t keptSeeThrough = d.openedSeeThrough;
    // The fit below reads 32-bit planes. See-through pixels come out of this with alpha 0, so they
    // stay out of the mask and end on the new see-through number.
    ToTrueColour(d);
    if (!keptPalette.empty()) {
      d.openedPalette = keptPalette;
      d.openedSeeThrough = keptSeeThrough;
    }
  }

  const size_t count = d.PixelCount();
  ReplacePlanes(d, [&](const std::vector<uint32_t>& plane) {
    std::vector<float> rgb(count * 3, 0.0f);
    std::vector<uint8_t> mask(count, 0);
    const size_t have = std::min(plane.size(), count);
    ParallelFor(d.height, kRowGrain, [&](int32_t first, int32_t last) {
      const size_t end = std::min(size_t(last) * size_t(d.width), have);
      for (size_t i = size_t(first) * size_t(d.width); i < end; ++i) {
        const uint32_t c = plane[i];
        if (!Opaque(c)) continue;
        mask[i] = 1;
        rgb[i * 3] = RedOf(c);
        rgb[i * 3 + 1] = GreenOf(c);
        rgb[i * 3 + 2] = BlueOf(c);
      }
    });
    std::vector<uint8_t> out;
    FitRgbToPalette(rgb, mask, d.width, d.height, colours, t, dither, 1.0f, out);
    return out;
  });
  d.seeThrough = t;
  BecomePalettePicture(d, colours);
  return true;
}

int32_t SetPaletteSize(Document& d, int32_t colours, std::string& error) {
  if (colours < 1) {
    // Unlocking counts as a change only if there was a lock; colours cut earlier aren't brought
    // back.
    if (d.lockedColours != 0) d.changed = true;
    d.lockedColours = 0;
    return 0;
  }
  if (colours == 1) {
    error = "A palette needs 2 colours at least.";
    return -1;
  }
  const int32_t m = std::min(colours, 256);
  // With m = 16 the numbers 0 to 15 stay, so see-through 15 passes and 16 is refused.
  if (d.seeThrough >= m) {
    error = "The transparent colour is colour " + std::to_string(d.seeThrough) + ", past the first " +
            std::to_string(m) + ".";
    return -1;
  }

  int64_t changedPixels = 0;
  if (d.colourMode == ColourMode::Palette) {
    for (int32_t fi = 0; fi < d.FrameCount(); ++fi) {
      const std::vector<Rgb> p = d.FramePalette(fi);
      if (p.size() <= size_t(m)) continue;
      std::array<uint8_t, 256> map;
      for (int32_t i = 0; i < 256; ++i) {
        map[i] = uint8_t(i);
        // Kept numbers and numbers past the palette map to themselves: 200 in a 14-colour palette
        // stays 200.
        if (i < m || size_t(i) >= p.size()) continue;
        int32_t best = d.seeThrough, bestDistance = std::numeric_limits<int32_t>::max();
        for (int32_t c = 0; c < m; ++c) {
          // A visible pixel must not turn see-through, so that entry is no candidate however near
          // it is. Since m is at least 2 another one remains; on a tie the lowest number wins.
          if (c == d.seeThrough) continue;
          int32_t dist = ColourDistance(p[i], p[c]);
          if (dist < bestDistance) {
            bestDistance = dist;
            best = c;
          }
        }
        map[i] = uint8_t(best);
      }
      auto remap = [&](std::vector<uint8_t>& pixels) {
        for (uint8_t& v : pixels) {
          if (v < m) continue;
          uint8_t to = map[v];
          if (to != v) {
            v = to;
            ++changedPixels;
          }
        }
      };
      if (fi == d.currentFrame) {
        for (Layer& l : d.layers) remap(l.pixels);
      } else {
        // Every stored plane, also of layers deleted for now, so that undoing
        // the deletion brings back no colour the palette no longer has.
        for (auto& [id, pixels] : d.frames[fi].cels) remap(pixels);
      }
    }
  }

  // The palettes are cut only now, since the maps above needed the colours being removed.
  for (Palette& p : d.palettes)
    if (p.colours.size() > size_t(m)) p.ResizeColours(size_t(m));
  for (Frame& fr : d.frames)
    if (fr.palette.size() > size_t(m)) fr.palette.resize(size_t(m));
  if (d.stashedMainColours.size() > size_t(m)) d.stashedMainColours.resize(size_t(m));

  d.lockedColours = m;
  d.changed = true;
  d.layersVersion += 2;
  d.paletteVersion += 2;
  return int32_t(std::min<int64_t>(changedPixels, std::numeric_limits<int32_t>::max()));
}

}  // namespace qrl
