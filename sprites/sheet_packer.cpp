#include "sprites/sheet_packer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <numeric>

#include "sprites/max_rects.h"
#include "sprites/outline_packer.h"

namespace qrl {

namespace sheet_packing {

namespace {
bool IsDrawn(uint32_t value) { return value >= 0x01000000u; }
}  // namespace

std::string CheckSprites(const std::vector<PackSprite>& sprites) {
  for (const PackSprite& s : sprites) {
    if (s.width < 1 || s.height < 1 || int64_t(s.pixels.size()) != int64_t(s.width) * s.height)
      return "\"" + s.name + "\" has no pixels.";
  }
  return {};
}

Trimmed TrimSprite(const PackSprite& sprite, bool trim) {
  if (!trim) return {0, 0, sprite.width, sprite.height};
  int32_t left = sprite.width, right = -1, top = sprite.height, bottom = -1;
  for (int32_t y = 0; y < sprite.height; ++y) {
    const uint32_t* row = sprite.pixels.data() + size_t(y) * size_t(sprite.width);
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < sprite.width; ++x)
      if (IsDrawn(row[x])) {
        first = x;
        break;
      }
    if (first < 0) continue;
    for (int32_t x = sprite.width - 1; x >= first; --x)
      if (IsDrawn(row[x])) {
        last = x;
        break;
      }
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return {0, 0, 1, 1};
  return {left, top, right - left + 1, bottom - top + 1};
}

namespace {
uint64_t HashRect(const PackSprite& s, const Trimmed& r) {
  uint64_t h = 1469598103934665603ull ^ (uint64_t(uint32_t(r.w)) << 32 | uint32_t(r.h));
  for (int32_t y = 0; y < r.h; ++y) {
    const uint32_t* row = s.pixels.data() + size_t(r.y + y) * size_t(s.width) + size_t(r.x);
    for (int32_t x = 0; x < r.w; ++x) h = (h ^ row[x]) * 1099511628211ull;
  }
  return h;
}

bool SameRect(const PackSprite& a, const Trimmed& ra, const PackSprite& b, const Trimmed& rb) {
  if (ra.w != rb.w || ra.h != rb.h) return false;
  for (int32_t y = 0; y < ra.h; ++y) {
    const uint32_t* pa = a.pixels.data() + size_t(ra.y + y) * size_t(a.width) + size_t(ra.x);
    const uint32_t* pb = b.pixels.data() + size_t(rb.y + y) * size_t(b.width) + size_t(rb.x);
    if (std::memcmp(pa, pb, size_t(ra.w) * sizeof(uint32_t)) != 0) return false;
  }
  return true;
}
}  // namespace

std::vector<int32_t> FindIdentical(const std::vector<PackSprite>& sprites, const std::vector<Trimmed>& rects) {
  std::vector<int32_t> repeats(sprites.size(), -1);
  // Distinct sprites by hash, in input order, so the first equal one is found.
  std::vector<std::pair<uint64_t, int32_t>> seen;
  std::vector<uint64_t> hashes(sprites.size());
  for (size_t i = 0; i < sprites.size(); ++i) hashes[i] = HashRect(sprites[i], rects[i]);
  std::vector<int32_t> order(sprites.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return hashes[a] < hashes[b]; });
  // Within one hash bucket (input order), each sprite repeats the first
  // earlier distinct sprite that equals it.
  size_t start = 0;
  while (start < order.size()) {
    size_t end = start + 1;
    while (end < order.size() && hashes[order[end]] == hashes[order[start]]) ++end;
    std::vector<int32_t> distinct;
    for (size_t k = start; k < end; ++k) {
      int32_t i = order[k];
      for (int32_t d : distinct)
        if (SameRect(sprites[i], rects[i], sprites[d], rects[d])) {
          repeats[i] = d;
          break;
        }
      if (repeats[i] < 0) distinct.push_back(i);
    }
    start = end;
  }
  return repeats;
}

SheetSprite BasePlacement(const PackSprite& sprite, const Trimmed& rect) {
  SheetSprite p;
  p.name = sprite.name;
  p.w = rect.w;
  p.h = rect.h;
  if (rect.w != sprite.width || rect.h != sprite.height) {
    p.trimX = rect.x;
    p.trimY = rect.y;
    p.sourceW = sprite.width;
    p.sourceH = sprite.height;
  }
  p.nineLeft = sprite.ninePatch[0];
  p.nineTop = sprite.ninePatch[1];
  p.nineRight = sprite.ninePatch[2];
  p.nineBottom = sprite.ninePatch[3];
  return p;
}

int32_t Spacing(int32_t setting) { return std::clamp(setting, 0, kLargestSheetSide + 1); }

std::string DontFitText(const SheetPackSettings& settings) {
  return "The sprites don't fit on one " + std::to_string(settings.maxWidth) + " x " +
         std::to_string(settings.maxHeight) + " sheet: allow a bigger sheet, or pack fewer.";
}

}  // namespace sheet_packing

