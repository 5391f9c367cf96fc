/*
 * Writes the Copper window's settings and row actions as command lines, one command with named
 * text arguments each. Nothing here touches a document: the functions only build text, and
 * CopperWindow hands the limit, row edit and remove lines to PaletteModule::RunCopperLine, which
 * runs them.
 */
#include "app/palettes/copper_lines.h"

#include <algorithm>
#include <string>

#include "app/palettes/copper_window.h"
#include "commands/command_line.h"
#include "palette/copper.h"
#include "palette/colour_text.h"

namespace qrl {

// Sends just the arguments the kind uses: 0 an index and colour, 1 and 2 a layer and scroll value,
// 3 and 4 the layer alone. The names' order must match the numbers in CopperWindow::NewChange.
std::string CopperAddLine(const CopperWindow& w) {
  cmd::ArgMap args{{"line", std::to_string(w.line)}, {"kind", kCopperAddKinds[std::clamp(w.kind, 0, 4)]}};
  if (w.kind == 0) {
    args["index"] = std::to_string(w.colourIndex);
    args["colour"] = HexText(w.newColour);
  } else {
    args["layer"] = std::to_string(w.layer);
    if (w.kind == 1 || w.kind == 2) args["value"] = std::to_string(w.scroll);
  }
  return cmd::FormatLine("copper.add", args);
}

// "from_line" and "to_line" are lines, "from" and "to" colours. The index is the add row's own
// field.
std::string CopperGradientLine(const CopperWindow& w) {
  return cmd::FormatLine("copper.gradient", {{"from_line", std::to_string(w.gradientFrom)},
                                             {"to_line", std::to_string(w.gradientTo)},
                                             {"index", std::to_string(w.colourIndex)},
                                             {"from", HexText(w.gradientFromColour)},
                                             {"to", HexText(w.gradientToColour)},
                                             {"every", std::to_string(w.gradientEvery)},
                                             {"snap", w.snapToMachine ? "true" : "false"}});
}

std::string CopperWaveLine(const CopperWindow& w) {
  return cmd::FormatLine("copper.wave", {{"from_line", std::to_string(w.waveFrom)},
                                         {"to_line", std::to_string(w.waveTo)},
                                         {"layer", std::to_string(w.layer)},
                                         {"across", w.waveAcross ? "true" : "false"},
                                         {"amplitude", std::to_string(w.waveAmplitude)},
                                         {"period", std::to_string(w.wavePeriod)},
                                         {"phase", std::to_string(w.wavePhase)}});
}

std::string CopperRowLine(int32_t row, const CopperChange& c) {
  cmd::ArgMap args{{"row", std::to_string(row)}, {"line", std::to_string(c.line)}};
  if (c.kind == CopperKind::Colour) {
    args["index"] = std::to_string(c.index);
    args["colour"] = HexText(c.colour);
  } else if (c.kind != CopperKind::Hide) {
    args["value"] = std::to_string(c.value);
  }
  return cmd::FormatLine("copper.edit", args);
}

std::string CopperRemoveLine(int32_t row) { return cmd::FormatLine("copper.remove", {{"row", std::to_string(row)}}); }

std::string CopperLimitLine(int32_t perLine) {
  return cmd::FormatLine("copper.limit", {{"per_line", std::to_string(perLine)}});
}

}  // namespace qrl
