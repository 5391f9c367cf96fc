/*
 * Turns a picture of colour numbers into a list of different tiles and a map of cells that point
 * at them, and lays such a list out as a picture again. PictureToTileMap drives the work: the
 * picture is cut into cells, the cells' numbers are rewritten to count inside their palette banks,
 * and equal cells are then found by hash and byte comparison. That order matters, because the
 * search compares the rewritten bytes and, for colour matching with banks, reads the palette the
 * bank step made. Merging and reduction then work on the finished tiles and map.
 */
#include "document/tile_set_making.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "document/jobs.h"
#include "tilemap/orientation.h"

namespace qrl {

namespace {

// Any 64-bit hash will do: every hit is confirmed by comparing contents.
uint64_t TsmMix(uint64_t h) {
  // Each shift-xor and each odd multiplier can be undone, so two different inputs never mix to the
  // same value. The stirring is needed because TsmHashIndex picks its slot from the low bits
  // alone.
  h ^= h >> 31;
  h *= 0x7FB5D329728EA185ULL;
  h ^= h >> 27;
  h *= 0x81DADEF4BC2DD44DULL;
  h ^= h >> 33;
  return h;
}

// Takes eight bytes at a time, then gathers the up to seven left over into `tail`. Words are read
// in the machine's own byte order, so the hashes suit lookups in memory, not storage.
uint64_t TsmHashBytes(const uint8_t* p, size_t n, uint64_t seed = 0) {
  uint64_t h = seed * 0x9E3779B97F4A7C15ULL ^ (uint64_t(n) * 0xC2B2AE3D27D4EB4FULL);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    h = (h ^ (v * 0xBF58476D1CE4E5B9ULL)) * 0x94D049BB133111EBULL;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  for (size_t k = 0; i < n; ++i, k += 8) tail |= uint64_t(p[i]) << k;
  return TsmMix(h ^ tail);
}

// Open addressing from hashes to ids; a hash may stand for several ids.
class TsmHashIndex {
 public:
  void Insert(uint64_t hash, int32_t id) {
    // At least half the slots stay empty, which is what ends the probing loops here and in Find.
    // The 33rd entry in 64 slots gives 66 > 64 and doubles the table first.
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    size_t i = size_t(hash) & mask_;
    while (slots_[i].id >= 0) i = (i + 1) & mask_;
    slots_[i] = {hash, id};
    ++used_;
  }
  // The first id under `hash` for which equal(id) holds, or -1.
  template <typename Equal>
  int32_t Find(uint64_t hash, Equal equal) const {
    if (slots_.empty()) return -1;
    for (size_t i = size_t(hash) & mask_; slots_[i].id >= 0; i = (i + 1) & mask_)
      if (slots_[i].hash == hash && equal(slots_[i].id)) return slots_[i].id;
    return -1;
  }

