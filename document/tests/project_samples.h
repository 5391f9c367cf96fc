// Generated documents and a member-by-member comparison for the project-file
// tests. Header-only so that every test file of the folder can share it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/project_file.h"
#include "document/session_state.h"

namespace qrl::testing {

// Plain numbers from a fixed seed, the same on every platform.
class Dice {
 public:
  // The whole sequence follows from the seed, and each helper below takes its numbers from this
  // one engine. Adding, removing or reordering a draw therefore changes every value drawn after
  // it.
  explicit Dice(uint32_t seed) : engine_(seed) {}
  uint32_t Next() { return uint32_t(engine_()); }
  // Both ends are included: In(-100, 100) takes a remainder by 201, 0 to 200, and adds it to -100.
  // `hi` must not be below `lo`; In(0, -1) would divide by zero.
  int32_t In(int32_t lo, int32_t hi) { return lo + int32_t(Next() % uint32_t(hi - lo + 1)); }
  uint8_t Byte() { return uint8_t(Next()); }
  bool Coin() { return (Next() & 1) != 0; }
  // The braces matter: a braced list is evaluated from left to right, so red, green and blue take
  // their draws in the same order with every compiler.
  Rgb Colour() { return Rgb{Byte(), Byte(), Byte()}; }
  std::vector<Rgb> Colours(size_t n) {
    std::vector<Rgb> v(n);
    for (auto& c : v) c = Colour();
    return v;
  }
  // A `below` of 0 means no limit, so values run from 0 to 255; with 16 they run from 0 to 15. One
  // number is drawn for each byte either way.
  std::vector<uint8_t> Bytes(size_t n, uint8_t below = 0) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = below ? uint8_t(Next() % below) : Byte();
    return v;
  }
  std::vector<uint32_t> Words(size_t n) {
    std::vector<uint32_t> v(n);
    for (auto& w : v) w = Next();
    return v;
  }
  std::string Text(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(char('a' + Next() % 26));
    return s;
  }

 private:
  std::mt19937 engine_;
};

// `palettes`, `colours` and `frames` must be at least 1, as indexes are drawn from 0 to the count
// less one and palette set 0 is used directly. `colours` may go up to 256, the most a byte can
// number.
struct SampleOptions {
  int32_t width = 24;
  int32_t height = 17;
  bool trueColour = false;
  int32_t layers = 5;       // at least 3: pixels, objects, adjustment
  int32_t frames = 3;
  int32_t palettes = 3;
  int32_t colours = 16;
  // Has an effect only with two frames or more.
  bool framePalettes = true;
  bool sprites = true;
  uint32_t seed = 1;
};

// Options of the given size, colour kind, layers, frames and seed; the rest
// as above.
inline SampleOptions SampleOptionsOf(int32_t w, int32_t h, bool trueColour, int32_t layers, int32_t frames,
                                     uint32_t seed) {
  SampleOptions o;
  o.width = w;
  o.height = h;
  o.trueColour = trueColour;
  o.layers = layers;
  o.frames = frames;
  o.seed = seed;
  return o;
}

