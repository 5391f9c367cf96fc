// Frames and sprites (block 6, bits 3 and 4) and the cel blocks of later
// versions (blocks 10 to 13) of the project file.
#include <algorithm>

#include "document/project_blocks.h"

namespace qrl {

namespace {

// WrittenFrames trims to this limit and ReadFramesBlock fails a file that states more, so the two
// sides must keep sharing one value.
constexpr uint32_t kMaxFrames = 4096;
constexpr size_t kMaxFrameColours = Palette::kMaxColours;

// Saturates before narrowing: 40000 becomes 32767, where a bare cast would wrap it to -25536.
int16_t ClampS16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The run of frames the file holds: all of them, or, past the reader's limit,
// the 4096 that end with the current frame (or start at frame 0).
struct FrameRun {
  int32_t first = 0;
  int32_t count = 0;
  int32_t current = 0;  // index within the run
};

FrameRun WrittenFrames(const Document& doc) {
  FrameRun run;
  const int32_t total = doc.FrameCount();
  // std::clamp needs a high bound no lower than its low one, so a total of 0 must not give -1
  // here.
  const int32_t current = std::clamp(doc.currentFrame, 0, std::max(total - 1, 0));
  run.count = std::min<int32_t>(total, kMaxFrames);
  // With 5000 frames and frame 4500 current, count is 4096, first is 4500 - 4096 + 1 = 405 and the
  // current frame is the run's last, index 4095. With frame 100 current, the run starts at 0.
  run.first = current >= run.count ? current - run.count + 1 : 0;
  run.current = current - run.first;
  return run;
}

// A lookup that adds nothing to the map, unlike operator[], and so works on a const document. The
// pointer is into the map and lasts only as long as the entry does.
template <typename Map>
const typename Map::mapped_type* Find(const Map& map, int32_t key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

// A lone frame is worth a block only when it has its own palette or a duration other than 100. An
// empty list gives false, which matters because WriteFramesBlock indexes the current frame without
// a check.
bool FramesBlockNeeded(const Document& doc) {
  if (doc.frames.empty()) return false;
  if (doc.frames.size() >= 2) return true;
  const Frame& only = doc.frames[0];
  return only.hasPalette || only.duration != 100;
}

// Order in the block: count, current index, durations, the cels of the other frames, palette flags
// with their colours, then the stashed main colours. Indices in the block count from the start of
// the run, not of the document.
void WriteFramesBlock(ByteSink& out, const Document& doc) {
  const FrameRun run = WrittenFrames(doc);
  // No layer id goes into the block. The reader pairs cels with doc.layers purely by position, so
  // this list must have the same order and length as the layers it will have read.
  const auto layers = WrittenLayers(doc);
  const size_t pixels = doc.PixelCount();
  const bool trueColour = doc.IsTrueColour();
  PutU16(out, uint16_t(run.count));
  PutU16(out, uint16_t(run.current));
  for (int32_t i = 0; i < run.count; ++i)
    PutU16(out, uint16_t(std::clamp(doc.frames[run.first + i].duration, 1, 65535)));
  for (int32_t i = 0; i < run.count; ++i) {
    // The current frame gets no cels in this block. ReadFramesBlock skips the same index, and if
    // only one side did so, what follows would be read out of step.
    if (i == run.current) continue;
    const Frame& f = doc.frames[run.first + i];
    for (const Layer* layer : layers) {
      // An object layer's list comes ahead of the pixel flags and does not replace them. A frame
      // with no list for the layer writes an empty one, because the reader expects a list here
      // without a flag.
      if (layer->kind == LayerKind::Objects) {
        const auto* objects = Find(f.objectCels, layer->id);
        PutLayerObjects(out, objects ? *objects : std::vector<LayerObject>{});
      }
      if (trueColour) {
        const auto* cel = Find(f.rgbaCels, layer->id);
        // No length is stored with a cel, and the reader takes exactly the document's pixel count.
        // A cel of another size is therefore written as absent.
        const bool has = cel && cel->size() == pixels;
        PutBool(out, has);
        if (has) PutBytes(out, cel->data(), pixels * 4);
      }
      const auto* cel = Find(f.cels, layer->id);
      // A true-colour layer's stored colour numbers not made yet are zeros.
      const bool zeros = trueColour && cel && AbsentNumbers(*cel, pixels);
      // This is true for the zeros case as well, so zeros has to be tested first below: such a cel
      // may not hold the bytes that a copy of the full pixel count would read.
      const bool has = cel && (cel->size() == pixels || zeros);
      PutBool(out, has);
      if (zeros) out.Fill(pixels, 0);
      else if (has) PutBytes(out, cel->data(), pixels);
    }
  }
  // Frame palettes (from version 21).
  for (int32_t i = 0; i < run.count; ++i) {
    const Frame& f = doc.frames[run.first + i];
    // The flag is written for the current frame too, but not its colours. The document's stashed
    // main colours take their place, after the loop.
    PutBool(out, f.hasPalette);
    if (f.hasPalette && i != run.current) PutRgbList(out, f.palette, kMaxFrameColours);
  }
  if (doc.frames[run.first + run.current].hasPalette)
    PutRgbList(out, doc.stashedMainColours, kMaxFrameColours);
}

// The layers, the canvas size and the colour mode must already be in the document, since they
// decide how many cels are read and how long each one is.
void ReadFramesBlock(ByteReader& in, uint32_t version, Document& doc) {
  const uint16_t count = in.U16();
  const uint16_t current = in.U16();
  if (!in.ok) return;
  // Checked before the old frames are cleared, so a bad header leaves them as they were. The last
  // test asks for two bytes a frame, the size of the durations that come next.
  if (count < 1 || count > kMaxFrames || current >= count || !in.Fits(count, 2)) {
    in.Fail();
    return;
  }
  doc.frames.clear();
  // Frame ids are not stored in the file, so numbering starts afresh for the new list.
  doc.nextFrameId = 1;
  for (uint16_t i = 0; i < count; ++i) {
    Frame f;
    f.id = NextId(doc.nextFrameId);
    f.duration = in.U16();
    doc.frames.push_back(std::move(f));
  }
  doc.currentFrame = current;
  const size_t pixels = doc.PixelCount();
  const bool trueColour = doc.IsTrueColour();
  // The cels are read together after the walk; the frames and their maps
  // keep them in place until then.
  in.DeferRuns();
  for (uint16_t i = 0; i < count && in.ok; ++i) {
    if (i == current) continue;
    Frame& f = doc.frames[i];
    for (const Layer& layer : doc.layers) {
      if (!in.ok) break;
      if (layer.kind == LayerKind::Objects) {
        std::vector<LayerObject> objects;
        ReadLayerObjects(in, objects, version);
        // An empty list leaves no map entry; the writer turns a missing entry back into an empty
        // list.
        if (!objects.empty()) f.objectCels[layer.id] = std::move(objects);
      }
      if (trueColour && in.Bool()) {
        in.Words(f.rgbaCels[layer.id], pixels);
        // Indexing the map has already made an entry, so a failed read must take it out again or
        // an empty cel would stay behind.
        if (!in.ok) {
          f.rgbaCels.erase(layer.id);
          break;
        }
      }
      if (in.Bool()) {
        in.Bytes(f.cels[layer.id], pixels);
        if (!in.ok) f.cels.erase(layer.id);
      }
    }
  }
  if (!in.ReadDeferred()) {
    // The cels noted before the failure were left empty: none is kept.
    for (Frame& f : doc.frames) {
      std::erase_if(f.cels, [](const auto& cel) { return cel.second.empty(); });
      std::erase_if(f.rgbaCels, [](const auto& cel) { return cel.second.empty(); });
    }
    return;
  }
  if (version < 21) return;
  for (uint16_t i = 0; i < count && in.ok; ++i) {
    Frame& f = doc.frames[i];
    f.hasPalette = in.Bool();
    if (f.hasPalette && i != current) ReadRgbList(in, f.palette, kMaxFrameColours);
  }
  // Read last, and only when the current frame's flag is set, to match the end of
  // WriteFramesBlock.
  if (in.ok && doc.frames[current].hasPalette)
    ReadRgbList(in, doc.stashedMainColours, kMaxFrameColours);
}

// Defaults come from a fresh SpriteSet, not from constants here, so changing a default in that
// type also changes which documents get this block.
bool SpritesBlockNeeded(const Document& doc) {
  const SpriteSet fresh;
  return !doc.sprites.sprites.empty() || doc.sprites.frameRate != fresh.frameRate ||
         doc.sprites.hardware != fresh.hardware;
}

// Each nested list is a 16-bit count followed by its entries. The field order must match
// ReadSpritesBlock, and the fields that its version tests guard are written unconditionally here.
void WriteSpritesBlock(ByteSink& out, const Document& doc) {
  const SpriteSet& set = doc.sprites;
  PutU16(out, uint16_t(std::clamp(set.frameRate, 1, 1000)));
  PutString(out, set.hardware);
  // The cap applies to both the count and the loop. A bare cast would turn 65536 sprites into a
  // count of 0 with their data still following.
  const size_t sprites = std::min<size_t>(set.sprites.size(), 65535);
  PutU16(out, uint16_t(sprites));
  for (size_t s = 0; s < sprites; ++s) {
    const Sprite& sp = set.sprites[s];
    PutString(out, sp.name);
    PutS32(out, sp.originX);
    PutS32(out, sp.originY);
    const size_t cels = std::min<size_t>(sp.cels.size(), 65535);
    PutU16(out, uint16_t(cels));
    for (size_t c = 0; c < cels; ++c) {
      const Cel& cel = sp.cels[c];
      for (int32_t v : {cel.frame, cel.x, cel.y, cel.w, cel.h}) PutU16(out, ClampU16(v));
    }
    const size_t poses = std::min<size_t>(sp.poses.size(), 65535);
    PutU16(out, uint16_t(poses));
    for (size_t p = 0; p < poses; ++p) {
      const Pose& pose = sp.poses[p];
      PutString(out, pose.name);
      const size_t pieces = std::min<size_t>(pose.pieces.size(), 65535);
      PutU16(out, uint16_t(pieces));
      for (size_t k = 0; k < pieces; ++k) {
        const PosePiece& piece = pose.pieces[k];
        PutU16(out, ClampU16(piece.cel));
        PutS16(out, ClampS16(piece.x));
        PutS16(out, ClampS16(piece.y));
        // Bit 0 is flipX and bit 1 is flipY, so a piece flipped both ways stores 3.
        out.push_back(uint8_t((piece.flipX ? 1 : 0) | (piece.flipY ? 2 : 0)));
      }
    }
    const size_t animations = std::min<size_t>(sp.animations.size(), 65535);
    PutU16(out, uint16_t(animations));
    for (size_t a = 0; a < animations; ++a) {
      const Animation& anim = sp.animations[a];
      PutString(out, anim.name);
      out.push_back(uint8_t(anim.loop));
      const size_t steps = std::min<size_t>(anim.steps.size(), 65535);
      PutU16(out, uint16_t(steps));
      for (size_t k = 0; k < steps; ++k) {
        const AnimationStep& step = anim.steps[k];
        PutU16(out, ClampU16(step.cel));
        PutU16(out, uint16_t(std::clamp(step.frames, 1, 65535)));
        PutS16(out, ClampS16(step.offsetX));
        PutS16(out, ClampS16(step.offsetY));
        // The value is stored one higher, so -1 fits an unsigned field as 0. The upper limit is
        // 65534 because adding one must not pass 65535.
        PutPlusOneU16(out, std::clamp(step.pose, -1, 65534));
        const size_t moves = std::min<size_t>(step.moves.size(), 65535);
        PutU16(out, uint16_t(moves));
        for (size_t m = 0; m < moves; ++m) {
          PutU16(out, ClampU16(step.moves[m].piece));
          PutS16(out, ClampS16(step.moves[m].dx));
          PutS16(out, ClampS16(step.moves[m].dy));
        }
      }
    }
  }
}

// Each sprite is built aside and added only once it has been read whole. After a failure the
// sprites before it stay and the broken one is dropped.
void ReadSpritesBlock(ByteReader& in, uint32_t version, Document& doc) {
  SpriteSet& set = doc.sprites;
  set.frameRate = std::clamp<int32_t>(in.U16(), 1, 1000);
  if (version >= 13) set.hardware = in.String();
  // A sprite takes at least 14 bytes: name count, origin, two list counts.
  const uint16_t sprites = in.Count16(65535, 14);
  set.sprites.clear();
  for (uint16_t s = 0; s < sprites && in.ok; ++s) {
    Sprite sp;
    sp.name = in.String();
    sp.originX = in.S32();
    sp.originY = in.S32();
    // The second argument is the least number of bytes an entry takes, here five 16-bit fields. It
    // ties the count to the data present before the list is resized.
    const uint16_t cels = in.Count16(65535, 10);
    sp.cels.resize(cels);
    for (Cel& cel : sp.cels) {
      cel.frame = in.U16();
      cel.x = in.U16();
      cel.y = in.U16();
      // A stored width or height of 0 is raised to 1, so a cel read here has at least one pixel
      // each way.
      cel.w = std::max<int32_t>(in.U16(), 1);
      cel.h = std::max<int32_t>(in.U16(), 1);
    }
    if (version >= 12) {
      const uint16_t poses = in.Count16(65535, 6);
      for (uint16_t p = 0; p < poses && in.ok; ++p) {
        Pose pose;
        pose.name = in.String();
        const uint16_t pieces = in.Count16(65535, 7);
        pose.pieces.resize(pieces);
        for (PosePiece& piece : pose.pieces) {
          piece.cel = in.U16();
          piece.x = in.S16();
          piece.y = in.S16();
          const uint8_t flags = in.U8();
          piece.flipX = (flags & 1) != 0;
          piece.flipY = (flags & 2) != 0;
        }
        sp.poses.push_back(std::move(pose));
      }
    }
    const uint16_t animations = in.Count16(65535, 7);
    for (uint16_t a = 0; a < animations && in.ok; ++a) {
      Animation anim;
      anim.name = in.String();
      // A byte above 2 is read as mode 2, which keeps unknown numbers out of the enum.
      anim.loop = LoopMode(std::min<uint8_t>(in.U8(), 2));
      // A step had four 16-bit fields before version 12; the pose and the move count bring it to
      // 12 bytes. Asking 12 of an older file could refuse short lists that are valid.
      const uint16_t steps = in.Count16(65535, version >= 12 ? 12 : 8);
      for (uint16_t k = 0; k < steps && in.ok; ++k) {
        AnimationStep step;
        step.cel = in.U16();
        step.frames = std::max<int32_t>(in.U16(), 1);
        step.offsetX = in.S16();
        step.offsetY = in.S16();
        if (version >= 12) {
          step.pose = in.PlusOneU16();
          const uint16_t moves = in.Count16(65535, 6);
          step.moves.resize(moves);
          for (PieceMove& m : step.moves) {
            m.piece = in.U16();
            m.dx = in.S16();
            m.dy = in.S16();
          }
        }
        anim.steps.push_back(std::move(step));
      }
      sp.animations.push_back(std::move(anim));
    }
    if (!in.ok) break;
    // Cel, pose and piece numbers were read without comparing them with the lists they index, so
    // this has to wait until those lists are complete.
    SpriteSet::ClampIndices(sp);
    set.sprites.push_back(std::move(sp));
  }
}

namespace {

// The cel of sprite s, cel c, or null when either is out of range.
Cel* CelAt(Document& doc, uint16_t s, uint16_t c) {
  // The pointer lasts only while the sprite and cel lists are not resized. ReadCelBlocks changes
  // fields of existing cels and never adds any.
  if (s >= doc.sprites.sprites.size()) return nullptr;
  auto& cels = doc.sprites.sprites[s].cels;
  return c < cels.size() ? &cels[c] : nullptr;
}

bool HasBox(const Cel& c) {
  // The anticlockwise flag is not tested, because it is written only as part of a rotated cel's
  // mode; on its own it is not kept.
  return c.trimX != 0 || c.trimY != 0 || c.sourceW != 0 || c.sourceH != 0 || c.rotated;
}
bool HasBorders(const Cel& c) {
  return c.nineLeft > 0 || c.nineTop > 0 || c.nineRight > 0 || c.nineBottom > 0;
}

// Visits every written cel that `want` picks, in sprite and cel order.
template <typename Want, typename Visit>
void ForCels(const Document& doc, Want want, Visit visit) {
  // These caps repeat those of WriteSpritesBlock, so an index passed to visit names a cel that was
  // written and fits 16 bits.
  const size_t sprites = std::min<size_t>(doc.sprites.sprites.size(), 65535);
  for (size_t s = 0; s < sprites; ++s) {
    const auto& cels = doc.sprites.sprites[s].cels;
    const size_t n = std::min<size_t>(cels.size(), 65535);
    for (size_t c = 0; c < n; ++c)
      if (want(cels[c])) visit(uint16_t(s), uint16_t(c), cels[c]);
  }
}

// Counts by the same walk that writes the entries. The count stays true only if both calls are
// given the same test.
template <typename Want>
uint32_t CountCels(const Document& doc, Want want) {
  uint32_t n = 0;
  ForCels(doc, want, [&](uint16_t, uint16_t, const Cel&) { ++n; });
  return n;
}

}  // namespace

// Writes four sparse lists, each a 32-bit count and then entries that start with sprite and cel
// index. A list with no entries still writes its count of 0.
void WriteCelBlocks(ByteSink& out, const Document& doc) {
  // Source boxes. Every box field that differs from a new cel's is kept, so
  // an untrimmed cel with a placement still comes back whole.
  PutU32(out, CountCels(doc, HasBox));
  ForCels(doc, HasBox, [&](uint16_t s, uint16_t c, const Cel& cel) {
    PutU16(out, s);
    PutU16(out, c);
    for (int32_t v : {cel.trimX, cel.trimY, cel.sourceW, cel.sourceH}) PutU16(out, ClampU16(v));
    // One byte holds both flags: 0 for not rotated, 1 for rotated, 2 for rotated anticlockwise.
    out.push_back(cel.rotated ? (cel.anticlockwise ? 2 : 1) : 0);
  });
  auto named = [](const Cel& cel) { return !cel.name.empty(); };
  PutU32(out, CountCels(doc, named));
  ForCels(doc, named, [&](uint16_t s, uint16_t c, const Cel& cel) {
    PutU16(out, s);
    PutU16(out, c);
    PutString(out, cel.name);
  });
  // An outline of fewer than three points encloses no area and is left out.
  auto outlined = [](const Cel& cel) { return cel.outline.size() >= 3; };
  PutU32(out, CountCels(doc, outlined));
  ForCels(doc, outlined, [&](uint16_t s, uint16_t c, const Cel& cel) {
    PutU16(out, s);
    PutU16(out, c);
    const size_t k = std::min<size_t>(cel.outline.size(), 65535);
    PutU16(out, uint16_t(k));
    for (size_t i = 0; i < k; ++i) {
      PutS16(out, cel.outline[i].x);
      PutS16(out, cel.outline[i].y);
    }
  });
  PutU32(out, CountCels(doc, HasBorders));
  ForCels(doc, HasBorders, [&](uint16_t s, uint16_t c, const Cel& cel) {
    PutU16(out, s);
    PutU16(out, c);
    // A cel is picked when one border is above 0, so another may be negative. It is raised to 0
    // first, as the cast would turn -1 into 65535.
    for (int16_t v : {cel.nineLeft, cel.nineTop, cel.nineRight, cel.nineBottom})
      PutU16(out, uint16_t(std::max<int16_t>(v, 0)));
  });
}

// The sprites must be read first, since entries find their cels by index. An entry whose cel does
// not exist is still read to its end and then ignored, which keeps the next entry in step.
void ReadCelBlocks(ByteReader& in, uint32_t version, Document& doc) {
  if (version >= 39) {
    const uint32_t n = in.Count(0xffffffffu, 13);
    for (uint32_t i = 0; i < n && in.ok; ++i) {
      const uint16_t s = in.U16();
      const uint16_t c = in.U16();
      // The fields go into a temporary cel, so an entry cut short leaves the real one unchanged.
      Cel read;
      read.trimX = in.U16();
      read.trimY = in.U16();
      read.sourceW = in.U16();
      read.sourceH = in.U16();
      const uint8_t mode = in.U8();
      read.rotated = mode != 0;
      // Only mode 2 sets this; another nonzero mode, such as 3, is read as rotated but not
      // anticlockwise.
      read.anticlockwise = mode == 2;
      Cel* cel = in.ok ? CelAt(doc, s, c) : nullptr;
      if (!cel) continue;
      cel->trimX = read.trimX;
      cel->trimY = read.trimY;
      cel->sourceW = read.sourceW;
      cel->sourceH = read.sourceH;
      cel->rotated = read.rotated;
      cel->anticlockwise = read.anticlockwise;
    }
  }
  if (version >= 42) {
    // The least entry is 8 bytes: two 16-bit indices and the length of an empty name.
    const uint32_t n = in.Count(0xffffffffu, 8);
    for (uint32_t i = 0; i < n && in.ok; ++i) {
      const uint16_t s = in.U16();
      const uint16_t c = in.U16();
      std::string name = in.String();
      if (Cel* cel = in.ok ? CelAt(doc, s, c) : nullptr) cel->name = std::move(name);
    }
  }
  if (version >= 43) {
    const uint32_t n = in.Count(0xffffffffu, 6);
    for (uint32_t i = 0; i < n && in.ok; ++i) {
      const uint16_t s = in.U16();
      const uint16_t c = in.U16();
      // Each point takes 4 bytes, so the count is checked against the data before the vector is
      // sized by it.
      const uint16_t k = in.Count16(65535, 4);
      std::vector<Cel::OutlinePoint> points(k);
      for (auto& p : points) {
        p.x = in.S16();
        p.y = in.S16();
      }
      if (Cel* cel = in.ok ? CelAt(doc, s, c) : nullptr) cel->outline = std::move(points);
    }
  }
  if (version >= 44) {
    const uint32_t n = in.Count(0xffffffffu, 12);
    for (uint32_t i = 0; i < n && in.ok; ++i) {
      const uint16_t s = in.U16();
      const uint16_t c = in.U16();
      int16_t borders[4];
      // The field is unsigned in the file but signed in the cel. Capping at 32767 keeps a stored
      // 65535 from becoming -1.
      for (auto& b : borders) b = int16_t(std::min<uint16_t>(in.U16(), 32767));
      // The four borders are set together, and only after all of them were read without failure.
      if (Cel* cel = in.ok ? CelAt(doc, s, c) : nullptr) {
        cel->nineLeft = borders[0];
        cel->nineTop = borders[1];
        cel->nineRight = borders[2];
        cel->nineBottom = borders[3];
      }
    }
  }
}

}  // namespace qrl
