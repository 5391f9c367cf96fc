#pragma once
// The worker pool lives in base/ so that the filters below the document can
// run their row bands on it; this header keeps the document's callers working.
#include "base/worker_pool.h"