// Every field is set whatever the kind, so a field that is dropped on the way to the file and back
// shows up even on an object that has no use for it. Only the part poses depend on the kind.
inline LayerObject SampleObject(Dice& d, uint8_t kind) {
  LayerObject o;
  o.kind = kind;
  o.visible = d.Coin();
  o.x = d.In(-100, 100);
  o.y = d.In(-100, 100);
  o.text = "Hello\n" + d.Text(5);
  o.pixelFont = d.Coin() ? -1 : d.In(0, 9);
  o.fontName = "Serif " + d.Text(3);
  o.fontSize = d.In(6, 80);
  o.bold = d.Coin();
  o.italic = d.Coin();
  o.align = d.In(0, 2);
  o.stretchX = d.In(1, 400);
  o.stretchY = d.In(1, 400);
  o.flipX = d.Coin();
  o.flipY = d.Coin();
  o.shear = d.In(-90, 90);
  o.bend = d.In(-50, 50);
  o.bendDown = d.Coin();
  o.tilt = d.In(-60, 60);
  o.turn = d.In(-60, 60);
  o.rotation = d.In(-3600, 3600);
  o.cleanRotation = d.Coin();
  o.shape = d.In(0, 2);
  o.width = d.In(1, 500);
  o.height = d.In(1, 500);
  o.filled = d.Coin();
  o.thickness = d.In(1, 9);
  o.smooth = d.Coin();
  o.scale = d.In(1, 8);
  o.letterSpacing = d.In(-128, 127);
  o.lineSpacing = d.In(-128, 127);
  o.colourIndex = d.In(0, 255);
  o.colourRgba = d.Next();
  o.modelId = d.In(0, 1000);
  // Half steps from -180 to 180. These and the fixed fractions below are sums of powers of two,
  // which a float holds exactly, so they can be compared with plain equality.
  o.yaw = float(d.In(-360, 360)) * 0.5f;
  o.pitch = 12.25f;
  o.zoom = 1.5f;
  o.lightYaw = -33.0f;
  o.lightPitch = 60.0f;
  o.ambient = 0.125f;
  o.animation = d.In(-1, 5);
  o.time = 2.75f;
  o.perspective = d.Coin();
  o.dither = d.Coin();
  o.outline = d.In(-1, 200);
  if (kind == LayerObject::Model) {
    // Parts 2 and 0 are set and part 1 is not touched, so the poses are neither all set nor all
    // fresh.
    o.PartPose(2) = PosePart{1.5f, -2.0f, 0.25f, 30.0f, -15.0f, 5.0f, 1.25f, 2};
    o.PartPose(0).pivot = 1;
  }
  return o;
}

inline FilterSettings SampleFilter(Dice& d) {
  // Only the stored settings differ from the defaults, so the read-back
  // record compares equal as a whole.
  FilterSettings f;
  f.kind = int32_t(FilterKind::ColourLookUp);
  f.a = 0.5f;
  f.b = -12.0f;
  f.c = 3.25f;
  f.n = d.In(0, 300);
  f.flag = true;
  f.mix = 0.75f;
  f.channel = 2;
  f.inblack = 10;
  f.inwhite = 240;
  f.outblack = 5;
  f.outwhite = 250;
  f.curve = {0, 0, 64, 80, 128, 120, 255, 255};
  f.lutsize = 3;
  // 27 is the cube of the `lutsize` of 3, with three values for each entry: 81 in all. Change the
  // two together.
  f.lutdata.resize(3 * 27);
  for (auto& v : f.lutdata) v = uint16_t(d.Next());
  f.lutstamp = 0x12345679u;
  f.lut = "/looks/warm film.cube";
  return f;
}

// `n` picks the shape of the range: n % 5 slots, n % 4 colours, and a name only when odd. So 0
// gives both lists empty and 4 gives four slots but no colours. It must not be negative, as the
// remainder would turn into a huge size.
inline CycleRange SampleCycle(Dice& d, int32_t n) {
  CycleRange c;
  // The two ends are drawn apart, so the first may lie after the last.
  c.firstSlot = d.In(0, 15);
  c.lastSlot = d.In(0, 15);
  c.stepsPerSecond = float(d.In(0, 60000)) / 100.0f;
  c.reverse = d.Coin();
  c.enabled = d.Coin();
  c.kind = uint8_t(d.In(0, 3));
  c.bounce = d.Coin();
  c.smooth = d.Coin();
  c.framesPerStep = d.In(0, 600);
  c.rateHz = d.Coin() ? 50 : 60;
  c.phase = float(d.In(-5000, 5000)) / 1000.0f;
  c.slots = d.Bytes(size_t(n % 5), 16);
  c.colours = d.Colours(size_t(n % 4));
  // An even `n` makes no draw here, so the fields below get other numbers than they would for an
  // odd one.
  c.name = n % 2 ? "Water " + d.Text(2) : "";
  c.throughHue = d.Coin();
  c.hueDegrees = float(d.In(-72000, 72000)) / 100.0f;
  c.saturationPulse = float(d.In(-1000, 1000)) / 1000.0f;
  c.brightnessPulse = float(d.In(-1000, 1000)) / 1000.0f;
  c.hueSteps = d.In(2, 400);
  return c;
}

