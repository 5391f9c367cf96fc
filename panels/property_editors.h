#pragma once
// The shared editors of custom properties: one value, and a list with its
// remove buttons and "+ Add property". Window side (Dear ImGui).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/arg_map.h"

#include "mapobjects/map_layer.h"
#include "mapobjects/property.h"

struct SDL_Window;

namespace qrl {

struct PropertiesPanel;

// What the editors draw with besides the list: the add popup's state, the
// active canvas's map layers (null for a picture or no canvas), the window
// the file dialog belongs to and the interface scale.
struct PropertyEditorContext {
  PropertiesPanel* popup = nullptr;
  const std::vector<MapLayerInfo>* mapLayers = nullptr;
  bool hasCanvas = false;
  SDL_Window* owner = nullptr;
  float scale = 1;
};

// Draws the editor of one value and changes the property in place; true when
// it changed.
bool DrawPropertyValue(Property& property, const PropertyTypes& types, int32_t depth, PropertyEditorContext& context);
// Draws a list of properties with their editors, a remove button each and
// "+ Add property"; true when anything changed.
bool DrawPropertyList(const char* id, std::vector<Property>& properties, const PropertyTypes& types,
                      PropertyEditorContext& context);
// One change of a list, for an owner whose changes are command lines: the
// property `path` names (a class's member: "wave.count") set to what it is
// now (`now`; made anew when `added`), or taken out (`now` null).
struct PropertyChange {
  std::string path;
  const Property* now = nullptr;
  bool added = false;
};
using PropertyLine = std::function<std::string(const PropertyChange& change)>;
// DrawPropertyList for such an owner: its remove buttons and the add popup's
// "Add" are command items of the lines `line` makes, and `ran` gets the line
// of the change made this frame (when one was); the list as changed, as the
// line would change it.
bool DrawPropertyListLines(const char* id, std::vector<Property>& properties, const PropertyTypes& types,
                           PropertyEditorContext& context, const PropertyLine& line, std::string& ran);
// The line of `command` for a change, with `args` (its owner) and those the
// property commands share: name, and remove = true, or the type of one added
// or the value of one changed.
std::string PropertyChangeLine(std::string_view command, cmd::ArgMap args, const PropertyChange& change);
// True while the edit goes on in an item that was already active the frame
// before (a field typed in, a number dragged): such edits of a list join one
// undo step.
bool PropertyEditGoesOn();
// A separator with a text over it, as the property windows part their sections.
void PropertySeparatorText(const char* text);

}  // namespace qrl
