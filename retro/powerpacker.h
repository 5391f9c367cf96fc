#pragma once
// Unpacking PowerPacker data files ("PP20"), in which Amiga map editors often
// stored their maps and tiles. Only unpacking: nothing here writes such files.
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

// Unpacks a PowerPacker data file held whole in `packed`. True with `out`
// holding exactly the unpacked size the file declares (1 to 16,777,215 bytes,
// allocated once before unpacking). False with `out` empty and `error` a
// lower-case reason ending in a full stop, meant to follow the caller's
// "<file name>: ":
//   "it isn't PowerPacked."  (no "PP20" or "PX20" at the start)
//   "it's PowerPacked with a password (encrypted), which can't be read."
//   "the PowerPacked file is too short."  (under 16 bytes)
//   "the PowerPacked file says it unpacks to a size it can't be."  (size 0)
//   "the PowerPacked file is damaged (its offset sizes)."  (a width over 16)
//   "the PowerPacked file is damaged (its packed data ran out or pointed
//    outside it)."
// Never reads or writes outside `packed` and the output, whatever the
// lengths and offsets inside the file say, and never allocates more than 24
// output bytes a packed byte: a declared size the packed bits could not
// reach is refused as damaged before the output is made. Bytes left over at the start of
// the packed data when the output is full are ignored.
bool DecrunchPowerPacker(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out, std::string& error);

}  // namespace qrl