// `frames` must be at least 1, since each cel draws a frame index from 0 to frames - 1. The four
// cels differ on purpose: 0 and 2 have trim and rotation, 1 has no name, 2 has an outline and 3
// has the nine-part edges.
inline Sprite SampleSprite(Dice& d, int32_t frames, int32_t index) {
  Sprite s;
  s.name = "Hero " + std::to_string(index);
  s.originX = d.In(-40, 40);
  s.originY = d.In(-40, 40);
  for (int32_t i = 0; i < 4; ++i) {
    Cel c;
    c.frame = d.In(0, frames - 1);
    c.x = d.In(0, 300);
    c.y = d.In(0, 300);
    c.w = d.In(1, 64);
    c.h = d.In(1, 64);
    if (i % 2 == 0) {
      c.trimX = d.In(0, 9);
      c.trimY = d.In(0, 9);
      c.sourceW = d.In(0, 80);
      c.sourceH = d.In(0, 80);
      c.rotated = d.Coin();
      // Can be true only together with `rotated`; for a cel that isn't rotated the coin isn't even
      // drawn.
      c.anticlockwise = c.rotated && d.Coin();
    }
    if (i != 1) c.name = "walk_" + std::to_string(i) + ".png";
    if (i == 2) c.outline = {{0, 0}, {10, -2}, {12, 9}, {-3, 7}};
    if (i == 3) {
      c.nineLeft = 3;
      c.nineTop = 0;
      // The largest signed 16-bit number, beside edges of 0 and 1.
      c.nineRight = 32767;
      c.nineBottom = 1;
    }
    s.cels.push_back(std::move(c));
  }
  Pose p;
  p.name = "Joined";
  p.pieces = {{0, -8, 4, true, false}, {3, 16, -20, false, true}};
  // The second pose is left as constructed, so an empty record has to survive next to a filled
  // one. The animations below do the same.
  s.poses = {p, Pose{}};
  Animation walk;
  walk.name = "Walk";
  walk.loop = LoopMode::PingPong;
  walk.steps.push_back(AnimationStep{1, 4, -2, 3, -1, {}});
  // Ends of the number ranges: 65535 is the largest unsigned 16-bit value, and -32768 and 32767
  // are the limits of a signed one.
  walk.steps.push_back(AnimationStep{0, 65535, 0, 0, 0, {{1, 2, -3}, {0, -32768, 32767}}});
  walk.steps.push_back(AnimationStep{3, 1, 100, -100, 1, {}});
  s.animations = {walk, Animation{}};
  return s;
}