 private:
  // An id of -1 marks an empty slot, so ids given to Insert must be zero or more.
  struct Slot {
    uint64_t hash = 0;
    int32_t id = -1;
  };
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    // The size stays a power of two, so that `mask_` can stand in for a remainder. `used_`
    // restarts from zero because the inserts below count each entry anew.
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    mask_ = slots_.size() - 1;
    used_ = 0;
    for (const Slot& s : old)
      if (s.id >= 0) Insert(s.hash, s.id);
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0, used_ = 0;
};

// For every orientation, where each pixel of a transformed tile comes from:
// `forward` draws a tile with the orientation, `backward` undoes it (draws
// with the inverse orientation).
struct TsmOrientationTables {
  std::vector<int32_t> candidates;
  std::array<std::vector<uint32_t>, 8> forward, backward;
};

// Orientation 0 comes first, so a search that takes the first hit prefers a tile as it is. Turning
// is offered for square tiles only, since a turned 8 x 16 tile would be 16 x 8 and not fit its
// cell.
TsmOrientationTables TsmOrientationTablesFor(const TileSetOptions& options, int32_t tw, int32_t th) {
  TsmOrientationTables t;
  t.candidates.push_back(0);
  if (options.shareMirrored) t.candidates.insert(t.candidates.end(), {1, 2, 3});
  if (options.shareTurned && tw == th) {
    t.candidates.push_back(4);
    if (options.shareMirrored) t.candidates.insert(t.candidates.end(), {5, 6, 7});
  }
  std::vector<uint32_t> numbers(size_t(tw) * size_t(th));
  std::iota(numbers.begin(), numbers.end(), 0u);
  for (int32_t o : t.candidates) {
    int32_t inverse = 0;
    while (inverse < 8 && ComposeOrientations(o, inverse) != 0) ++inverse;
    // The grid holds each pixel's own index, so after the transform every place names the pixel it
    // came from. A 2 x 1 tile mirrored left to right gives {1, 0}, and TsmGather then reads pixel
    // 1 first and pixel 0 second.
    t.forward[size_t(o)] = TransformCellGrid(numbers, tw, th, o);
    t.backward[size_t(o)] = TransformCellGrid(numbers, tw, th, inverse & 7);
  }
  return t;
}

template <typename T>
void TsmGather(const T* from, const std::vector<uint32_t>& where, T* to) {
  const size_t n = where.size();
  for (size_t k = 0; k < n; ++k) to[k] = from[where[k]];
}

std::string TsmCellPlace(size_t index, int32_t columns) {
  return "The cell at column " + std::to_string(index % size_t(columns)) + ", row " +
         std::to_string(index / size_t(columns));
}

Rgb TsmColourOrBlack(const std::vector<Rgb>& palette, size_t i) { return i < palette.size() ? palette[i] : Rgb{}; }

// Banks from the picture's own colour numbers (bank mode 1 without given
// banks): every cell's bank, pixels rewritten inside it.
bool TsmOwnBanks(std::vector<uint8_t>& cellBytes, size_t tileBytes, size_t cells, int32_t columns, uint8_t seeThrough,
              int32_t t, int32_t mostBanks, std::vector<uint8_t>& banks, int32_t& highest, std::string& error) {
  for (size_t i = 0; i < cells; ++i) {
    uint8_t* cell = &cellBytes[i * tileBytes];
    int32_t bank = -1;
    for (size_t k = 0; k < tileBytes; ++k) {
      const int32_t n = cell[k];
      if (n == seeThrough) continue;
      // With banks of 16, colours 17 and 20 put a cell in bank 1 and are stored as 1 and 4. Colour
      // 32 would become 0, the number kept for see-through, so it is refused unless it is the
      // see-through colour itself, which was skipped above.
      if (n % t == 0) {
        error = "Colour " + std::to_string(n) +
                " is the first colour of a bank, which is kept for transparency. Move it, or choose \"Build banks "
                "from the colours\".";
        return false;
      }
      if (bank < 0)
        bank = n / t;
      else if (n / t != bank) {
        error = TsmCellPlace(i, columns) + " uses colours from more than one bank of " + std::to_string(t) + ".";
        return false;
      }
    }
    if (bank < 0) bank = 0;
    if (bank >= mostBanks) {
      error = "The image uses bank " + std::to_string(bank) + ", more than the " + std::to_string(mostBanks) +
              " allowed.";
      return false;
    }
    for (size_t k = 0; k < tileBytes; ++k) cell[k] = cell[k] == seeThrough ? 0 : uint8_t(cell[k] % t);
    banks[i] = uint8_t(bank);
    highest = std::max(highest, bank);
  }
  return true;
}

// Every cell's colour scheme: the colour list of the orientation whose
// pattern is smallest. Cells with the same list share one scheme.
bool TsmCellSchemes(const std::vector<uint8_t>& cellBytes, size_t tileBytes, size_t cells, int32_t columns,
                    const TsmOrientationTables& orient, uint8_t seeThrough, int32_t slotsPerBank,
                    std::vector<std::string>& schemes, std::vector<int32_t>& cellScheme, std::string& error) {
  std::unordered_map<std::string, int32_t> schemeIndex;
  cellScheme.assign(cells, 0);
  std::vector<uint8_t> turned(tileBytes), pattern(tileBytes), bestPattern(tileBytes);
  std::string colours, bestColours;
  std::array<int16_t, 256> position;
  position.fill(-1);
  for (size_t i = 0; i < cells; ++i) {
    const uint8_t* cell = &cellBytes[i * tileBytes];
    bool first = true;
    // Mirrored or turned copies of a cell must reach the same colour list, or they could be
    // numbered differently and no longer match as tiles. A 3 x 1 cell 5 5 9 has the pattern 1 1 2;
    // its mirror image 9 5 5 gives 1 2 2. The smaller, 1 1 2, wins from either starting cell, so
    // both get the list 5, 9.
    for (int32_t o : orient.candidates) {
      const uint8_t* from = cell;
      if (o != 0) {
        TsmGather(cell, orient.forward[size_t(o)], turned.data());
        from = turned.data();
      }
      colours.clear();
      for (size_t k = 0; k < tileBytes; ++k) {
        const uint8_t n = from[k];
        if (n == seeThrough) {
          pattern[k] = 0;
          continue;
        }
        if (position[n] < 0) {
          position[n] = int16_t(colours.size());
          colours.push_back(char(n));
        }
        pattern[k] = uint8_t(position[n] + 1);
      }
      for (char c : colours) position[uint8_t(c)] = -1;
      if (int32_t(colours.size()) > slotsPerBank) {
        error = TsmCellPlace(i, columns) + " uses " + std::to_string(colours.size()) + " colours: a bank holds " +
                std::to_string(slotsPerBank) + " plus transparency.";
        return false;
      }
      bool better = first;
      if (!first) {
        // Equal patterns can come from different lists: 5 9 and its mirror image 9 5 both give 1
        // 2. The smaller list then decides, whichever way the cell lay.
        const int c = std::memcmp(pattern.data(), bestPattern.data(), tileBytes);
        // std::string compares its characters as unsigned bytes.
        better = c < 0 || (c == 0 && colours < bestColours);
      }
      if (better) {
        std::swap(pattern, bestPattern);
        bestColours = colours;
      }
      first = false;
    }
    auto found = schemeIndex.try_emplace(bestColours, int32_t(schemes.size()));
    if (found.second) schemes.push_back(bestColours);
    cellScheme[i] = found.first->second;
  }
  return true;
}

// Each scheme into a bank: a bank's slots are -1 when empty, else a colour
// number. byPosition marks schemes whose colours sit in the bank's slots in
// their own order.
bool TsmPackSchemes(const std::vector<std::string>& schemes, int32_t slotsPerBank, int32_t mostBanks,
                    bool preferFewerTiles, std::vector<std::vector<int16_t>>& slots, std::vector<int32_t>& schemeBank,
                    std::vector<uint8_t>& byPosition, std::string& error) {
  // The schemes with most colours first.
  std::vector<int32_t> order(schemes.size());
  std::iota(order.begin(), order.end(), 0);
  // Long lists are hardest to place, so they go while the banks are emptiest. The stable sort
  // keeps equally long ones in order of first appearance.
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return schemes[size_t(a)].size() > schemes[size_t(b)].size(); });

