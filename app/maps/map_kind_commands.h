#pragma once
// The tile map's own steps of the shared commands and of the sprite windows
// (app/kind_command_steps.h), which MapContent() names.

namespace qrl {

struct KindCommandSteps;
struct KindSpriteSteps;

const KindCommandSteps& MapCommandSteps();
const KindSpriteSteps& MapSpriteSteps();

}  // namespace qrl
