/*
 * Keeps changes that take effect part way down a picture and turns them into palettes for each
 * line, layer scroll values, rendered pixels, warnings and export bytes. Palettes, layer values,
 * line counts and Amiga words come from a single walk down the changes, so they need the list in
 * line order and do not sort it themselves. Sort brings about that order, and the gradient and
 * wave builders end by calling it. Rendering builds the palettes first and then picks one for each
 * row.
 */
#include "palette/copper.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qrl {

namespace {

// Anything but Colour counts as a layer kind, so a kind added to the enum would fall into the Hide
// branch of CopperLayerLines.
bool IsLayerKind(CopperKind kind) { return kind != CopperKind::Colour; }

bool SameTarget(const CopperChange& a, const CopperChange& b) {
  if (a.line != b.line || a.kind != b.kind) return false;
  return a.kind == CopperKind::Colour ? a.index == b.index : a.layer == b.layer;
}

}  // namespace

void CopperList::Sort() {
  // Stability matters: of two changes with the same line and target, the one later in the list
  // must still come later, since the loop below lets it win.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const CopperChange& a, const CopperChange& b) { return a.line < b.line; });
  std::vector<CopperChange> result;
  result.reserve(changes.size());
  for (const CopperChange& c : changes) {
    if (c.line < 0) continue;
    if (c.kind == CopperKind::Colour && (c.index < 0 || c.index > 255)) continue;
    if (IsLayerKind(c.kind) && c.layer < 0) continue;
    // The list is in line order, so only the changes of this line can clash.
    bool replaced = false;
    // Searching back from the end stops at the first other line, so the cost depends on how
    // crowded one line is, not on the length of the list.
    for (auto it = result.rbegin(); it != result.rend() && it->line == c.line; ++it) {
      if (SameTarget(*it, c)) {
        *it = c;
        replaced = true;
        break;
      }
    }
    if (!replaced) result.push_back(c);
  }
  changes = std::move(result);
}

CopperPalettes CopperPalettes::Build(const CopperList& list, const std::vector<Rgb>& base,
                                     int32_t lines) {
  CopperPalettes out;
  const size_t n = lines < 1 ? 0 : size_t(lines);
  out.lineIndex.assign(n, 0);
  std::array<Rgb, 256> working{};
  std::copy_n(base.begin(), std::min<size_t>(base.size(), 256), working.begin());
  out.palettes.push_back(working);
  if (!list.on) return out;
  // Each new palette needs a colour change of its own, so the changes bound
  // how many there can be: one allocation instead of many growing copies.
  size_t colourChanges = 0;
  for (const CopperChange& c : list.changes) colourChanges += c.kind == CopperKind::Colour && c.line < lines;
  out.palettes.reserve(std::min(kMaxPalettes, 1 + colourChanges));

  size_t next = 0;
  uint16_t current = 0;
  for (size_t k = 0; k < n; ++k) {
    bool changed = false;
    // The cursor only moves forward, so each change is applied once and `working` carries the
    // colours down from line to line. Changes of other kinds are stepped over here too, or the
    // cursor would stick on them.
    for (; next < list.changes.size() && int64_t(list.changes[next].line) <= int64_t(k); ++next) {
      const CopperChange& c = list.changes[next];
      if (c.kind != CopperKind::Colour || c.index < 0 || c.index > 255) continue;
      Rgb& slot = working[size_t(c.index)];
      if (slot == c.colour) continue;
      slot = c.colour;
      changed = true;
    }
    // At the cap `working` goes on changing but `current` stays, so the lines below share palette
    // 65534, which still fits 16 bits.
    if (changed && out.palettes.size() < kMaxPalettes) {
      out.palettes.push_back(working);
      current = uint16_t(out.palettes.size() - 1);
    }
    out.lineIndex[k] = current;
  }
  return out;
}

std::vector<CopperLayerLine> CopperLayerLines(const CopperList& list, int32_t layer, int32_t lines) {
  std::vector<CopperLayerLine> out;
  if (!list.on || lines < 1) return out;
  // The whole list is searched, not just the first `lines` lines: a layer named only further down
  // gets lines of zeros rather than an empty result.
  bool named = std::any_of(list.changes.begin(), list.changes.end(), [&](const CopperChange& c) {
    return IsLayerKind(c.kind) && c.layer == layer;
  });
  if (!named) return out;
  out.resize(size_t(lines));
  CopperLayerLine now;
  size_t next = 0;
  for (int32_t j = 0; j < lines; ++j) {
    for (; next < list.changes.size() && list.changes[next].line <= j; ++next) {
      const CopperChange& c = list.changes[next];
      if (!IsLayerKind(c.kind) || c.layer != layer) continue;
      if (c.kind == CopperKind::ScrollAcross)
        now.across = c.value;
      else if (c.kind == CopperKind::ScrollDown)
        now.down = c.value;
      else
        now.hidden = c.value != 0 ? 1 : 0;
    }
    out[size_t(j)] = now;
  }
  return out;
}