  schemeBank.assign(schemes.size(), 0);
  byPosition.assign(schemes.size(), 0);
  const auto tooMany = [&] {
    error = "The colours need more than " + std::to_string(mostBanks) + " banks of " + std::to_string(slotsPerBank) +
            " colours. Allow more banks, or use fewer colours per area.";
    return false;
  };
  for (int32_t s : order) {
    const std::string& list = schemes[size_t(s)];
    // Here colour k of a list must sit in slot k, so cells with the same pattern get the same
    // numbers even when their colours differ, and can share a tile across banks. A bank holding 5,
    // 9, empty accepts 5, 9, 3 with two agreements, but refuses 9, 5 at slot 0. When no bank fits
    // and no more may be opened, the list falls through to the looser packing below.
    if (preferFewerTiles) {
      int32_t best = -1, bestAgree = -1;
      for (size_t b = 0; b < slots.size(); ++b) {
        int32_t agree = 0;
        bool fits = true;
        for (size_t k = 0; k < list.size() && fits; ++k) {
          if (slots[b][k] < 0) continue;
          if (slots[b][k] == uint8_t(list[k]))
            ++agree;
          else
            fits = false;
        }
        if (fits && agree > bestAgree) {
          best = int32_t(b);
          bestAgree = agree;
        }
      }
      if (best < 0 && int32_t(slots.size()) < mostBanks) {
        best = int32_t(slots.size());
        slots.emplace_back(size_t(slotsPerBank), int16_t(-1));
      }
      if (best >= 0) {
        for (size_t k = 0; k < list.size(); ++k) slots[size_t(best)][k] = uint8_t(list[k]);
        schemeBank[size_t(s)] = best;
        byPosition[size_t(s)] = 1;
        continue;
      }
    }
    // Picks the bank that needs the fewest new colours, wherever they sit. A bank holding 5, 9,
    // empty has one free slot and takes the list 9, 3 with one new colour, ending as 5, 9, 3.
    int32_t best = -1, bestNew = 0;
    for (size_t b = 0; b < slots.size(); ++b) {
      const int32_t free = int32_t(std::count(slots[b].begin(), slots[b].end(), int16_t(-1)));
      int32_t fresh = 0;
      for (char c : list)
        if (std::find(slots[b].begin(), slots[b].end(), int16_t(uint8_t(c))) == slots[b].end()) ++fresh;
      if (fresh <= free && (best < 0 || fresh < bestNew)) {
        best = int32_t(b);
        bestNew = fresh;
      }
    }
    if (best < 0) {
      if (int32_t(slots.size()) >= mostBanks) return tooMany();
      best = int32_t(slots.size());
      slots.emplace_back(size_t(slotsPerBank), int16_t(-1));
    }
    std::vector<int16_t>& bank = slots[size_t(best)];
    // The list is known to fit: `fresh` was no more than `free`, or the bank is new and
    // TsmCellSchemes refused longer lists. Without that, the inner search would find no empty slot
    // and the write would go past the end.
    for (char c : list)
      if (std::find(bank.begin(), bank.end(), int16_t(uint8_t(c))) == bank.end())
        *std::find(bank.begin(), bank.end(), int16_t(-1)) = int16_t(uint8_t(c));
    schemeBank[size_t(s)] = best;
  }
  return true;
}

