/*
 * Returns the kind's own editing steps, or one shared default set.
 */
#include "app/kind_edit_steps.h"

#include "app/content_kind.h"

namespace qrl {

const KindEditSteps& EditStepsOf(const ContentKind& kind) {
  static const KindEditSteps picture;
  return kind.edit ? *kind.edit : picture;
}

}  // namespace qrl
