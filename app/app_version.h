#pragma once
#include <string>

namespace qrl {

// The program's version text: the version number (base/version.h), a blank
// and a note in brackets. AppVersion gives the number alone (the text up to
// the first blank), for comparing and reporting.
std::string AppVersionText();
std::string AppVersion();

}  // namespace qrl
