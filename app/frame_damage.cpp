#include "app/frame_damage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace qrl {

namespace {

// Beyond this many changed commands a frame is drawn whole.
constexpr size_t kMaxDamagedBoxes = 256;
// Beyond this many rectangles after merging, their bounds are redrawn.
constexpr size_t kMaxRects = 12;
// Drawing everything costs little more than redrawing over this share of the window.
constexpr float kMostOfTheWindow = 0.5f;

ScreenRect Bounds(const ScreenRect& a, const ScreenRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

ScreenRect WholePixels(const ScreenRect& r) {
  return {std::floor(r.x0), std::floor(r.y0), std::ceil(r.x1), std::ceil(r.y1)};
}

// Merges rectangles that overlap, or whose bounds cost no more to redraw than
// the two apart.
void MergeRects(std::vector<ScreenRect>& rects) {
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < rects.size() && !merged; ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        const ScreenRect both = Bounds(rects[i], rects[j]);
        if (!Intersect(rects[i], rects[j]).Empty() || both.Area() <= rects[i].Area() + rects[j].Area()) {
          rects[i] = both;
          rects.erase(rects.begin() + std::ptrdiff_t(j));
          merged = true;
          break;
        }
      }
  }
  if (rects.size() > kMaxRects) {
    ScreenRect all = rects[0];
    for (const ScreenRect& r : rects) all = Bounds(all, r);
    rects.assign(1, all);
  }
}

// Where a command that changed drew differently, when it still draws the
// same triangles with the same clip and texture and only some of its
// vertices differ: the bounds of every triangle with a changed corner,
// before and now, within the clip. False when that can't be told, and all
// it covers counts.
bool ChangedPart(const DrawnList& beforeList, const DrawnCommand& a, const DrawnList& nowList, const DrawnCommand& b,
                 ScreenRect& part) {
  if (a.vertexCount == 0 || a.vertexCount != b.vertexCount || a.indexCount != b.indexCount || a.indexCount % 3 ||
      a.texture != b.texture || a.scissor != b.scissor || a.callback || b.callback)
    return false;
  if (size_t(a.firstVertex) + a.vertexCount > beforeList.vertices.size() ||
      size_t(b.firstVertex) + b.vertexCount > nowList.vertices.size() ||
      size_t(a.firstIndex) + a.indexCount > beforeList.indices.size() ||
      size_t(b.firstIndex) + b.indexCount > nowList.indices.size())
    return false;
  const uint32_t* ia = beforeList.indices.data() + a.firstIndex;
  const uint32_t* ib = nowList.indices.data() + b.firstIndex;
  if (std::memcmp(ia, ib, a.indexCount * sizeof(uint32_t)) != 0) return false;
  const DrawnVertex* va = beforeList.vertices.data() + a.firstVertex;
  const DrawnVertex* vb = nowList.vertices.data() + b.firstVertex;
  std::vector<uint8_t> changed(a.vertexCount);
  bool any = false;
  for (uint32_t k = 0; k < a.vertexCount; ++k)
    if (std::memcmp(&va[k], &vb[k], sizeof(DrawnVertex)) != 0) changed[k] = 1, any = true;
  part = {};
  if (!any) return true;
  ScreenRect bounds{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  const auto include = [&](const DrawnVertex& v) {
    bounds = {std::min(bounds.x0, v.x), std::min(bounds.y0, v.y), std::max(bounds.x1, v.x), std::max(bounds.y1, v.y)};
  };
  for (uint32_t t = 0; t < a.indexCount; t += 3) {
    const uint32_t i0 = ia[t], i1 = ia[t + 1], i2 = ia[t + 2];
    if (i0 >= a.vertexCount || i1 >= a.vertexCount || i2 >= a.vertexCount) return false;
    if (!changed[i0] && !changed[i1] && !changed[i2]) continue;
    for (const uint32_t i : {i0, i1, i2}) {
      include(va[i]);
      include(vb[i]);
    }
  }
  part = bounds.x0 <= bounds.x1 ? Intersect(bounds, b.scissor) : ScreenRect{};
  return true;
}

}  // namespace

ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

ScreenRect ScissorOf(const ScreenRect& clip, float height) {
  const float x = float(int(clip.x0));
  const float bottom = height - float(int(height - clip.y1));
  return {x, bottom - float(int(clip.y1 - clip.y0)), x + float(int(clip.x1 - clip.x0)), bottom};
}