// A document with something in every field the first blocks of the file
// store: machine, mode, palettes with cycles and bank colours, pixel,
// objects and adjustment layers, opacity and blend modes, frames with their
// own palettes and content, and sprites.
inline std::unique_ptr<Document> MakeSampleDocument(const SampleOptions& opt) {
  Dice d(opt.seed);
  SystemProfile machine;
  machine.group = "Maker " + d.Text(3);
  machine.name = "Machine " + d.Text(4);
  machine.model = ColourModel::Hsv;
  machine.bits = d.In(1, 8);
  machine.redBits = 3;
  machine.greenBits = 4;
  machine.blueBits = 0;
  machine.hues = 12;
  machine.saturations = 3;
  machine.brightnesses = 5;
  machine.topSaturation = 0.75f;
  machine.table = d.Colours(20);
  machine.exports = "atari";
  ScreenMode mode;
  mode.name = "Mode " + d.Text(3);
  mode.width = opt.width;
  mode.height = opt.height;
  mode.pixelWidth = 2;
  mode.pixelHeight = 1;
  mode.maxColours = 64;
  mode.cellWidth = 8;
  mode.cellHeight = 4;
  mode.cellColours = 3;
  mode.sharedColour = 0;
  mode.groupSize = 8;
  mode.freeColour = -1;
  mode.halves = true;
  auto doc = MakeDocument(machine, mode);
  const size_t pixels = doc->PixelCount();

  // The sets MakeDocument supplied go, so that the document has exactly `opt.palettes` of them.
  doc->palettes.clear();
  for (int32_t p = 0; p < opt.palettes; ++p) {
    Palette pal;
    pal.name = p == 0 ? "Main" : "Set " + std::to_string(p);
    pal.colours = d.Colours(size_t(opt.colours));
    // Set p gets p + 1 ranges, numbered from p: with three sets the numbers are 0, then 1 and 2,
    // then 2, 3 and 4. That covers named and unnamed ranges, with and without slots and colours.
    for (int32_t c = 0; c < p + 1; ++c) pal.cycles.push_back(SampleCycle(d, c + p));
    if (p == 1) pal.bank = d.Colours(20);
    doc->palettes.push_back(std::move(pal));
  }
  doc->seeThrough = uint8_t(d.In(0, opt.colours - 1));
  if (opt.trueColour) doc->colourMode = ColourMode::TrueColour;

  auto fill = [&](Layer& l) {
    // With 256 colours the cast wraps to 0, which Bytes takes as no limit, so all 256 numbers can
    // occur. A true-colour layer gets its colour-number plane as well as its rgba words.
    l.pixels = d.Bytes(pixels, uint8_t(opt.colours));
    if (opt.trueColour) l.rgba = d.Words(pixels);
  };
  fill(doc->layers[0]);
  doc->layers[0].opacity = 200;
  for (int32_t i = 1; i < opt.layers; ++i) {
    const int32_t at = doc->AddLayer(i == 2 ? "" : "Layer named " + d.Text(i));
    // Looked up afresh in each round, because adding another layer may move the ones already
    // there.
    Layer& l = doc->layers[size_t(at)];
    fill(l);
    l.visible = i % 3 != 1;
    l.locked = i % 4 == 3;
    if (i == 1) {
      l.kind = LayerKind::Objects;
      // One object of each kind, drawn in the order written. The frame loop below clears this list
      // on frame 1 and shortens it on frame 2.
      l.objects = {SampleObject(d, LayerObject::Text), SampleObject(d, LayerObject::Shape),
                   SampleObject(d, LayerObject::Model)};
    } else if (i == 2) {
      l.kind = LayerKind::Adjustment;
      l.adjustment = SampleFilter(d);
    }
    // Gives 225, 195 and 255 in turn for layers 1, 2 and 3, then starts over.
    l.opacity = uint8_t(255 - 30 * (i % 3));
    l.blend = BlendMode(i % kBlendModeCount);
  }
  doc->currentLayer = opt.layers / 2;

  // All frames are added before any is edited, so emptying the objects of frame 1 can't carry over
  // into frame 2, where the erase needs at least one object.
  for (int32_t f = 1; f < opt.frames; ++f) doc->AddFrame(f, true);
  for (int32_t f = 0; f < opt.frames; ++f) {
    // The layers hold the content of the current frame, so each frame is made current before its
    // layers are changed.
    doc->SetCurrentFrame(f);
    doc->frames[size_t(f)].duration = 20 * (f + 1);
    for (auto& l : doc->layers) {
      // Odd frames get new pixels; even ones keep the pixels they had.
      if (f % 2 == 1 && l.kind == LayerKind::Pixels) fill(l);
      if (l.kind == LayerKind::Objects && f == 1) l.objects.clear();
      if (l.kind == LayerKind::Objects && f == 2) l.objects.erase(l.objects.begin());
    }
  }
  if (opt.framePalettes && opt.frames >= 2) {
    // Frame 1 keeps colours of its own; so does the frame left current.
    doc->frames[1].hasPalette = true;
    doc->frames[1].palette = d.Colours(size_t(opt.colours));
    // With two frames this is frame 0, as frame 1 already has its own colours; with three it is
    // frame 2.
    const int32_t current = opt.frames - 1 == 1 ? 0 : opt.frames - 1;
    doc->SetCurrentFrame(current);
    doc->frames[size_t(current)].hasPalette = true;
    // The current frame's own colours live in palette set 0, not in the frame. The main colours
    // must be put aside first, or the next line would lose them.
    doc->stashedMainColours = doc->palettes[0].colours;
    doc->palettes[0].colours = d.Colours(size_t(opt.colours));
  } else if (opt.frames >= 2) {
    doc->SetCurrentFrame(opt.frames - 1);
  }
  if (opt.frames >= 3) {
    // One frame without a cel for the first layer.
    const int32_t other = doc->currentFrame == 0 ? 1 : 0;
    doc->frames[size_t(other)].cels.erase(doc->layers[0].id);
    doc->frames[size_t(other)].rgbaCels.erase(doc->layers[0].id);
  }

  // Nothing is drawn after the sprites, so turning them off leaves the rest of the document the
  // same for a given seed.
  if (opt.sprites) {
    doc->sprites.frameRate = 60;
    doc->sprites.hardware = "Commodore 64";
    doc->sprites.sprites = {SampleSprite(d, opt.frames, 1), SampleSprite(d, opt.frames, 2)};
  }
  doc->changed = true;
  return doc;
}