// Banks built from the colours (bank mode 2).
bool TsmBuildBanks(std::vector<uint8_t>& cellBytes, size_t tileBytes, size_t cells, int32_t columns,
                const TsmOrientationTables& orient, const std::vector<Rgb>& palette, uint8_t seeThrough, int32_t t,
                int32_t mostBanks, bool preferFewerTiles, std::vector<uint8_t>& banks, TileSetResult& result,
                std::string& error) {
  const int32_t slotsPerBank = t - 1;
  std::vector<std::string> schemes;
  std::vector<int32_t> cellScheme;
  if (!TsmCellSchemes(cellBytes, tileBytes, cells, columns, orient, seeThrough, slotsPerBank, schemes, cellScheme,
                      error))
    return false;
  std::vector<std::vector<int16_t>> slots;
  std::vector<int32_t> schemeBank;
  std::vector<uint8_t> byPosition;
  if (!TsmPackSchemes(schemes, slotsPerBank, mostBanks, preferFewerTiles, slots, schemeBank, byPosition, error))
    return false;

  // Every cell in its scheme's bank, its pixels numbered inside the bank.
  std::array<uint8_t, 256> inside{};
  for (size_t i = 0; i < cells; ++i) {
    const size_t s = size_t(cellScheme[i]);
    const std::string& list = schemes[s];
    const std::vector<int16_t>& bank = slots[size_t(schemeBank[s])];
    for (size_t k = 0; k < list.size(); ++k) {
      const uint8_t c = uint8_t(list[k]);
      // In a bank filled by position one colour can sit in two slots, so a search would return the
      // first and break the match between slot and pattern; the list position is used instead. The
      // + 1 leaves 0 to see-through.
      inside[c] = byPosition[s] ? uint8_t(k + 1)
                                : uint8_t(std::find(bank.begin(), bank.end(), int16_t(c)) - bank.begin() + 1);
    }
    uint8_t* cell = &cellBytes[i * tileBytes];
    for (size_t k = 0; k < tileBytes; ++k) cell[k] = cell[k] == seeThrough ? 0 : inside[cell[k]];
    banks[i] = uint8_t(schemeBank[s]);
  }

  // The bank palette.
  result.bankCount = int32_t(slots.size());
  result.palette.assign(size_t(t) * slots.size(), Rgb{});
  for (size_t b = 0; b < slots.size(); ++b) {
    // The first entry of each bank is the see-through colour, and slot k follows at k + 1. With 16
    // colours a bank, slot 3 of bank 2 lands at 2 * 16 + 3 + 1 = 36. Empty slots keep the default
    // colour.
    result.palette[b * size_t(t)] = TsmColourOrBlack(palette, seeThrough);
    for (size_t k = 0; k < size_t(slotsPerBank); ++k)
      if (slots[b][k] >= 0 && !palette.empty())
        result.palette[b * size_t(t) + k + 1] = palette[std::min(size_t(slots[b][k]), palette.size() - 1)];
  }
  return true;
}

// True-colour images of cells, registered for (tile, bank), found by hash.
class TsmTrueColours {
 public:
  TsmTrueColours(size_t pixels, bool banks, int32_t t, uint8_t seeThrough, const std::vector<Rgb>& palette)
      : pixels_(pixels), banks_(banks), t_(t), seeThrough_(seeThrough), palette_(palette) {}

  // The picture a cell of colour numbers `cell` shows in bank `bank`.
  void Make(const uint8_t* cell, int32_t bank, uint32_t* out) const {
    for (size_t k = 0; k < pixels_; ++k) {
      const uint8_t n = cell[k];
      if (banks_ ? n == 0 : n == seeThrough_) {
        // The set top byte keeps see-through apart from black, whose packed value below is 0.
        out[k] = 0xFF000000u;
        continue;
      }
      const size_t at = banks_ ? size_t(bank) * size_t(t_) + n : size_t(n);
      const Rgb c = TsmColourOrBlack(palette_, at);
      out[k] = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
    }
  }

  // The image registered as `image`, or -1.
  int32_t Find(const uint32_t* image) const {
    const uint64_t h = TsmHashBytes(reinterpret_cast<const uint8_t*>(image), pixels_ * 4);
    return index_.Find(h, [&](int32_t id) {
      return std::memcmp(&pool_[size_t(id) * pixels_], image, pixels_ * 4) == 0;
    });
  }
  int32_t Tile(int32_t id) const { return tiles_[size_t(id)]; }
  uint8_t Bank(int32_t id) const { return bankOf_[size_t(id)]; }

  bool Registered(int32_t tile, uint8_t bank) const { return pairs_.count(PairKey(tile, bank)) != 0; }
  void Register(const uint32_t* image, int32_t tile, uint8_t bank) {
    if (!pairs_.insert(PairKey(tile, bank)).second) return;
    const int32_t id = int32_t(tiles_.size());
    pool_.insert(pool_.end(), image, image + pixels_);
    tiles_.push_back(tile);
    bankOf_.push_back(bank);
    index_.Insert(TsmHashBytes(reinterpret_cast<const uint8_t*>(image), pixels_ * 4), id);
  }

 private:
  // The bank fills the low byte, so different pairs get different keys: tile 3 in bank 2 gives 3 *
  // 256 + 2 = 770.
  static uint64_t PairKey(int32_t tile, uint8_t bank) { return uint64_t(uint32_t(tile)) << 8 | bank; }
  size_t pixels_;
  bool banks_;
  int32_t t_;
  uint8_t seeThrough_;
  // Kept by reference, so the palette must outlive this object and stay as it is, or pictures
  // already registered would disagree with new ones.
  const std::vector<Rgb>& palette_;
  // One id indexes `tiles_`, `bankOf_` and, in steps of `pixels_`, this pool, so Register must add
  // to all three together.
  std::vector<uint32_t> pool_;
  std::vector<int32_t> tiles_;
  std::vector<uint8_t> bankOf_;
  TsmHashIndex index_;
  std::unordered_set<uint64_t> pairs_;
};

