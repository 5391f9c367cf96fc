/*
 * Judges what an animation step draws against one machine's sprite limits and words every breach
 * as a message. Both public checks make a pixel reader for the document and layer mask and pass it
 * to one shared routine, which takes the step's pieces, tests each alone, then sweeps down the
 * scan lines for crowding. The whole-sprite check uses a single reader for all steps and merges
 * messages that are equal once their digits are removed. The limits come from a constant table
 * built on first use and searched by name.
 */
#include "retro/sprite_rules.h"

#include <algorithm>
#include <map>
#include <set>

#include "document/document.h"
#include "retro/sprite_pixels.h"
#include "sprites/sprite_set.h"

namespace qrl {
namespace {

// The seven numbers are plain positional integers, so two swapped ones still compile and only
// change what the checks report.
SpriteRules RulesRow(std::string name, std::vector<std::pair<int32_t, int32_t>> sizes, int32_t fixedWidth,
                     int32_t colours, int32_t paletteSize, int32_t perLine, int32_t pixelsPerLine,
                     int32_t slicesPerLine, int32_t total, std::string note) {
  SpriteRules r;
  r.name = std::move(name);
  r.sizes = std::move(sizes);
  r.fixedWidth = fixedWidth;
  r.colours = colours;
  r.paletteSize = paletteSize;
  r.perLine = perLine;
  r.pixelsPerLine = pixelsPerLine;
  r.slicesPerLine = slicesPerLine;
  r.total = total;
  r.note = std::move(note);
  return r;
}

// Every width and height of 1 to 4 cells of 8, the width the outer loop.
std::vector<std::pair<int32_t, int32_t>> MegaDriveSizes() {
  std::vector<std::pair<int32_t, int32_t>> sizes;
  for (int32_t w = 8; w <= 32; w += 8)
    for (int32_t h = 8; h <= 32; h += 8) sizes.emplace_back(w, h);
  return sizes;
}

std::vector<SpriteRules> MakeRules() {
  std::vector<SpriteRules> rows;
  rows.push_back(
      RulesRow("NES", {{8, 8}, {8, 16}}, 0, 3, 4, 8, 0, 0, 64, "8 x 16 mode is chosen for all sprites at once."));
  rows.push_back(RulesRow("Master System", {{8, 8}, {8, 16}}, 0, 15, 16, 8, 0, 0, 64,
                          "Sprites use the second 16-colour palette."));
  rows.push_back(RulesRow("Game Boy", {{8, 8}, {8, 16}}, 0, 3, 4, 10, 0, 0, 40, ""));
  rows.push_back(
      RulesRow("Game Boy Color", {{8, 8}, {8, 16}}, 0, 3, 4, 10, 0, 0, 40, "8 sprite palettes of 3 colours."));
  rows.push_back(RulesRow("Mega Drive (H40)", MegaDriveSizes(), 0, 15, 16, 20, 320, 0, 80,
                          "Sizes of 1 to 4 cells each way; 4 palette lines."));
  // The slice limit can be passed long before the sprite limit: nine pieces 32 wide are 9 * 4 = 36
  // slices, over 34, with only 9 of 32 sprites used.
  rows.push_back(RulesRow("SNES", {{8, 8}, {16, 16}, {32, 32}, {64, 64}}, 0, 15, 16, 32, 0, 34, 128,
                          "Two of these sizes per screen (chosen together); 8 palettes."));
  rows.push_back(RulesRow("PC Engine", {{16, 16}, {16, 32}, {16, 64}, {32, 16}, {32, 32}, {32, 64}}, 0, 15, 16, 16, 0,
                          0, 64, "16 sprite palettes."));
  // A palette size of 0 turns off the palette group test, so the 3 colours may lie anywhere in the
  // palette. Widths are in single pixels here too, so a 12 x 21 cel is refused.
  rows.push_back(RulesRow("C64 (multicolour)", {{24, 21}}, 0, 3, 0, 8, 0, 0, 8,
                          "Pixels are double width (12 x 21 cells); 2 colours are shared by all sprites. Multiplexing "
                          "reuses them lower down."));
  rows.push_back(RulesRow("C64 (hires)", {{24, 21}}, 0, 1, 0, 8, 0, 0, 8, "Multiplexing reuses sprites lower down."));
  rows.push_back(RulesRow("Amiga OCS", {}, 16, 3, 4, 8, 0, 0, 8,
                          "8 channels, each reusable lower down; attach pairs for 15 colours."));
  rows.push_back(RulesRow("Spectrum Next", {{16, 16}}, 0, 255, 0, 0, 0, 0, 128,
                          "Sprites per line aren't checked. 4-bit sprites use 15 colours of a palette offset."));
  return rows;
}

// The fixed width must be tested first: the Amiga row has no sizes, which would otherwise let any
// size through. Width and height are matched as an ordered pair, so 16 x 8 fails where only 8 x 16
// is listed.
bool LegalSize(const SpriteRules& rules, int32_t w, int32_t h) {
  if (rules.fixedWidth != 0) return w == rules.fixedWidth;
  return rules.sizes.empty() ||
         std::find(rules.sizes.begin(), rules.sizes.end(), std::make_pair(w, h)) != rules.sizes.end();
}

// One piece as the line count sees it: its rows and its width.
struct PieceSpan {
  int64_t top = 0, bottom = 0;  // rows top .. bottom - 1
  int64_t width = 0;
};

// The reader must be over the same document, because its pixels are compared with that document's
// see-through colour. `lines` may be null and is only appended to.
std::vector<std::string> CheckStep(const Document& document, const Sprite& sprite, const AnimationStep& step,
                                   const SpriteRules& rules, CelPixelReader& reader, std::vector<int32_t>* lines) {
  std::vector<std::string> messages;
  const std::vector<PosePiece> pieces = StepPieces(sprite, step);
  if (pieces.empty()) return messages;
  const std::string& name = rules.name;
  std::vector<PieceSpan> spans;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const PosePiece& piece = pieces[i];
    const bool known = piece.cel >= 0 && size_t(piece.cel) < sprite.cels.size();
    const Cel* cel = known ? &sprite.cels[size_t(piece.cel)] : nullptr;
    const int32_t w = cel ? cel->w : 0, h = cel ? cel->h : 0;
    // Added before the missing-cel test so that every piece has a span. The sum is made in 64 bits
    // so that a large y plus the height can't overflow. A missing cel gives top == bottom, which
    // covers no row and so adds nothing to any line.
    spans.push_back({piece.y, int64_t(piece.y) + h, w});
    if (!cel) continue;
    const std::string label = pieces.size() == 1 ? "The cel" : "Piece " + std::to_string(i + 1);
    if (!LegalSize(rules, w, h))
      messages.push_back(label + " is " + std::to_string(w) + " x " + std::to_string(h) + ": not a " + name +
                         " sprite size (split it into pieces that are).");
    if (rules.colours <= 0) continue;
    std::set<int32_t> colours, groups;
    for (uint8_t c : reader.Pixels(*cel)) {
      if (c == document.seeThrough) continue;
      colours.insert(c);
      // Integer division numbers the palettes: with 4 colours each, 4, 5 and 7 all fall in group
      // 1, while 1, 2 and 5 fall in groups 0 and 1.
      if (rules.paletteSize != 0) groups.insert(c / rules.paletteSize);
    }
    // Too many colours hides the palette message, so a piece gives at most one of the two.
    if (colours.size() > size_t(rules.colours))
      messages.push_back(label + " uses " + std::to_string(colours.size()) + " colours: " + name + " sprites have " +
                         std::to_string(rules.colours) + " (plus transparent).");
    else if (groups.size() > 1)
      messages.push_back(label + "'s colours come from " + std::to_string(groups.size()) + " palettes of " +
                         std::to_string(rules.paletteSize) + ": a " + name + " sprite uses one.");
  }
  if (rules.total != 0 && pieces.size() > size_t(rules.total))
    messages.push_back(std::to_string(pieces.size()) + " sprites: " + name + " has " + std::to_string(rules.total) +
                       ".");