// A saved state with something in every sub-block this file's blocks hold.
inline SavedSessionState MakeSampleState(const Document& doc, uint32_t seed) {
  Dice d(seed);
  SavedSessionState s;
  s.stencilOn = true;
  for (int i = 0; i < 256; ++i) s.stencil[size_t(i)] = (d.Next() % 3) == 0;
  // A triangle just inside the canvas: for 24 x 17 its corners are (1, 1), (22, 2) and (3, 15).
  s.selection = Selection::FromPolygon({{1, 1}, {doc.width - 2, 2}, {3, doc.height - 2}},
                                       doc.width, doc.height);
  ViewLayout a;
  a.zoom = 3;
  a.panX = 12.5f;
  a.panY = -3.0625f;
  a.fit = false;
  a.paletteSet = int32_t(doc.palettes.size()) - 1;
  a.ownVisibility = true;
  // Last layer first, so a reader that sorted the ids would be noticed.
  a.hiddenLayers = {doc.layers.back().id, doc.layers.front().id};
  s.viewLayouts = {a, ViewLayout{}};
  s.mixerWidth = 3;
  s.mixerHeight = 2;
  s.mixerSetting = 1;
  // One colour for each place in the 3 x 2 mixer.
  s.mixerColours = d.Colours(6);
  return s;
}

