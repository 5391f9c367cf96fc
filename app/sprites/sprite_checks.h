#pragma once
// The "Hardware and scene" section's headless steps: the chosen sprite's
// animations checked against the set's machine (kept until the picture, the
// sprite or the machine changes), a finding as a line, a click on it, and the
// picture of the scene the timeline plays the sprite over. The section is
// drawn by App::DrawSpriteChecks (panels/sprites/sprite_hardware_panels.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "retro/sprite_rules.h"
#include "base/rgb.h"
#include "sprites/sprite_set.h"

namespace qrl {

class Document;

// A finding as the section lists it: "Walk, step 3: " and the text when its
// animation is one of the sprite's, else the text alone.
std::string SpriteIssueLine(const Sprite& sprite, const SpriteIssue& issue);

// The time in seconds at which step `step` of the animation starts: the
// durations (each at least 1 frame) of the steps before it over the frame rate
// (at least 1).
double StepStartSeconds(const Animation& animation, int32_t step, int32_t frameRate);

// The scene's pixels as RGBA for the rectangle (x0, y0, w x h) of a picture
// of `width` x `height` colour numbers: transparent off the picture, the
// colour of each number (clamped to the last colour) on it, see-through
// number included.
std::vector<uint8_t> ScenePixelsRgba(const std::vector<uint16_t>& numbers, int32_t width, int32_t height,
                                     const std::vector<Rgb>& colours, int32_t x0, int32_t y0, int32_t w, int32_t h);

}  // namespace qrl