void RenderThroughCopper(std::vector<uint8_t>& out, const CopperList& list,
                         const std::vector<Rgb>& palette, const std::vector<uint8_t>& pixels,
                         int32_t width, int32_t height, int32_t seeThrough) {
  const size_t w = width < 0 ? 0 : size_t(width);
  const size_t h = height < 0 ? 0 : size_t(height);
  // Zeros first, so that skipped pixels and those past the data end up transparent black without
  // being written, even in a buffer used before.
  out.assign(w * h * 4, 0);
  if (w == 0 || h == 0) return;
  const CopperPalettes lines = CopperPalettes::Build(list, palette, int32_t(h));
  for (size_t y = 0; y < h; ++y) {
    const std::array<Rgb, 256>& colours = lines.palettes[lines.lineIndex[y]];
    for (size_t x = 0; x < w; ++x) {
      const size_t i = y * w + x;
      if (i >= pixels.size()) return;
      const uint8_t c = pixels[i];
      // Compared as int, so a seeThrough of -1 matches no pixel and leaves none transparent.
      if (c == seeThrough) continue;
      uint8_t* p = &out[i * 4];
      p[0] = colours[c].r;
      p[1] = colours[c].g;
      p[2] = colours[c].b;
      p[3] = 255;
    }
  }
}

std::vector<uint8_t> RenderThroughCopper(const CopperList& list, const std::vector<Rgb>& palette,
                                         const std::vector<uint8_t>& pixels, int32_t width,
                                         int32_t height, int32_t seeThrough) {
  std::vector<uint8_t> out;
  RenderThroughCopper(out, list, palette, pixels, width, height, seeThrough);
  return out;
}

void CopperList::AddGradient(int32_t fromLine, int32_t toLine, int32_t index, Rgb fromColour, Rgb toColour,
                             int32_t every, const std::function<Rgb(Rgb)>& snap) {
  if (toLine < fromLine) {
    std::swap(fromLine, toLine);
    std::swap(fromColour, toColour);
  }
  const int32_t start = std::max(fromLine, 0), end = toLine;
  const int32_t step = std::max(every, 1);
  index = std::clamp(index, 0, 255);
  std::erase_if(changes, [&](const CopperChange& c) {
    return c.kind == CopperKind::Colour && c.index == index && c.line >= start && c.line <= end;
  });
  bool first = true;
  Rgb last{};
  for (int64_t y = start; y <= end; y += step) {
    const double t = end > start ? double(y - start) / double(end - start) : 0.0;
    auto gun = [t](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (double(b) - double(a)) * t)); };
    Rgb colour{gun(fromColour.r, toColour.r), gun(fromColour.g, toColour.g), gun(fromColour.b, toColour.b)};
    if (snap) colour = snap(colour);
    // Comparing after snapping joins steps that come out as the same machine colour into one
    // change.
    if (first || colour != last) changes.push_back(CopperChange::ColourChange(int32_t(y), index, colour));
    first = false;
    last = colour;
  }
  Sort();
}

void CopperList::AddWave(int32_t fromLine, int32_t toLine, int32_t layer, bool across, int32_t amplitude,
                         int32_t period, int32_t phase) {
  const int32_t start = std::max(std::min(fromLine, toLine), 0), end = std::max(fromLine, toLine);
  period = std::max(period, 2);
  const CopperKind kind = across ? CopperKind::ScrollAcross : CopperKind::ScrollDown;
  // The line below the run is cleared as well, since the change back to 0 goes there. The sum is
  // taken in 64 bits so that an end at the largest int32_t does not wrap.
  std::erase_if(changes, [&](const CopperChange& c) {
    return c.kind == kind && c.layer == layer && c.line >= start && int64_t(c.line) <= int64_t(end) + 1;
  });
  bool first = true;
  int32_t last = 0;
  for (int64_t i = start; i <= end; ++i) {
    // The angle counts from start, so with phase 0, amplitude 10 and period 4 the values run 0,
    // 10, 0, -10.
    const double angle = double(i - start) * 2 * std::numbers::pi / period + phase * std::numbers::pi / 180;
    const int32_t v = int32_t(std::lround(std::sin(angle) * amplitude));
    if (first || v != last) changes.push_back(CopperChange::LayerChange(int32_t(i), kind, layer, v));
    first = false;
    last = v;
  }
  if (end < INT32_MAX) changes.push_back(CopperChange::LayerChange(end + 1, kind, layer, 0));
  Sort();
}

