#include "base/version.h"

// The build passes the project's version to this file alone.
#ifndef QRL_VERSION
#error "QRL_VERSION is the build's project version; CMakeLists.txt passes it to base/version.cpp."
#endif

namespace qrl {

const char* QuorelVersion() { return QRL_VERSION; }

}  // namespace qrl
