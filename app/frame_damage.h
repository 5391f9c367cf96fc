#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qrl {

// What a frame of the interface drew, command by command, so that the next
// frame can tell which parts of the window it changes. A frame that only
// playback asked for then redraws just those parts over the picture last
// shown: with a software OpenGL driver a whole window a frame would keep a
// processor busy while an animation plays.
//
// Rectangles are screen pixels (x0, y0, x1, y1) with x1 and y1 past the end;
// a rectangle with x1 <= x0 or y1 <= y0 is empty.
struct ScreenRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  float Area() const { return Empty() ? 0.0f : (x1 - x0) * (y1 - y0); }
  bool operator==(const ScreenRect&) const = default;
};

ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b);

// A vertex as a frame's description keeps it: its place and, bit for bit,
// what it draws with (its texture place and colour).
struct DrawnVertex {
  float x = 0, y = 0, u = 0, v = 0;
  uint32_t colour = 0;
};

struct DrawnCommand {
  uint64_t hash = 0;       // its texture, clip, vertices and indices
  ScreenRect box;          // what it can touch: its vertices' bounds within its clip
  ScreenRect scissor;      // the pixels its clip lets it touch
  // Its vertices and triangles in its list's copies (the triangles' corners
  // counted from its first vertex), so that a command that changed a little
  // is redrawn where its changed triangles were and are, not over all it
  // covers; none kept: all of it.
  uint32_t firstVertex = 0, vertexCount = 0;
  uint32_t firstIndex = 0, indexCount = 0;
  uintptr_t texture = 0;
  bool callback = false;   // a render-state callback, which draws nothing itself
  // One axis-aligned quad whose every vertex is fully opaque: with an opaque
  // texture it hides everything drawn before it over `covered`, the whole
  // pixels whose centres it holds (within its clip).
  bool solidQuad = false;
  ScreenRect covered;
};

// The whole pixels a command with this clip rectangle may touch on a display
// `height` pixels high, as the renderer's scissor takes them (OpenGL counts
// rows from the bottom; corner and size are truncated).
ScreenRect ScissorOf(const ScreenRect& clip, float height);

// The whole pixels whose centres an axis-aligned quad holds for certain (a
// centre on an edge, give or take a rounding, does not count).
ScreenRect PixelsCoveredBy(const ScreenRect& quad);

struct DrawnList {
  const void* owner = nullptr;  // the window that filled it
  std::vector<DrawnCommand> commands;
  std::vector<DrawnVertex> vertices;
  std::vector<uint32_t> indices;
};

struct DrawnFrame {
  float width = 0, height = 0;  // the display
  std::vector<DrawnList> lists;
  bool Empty() const { return lists.empty(); }
};

// What changed in a texture since the last frame, where that is known: the
// screen pixels where what it shows may differ, in a few rectangles (none:
// nothing changed).
struct TextureChange {
  uintptr_t texture = 0;
  std::vector<ScreenRect> rects;
};

// The whole-pixel rectangles where `now` may differ from `before`: commands
// that changed (where their vertices and triangles are kept and only some
// changed, the bounds of those triangles before and now), appeared or went, and every command that draws a texture
// other than `fontTexture` (pictures may change from frame to frame without
// their commands changing), all of it unless `known` says what changed in
// that texture. Rectangles are merged and few. False when the frames cannot
// be compared (another set of windows, another display size) or when so much
// changed that drawing everything is as cheap.
bool FindDamage(const DrawnFrame& before, const DrawnFrame& now, uintptr_t fontTexture,
                const std::vector<TextureChange>& known, std::vector<ScreenRect>& rects);

// Whether one of the command's triangles, as `list` keeps them, may touch a
// pixel of `clip` (its bounds, a pixel wider each way, meet it). An
// outline's triangles lie around what it spans and draw nothing inside (the
// pointer's mark over a played picture), so a redraw leaves its draw out of
// the rectangles there. A command of many triangles is taken to reach it
// rather than looked through.
bool TrianglesReach(const DrawnList& list, const DrawnCommand& command, const ScreenRect& clip);