namespace {

using sheet_packing::Trimmed;

// Free sheet sizes are searched width by width while the sprites times the
// sizes there could be stay below this; beyond it the search steps through
// sheets as square as the largest sizes allow.
constexpr int64_t kExactSearchWork = 2'000'000;

struct RectCandidate {
  int32_t w, h;
};

// How many free sizes (multiples of 16 up to the largest sheet there can be)
// lie in the band from `area` to 3 x `area` + 4096: the same whatever the
// largest sizes the settings allow, so that allowing more never changes how
// the search goes.
int64_t FreeSizeCount(int64_t area, bool square) {
  const int64_t top = 3 * area + 4096;
  int64_t count = 0;
  for (int64_t W = 16; W <= kLargestSheetSide; W += 16) {
    const int64_t from = (std::max<int64_t>(16, (area + W - 1) / W) + 15) / 16 * 16;
    const int64_t to = std::min<int64_t>(kLargestSheetSide, top / W) / 16 * 16;
    if (square)
      count += (W >= from && W <= to) ? 1 : 0;
    else if (to >= from)
      count += (to - from) / 16 + 1;
  }
  return count;
}

// The near-square sheets, rung by rung: 16a x 16a, then 16(a + 1) x 16a, with
// each side kept between its least and largest (square sheets: 16a x 16a
// only). Areas never fall from one rung to the next.
struct SizeLadder {
  int32_t minW, minH, maxW, maxH;
  bool square;

  RectCandidate Rung(int64_t r) const {
    if (square) {
      const int32_t side = int32_t(std::clamp<int64_t>(16 * r, std::max(minW, minH), std::min(maxW, maxH)));
      return {side, side};
    }
    const int64_t a = r / 2;
    return {int32_t(std::clamp<int64_t>(16 * (a + (r & 1)), minW, maxW)), int32_t(std::clamp<int64_t>(16 * a, minH, maxH))};
  }
  // The first rung that stands at the largest sizes.
  int64_t Top() const { return square ? std::max(maxW, maxH) / 16 : 2 * int64_t(std::max(maxW, maxH)) / 16 + 1; }
};

// One packing by free rectangles: what the sprites need, the search for the
// sheet, and the places the search kept.
struct RectPacking {
  const std::vector<PackSprite>& sprites;
  const SheetPackSettings& settings;
  const int32_t p, b, e;
  const size_t n;
  std::vector<Trimmed> rects;
  std::vector<int32_t> repeats, distinct, order;
  int64_t area = 0;
  // Every sprite fits W x H when the widest and the tallest do; turned, when
  // the longest shorter side and the longest longer side fit the sheet's
  // shorter and longer sides.
  int64_t needW = 0, needH = 0, needShort = 0, needLong = 0;
  std::vector<int32_t> px, py;
  std::vector<char> turned;
  RectCandidate winner{0, 0};
  bool found = false;

  RectPacking(const std::vector<PackSprite>& sprites, const SheetPackSettings& settings)
      : sprites(sprites),
        settings(settings),
        p(sheet_packing::Spacing(settings.padding)),
        b(sheet_packing::Spacing(settings.border)),
        e(sheet_packing::Spacing(settings.extrude)),
        n(sprites.size()),
        px(n, 0),
        py(n, 0),
        turned(n, 0) {}