  // The lines between two neighbouring piece edges all see the same pieces,
  // so each such band is counted once.
  std::vector<int64_t> edges;
  for (const PieceSpan& s : spans) {
    edges.push_back(s.top);
    edges.push_back(s.bottom);
  }
  std::sort(edges.begin(), edges.end());
  // Sorting comes first because unique drops only neighbouring equals. Pieces on rows 0-7 and 4-11
  // leave the edges 0, 4, 8, 12, which make the bands 0-3, 4-7 and 8-11.
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  int64_t mostSprites = 0, mostPixels = 0, mostSlices = 0;
  for (size_t k = 0; k + 1 < edges.size(); ++k) {
    const int64_t from = edges[k], to = edges[k + 1];
    int64_t n = 0, pixels = 0, slices = 0;
    // No piece starts or ends inside a band, so testing its first row settles the whole band.
    for (const PieceSpan& s : spans)
      if (s.top <= from && from < s.bottom) {
        ++n;
        pixels += s.width;
        // Each piece is rounded up by itself: 12 pixels make (12 + 7) / 8 = 2 slices.
        slices += s.width > 0 ? (s.width + 7) / 8 : 0;
      }
    // The three maxima are kept apart, as the worst line for sprites need not be the worst for
    // pixels or slices.
    mostSprites = std::max(mostSprites, n);
    mostPixels = std::max(mostPixels, pixels);
    mostSlices = std::max(mostSlices, slices);
    const bool over = (rules.perLine != 0 && n > rules.perLine) ||
                      (rules.pixelsPerLine != 0 && pixels > rules.pixelsPerLine) ||
                      (rules.slicesPerLine != 0 && slices > rules.slicesPerLine);
    // Bands ascend without overlapping, so a row is added once even when it breaks several limits.
    if (over && lines)
      for (int64_t y = from; y < to; ++y) lines->push_back(int32_t(y));
  }
  if (rules.perLine != 0 && mostSprites > rules.perLine)
    messages.push_back(std::to_string(mostSprites) + " sprites on one line: " + name + " shows " +
                       std::to_string(rules.perLine) + " (the rest vanish or flicker).");
  if (rules.pixelsPerLine != 0 && mostPixels > rules.pixelsPerLine)
    messages.push_back(std::to_string(mostPixels) + " sprite pixels on one line: " + name + " draws " +
                       std::to_string(rules.pixelsPerLine) + ".");
  if (rules.slicesPerLine != 0 && mostSlices > rules.slicesPerLine)
    messages.push_back(std::to_string(mostSlices) + " eight-pixel slices on one line: " + name + " draws " +
                       std::to_string(rules.slicesPerLine) + ".");
  return messages;
}

}  // namespace

