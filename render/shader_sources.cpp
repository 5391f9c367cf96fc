/*
 * Gives out the GLSL sources as C strings by casting byte arrays, without copying. The arrays have
 * static storage, so the pointers stay valid for the whole run and must not be freed.
 */
#include "render/shader_sources.h"

#include <cstddef>

namespace qrl::resources {
// Declared without a length, so the end can be found only by the zero byte.
extern const unsigned char full_screen_vert[];
extern const unsigned char fill_frag[];
extern const unsigned char composite_frag[];
extern const unsigned char filter_frag[];
extern const unsigned char map_frag[];
extern const unsigned char raycast_frag[];
}  // namespace qrl::resources

namespace qrl::shaders {

const char* FullScreenVertex() { return reinterpret_cast<const char*>(resources::full_screen_vert); }
const char* FillFragment() { return reinterpret_cast<const char*>(resources::fill_frag); }
const char* CompositeFragment() { return reinterpret_cast<const char*>(resources::composite_frag); }
const char* FilterFragment() { return reinterpret_cast<const char*>(resources::filter_frag); }
const char* MapFragment() { return reinterpret_cast<const char*>(resources::map_frag); }
const char* RaycastFragment() { return reinterpret_cast<const char*>(resources::raycast_frag); }

}  // namespace qrl::shaders