  // The trimmed sprites, the repeats among them, the order they go in, and
  // the room they need.
  void Measure() {
    rects.resize(n);
    for (size_t i = 0; i < n; ++i) rects[i] = sheet_packing::TrimSprite(sprites[i], settings.trim);
    repeats = settings.aliases ? sheet_packing::FindIdentical(sprites, rects) : std::vector<int32_t>(n, -1);
    for (size_t i = 0; i < n; ++i)
      if (repeats[i] < 0) distinct.push_back(int32_t(i));
    order = distinct;
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t c) {
      int64_t la = std::max(rects[a].w, rects[a].h), lc = std::max(rects[c].w, rects[c].h);
      if (la != lc) return la > lc;
      return int64_t(rects[a].w) * rects[a].h > int64_t(rects[c].w) * rects[c].h;
    });
    for (int32_t i : distinct) area += (int64_t(rects[i].w) + 2 * e + p) * (int64_t(rects[i].h) + 2 * e + p);
    for (int32_t i : distinct) {
      const int64_t w = int64_t(rects[i].w) + 2 * e + 2 * b, h = int64_t(rects[i].h) + 2 * e + 2 * b;
      needW = std::max(needW, w);
      needH = std::max(needH, h);
      needShort = std::max(needShort, std::min(w, h));
      needLong = std::max(needLong, std::max(w, h));
    }
  }

  bool Fits(int64_t W, int64_t H) const {
    if (settings.rotate) return needShort <= std::min(W, H) && needLong <= std::max(W, H);
    return needW <= W && needH <= H;
  }

  // One packing into a sheet of W x H; the places go to px, py and turned.
  bool PackInto(int32_t W, int32_t H) {
    MaxRectsBin bin;
    bin.width = W + p - 2 * b;
    bin.height = H + p - 2 * b;
    if (bin.width < 1 || bin.height < 1) return false;
    bin.freeRects = {{0, 0, bin.width - 1, bin.height - 1}};
    for (int32_t i : order) {
      int32_t x = 0, y = 0;
      bool t = false;
      if (!bin.Insert(rects[i].w + 2 * e + p, rects[i].h + 2 * e + p, x, y, settings.rotate, &t)) return false;
      px[i] = x + e + b;
      py[i] = y + e + b;
      turned[i] = t;
    }
    return true;
  }

  // Many sprites: the first rung of near-square sheets that takes them all,
  // found by steps that double from the area bound up and then halve back.
  // The rungs are searched as if every size up to the largest there can be
  // were allowed, so that the sheet found is the same for every allowance
  // that holds it: allowing more never gives a worse sheet. Only when the
  // allowance is narrower than that sheet are the rungs cut to it.
  void SearchLadder() {
    const auto down16 = [](int64_t v) {
      return int32_t(std::max<int64_t>(16, std::min<int64_t>(v, kLargestSheetSide) / 16 * 16));
    };
    const auto up16 = [](int64_t v) { return int32_t(std::max<int64_t>(16, (v + 15) / 16 * 16)); };
    SizeLadder open;
    open.square = settings.square;
    open.maxW = open.maxH = kLargestSheetSide;
    open.minW = settings.rotate ? 16 : up16(needW);
    open.minH = settings.rotate ? 16 : up16(needH);
    // The places of the smallest rung that took every sprite, kept so that
    // the winner needn't be packed again.
    std::vector<int32_t> keptX, keptY;
    std::vector<char> keptTurned;
    int64_t keptRung = -1;
    // The first rung of `ladder` that takes every sprite, or -1; rungs below
    // `skip` that are rungs of the open ladder count as failing.
    auto search = [&](const SizeLadder& ladder, int64_t skip) -> int64_t {
      keptRung = -1;
      const int64_t top = ladder.Top();
      auto usable = [&](int64_t r) {
        const RectCandidate c = ladder.Rung(r);
        return int64_t(c.w) * c.h >= area && Fits(c.w, c.h);
      };
      auto attempt = [&](int64_t r) {
        const RectCandidate c = ladder.Rung(r);
        if (!usable(r)) return false;
        if (skip > 0)
          for (int64_t u = 1; u < skip; ++u) {
            const RectCandidate o = open.Rung(u);
            if (o.w == c.w && o.h == c.h) return false;
          }
        if (!PackInto(c.w, c.h)) return false;
        if (keptRung < 0 || r < keptRung) {
          keptRung = r;
          keptX = px;
          keptY = py;
          keptTurned = turned;
        }
        return true;
      };
      int64_t first = 1;
      while (first <= top && !usable(first)) ++first;
      int64_t failed = first - 1, took = -1;
      for (int64_t step = 1, r = first; r <= top; step *= 2) {
        if (attempt(r)) {
          took = r;
          break;
        }
        failed = r;
        if (r == top) break;
        r = std::min(top, r + step);
      }
      if (took < 0) return -1;
      while (took - failed > 1) {
        const int64_t mid = failed + (took - failed) / 2;
        if (attempt(mid))
          took = mid;
        else
          failed = mid;
      }
      return took;
    };
    const int32_t allowedW = down16(settings.maxWidth), allowedH = down16(settings.maxHeight);
    // No sheet of the allowed sizes has room for them all.
    const int64_t best = int64_t(allowedW) * allowedH < area ? -1 : search(open, 0);
    if (best >= 0) {
      const RectCandidate c = open.Rung(best);
      int64_t took = best;
      if (c.w <= allowedW && c.h <= allowedH) {
        winner = c;
      } else {
        SizeLadder cut = open;
        cut.maxW = allowedW;
        cut.maxH = allowedH;
        cut.minW = std::min(cut.minW, allowedW);
        cut.minH = std::min(cut.minH, allowedH);
        took = search(cut, best);
        if (took >= 0) winner = cut.Rung(took);
      }
      if (took >= 0 && keptRung == took) {
        px = std::move(keptX);
        py = std::move(keptY);
        turned = std::move(keptTurned);
        found = true;
      }
    }
  }

  // The size a packing takes once the sheet is cut to the sprites on it.
  RectCandidate TrimmedSize(int32_t W, int32_t H) const {
    int64_t right = 0, bottom = 0;
    for (int32_t i : distinct) {
      const int32_t ws = turned[i] ? rects[i].h : rects[i].w, hs = turned[i] ? rects[i].w : rects[i].h;
      right = std::max<int64_t>(right, int64_t(px[i]) + ws + e);
      bottom = std::max<int64_t>(bottom, int64_t(py[i]) + hs + e);
    }
    RectCandidate c{int32_t(std::min<int64_t>(W, b + right)), int32_t(std::min<int64_t>(H, b + bottom))};
    if (settings.square) c.w = c.h = std::max(c.w, c.h);
    return c;
  }

  // Free sizes, width by width (multiples of 16): the lowest height in the
  // band from the sprites' area to 3 x their area + 4096 that takes them
  // all, found the same way whatever the allowance; the allowance only
  // says which widths and heights may be kept. Of those kept, the one
  // smallest once cut to its sprites wins, so allowing more room can only
  // add sheets to choose from and never gives a bigger one.
  void SearchFreeWidths() {
    const int32_t wl = std::min(settings.maxWidth, kLargestSheetSide);
    const int32_t hl = std::min(settings.maxHeight, kLargestSheetSide);
    const int64_t top = 3 * area + 4096;
    int64_t bestArea = std::numeric_limits<int64_t>::max(), bestSize = 0;
    std::vector<int32_t> keptX, keptY;
    std::vector<char> keptTurned;
    for (int32_t W = 16; W <= wl; W += 16) {
      int64_t hFrom = (std::max<int64_t>(16, (area + W - 1) / W) + 15) / 16 * 16;
      int64_t hTo = std::min<int64_t>(kLargestSheetSide, top / W) / 16 * 16;
      if (settings.square) {
        if (W < hFrom || W > hTo) continue;
        hFrom = hTo = W;
      }
      while (hFrom <= hTo && !Fits(W, hFrom)) hFrom += 16;
      if (hFrom > hTo) continue;
      // The lowest height that takes them: the band's top must, then halve.
      if (!PackInto(W, int32_t(hTo))) continue;
      int64_t took = hTo, failed = hFrom - 16;
      while (took - failed > 16) {
        const int64_t mid = failed + (took - failed) / 32 * 16;
        if (PackInto(W, int32_t(mid)))
          took = mid;
        else
          failed = mid;
      }
      if (took > hl) continue;
      if (!PackInto(W, int32_t(took))) continue;  // the places of that height
      const RectCandidate cut = TrimmedSize(W, int32_t(took));
      const int64_t cutArea = int64_t(cut.w) * cut.h, size = int64_t(W) * took;
      if (cutArea < bestArea || (cutArea == bestArea && size < bestSize)) {
        bestArea = cutArea;
        bestSize = size;
        winner = {W, int32_t(took)};
        keptX = px;
        keptY = py;
        keptTurned = turned;
        found = true;
      }
    }
    if (found) {
      px = std::move(keptX);
      py = std::move(keptY);
      turned = std::move(keptTurned);
    }
  }

  // Sheets of powers of two (the only ones with that setting, and the last
  // try for free sizes): the smallest that takes every sprite.
  void SearchPowersOfTwo() {
    std::vector<RectCandidate> candidates;
    for (int32_t W = 16; W <= kLargestSheetSide && !found; W *= 2)
      for (int32_t H = 16; H <= kLargestSheetSide; H *= 2) {
        if (W > settings.maxWidth && W != 16) continue;
        if (H > settings.maxHeight && H != 16) continue;
        if (settings.square && W != H) continue;
        if (int64_t(W) * H < area) continue;
        if (Fits(W, H)) candidates.push_back({W, H});
      }
    std::stable_sort(candidates.begin(), candidates.end(), [](const RectCandidate& a, const RectCandidate& c) {
      int64_t aa = int64_t(a.w) * a.h, ca = int64_t(c.w) * c.h;
      if (aa != ca) return aa < ca;
      return std::abs(a.w - a.h) < std::abs(c.w - c.h);
    });
    for (size_t k = 0; k < candidates.size() && !found; ++k)
      if (PackInto(candidates[k].w, candidates[k].h)) {
        winner = candidates[k];
        found = true;
      }
  }

  // The distinct sprites at their places, with their edges extruded.
  void Draw(PackedSheet& sheet, int32_t W, int32_t H) const {
    sheet.width = W;
    sheet.height = H;
    sheet.pixels.assign(size_t(W) * size_t(H), 0);
    for (int32_t i : distinct) {
      const Trimmed& r = rects[i];
      const PackSprite& s = sprites[i];
      const bool t = turned[i];
      const int32_t ws = t ? r.h : r.w, hs = t ? r.w : r.h;
      for (int32_t dy = -e; dy < hs + e; ++dy) {
        const int32_t sy = py[i] + dy;
        if (sy < 0 || sy >= H) continue;
        uint32_t* out = sheet.pixels.data() + size_t(sy) * size_t(W);
        for (int32_t dx = -e; dx < ws + e; ++dx) {
          const int32_t sx = px[i] + dx;
          if (sx < 0 || sx >= W) continue;
          int32_t cx, cy;
          if (t) {
            cx = std::clamp(dy, 0, r.w - 1);
            cy = std::clamp(r.h - 1 - dx, 0, r.h - 1);
          } else {
            cx = std::clamp(dx, 0, r.w - 1);
            cy = std::clamp(dy, 0, r.h - 1);
          }
          out[sx] = s.pixels[size_t(r.y + cy) * size_t(s.width) + size_t(r.x + cx)];
        }
      }
    }
  }

  // Every sprite's placement, repeats at the places of the sprites they repeat.
  void Describe(PackedSheet& sheet, int32_t W, int32_t H) const {
    sheet.data.width = W;
    sheet.data.height = H;
    sheet.data.sprites.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      SheetSprite placement = sheet_packing::BasePlacement(sprites[i], rects[i]);
      const int32_t from = repeats[i] < 0 ? int32_t(i) : repeats[i];
      placement.x = px[from];
      placement.y = py[from];
      placement.rotated = turned[from];
      sheet.data.sprites.push_back(std::move(placement));
    }
    sheet.distinct = int32_t(distinct.size());
  }
};

