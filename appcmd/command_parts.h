#pragma once
#include <string>

#include "commands/command_parts.h"

// The parts the application's command groups share: those every command
// group uses (commands/command_parts.h), by their short names here, and the
// refusal while a tool press is held.

namespace qrl {
struct PaintTools;
}

namespace qrl::appcmd {

using cmd::ExportRowLineName;
using cmd::FindExportRowByName;
using cmd::FlagParam;
using cmd::Flags;
using cmd::MakeCommand;
using cmd::Register;
using cmd::WholeParam;
using cmd::WholePictureStep;

// The one refusal of every command that must not run while a tool press on a
// canvas is held (the layer, selection, map and conversion commands): empty
// when none is held.
std::string DrawingRefusal(const PaintTools& tools);

}  // namespace qrl::appcmd