std::string CopperSaveRefusal(const CopperList& list) {
  for (const CopperChange& c : list.changes)
    if (c.line > kMaxSavedCopperLine)
      return "The copper list changes something on line " + std::to_string(c.line + 1) +
             ", but a project file keeps copper changes only on the first " + std::to_string(kMaxSavedCopperLine + 1) +
             " lines, so the picture was not saved. Move or remove the changes below that line first.";
  return {};
}

std::vector<uint8_t> AmigaCopperWords(const CopperList& list, int32_t firstLine, int32_t& leftOut) {
  std::vector<uint8_t> out;
  auto word = [&out](uint32_t w) {
    out.push_back(uint8_t(w >> 8));
    out.push_back(uint8_t(w));
  };
  leftOut = 0;
  int64_t lastWaited = -1;
  bool wrapped = false;
  for (const CopperChange& c : list.changes) {
    const int64_t v = int64_t(firstLine) + c.line;
    // Left-out changes are skipped before any WAIT is written, so a line with nothing to express
    // costs no words.
    if (c.kind != CopperKind::Colour || c.index < 0 || c.index > 31 || v > 311 || v < 0) {
      ++leftOut;
      continue;
    }
    if (c.line != lastWaited) {
      if (v > 255 && !wrapped) {
        word(0xFFDF);
        word(0xFFFE);
        wrapped = true;
      }
      word(uint32_t(v % 256) * 256 + 0x07);
      word(0xFFFE);
      lastWaited = c.line;
    }
    // Rounds to the nearest of 16 levels: 136 gives (2040 + 127) / 255 = 8.
    auto four = [](uint8_t gun) { return uint32_t((gun * 15 + 127) / 255); };
    word(0x0180 + 2 * uint32_t(c.index));
    word(four(c.colour.r) << 8 | four(c.colour.g) << 4 | four(c.colour.b));
  }
  word(0xFFFF);
  word(0xFFFE);
  return out;
}

// Counts where the line differs from the one before, so a list out of order counts a line again:
// 1, 2, 1 gives 3.
int32_t CopperLineCount(const CopperList& list) {
  int32_t lines = 0;
  for (size_t i = 0; i < list.changes.size(); ++i)
    if (i == 0 || list.changes[i].line != list.changes[i - 1].line) ++lines;
  return lines;
}

std::vector<CopperCrowdedLine> CopperLinesOverLimit(const CopperList& list) {
  std::vector<CopperCrowdedLine> over;
  if (list.maxPerLine <= 0) return over;
  for (size_t i = 0; i < list.changes.size();) {
    // i and j bound the run of changes on one line, and changes of every kind count towards the
    // limit.
    size_t j = i;
    while (j < list.changes.size() && list.changes[j].line == list.changes[i].line) ++j;
    if (int64_t(j - i) > list.maxPerLine) over.push_back({list.changes[i].line, int32_t(j - i)});
    i = j;
  }
  return over;
}

std::string CopperLimitWarning(const CopperList& list) {
  const std::vector<CopperCrowdedLine> over = CopperLinesOverLimit(list);
  if (over.empty()) return {};
  std::string names;
  for (size_t i = 0; i < over.size() && i < 6; ++i)
    names += (i ? ", " : "") + std::to_string(over[i].line) + " (" + std::to_string(over[i].changes) + ")";
  if (over.size() > 6) names += ", ...";
  return std::to_string(over.size()) + " lines have more than " + std::to_string(list.maxPerLine) +
         " changes: " + names;
}

std::vector<uint8_t> CopperTableBytes(const CopperList& list, std::string& refusal) {
  refusal.clear();
  std::vector<uint8_t> out;
  for (const CopperChange& c : list.changes) {
    // Checked as each change is reached. The bytes gathered so far are thrown away, so the caller
    // gets a whole table or none.
    if (c.line < 0 || c.line > kMaxSavedCopperLine) {
      refusal = "The copper list changes something on line " + std::to_string(int64_t(c.line) + 1) +
                ", but a copper table keeps lines in 16 bits (the first " +
                std::to_string(kMaxSavedCopperLine + 1) +
                " lines), so nothing was exported. Move or remove the changes below that line first.";
      return {};
    }
    out.push_back(uint8_t(c.line));
    out.push_back(uint8_t(c.line >> 8));
    out.push_back(uint8_t(c.kind));
    if (c.kind == CopperKind::Colour) {
      for (uint8_t b : {uint8_t(c.index), c.colour.r, c.colour.g, c.colour.b, uint8_t(0)}) out.push_back(b);
    } else {
      // A layer position of 300 is stored as 255.
      out.push_back(uint8_t(std::clamp(c.layer, 0, 255)));
      // Through unsigned, so that shifting a negative value gives its two's complement bytes: -2
      // goes out as FE FF FF FF.
      const uint32_t v = uint32_t(c.value);
      for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(v >> shift));
    }
  }
  return out;
}

}  // namespace qrl
