/*
 * Picks a kind's own table of steps or one shared default, so callers get a reference and need no
 * null test.
 */
#include "app/kind_command_steps.h"

#include "app/content_kind.h"

namespace qrl {

const KindCommandSteps& CommandStepsOf(const ContentKind& kind) {
  static const KindCommandSteps picture;
  return kind.commands ? *kind.commands : picture;
}

const KindSpriteSteps& SpriteStepsOf(const ContentKind& kind) {
  static const KindSpriteSteps picture;
  return kind.sprites ? *kind.sprites : picture;
}

}  // namespace qrl
