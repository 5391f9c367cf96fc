#pragma once

// The GLSL sources of render/shaders/, carried in the program (see
// app/embed_file.cmake), as zero-terminated texts.
namespace qrl::shaders {

const char* FullScreenVertex();
const char* FillFragment();
// The canvas compositor: every picture read is a texel fetch at the picture
// pixel; only the colour cubes are filtered.
const char* CompositeFragment();
// The filter runner's passes, one mode a pass.
const char* FilterFragment();
// One tile-map layer a pass.
const char* MapFragment();
// The first-person raycast of a game view.
const char* RaycastFragment();

}  // namespace qrl::shaders