// The picture cut into `cells` cells of tw x th colour numbers, row by row
// (`columns` a row); what lies past the picture's edge is see-through.
std::vector<uint8_t> TsmCutCells(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t tw,
                                 int32_t th, int32_t columns, size_t cells, uint8_t seeThrough) {
  const size_t tileBytes = size_t(tw) * size_t(th);
  std::vector<uint8_t> cellBytes(cells * tileBytes, seeThrough);
  const size_t have = pixels.size();
  for (int32_t y = 0; y < height; ++y) {
    const size_t rowStart = size_t(y) * size_t(width);
    if (rowStart >= have) break;
    const size_t rowHave = std::min(size_t(width), have - rowStart);
    const size_t cellRow = size_t(y / th), inY = size_t(y % th);
    for (int32_t c = 0; c < columns; ++c) {
      const size_t x0 = size_t(c) * size_t(tw);
      if (x0 >= rowHave) break;
      // At the right edge a cell gets only what is left: with tiles 8 wide and a row of 10, the
      // second cell copies 2 pixels and keeps 6 see-through.
      const size_t n = std::min(size_t(tw), rowHave - x0);
      uint8_t* to = &cellBytes[((cellRow * size_t(columns) + size_t(c)) * tileBytes) + inY * size_t(tw)];
      std::memcpy(to, &pixels[rowStart + x0], n);
    }
  }
  return cellBytes;
}

// Each cell's bank of `t` colours, given, found from the cells' own colour
// numbers or built from their colours, and the result's palette and bank
// count. Colour numbers a given bank cannot show become 0.
bool TsmChooseBanks(const TileSetOptions& options, std::vector<uint8_t>& cellBytes, size_t tileBytes, size_t cells,
                    int32_t columns, const TsmOrientationTables& orient, const std::vector<Rgb>& palette,
                    uint8_t seeThrough, int32_t t, int32_t mostBanks, std::vector<uint8_t>& banks,
                    TileSetResult& result, std::string& error) {
  // A mode other than 1 or 2 leaves the cells' numbers and banks as they came, and the result's
  // palette and bank count untouched.
  if (options.bankMode == 1) {
    int32_t highest = 0;
    if (options.givenBanks) {
      if (options.givenBanks->size() < cells) {
        error = "The palettes don't cover every tile.";
        return false;
      }
      for (size_t i = 0; i < cells; ++i) {
        // Given banks go with numbers that already count inside a bank, so unlike in TsmOwnBanks
        // they are not divided. A bank out of range moves to the nearest allowed one.
        const int32_t bank = std::clamp((*options.givenBanks)[i], 0, mostBanks - 1);
        banks[i] = uint8_t(bank);
        highest = std::max(highest, bank);
        uint8_t* cell = &cellBytes[i * tileBytes];
        for (size_t k = 0; k < tileBytes; ++k)
          if (cell[k] >= t) cell[k] = 0;
      }
    } else if (!TsmOwnBanks(cellBytes, tileBytes, cells, columns, seeThrough, t, mostBanks, banks, highest, error)) {
      return false;
    }
    result.bankCount = highest + 1;
    result.palette.resize(size_t(t) * size_t(result.bankCount));
    for (size_t k = 0; k < result.palette.size(); ++k) result.palette[k] = TsmColourOrBlack(palette, k);
    // TsmOwnBanks turned see-through pixels into 0, so entry 0 must show that colour. The colour
    // it replaces is in no cell, because number 0 is refused unless it is the see-through one.
    if (!options.givenBanks && seeThrough < palette.size()) result.palette[0] = palette[seeThrough];
  } else if (options.bankMode == 2) {
    if (!TsmBuildBanks(cellBytes, tileBytes, cells, columns, orient, palette, seeThrough, t, mostBanks,
                    options.preferFewerTiles, banks, result, error))
      return false;
  }
  return true;
}

