#pragma once
// The tile map's own steps of the shared commands and of the sprite windows
// (app/kind_command_steps.h), which MapContent() names.

namespace qrl {

struct KindCommandSteps;
struct KindSpriteSteps;

extern const KindCommandSteps kMapCommandSteps;
extern const KindSpriteSteps kMapSpriteSteps;

}  // namespace qrl
