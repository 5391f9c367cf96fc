// Blocks 1 to 4 of the project file: machine, screen mode, palettes with
// their cycle ranges, and bank colours.
#include <algorithm>

#include "document/project_blocks.h"

namespace qrl {

namespace {

// The limits here are shared by writer and reader: what the writer cuts off at a limit, the reader
// would refuse beyond it.
constexpr uint32_t kMaxMachineColours = 4096;
constexpr uint32_t kMaxCycleRanges = 256;
// Applies separately to a range's slot list and to its colour list.
constexpr uint32_t kMaxCycleList = 256;

// Writes one cycle range in the newest layout. ReadCycle must take the fields in the same order,
// with its version checks at the points where fields were added.
void WriteCycle(ByteSink& out, const CycleRange& c) {
  out.push_back(uint8_t(c.firstSlot));
  out.push_back(uint8_t(c.lastSlot));
  // Clamped before scaling; NaN falls through to FixedToInt, which stores 0.
  float steps = c.stepsPerSecond;
  if (steps < 0) steps = 0;
  // Stored in hundredths: 600 becomes 60000, which still fits 16 bits, and 7.5 becomes 750.
  if (steps > 600) steps = 600;
  PutFixedU16(out, steps, 100);
  out.push_back(uint8_t((c.reverse ? 1 : 0) | (c.enabled ? 2 : 0)));
  out.push_back(c.kind);
  out.push_back(uint8_t((c.bounce ? 1 : 0) | (c.smooth ? 2 : 0)));
  PutU16(out, ClampU16(c.framesPerStep));
  out.push_back(uint8_t(std::clamp(c.rateHz, 1, 255)));
  PutFixedS32(out, c.phase, 1000);
  PutString(out, c.name);
  const size_t slots = std::min<size_t>(c.slots.size(), kMaxCycleList);
  PutU16(out, uint16_t(slots));
  PutBytes(out, c.slots.data(), slots);
  PutRgbList(out, c.colours, kMaxCycleList);
  PutBool(out, c.throughHue);
  PutFixedS32(out, c.hueDegrees, 100);
  PutFixedS16(out, c.saturationPulse, 1000);
  PutFixedS16(out, c.brightnessPulse, 1000);
  PutU16(out, uint16_t(std::clamp(c.hueSteps, 2, 65535)));
}

// Reads one range. A file before version 7 ends it after the first flags byte and one before
// version 8 ends it after the colours; the remaining fields keep their defaults. The caller checks
// in.ok before keeping the range.
void ReadCycle(ByteReader& in, uint32_t version, CycleRange& c) {
  c.firstSlot = in.U8();
  c.lastSlot = in.U8();
  c.stepsPerSecond = in.FixedU16(100);
  const uint8_t flags = in.U8();
  c.reverse = (flags & 1) != 0;
  c.enabled = (flags & 2) != 0;
  if (version >= 7) {
    c.kind = std::min<uint8_t>(in.U8(), 3);
    const uint8_t more = in.U8();
    c.bounce = (more & 1) != 0;
    c.smooth = (more & 2) != 0;
    c.framesPerStep = in.U16();
    // Raised to 1, the lowest rate the writer stores, so a damaged 0 does not get through.
    c.rateHz = std::max<int32_t>(in.U8(), 1);
    c.phase = in.FixedS32(1000);
    c.name = in.String();
    // One byte a slot, so the count may not exceed the bytes left, nor 256.
    const uint16_t slots = in.Count16(kMaxCycleList, 1);
    in.Bytes(c.slots, slots);
    ReadRgbList(in, c.colours, kMaxCycleList);
  }
  if (version >= 8) {
    c.throughHue = in.Bool();
    c.hueDegrees = in.FixedS32(100);
    c.saturationPulse = in.FixedS16(1000);
    c.brightnessPulse = in.FixedS16(1000);
    c.hueSteps = std::max<int32_t>(in.U16(), 2);
  }
}

}  // namespace

// Writes the machine and then the screen mode with no mark between them; ReadMachineBlocks reads
// both in one go.
void WriteMachineBlocks(ByteSink& out, const Document& doc) {
  const SystemProfile& m = doc.system;
  PutString(out, m.group);
  PutString(out, m.name);
  out.push_back(uint8_t(m.model));
  out.push_back(ClampU8(m.bits));
  // The reader refuses longer tables, so a longer one is cut to what it reads.
  const size_t tableSize = std::min<size_t>(m.table.size(), kMaxMachineColours);
  PutU16(out, uint16_t(tableSize));
  for (size_t i = 0; i < tableSize; ++i) PutRgb(out, m.table[i]);
  PutString(out, m.exports);
  out.push_back(ClampU8(m.redBits));
  out.push_back(ClampU8(m.greenBits));
  out.push_back(ClampU8(m.blueBits));
  PutU16(out, ClampU16(m.hues));
  out.push_back(ClampU8(m.saturations));
  out.push_back(ClampU8(m.brightnesses));
  PutFixedU16(out, m.topSaturation, 1000);

  const ScreenMode& s = doc.mode;
  PutString(out, s.name);
  // The size comes from the document and not from the mode, whose own width and height are not
  // written. On reading it lands in the mode.
  PutU32(out, uint32_t(doc.width));
  PutU32(out, uint32_t(doc.height));
  out.push_back(ClampU8(s.pixelWidth));
  out.push_back(ClampU8(s.pixelHeight));
  PutU16(out, ClampU16(s.maxColours));
  out.push_back(ClampU8(s.cellWidth));
  out.push_back(ClampU8(s.cellHeight));
  out.push_back(ClampU8(s.cellColours));
  // -1 is stored as 0 and colour 5 as 6; 65534 is the highest number that still fits after adding
  // one.
  PutPlusOneU16(out, std::clamp(s.sharedColour, -1, 65534));
  PutU16(out, ClampU16(s.groupSize));
  PutPlusOneU16(out, std::clamp(s.freeColour, -1, 65534));
  PutBool(out, s.halves);
}

// Fills the machine and mode from the file. Most numbers out of range are pulled back in and not
// refused. It returns nothing, so the caller has to check in.ok and the picture size.
void ReadMachineBlocks(ByteReader& in, uint32_t version, SystemProfile& m, ScreenMode& s) {
  m.group = in.String();
  m.name = in.String();
  m.model = ColourModel(std::min<uint8_t>(in.U8(), 2));
  m.bits = std::clamp<int32_t>(in.U8(), 1, 8);
  const uint16_t tableSize = in.Count16(kMaxMachineColours, 3);
  // After a failed count the table keeps its old contents.
  if (in.ok) {
    m.table.resize(tableSize);
    for (auto& c : m.table) c = in.Rgb();
  }
  if (version >= 5) m.exports = in.String();
  if (version >= 9) {
    m.redBits = std::min<int32_t>(in.U8(), 8);
    m.greenBits = std::min<int32_t>(in.U8(), 8);
    m.blueBits = std::min<int32_t>(in.U8(), 8);
    // The limits are the shared hue, saturation and brightness ranges, so even a damaged file
    // gives a machine within them.
    m.hues = std::clamp<int32_t>(in.U16(), kHueRange.low, kHueRange.high);
    m.saturations = std::clamp<int32_t>(in.U8(), kSaturationRange.low, kSaturationRange.high);
    m.brightnesses = std::clamp<int32_t>(in.U8(), kBrightnessRange.low, kBrightnessRange.high);
    m.topSaturation = in.FixedU16(1000);
  }

  s.name = in.String();
  const uint32_t w = in.U32();
  const uint32_t h = in.U32();
  // Kept in range here; the caller refuses sizes outside 1..8192 before use.
  s.width = int32_t(std::min<uint32_t>(w, 0x7fffffff));
  // The cap keeps the conversion from going negative: 0xFFFFFFFF becomes 2147483647 and not -1,
  // and is still far above 8192.
  s.height = int32_t(std::min<uint32_t>(h, 0x7fffffff));
  s.pixelWidth = in.U8();
  s.pixelHeight = in.U8();
  s.maxColours = in.U16();
  if (version >= 4) {
    s.cellWidth = in.U8();
    s.cellHeight = in.U8();
    // A cell has at least one colour, so a stored 0 is read as 1.
    s.cellColours = std::max<int32_t>(in.U8(), 1);
    s.sharedColour = in.PlusOneU16();
    s.groupSize = in.U16();
    s.freeColour = in.PlusOneU16();
  }
  if (version >= 45) s.halves = in.Bool();
}

void WritePaletteBlocks(ByteSink& out, const Document& doc) {
  // The file keeps one colour count for every set. Sets of unequal length
  // are written at the longest length, the shorter padded with black, so no
  // set's colours run into the next one's.
  const size_t sets = std::min(doc.palettes.size(), Document::kMaxPalettes);
  // Starts at 1 because ReadPaletteBlocks refuses a count of 0. Sets of 16 and 4 colours give 16,
  // and the second gets 12 black entries.
  size_t count = 1;
  for (size_t i = 0; i < sets; ++i)
    count = std::max(count, std::min(doc.palettes[i].colours.size(), Palette::kMaxColours));
  PutU16(out, uint16_t(count));
  out.push_back(doc.seeThrough);
  // Stands in when the document has no palettes, since a set count of 0 is refused too. The file
  // then holds one set, "Main", with a single black colour.
  const Palette fallback{"Main", {}, {}, {}};
  PutU16(out, uint16_t(std::max<size_t>(sets, 1)));
  for (size_t i = 0; i < std::max<size_t>(sets, 1); ++i) {
    const Palette& p = sets ? doc.palettes[i] : fallback;
    PutString(out, p.name);
    for (size_t k = 0; k < count; ++k) PutRgb(out, k < p.colours.size() ? p.colours[k] : Rgb{});
    const size_t cycles = std::min<size_t>(p.cycles.size(), kMaxCycleRanges);
    PutU16(out, uint16_t(cycles));
    for (size_t k = 0; k < cycles; ++k) WriteCycle(out, p.cycles[k]);
  }
  // The bank colours follow after all the sets, one list for each set written. The fallback needs
  // its empty list as well, because the reader expects one per set.
  for (size_t i = 0; i < std::max<size_t>(sets, 1); ++i) {
    const Palette& p = sets ? doc.palettes[i] : fallback;
    PutRgbList(out, p.bank, Palette::kMaxBankColours);
  }
}

bool ReadPaletteBlocks(ByteReader& in, uint32_t version, std::vector<Palette>& palettes,
                       uint8_t& seeThrough, std::string& error) {
  const uint16_t count = in.U16();
  if (count < 1 || count > Palette::kMaxColours) {
    error = "The file is damaged (bad palette).";
    return false;
  }
  palettes.clear();
  // Version 1 has a single unnamed palette, no set count, and the see-through colour after the
  // colours instead of before them.
  if (version == 1) {
    Palette main;
    main.name = "Main";
    if (in.Fits(count, 3)) {
      main.colours.resize(count);
      for (auto& c : main.colours) c = in.Rgb();
    }
    palettes.push_back(std::move(main));
    seeThrough = in.U8();
  } else {
    seeThrough = in.U8();
    const uint16_t sets = in.U16();
    if (sets < 1 || sets > Document::kMaxPalettes) {
      error = "The file is damaged (bad palette sets).";
      return false;
    }
    // Each set holds at least its name's count, its colours and a cycle count.
    if (in.Fits(sets, 4 + 3 * uint64_t(count) + 2)) {
      // With 16 colours the test above asks for 4 + 48 + 2 = 54 bytes a set, so 4 sets need at
      // least 216 bytes left.
      for (uint16_t i = 0; i < sets && in.ok; ++i) {
        Palette p;
        p.name = in.String();
        // Checked again for each set, because names and cycle ranges use up bytes that the test
        // before the loop did not count.
        if (!in.Fits(count, 3)) break;
        p.colours.resize(count);
        for (auto& c : p.colours) c = in.Rgb();
        const uint16_t cycles = in.Count16(kMaxCycleRanges, 4);
        if (!in.ok) break;  // the set is dropped and no further set is read
        for (uint16_t k = 0; k < cycles && in.ok; ++k) {
          CycleRange range;
          ReadCycle(in, version, range);
          if (in.ok) p.cycles.push_back(std::move(range));
        }
        if (!in.ok) break;
        // Added only when its colours and all its ranges were read, so no half-read set gets into
        // the list.
        palettes.push_back(std::move(p));
      }
    }
  }
  // Older files have no bank lists and the banks stay empty. The lists match the sets by order
  // alone.
  if (version >= 14) {
    for (auto& p : palettes) {
      const uint16_t n = in.U16();
      if (n > Palette::kMaxBankColours) {
        error = "The file is damaged (bad bank colours).";
        return false;
      }
      // Ends the bank lists early and still returns true; this palette and the later ones keep
      // empty banks.
      if (!in.Fits(n, 3)) break;
      p.bank.resize(n);
      for (auto& c : p.bank) c = in.Rgb();
    }
  }
  return true;
}

}  // namespace qrl