// The stored-tile search: each cell takes the first stored tile it equals
// (in any orientation the options allow; with true colours, any tile that
// shows the same colours), or becomes a new tile, up to the options' limit.
bool TsmFindStoredTiles(const std::vector<uint8_t>& cellBytes, size_t tileBytes, size_t cells,
                        const std::vector<uint8_t>& banks, const TsmOrientationTables& orient,
                        const TileSetOptions& options, const std::vector<Rgb>& palette, uint8_t seeThrough, int32_t t,
                        TileSetResult& result, std::string& error, Progress* progress) {
  const bool banksInUse = options.bankMode == 1 || options.bankMode == 2;
  if (progress) progress->SetText("Finding repeated tiles...");
  const uint32_t limit = std::min(options.tileLimit, kMostTilesInSet);
  TsmHashIndex stored;
  std::vector<uint8_t> firstBank;
  // With banks this reads `result.palette`, so the bank step must have filled it by now.
  TsmTrueColours trueColours(tileBytes, banksInUse, t, seeThrough, banksInUse ? result.palette : palette);
  std::vector<uint8_t> turned(tileBytes);
  std::vector<uint32_t> image(tileBytes), turnedImage(tileBytes);
  const size_t cellsAtLeastOne = std::max<size_t>(cells, 1);
  for (size_t i = 0; i < cells; ++i) {
    if (progress && i % 1024 == 0 && !progress->Report(double(i) / double(cellsAtLeastOne))) {
      error = kJobCancelledStatus;
      return false;
    }
    const uint8_t bank = banksInUse ? banks[i] : 0;
    const uint8_t* cell = &cellBytes[i * tileBytes];
    int32_t tile = -1, orientation = 0;
    // A stored tile drawn with orientation o equals the cell exactly when the cell with o undone
    // equals the tile. So each tile is hashed once, as stored, and the cell is tried in its
    // allowed orientations.
    for (int32_t o : orient.candidates) {
      const uint8_t* look = cell;
      if (o != 0) {
        TsmGather(cell, orient.backward[size_t(o)], turned.data());
        look = turned.data();
      }
      tile = stored.Find(TsmHashBytes(look, tileBytes), [&](int32_t id) {
        return std::memcmp(result.tiles[size_t(id)].data(), look, tileBytes) == 0;
      });
      if (tile >= 0) {
        orientation = o;
        break;
      }
    }
    TileCell out{};
    out.bank = bank;
    if (tile >= 0) {
      // The tile may be known in other banks only; registering it in this one lets a later cell
      // with the same colours but other numbers find it. Transformed matches are left out, since
      // the picture made here is the cell's, not the tile's.
      if (options.matchTrueColours && orientation == 0 && !trueColours.Registered(tile, bank)) {
        trueColours.Make(cell, bank, image.data());
        trueColours.Register(image.data(), tile, bank);
      }
      if (orientation == 0)
        ++result.exact;
      else if (orientation & 4)
        ++result.turned;
      else
        ++result.mirrored;
      if (banksInUse && firstBank[size_t(tile)] != bank) ++result.otherBank;
    } else {
      bool imageMade = false;
      if (options.matchTrueColours) {
        trueColours.Make(cell, bank, image.data());
        imageMade = true;
        // The numbers matched nothing, but the colours may: number 3 in one bank and 7 in another
        // can be the same red. The cell then takes the tile together with the bank it was
        // registered in, since its own bank could show that tile in other colours.
        for (int32_t o : orient.candidates) {
          const uint32_t* look = image.data();
          if (o != 0) {
            TsmGather(image.data(), orient.backward[size_t(o)], turnedImage.data());
            look = turnedImage.data();
          }
          const int32_t id = trueColours.Find(look);
          if (id >= 0) {
            tile = trueColours.Tile(id);
            orientation = o;
            out.bank = trueColours.Bank(id);
            ++result.colourMatched;
            break;
          }
        }
      }
      if (tile < 0) {
        if (result.tiles.size() >= limit) {
          error = "This needs more than " + std::to_string(limit) + " different tiles (" + std::to_string(i + 1) +
                  " of the " + std::to_string(cells) +
                  " cells so far needed a new one), more than a tile set can hold at this tile size. Try bigger "
                  "tiles, sharing mirrored or turned tiles, or fewer colours.";
          return false;
        }
        tile = int32_t(result.tiles.size());
        orientation = 0;
        result.tiles.emplace_back(cell, cell + tileBytes);
        firstBank.push_back(bank);
        stored.Insert(TsmHashBytes(cell, tileBytes), tile);
        if (options.matchTrueColours) {
          if (!imageMade) trueColours.Make(cell, bank, image.data());
          trueColours.Register(image.data(), tile, bank);
        }
      }
    }
    out.tile = tile;
    SetCellOrientation(out, orientation);
    result.map.cells[i] = out;
  }
  return true;
}

}  // namespace