// Every field the file stores, compared one by one. Layer ids are made
// afresh in file order when read, so `b`'s layer i stands for `a`'s layer i.
inline void ExpectSameDocument(const Document& a, const Document& b) {
  // The two sides aren't interchangeable: `a` is the document that was written and `b` the one
  // read back, which must have fresh ids and no unsaved changes.
  SCOPED_TRACE("documents differ");
  SystemProfile sa = a.system, sb = b.system;
  // The lists of modes and export formats are left out of the comparison, hence the copies.
  sa.modes.clear();
  sa.exportFormats.clear();
  sb.modes.clear();
  sb.exportFormats.clear();
  EXPECT_EQ(sa, sb);
  ScreenMode ma = a.mode, mb = b.mode;
  // Cleared on one side only, so the mode read back must have no colours of its own.
  ma.colours.clear();
  EXPECT_EQ(ma, mb);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  // A failed ASSERT leaves this function, which keeps the loops from indexing past the shorter
  // list. The caller still goes on.
  ASSERT_EQ(a.palettes.size(), b.palettes.size());
  for (size_t i = 0; i < a.palettes.size(); ++i) EXPECT_EQ(a.palettes[i], b.palettes[i]) << "palette " << i;
  EXPECT_EQ(a.seeThrough, b.seeThrough);
  EXPECT_EQ(a.colourMode, b.colourMode);
  ASSERT_EQ(a.layers.size(), b.layers.size());
  for (size_t i = 0; i < a.layers.size(); ++i) {
    SCOPED_TRACE("layer " + std::to_string(i));
    const Layer& x = a.layers[i];
    const Layer& y = b.layers[i];
    EXPECT_EQ(y.id, int32_t(i + 1));
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.visible, y.visible);
    EXPECT_EQ(x.locked, y.locked);
    // Compared as a truth value so that a failure doesn't print the pixel data.
    EXPECT_TRUE(x.pixels == y.pixels);
    EXPECT_TRUE(x.rgba == y.rgba);
    EXPECT_EQ(x.kind, y.kind);
    if (x.kind == LayerKind::Adjustment) {
      EXPECT_EQ(x.adjustment, y.adjustment);
    }
    EXPECT_EQ(x.objects, y.objects);
    EXPECT_EQ(x.opacity, y.opacity);
    EXPECT_EQ(x.blend, y.blend);
  }
  EXPECT_EQ(a.currentLayer, b.currentLayer);
  ASSERT_EQ(a.frames.size(), b.frames.size());
  EXPECT_EQ(a.currentFrame, b.currentFrame);
  for (size_t f = 0; f < a.frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const Frame& x = a.frames[f];
    const Frame& y = b.frames[f];
    EXPECT_EQ(y.id, int32_t(f + 1));
    EXPECT_EQ(x.duration, y.duration);
    EXPECT_EQ(x.hasPalette, y.hasPalette);
    // The current frame is skipped because its colours are in palette set 0, which was compared
    // above.
    if (int32_t(f) != a.currentFrame) {
      EXPECT_EQ(x.palette, y.palette);
    }
    for (size_t i = 0; i < a.layers.size(); ++i) {
      const int32_t ida = a.layers[i].id, idb = b.layers[i].id;
      // Gives null for an id without a cel, so that a missing cel and an empty one can be told
      // apart.
      auto cel = [](const auto& map, int32_t id) { auto it = map.find(id); return it == map.end() ? nullptr : &it->second; };
      const auto* ca = cel(x.cels, ida);
      const auto* cb = cel(y.cels, idb);
      EXPECT_EQ(ca != nullptr, cb != nullptr) << "cel of layer " << i;
      if (ca && cb) {
        EXPECT_TRUE(*ca == *cb) << "cel of layer " << i;
      }
      const auto* ra = cel(x.rgbaCels, ida);
      const auto* rb = cel(y.rgbaCels, idb);
      EXPECT_EQ(ra != nullptr, rb != nullptr) << "true-colour cel of layer " << i;
      if (ra && rb) {
        EXPECT_TRUE(*ra == *rb) << "true-colour cel of layer " << i;
      }
      const auto* oa = cel(x.objectCels, ida);
      const auto* ob = cel(y.objectCels, idb);
      // For objects a missing cel and an empty list count as the same.
      EXPECT_EQ(oa ? *oa : std::vector<LayerObject>{}, ob ? *ob : std::vector<LayerObject>{});
    }
  }
  EXPECT_EQ(a.stashedMainColours, b.stashedMainColours);
  EXPECT_EQ(a.sprites, b.sprites);
  // Later blocks.
  EXPECT_EQ(a.hamDepth, b.hamDepth);
  EXPECT_EQ(a.hamOwnBase, b.hamOwnBase);
  EXPECT_EQ(a.wrapAround, b.wrapAround);
  EXPECT_EQ(a.lockedColours, b.lockedColours);
  EXPECT_EQ(a.attributeEnum, b.attributeEnum);
  EXPECT_EQ(a.openedPalette, b.openedPalette);
  EXPECT_EQ(a.copper, b.copper);
  // Reading marks the document unchanged.
  EXPECT_FALSE(b.changed);
}

// Hidden layers come back as the ids the layers got on reading.
inline std::vector<int32_t> IdsAfterReading(const Document& a, const std::vector<int32_t>& ids) {
  std::vector<int32_t> out;
  for (int32_t id : ids) {
    // Position i becomes id i + 1, and an id that no layer has is dropped. With layers 4, 9 and 2,
    // the list {2, 7} becomes {3}.
    const int32_t at = a.FindLayer(id);
    if (at >= 0) out.push_back(at + 1);
  }
  return out;
}

