#pragma once
// The line the Text tool dialog's Place, Use as brush and Add as editable
// text buttons run: text.draw with the dialog's choices (as: place, brush or
// object; appcmd/edit/text_commands.cpp).
#include <string>

namespace qrl {

struct PaintTools;

std::string TextDrawLine(const PaintTools& tools, const std::string& as);

}  // namespace qrl