// Runs the steps in order, clearing `result` first. After a false return `error` says why, and
// `result` may be partly filled. The sizes are checked before anything is allocated for the cells.
bool PictureToTileMap(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                      const std::vector<Rgb>& palette, uint8_t seeThrough, const TileSetOptions& options,
                      TileSetResult& result, std::string& error, Progress* progress) {
  // 1. Reset and cut.
  result = TileSetResult{};
  const int32_t tw = std::max(options.tileWidth, 1), th = std::max(options.tileHeight, 1);
  // Rounds up, in 64 bits so that the sum cannot overflow: a width of 100 with tiles of 16 gives
  // 115 / 16 = 7 columns, the last with 4 pixels of picture.
  const int32_t columns = width > 0 ? int32_t((int64_t(width) + tw - 1) / tw) : 0;
  const int32_t rows = height > 0 ? int32_t((int64_t(height) + th - 1) / th) : 0;
  const size_t cells = size_t(columns) * size_t(rows);
  const size_t tileBytes = size_t(tw) * size_t(th);
  const int32_t t = std::clamp(options.coloursPerBank, 2, 256);
  // A cell's bank is kept in one byte, hence 256 banks at most, and all banks together stay within
  // 4096 colours: 256 colours a bank allow 16 banks, 16 allow 256, and 2 still only 256.
  const int32_t mostBanks = std::clamp(options.mostBanks, 1, std::min(4096 / t, 256));

  // A map holds at most 65535 cells a side and 16,777,216 in all, and tiles
  // larger than 1024 pixels a side would only cost memory.
  if (width < 1 || height < 1) {
    error = "The picture is empty.";
    return false;
  }
  if (tw > kMaxMadeTileSide || th > kMaxMadeTileSide) {
    error = "Tiles can be at most " + std::to_string(kMaxMadeTileSide) + " x " + std::to_string(kMaxMadeTileSide) +
            " pixels.";
    return false;
  }
  if (columns > TileMap::kMaxSide || rows > TileMap::kMaxSide || cells > size_t(TileMap::kMaxCells)) {
    error = "This picture would make a map of " + std::to_string(columns) + " x " + std::to_string(rows) +
            " cells, more than a map can hold (65535 cells a side and 16777216 in all). Use bigger tiles.";
    return false;
  }

  result.tileWidth = tw;
  result.tileHeight = th;
  result.map.tileWidth = tw;
  result.map.tileHeight = th;
  result.map.bankSize = t;
  result.map.width = columns;
  result.map.height = rows;
  result.map.cells.assign(cells, TileCell{});
  result.cellCount = int32_t(cells);

  std::vector<uint8_t> cellBytes = TsmCutCells(pixels, width, height, tw, th, columns, cells, seeThrough);
  const TsmOrientationTables orient = TsmOrientationTablesFor(options, tw, th);

  // 2. and 3. Banks.
  std::vector<uint8_t> banks(cells, 0);
  if (!TsmChooseBanks(options, cellBytes, tileBytes, cells, columns, orient, palette, seeThrough, t, mostBanks, banks,
                      result, error))
    return false;

  // 4. and 5. The stored-tile search.
  if (!TsmFindStoredTiles(cellBytes, tileBytes, cells, banks, orient, options, palette, seeThrough, t, result, error,
                          progress))
    return false;

  // 6. Near matches.
  if (options.nearMatchPixels >= 1) {
    if (progress) progress->SetText("Merging near matches...");
    if (!result.MergeNearMatches(options.nearMatchPixels, progress)) {
      error = kJobCancelledStatus;
      return false;
    }
  }

  // 7. Reduction.
  if (options.reductionTarget >= 1 && size_t(options.reductionTarget) < result.tiles.size()) {
    TileReduceStats stats;
    if (!ReduceTileSet(result, palette, seeThrough, options.reductionTarget, stats, progress)) {
      error = kJobCancelledStatus;
      return false;
    }
    result.reduction = stats;
  }
  return true;
}