bool PackSheetByRects(const std::vector<PackSprite>& sprites, const SheetPackSettings& settings, PackedSheet& sheet,
                      std::string& reason) {
  std::string bad = sheet_packing::CheckSprites(sprites);
  if (!bad.empty()) {
    reason = bad;
    return false;
  }
  RectPacking packing(sprites, settings);
  packing.Measure();
  const int64_t sizes = settings.pot ? 0 : FreeSizeCount(packing.area, settings.square);
  if (!settings.pot && int64_t(packing.distinct.size()) * sizes > kExactSearchWork) {
    packing.SearchLadder();
    if (!packing.found) {
      reason = sheet_packing::DontFitText(settings);
      return false;
    }
  }
  if (!settings.pot && !packing.found) packing.SearchFreeWidths();
  packing.SearchPowersOfTwo();
  if (!packing.found) {
    reason = sheet_packing::DontFitText(settings);
    return false;
  }
  int32_t W = packing.winner.w, H = packing.winner.h;
  if (!settings.pot) {
    const RectCandidate cut = packing.TrimmedSize(W, H);
    W = cut.w;
    H = cut.h;
  }
  packing.Draw(sheet, W, H);
  packing.Describe(sheet, W, H);
  return true;
}

}  // namespace

bool PackSheet(const std::vector<PackSprite>& sprites, const SheetPackSettings& settings, PackedSheet& sheet,
               std::string& reason) {
  sheet.Reset();
  if (sprites.empty()) {
    reason = "There's nothing to pack.";
    return false;
  }
  if (settings.polygons) return PackSheetByOutlines(sprites, settings, sheet, reason);
  if (PackSheetByRects(sprites, settings, sheet, reason)) return true;
  sheet.Reset();
  return false;
}

