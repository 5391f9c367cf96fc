#pragma once
// The shared editors of custom properties: one value, and a list with its
// remove buttons and "+ Add property". Window side (Dear ImGui).
#include <cstdint>
#include <string>
#include <vector>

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
// True while the edit goes on in an item that was already active the frame
// before (a field typed in, a number dragged): such edits of a list join one
// undo step.
bool PropertyEditGoesOn();
// A separator with a text over it, as the property windows part their sections.
void PropertySeparatorText(const char* text);

}  // namespace qrl
