// TEMPORARY: a stand-in for App::CmdPackSheet so that the program and its
// tests link until app/sheet_pack.cpp joins this branch. Delete this file
// when it does (the two would define the same function).
#include "app/app.h"

namespace qrl {

std::string App::CmdPackSheet(PackSource, const std::filesystem::path&, const SheetPackSettings&) {
  return "packing isn't in this build yet.";
}

}  // namespace qrl