bool PackSheets(const std::vector<PackSprite>& sprites, const SheetPackSettings& settings,
                std::vector<PackedSheet>& sheets, std::string& reason) {
  sheets.clear();
  if (!settings.multipack) {
    PackedSheet one;
    if (!PackSheet(sprites, settings, one, reason)) return false;
    sheets.push_back(std::move(one));
    return true;
  }
  if (sprites.empty()) {
    reason = "There's nothing to pack.";
    return false;
  }
  {
    PackedSheet one;
    std::string dropped;
    if (PackSheet(sprites, settings, one, dropped)) {
      sheets.push_back(std::move(one));
      return true;
    }
  }
  const int32_t p = sheet_packing::Spacing(settings.padding);
  const int32_t b = sheet_packing::Spacing(settings.border);
  const int32_t e = sheet_packing::Spacing(settings.extrude);
  std::string bad = sheet_packing::CheckSprites(sprites);
  if (!bad.empty()) {
    reason = bad;
    return false;
  }
  const int64_t binW = std::min<int64_t>(int64_t(settings.maxWidth) + p - 2 * b, INT32_MAX);
  const int64_t binH = std::min<int64_t>(int64_t(settings.maxHeight) + p - 2 * b, INT32_MAX);
  const size_t n = sprites.size();
  std::vector<int32_t> rw(n), rh(n);
  for (size_t i = 0; i < n; ++i) {
    Trimmed r = sheet_packing::TrimSprite(sprites[i], settings.trim);
    rw[i] = r.w + 2 * e + p;
    rh[i] = r.h + 2 * e + p;
    const bool upright = rw[i] <= binW && rh[i] <= binH;
    const bool turned = settings.rotate && rh[i] <= binW && rw[i] <= binH;
    if (!upright && !turned) {
      reason = "\"" + sprites[i].name + "\" is bigger than the largest sheet (" + std::to_string(settings.maxWidth) +
               " x " + std::to_string(settings.maxHeight) + ").";
      return false;
    }
  }
  std::vector<int32_t> left(n);
  std::iota(left.begin(), left.end(), 0);
  std::stable_sort(left.begin(), left.end(), [&](int32_t a, int32_t c) {
    int32_t la = std::max(rw[a], rh[a]), lc = std::max(rw[c], rh[c]);
    if (la != lc) return la > lc;
    return int64_t(rw[a]) * rh[a] > int64_t(rw[c]) * rh[c];
  });
  SheetPackSettings single = settings;
  single.multipack = false;
  while (!left.empty()) {
    if (sheets.size() == 256) {
      reason = "That would take more than 256 sheets.";
      return false;
    }
    MaxRectsBin bin;
    bin.width = int32_t(binW);
    bin.height = int32_t(binH);
    bin.freeRects = {{0, 0, bin.width - 1, bin.height - 1}};
    std::vector<int32_t> taken, rest;
    for (int32_t i : left) {
      int32_t x = 0, y = 0;
      if (bin.Insert(rw[i], rh[i], x, y, settings.rotate)) taken.push_back(i);
      else rest.push_back(i);
    }
    std::sort(taken.begin(), taken.end());
    std::vector<PackSprite> these;
    these.reserve(taken.size());
    for (int32_t i : taken) these.push_back(sprites[size_t(i)]);
    PackedSheet packed;
    if (!PackSheet(these, single, packed, reason)) {
      if (!single.polygons) return false;
      SheetPackSettings byRects = single;
      byRects.polygons = false;
      if (!PackSheet(these, byRects, packed, reason)) return false;
    }
    sheets.push_back(std::move(packed));
    left = std::move(rest);
  }
  reason.clear();
  return true;
}

}  // namespace qrl
