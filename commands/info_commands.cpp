/*
 * Turns a document's state into text about the picture, one of its palettes or its layers; the
 * document is only read, and the answer is a successful Result even when a palette or layer list
 * is empty and leaves the message empty.
 */
#include <cstdio>

#include "commands/document_commands.h"
#include "document/document.h"

namespace qrl::cmd {

Result InfoPicture(const Document& doc) {
  std::string text = std::to_string(doc.width) + " x " + std::to_string(doc.height) + ", ";
  text += doc.IsTrueColour() ? std::string("true colour") : std::to_string(doc.PaletteSize()) + " colours";
  // With no active layer the name stays empty, so the text reads like "(active 0: )" and no null
  // pointer is followed.
  const std::string activeName = doc.ActiveLayer() ? doc.ActiveLayer()->name : "";
  text += ", " + std::to_string(doc.layers.size()) + " layers (active " + std::to_string(doc.currentLayer) + ": " +
          activeName + "), " + std::to_string(doc.frames.size()) + " frames (current " +
          std::to_string(doc.currentFrame) + "), system " + doc.system.name + ", mode " + doc.mode.name + ". ";
  if (!doc.IsTrueColour())
    text += "Colour " + std::to_string(doc.seeThrough) +
            " is the see-through (transparent) colour: pixels in it show as empty and export as transparent "
            "(palette.transparent picks another).";
  if (doc.wrapAround) text += " It wraps around: paint over an edge comes in at the other side (paint.wrap).";
  if (!doc.references.empty()) {
    size_t r = doc.references.size();
    text += " " + std::to_string(r) + " reference image" + (r == 1 ? "" : "s") +
            " (not part of the picture; reference.set, reference.remove).";
  }
  return Result::Ok(text);
}

Result InfoPalette(const Document& doc, int32_t set) {
  std::string text;
  const std::vector<Rgb>& colours = doc.PaletteColours(set);
  for (size_t i = 0; i < colours.size(); ++i) {
    // The seven characters of #RRGGBB and the ending NUL fill these eight bytes exactly.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", colours[i].r, colours[i].g, colours[i].b);
    // The space goes before every entry but the first, giving "0=#000000 1=#FFFFFF" with nothing
    // trailing.
    if (i) text += ' ';
    text += std::to_string(i) + "=" + hex;
  }
  return Result::Ok(text);
}

Result InfoLayers(const Document& doc) {
  std::string text;
  for (size_t i = 0; i < doc.layers.size(); ++i) {
    const Layer& l = doc.layers[i];
    if (i) text += "; ";
    text += std::to_string(i) + ": " + l.name;
    // The three marks are independent, so one entry can read "1: Ink (hidden) (locked) (active)".
    if (!l.visible) text += " (hidden)";
    if (l.locked) text += " (locked)";
    if (int32_t(i) == doc.currentLayer) text += " (active)";
  }
  return Result::Ok(text);
}

}  // namespace qrl::cmd