// One rectangle to redraw and the first command (counted over all lists in
// drawing order) that must be drawn there: an opaque picture covering the
// whole rectangle hides every command before it.
struct RedrawRect {
  ScreenRect rect;
  size_t firstCommand = 0;
};

// The rectangles to redraw, each starting at the last opaque quad that covers
// it. `opaqueTextures` are textures without transparent pixels (the canvas
// pictures). A quad covers the pixels whose centres it holds; where a
// rectangle reaches past those at a fractional edge, the edge strips are
// redrawn from the first command.
std::vector<RedrawRect> PlanRedraw(const DrawnFrame& now, const std::vector<ScreenRect>& rects,
                                   const std::vector<uintptr_t>& opaqueTextures);

// Whether the interface has come to rest after a change. Dear ImGui needs a
// frame or two more after some changes: a new window is laid out in a hidden
// first frame, a popup opens a frame after it is asked for, and the focus
// moves a frame after a click. The loop idles once a frame draws what the
// last one drew, so such a last step would wait for the next input; Note
// asks for one more frame while frames still change (or a window is still
// being laid out), at most kMostInARow in a row, so that something that
// changes every frame (marching ants) does not keep an idle editor busy.
struct FrameSettle {
  static constexpr uint32_t kMostInARow = 30;
  // A frame this long after the last one starts a new run of changes.
  static constexpr uint64_t kNewRunMs = 250;
  uint64_t lastHash = 0;
  uint64_t lastMs = 0;
  uint32_t changedInARow = 0;
  // Notes the frame drawn at `nowMs` whose drawing hashes to `hash`; true
  // when one more frame should follow.
  bool Note(uint64_t hash, bool laidOutStill, uint64_t nowMs);
};

// Whether a frame that playback alone asks for may leave the interface as the
// last frame built it and redraw only the played pictures. Whole frames teach
// it. Each played frame comes with a key: what of that frame the interface
// may show other than through the canvas pictures (its duration, its colours,
// its objects, the pixels under the pointer; the caller makes it). Once
// frames drawn without input, one after another over at least kLeastMs,
// have drawn one interface for each key (nothing else shown depends on the
// played frame: a Frames panel or a timeline marking it, a caption naming it
// would have drawn differently for frames of one key), a frame may keep the
// interface on screen when its key drew that interface, on this very frame
// or on two frames or more. Any other frame, a key drawing another interface
// or another animation starts it over.
class PlaybackRest {
 public:
  static constexpr uint64_t kLeastMs = 500;
  static constexpr size_t kLeastFrames = 3;  // distinct frames drawn whole (or all of them)
  // How a whole frame came: input came for it (or it drew nothing to learn
  // from), or none did (a clock or the frame before asked for it), or
  // playback alone asked for it.
  enum class Came { Other, Quiet, Playback };
  // Notes a whole frame drawn at `nowMs` whose drawing hashes to `hash`;
  // `played` the canvas that plays (null: none), showing `frame` of
  // `frameCount`, whose key is `key`. A quiet frame that changed the
  // interface without a new played frame (a message ending) keeps what was
  // learnt of the frames, not what each key drew.
  void Note(Came came, uint64_t hash, const void* played, int frame, int frameCount, uint64_t key, uint64_t nowMs);
  // True when `frame` of `played`, of `frameCount` frames, with `key`, need
  // not build the interface: the last whole frame drew what it would.
  bool Resting(const void* played, int frameCount, int frame, uint64_t key) const;
  void Forget();

 private:
  struct KeySeen {
    uint64_t hash = 0;
    int frame = -1;     // the first frame drawn with it
    bool many = false;  // drawn on two frames or more
  };
  void Restart(const void* played, int frameCount, uint64_t nowMs);
  const void* played_ = nullptr;
  uint64_t lastHash_ = 0;
  int lastFrame_ = -1;
  uint64_t firstMs_ = 0, lastMs_ = 0;
  std::vector<bool> seen_;  // the frames drawn since the start
  size_t seenCount_ = 0;
  std::unordered_map<uint64_t, KeySeen> keys_;
};

}  // namespace qrl