// `a` is the document that `x` was saved with; it is needed to translate the hidden layer ids. `y`
// is the state read back.
inline void ExpectSameState(const Document& a, const SavedSessionState& x, const SavedSessionState& y) {
  SCOPED_TRACE("saved states differ");
  EXPECT_EQ(x.stencilOn, y.stencilOn);
  EXPECT_EQ(x.stencil, y.stencil);
  EXPECT_EQ(x.selection, y.selection);
  EXPECT_EQ(x.map.liveMap, y.map.liveMap);
  EXPECT_EQ(x.map.tileSetPath, y.map.tileSetPath);
  EXPECT_EQ(x.map.layers, y.map.layers);
  EXPECT_EQ(x.map.activeLayer, y.map.activeLayer);
  EXPECT_EQ(x.embeddedProjects, y.embeddedProjects);
  ASSERT_EQ(x.viewLayouts.size(), y.viewLayouts.size());
  for (size_t i = 0; i < x.viewLayouts.size(); ++i) {
    ViewLayout v = x.viewLayouts[i];
    v.hiddenLayers = IdsAfterReading(a, v.hiddenLayers);
    EXPECT_EQ(v, y.viewLayouts[i]) << "layout " << i;
  }
  EXPECT_EQ(x.mixerWidth, y.mixerWidth);
  EXPECT_EQ(x.mixerHeight, y.mixerHeight);
  EXPECT_EQ(x.mixerSetting, y.mixerSetting);
  EXPECT_EQ(x.mixerColours, y.mixerColours);
}

// A failed write is reported but doesn't stop the test, and whatever bytes there are get returned.
inline std::vector<uint8_t> Write(const Document& doc, const SavedSessionState* state = nullptr) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(WriteProject(doc, bytes, error, state));
  return bytes;
}

// Bytes in memory read as a file is: a run at a time, at any offset. After
// `failAfter` bytes have been given, every read fails, as a disk error would.
class MemorySource : public ByteSource {
 public:
  // Only a reference is kept, so the bytes must outlive the source.
  explicit MemorySource(const std::vector<uint8_t>& bytes, size_t failAfter = SIZE_MAX)
      : bytes_(bytes), failAfter_(failAfter) {}
  // Safe to call from several threads at once; a read that would pass the
  // limit counts too, so every later read fails.
  bool ReadAt(uint64_t offset, void* dst, size_t n) override {
    // Testing the offset first keeps the subtraction from wrapping below zero. A read outside the
    // data fails before it is counted. With a limit of 100 and 90 given, a read of 20 makes 110
    // and fails, and the total stays at 110.
    if (offset > bytes_.size() || n > bytes_.size() - offset || given_.fetch_add(n) + n > failAfter_)
      return false;
    std::copy_n(bytes_.data() + offset, n, static_cast<uint8_t*>(dst));
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t failAfter_;
  std::atomic<size_t> given_{0};
};

// Reads `bytes` as ReadProject does, but through a window of `window` bytes.
inline std::unique_ptr<Document> ReadThroughWindow(const std::vector<uint8_t>& bytes, size_t window,
                                                   std::string& error, SavedSessionState* state = nullptr) {
  MemorySource source(bytes);
  std::vector<uint8_t> buffer;
  // A small window makes the reader refill its buffer often, so that fields can fall across the
  // edge of a run.
  ByteReader in(source, bytes.size(), buffer, window);
  return ReadProject(in, error, state);
}

// Every message the project reader gives for a file it refuses.
inline const std::set<std::string>& Messages() {
  // Built on the first call and shared from then on. The texts must match the reader's letter for
  // letter.
  static const std::set<std::string> messages = {
      "This is not a Quorel file.",
      "This file was made by a newer version of Quorel.",
      "The file is damaged (bad canvas size).",
      "The file is damaged (bad palette).",
      "The file is damaged (bad palette sets).",
      "The file is damaged (bad bank colours).",
      "The file is damaged (bad layer count).",
      "The file is damaged or incomplete.",
      "The file is damaged (bad stencil or selection).",
  };
  return messages;
}

}  // namespace qrl::testing
