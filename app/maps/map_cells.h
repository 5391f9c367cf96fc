#pragma once
#include <string>

#include "app/session.h"

namespace qrl {

// When the session's active map layer is locked, the sentence that says so
// (its name in double quotes, and where to unlock it); else empty.
inline std::string MapLayerLockMessage(const Session& session) { return session.map->LockMessage(); }

}  // namespace qrl
