#pragma once
// How GoogleTest shows map pixels, cells and corners in failures.
#include <ostream>

#include "tilemap/tile_map.h"

namespace qrl {

inline void PrintTo(const MapPixel& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const MapCell& c, std::ostream* out) { *out << "cell (" << c.x << ", " << c.y << ")"; }
inline void PrintTo(const CellCorner& c, std::ostream* out) { *out << "(" << c.x << ", " << c.y << ")"; }

}  // namespace qrl