// The table is never changed after it is built, so pointers to its rows stay valid while the
// program runs.
const std::vector<SpriteRules>& SpriteHardwareRules() {
  static const std::vector<SpriteRules> rows = MakeRules();
  return rows;
}

const SpriteRules* FindSpriteRules(std::string_view name) {
  for (const SpriteRules& r : SpriteHardwareRules())
    if (r.name == name) return &r;
  return nullptr;
}

std::vector<std::string> CheckSpriteCel(const Document& document, const Sprite& sprite, const AnimationStep& step,
                                        const SpriteRules& rules, uint32_t layerMask, std::vector<int32_t>* lines) {
  CelPixelReader reader(document, layerMask);
  return CheckStep(document, sprite, step, rules, reader, lines);
}

std::vector<SpriteIssue> CheckSpriteAnimations(const Document& document, const Sprite& sprite, const SpriteRules& rules,
                                               uint32_t layerMask) {
  CelPixelReader reader(document, layerMask);
  std::vector<SpriteIssue> issues;
  std::vector<int32_t> counts;
  // Maps a message without its digits to its index in `issues`; `counts` runs parallel to
  // `issues`.
  std::map<std::string, size_t> firstWithKey;
  for (size_t a = 0; a < sprite.animations.size(); ++a) {
    const std::vector<AnimationStep>& steps = sprite.animations[a].steps;
    for (size_t s = 0; s < steps.size(); ++s)
      for (std::string& text : CheckStep(document, sprite, steps[s], rules, reader, nullptr)) {
        // The size passed is the index a new message is about to get; for a known key emplace
        // keeps the old index. The key is made before the text is moved away.
        const auto [at, fresh] = firstWithKey.emplace(WithoutDigits(text), issues.size());
        if (fresh) {
          issues.push_back({std::move(text), int32_t(a), int32_t(s)});
          counts.push_back(1);
        } else {
          ++counts[at->second];
        }
      }
  }
  // Counts are final only after all steps, so the suffix waits until here and never gets into a
  // key.
  for (size_t i = 0; i < issues.size(); ++i)
    if (counts[i] > 1) issues[i].text += " (" + std::to_string(counts[i]) + " steps)";
  return issues;
}

// Only the digits go and the spaces around them stay, so "8 x 24" becomes " x ", the same as any
// other size.
std::string WithoutDigits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c < '0' || c > '9') out += c;
  return out;
}

}  // namespace qrl