ScreenRect PixelsCoveredBy(const ScreenRect& quad) {
  constexpr float kMargin = 1e-3f;
  // Pixel c is covered when its centre c + 0.5 lies inside the quad.
  return {std::ceil(quad.x0 - 0.5f + kMargin), std::ceil(quad.y0 - 0.5f + kMargin),
          std::floor(quad.x1 - 0.5f - kMargin) + 1.0f, std::floor(quad.y1 - 0.5f - kMargin) + 1.0f};
}

bool FindDamage(const DrawnFrame& before, const DrawnFrame& now, uintptr_t fontTexture,
                const std::vector<TextureChange>& known, std::vector<ScreenRect>& rects) {
  rects.clear();
  if (before.width != now.width || before.height != now.height || before.lists.size() != now.lists.size())
    return false;
  std::vector<ScreenRect> boxes;
  auto add = [&](const DrawnCommand& c) {
    if (!c.callback && !c.box.Empty()) boxes.push_back(c.box);
  };
  for (size_t i = 0; i < now.lists.size(); ++i) {
    const DrawnList& a = before.lists[i];
    const DrawnList& b = now.lists[i];
    if (a.owner != b.owner) return false;
    if (a.commands.size() != b.commands.size()) {
      // Commands came or went (a message ended): those between the first and
      // the last that differ, before and now; the same commands before and
      // after them draw the same.
      const size_t na = a.commands.size(), nb = b.commands.size();
      size_t first = 0, last = 0;
      while (first < na && first < nb && a.commands[first].hash == b.commands[first].hash) ++first;
      while (last < na - first && last < nb - first &&
             a.commands[na - 1 - last].hash == b.commands[nb - 1 - last].hash)
        ++last;
      for (size_t j = first; j < na - last; ++j) add(a.commands[j]);
      for (size_t j = first; j < nb - last; ++j) add(b.commands[j]);
    } else {
      for (size_t j = 0; j < b.commands.size(); ++j)
        if (a.commands[j].hash != b.commands[j].hash) {
          ScreenRect part;
          if (ChangedPart(a, a.commands[j], b, b.commands[j], part)) {
            if (!part.Empty()) boxes.push_back(part);
          } else {
            add(a.commands[j]);
            add(b.commands[j]);
          }
        }
    }
    for (const DrawnCommand& c : b.commands) {
      if (c.callback || c.texture == 0 || c.texture == fontTexture) continue;
      const auto change = std::find_if(known.begin(), known.end(),
                                       [&](const TextureChange& k) { return k.texture == c.texture; });
      if (change == known.end()) {
        add(c);
      } else {
        for (const ScreenRect& part : change->rects) {
          const ScreenRect r = Intersect(c.box, part);
          if (!r.Empty()) boxes.push_back(r);
        }
      }
    }
    if (boxes.size() > kMaxDamagedBoxes) return false;
  }
  const ScreenRect display{0, 0, now.width, now.height};
  for (const ScreenRect& box : boxes) {
    const ScreenRect r = Intersect(WholePixels(box), display);
    if (!r.Empty()) rects.push_back(r);
  }
  MergeRects(rects);
  float area = 0;
  for (const ScreenRect& r : rects) area += r.Area();
  if (area > kMostOfTheWindow * display.Area()) {
    rects.clear();
    return false;
  }
  return true;
}

bool TrianglesReach(const DrawnList& kept, const DrawnCommand& c, const ScreenRect& clip) {
  constexpr uint32_t kMostLookedThrough = 3 * 1024;
  if (c.indexCount > kMostLookedThrough) return true;
  const DrawnVertex* v = kept.vertices.data() + c.firstVertex;
  const uint32_t* idx = kept.indices.data() + c.firstIndex;
  for (uint32_t k = 0; k + 2 < c.indexCount; k += 3) {
    const DrawnVertex &a = v[idx[k]], &b = v[idx[k + 1]], &d = v[idx[k + 2]];
    const float x0 = std::min({a.x, b.x, d.x}) - 1, x1 = std::max({a.x, b.x, d.x}) + 1;
    const float y0 = std::min({a.y, b.y, d.y}) - 1, y1 = std::max({a.y, b.y, d.y}) + 1;
    if (x1 > clip.x0 && x0 < clip.x1 && y1 > clip.y0 && y0 < clip.y1) return true;
  }
  return false;
}

