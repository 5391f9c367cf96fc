#pragma once
// The body of a thread the program starts: an allocation that fails inside
// it must not end the program (an exception that leaves a thread does).
#include <cstdio>
#include <new>

namespace qrl {

// Runs `body`; when an allocation inside it fails, the body ends there and
// "Quorel: <what> needed more memory than there is free, so it stopped." goes
// to standard error, the program's log. `what` starts the sentence ("Making
// the interface fonts"). True when the body ran to its end.
template <typename Body>
bool RunGuarded(const char* what, Body&& body) noexcept {
  try {
    body();
    return true;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Quorel: %s needed more memory than there is free, so it stopped.\n", what);
    return false;
  }
}

}  // namespace qrl