// Tiles are visited from most to least used, and each either joins a tile kept before it or is
// kept itself. A tile that joined another is never offered as a partner, so no chain can form and
// a cell's picture changes by at most n pixels. False means cancelled, with tiles and map still as
// they were.
bool TileSetResult::MergeNearMatches(int32_t n, Progress* progress) {
  if (n < 0 || tiles.size() < 2) return true;
  const size_t count = tiles.size();
  const size_t len = tiles[0].size();
  if (len == 0) return true;

  std::vector<int64_t> used(count, 0);
  for (const TileCell& c : map.cells)
    if (c.tile >= 0 && size_t(c.tile) < count) ++used[size_t(c.tile)];
  std::vector<int32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return used[size_t(a)] > used[size_t(b)]; });

  // Two tiles that differ in at most n pixels agree completely in one of
  // n + 1 bands.
  const size_t bandCount = std::min(len, size_t(n) + 1);
  // With n = 2 and 64 pixels, three bands start at 0, 21 and 42; two differing pixels can spoil
  // two of them at most, so one still matches. No band is empty, as there are no more bands than
  // pixels.
  std::vector<size_t> bandStart(bandCount + 1);
  for (size_t b = 0; b <= bandCount; ++b) bandStart[b] = b * len / bandCount;
  std::vector<std::unordered_map<uint64_t, std::vector<int32_t>>> bands(bandCount);
  const auto bandKey = [&](int32_t tile, size_t b) {
    return TsmHashBytes(tiles[size_t(tile)].data() + bandStart[b], bandStart[b + 1] - bandStart[b], b + 1);
  };
  const auto sameBand = [&](int32_t x, int32_t y, size_t b) {
    return std::memcmp(tiles[size_t(x)].data() + bandStart[b], tiles[size_t(y)].data() + bandStart[b],
                       bandStart[b + 1] - bandStart[b]) == 0;
  };
  // Differing pixels, counted no further than n + 1.
  const auto differ = [&](int32_t x, int32_t y) {
    const uint8_t* a = tiles[size_t(x)].data();
    const uint8_t* b = tiles[size_t(y)].data();
    int64_t d = 0;
    for (size_t k = 0; k < len && d <= n; ++k) d += a[k] != b[k];
    return d;
  };

  std::vector<int32_t> mergedInto(count, -1);
  bool anyMerged = false;
  for (size_t v = 0; v < count; ++v) {
    if (v % 4096 == 0 && !Progress::KeepGoing(progress, 0.9 + 0.1 * double(v) / double(count))) return false;
    const int32_t tile = order[v];
    int32_t chosen = -1;
    int64_t chosenDiff = 0;
    for (size_t b = 0; b < bandCount; ++b) {
      const auto found = bands[b].find(bandKey(tile, b));
      if (found == bands[b].end()) continue;
      int32_t looked = 0;
      for (int32_t other : found->second) {
        if (!sameBand(tile, other, b)) continue;
        // At most 64 partners are compared in a band, which bounds the time where many tiles share
        // a plain band; a partner further down the list goes unfound.
        if (looked++ == 64) break;
        // Lists are filled in order of falling use, so once one is used no more than the chosen
        // tile, neither are those after it.
        if (chosen >= 0 && used[size_t(other)] <= used[size_t(chosen)]) break;
        const int64_t d = differ(tile, other);
        if (d <= n) {
          chosen = other;
          chosenDiff = d;
          break;
        }
      }
    }
    if (chosen >= 0) {
      mergedInto[size_t(tile)] = chosen;
      ++nearMerged;
      // Counted over the whole map: a tile in 10 cells that differs in 2 pixels adds 20.
      pixelsChanged += chosenDiff * used[size_t(tile)];
      anyMerged = true;
    } else {
      for (size_t b = 0; b < bandCount; ++b) bands[b][bandKey(tile, b)].push_back(tile);
    }
  }
  if (!anyMerged) return true;

  // Closes the gaps left by merged tiles. With five tiles and 1 merged into 3, tiles 0, 2, 3, 4
  // become 0 to 3, and cells of old tile 1 or 3 now hold 2. Partners were all kept, so each has a
  // new number.
  std::vector<int32_t> number(count, -1);
  std::vector<std::vector<uint8_t>> kept;
  for (size_t k = 0; k < count; ++k)
    if (mergedInto[k] < 0) {
      number[k] = int32_t(kept.size());
      kept.push_back(std::move(tiles[k]));
    }
  for (TileCell& c : map.cells)
    if (c.tile >= 0 && size_t(c.tile) < count) {
      const int32_t to = mergedInto[size_t(c.tile)];
      c.tile = number[size_t(to >= 0 ? to : c.tile)];
    }
  tiles = std::move(kept);
  return true;
}

// Lays the tiles out row by row in the order of their numbers. Five tiles in 2 columns make a
// picture 2 across and 3 down with the sixth place see-through; 8 columns shrink to 5. No tiles at
// all give one empty place.
std::unique_ptr<Document> MakeTileSetPicture(const Document& source, const TileSetResult& result, int32_t columns) {
  const int64_t n = int64_t(result.tiles.size());
  const int32_t tw = std::max(result.tileWidth, 1), th = std::max(result.tileHeight, 1);
  const int64_t across = columns >= 1 ? std::max<int64_t>(std::min<int64_t>(columns, n), 1) : 1;
  const int64_t down = n < 2 ? 1 : (n + across - 1) / across;
  // Each side stops at 4096 pixels. Tiles wholly past that are skipped below, and one across the
  // edge is copied only as far as it fits.
  const int32_t pictureW = int32_t(std::min<int64_t>(across * tw, 4096));
  const int32_t pictureH = int32_t(std::min<int64_t>(down * th, 4096));

  ScreenMode mode = source.mode;
  mode.name = "Tile set " + std::to_string(tw) + " x " + std::to_string(th);
  mode.width = pictureW;
  mode.height = pictureH;
  mode.ClearCellRules();

  std::vector<uint8_t> numbers(size_t(pictureW) * size_t(pictureH), source.seeThrough);
  for (int64_t k = 0; k < n; ++k) {
    const int64_t left = (k % across) * tw, top = (k / across) * th;
    if (left >= pictureW || top >= pictureH) continue;
    const std::vector<uint8_t>& tile = result.tiles[size_t(k)];
    if (tile.size() < size_t(tw) * size_t(th)) continue;
    const size_t spanW = size_t(std::min<int64_t>(tw, pictureW - left));
    const int64_t spanH = std::min<int64_t>(th, pictureH - top);
    for (int64_t y = 0; y < spanH; ++y)
      std::memcpy(&numbers[size_t(top + y) * size_t(pictureW) + size_t(left)], &tile[size_t(y) * size_t(tw)], spanW);
  }

  std::unique_ptr<Document> picture = MakeDocument(source.system, mode, std::move(numbers));
  picture->palettes = source.palettes;
  picture->seeThrough = source.seeThrough;
  picture->changed = true;
  return picture;
}

}  // namespace qrl