std::vector<RedrawRect> PlanRedraw(const DrawnFrame& now, const std::vector<ScreenRect>& rects,
                                   const std::vector<uintptr_t>& opaqueTextures) {
  // The opaque quads in drawing order, with their place among all commands.
  struct Cover {
    size_t index;
    ScreenRect pixels;
  };
  std::vector<Cover> covers;
  size_t index = 0;
  for (const DrawnList& list : now.lists)
    for (const DrawnCommand& c : list.commands) {
      if (c.solidQuad && !c.covered.Empty() &&
          std::find(opaqueTextures.begin(), opaqueTextures.end(), c.texture) != opaqueTextures.end())
        covers.push_back({index, c.covered});
      ++index;
    }

  std::vector<RedrawRect> plan;
  for (const ScreenRect& r : rects) {
    const Cover* cover = nullptr;
    for (auto it = covers.rbegin(); it != covers.rend() && !cover; ++it)
      if (!Intersect(it->pixels, r).Empty()) cover = &*it;
    if (!cover) {
      plan.push_back({r, 0});
      continue;
    }
    const ScreenRect inner = Intersect(r, cover->pixels);
    plan.push_back({inner, cover->index});
    // What of r lies outside the cover: bands above and below it, and the
    // pieces left and right of it between them.
    const ScreenRect strips[4] = {{r.x0, r.y0, r.x1, inner.y0},
                                  {r.x0, inner.y1, r.x1, r.y1},
                                  {r.x0, inner.y0, inner.x0, inner.y1},
                                  {inner.x1, inner.y0, r.x1, inner.y1}};
    for (const ScreenRect& s : strips)
      if (!s.Empty()) plan.push_back({s, 0});
  }
  return plan;
}

bool FrameSettle::Note(uint64_t hash, bool laidOutStill, uint64_t nowMs) {
  if (nowMs - lastMs > kNewRunMs) changedInARow = 0;
  lastMs = nowMs;
  const bool changed = hash != lastHash || laidOutStill;
  lastHash = hash;
  if (!changed) {
    changedInARow = 0;
    return false;
  }
  return ++changedInARow <= kMostInARow;
}

void PlaybackRest::Forget() { *this = PlaybackRest(); }

void PlaybackRest::Restart(const void* played, int frameCount, uint64_t nowMs) {
  played_ = played;
  firstMs_ = nowMs;
  seen_.assign(size_t(frameCount), false);
  seenCount_ = 0;
  keys_.clear();
  lastFrame_ = -1;
}

void PlaybackRest::Note(Came came, uint64_t hash, const void* played, int frame, int frameCount, uint64_t key,
                        uint64_t nowMs) {
  if (came == Came::Other || !played || frame < 0 || frame >= frameCount) {
    Forget();
    return;
  }
  if (played != played_ || size_t(frameCount) != seen_.size()) Restart(played, frameCount, nowMs);
  auto found = keys_.find(key);
  if (found != keys_.end() && found->second.hash != hash) {
    if (came == Came::Quiet && frame == lastFrame_) {
      // The clock changed the interface, not the played frame: every key
      // draws anew, on the frames already learnt.
      keys_.clear();
    } else {
      // The interface changed with something the key does not hold: what
      // was learnt no longer holds.
      Restart(played, frameCount, nowMs);
    }
    found = keys_.end();
  }
  if (found == keys_.end()) {
    keys_[key] = {hash, frame, false};
  } else if (found->second.frame != frame) {
    found->second.many = true;
  }
  if (!seen_[size_t(frame)]) {
    seen_[size_t(frame)] = true;
    ++seenCount_;
  }
  lastHash_ = hash;
  lastFrame_ = frame;
  lastMs_ = nowMs;
}

bool PlaybackRest::Resting(const void* played, int frameCount, int frame, uint64_t key) const {
  if (!played || played != played_ || frameCount < 0 || size_t(frameCount) != seen_.size()) return false;
  if (lastMs_ - firstMs_ < kLeastMs || seenCount_ < std::min(kLeastFrames, seen_.size())) return false;
  const auto found = keys_.find(key);
  return found != keys_.end() && found->second.hash == lastHash_ && (found->second.many || found->second.frame == frame);
}

}  // namespace qrl
