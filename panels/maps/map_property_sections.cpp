// A tile map's own parts of the Properties and Property types windows: the
// active layer's properties, the templates', the picked tile's (kept with its
// tile set), and the enum that names the cells' attribute bits.
#include <imgui.h>

#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/maps/tiles_panel.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/strokes/strokes_module.h"
#include "app/widgets.h"
#include "panels/map_objects/map_object_windows.h"
#include "panels/maps/map_windows.h"
#include "panels/property_editors.h"

namespace qrl {

// Draws up to three sections in turn: the active layer's properties, the templates', and those of
// the tile picked up in the brush. Each list is edited as a copy and the change handed on: a
// layer's as a command line run on the app, a tile's as a whole new list given to the maps module.
// The second function picks the enum that names the attribute bits and reports through its
// reference parameters.
void map_windows::DrawMapPropertySections(App& app, Session& session, PropertyEditorContext& c) {
  const CanvasHead& d = session.Head();
  const int32_t layer = session.map->activeLayer;
  if (layer >= 0 && size_t(layer) < session.map->layers.size()) {
    // ImGui takes the id from "###layer" alone, so the header stays open or closed when the
    // layer's name changes or another layer becomes active.
    const std::string header = "Layer: " + session.map->layers[size_t(layer)].name + "###layer";
    if (ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
      std::vector<Property> list = session.map->layers[size_t(layer)].properties;
      std::string ran;
      if (DrawPropertyListLines("layer", list, d.propertyTypes, c,
                                [index = std::to_string(layer)](const PropertyChange& change) {
                                  return OwnerPropertyLine("map.layer_property", {{"layer", index}}, change);
                                },
                                ran) &&
          !ran.empty()) {
        // An edit that doesn't go on from the frame before is a step of its
        // own; a number dragged or a text typed joins the step it began.
        if (!PropertyEditGoesOn()) session.undo.EndMerging();
        app.RunCommandLine(ran);
      }
    }
  }
  DrawTemplateProperties(app, session);
  const int32_t picked = PickedTile(app.strokes->edit.tileBrush);
  const std::string tileHeader = picked >= 0 ? "Tile " + std::to_string(picked) + "###tile" : "Tile###tile";
  // A closed header ends the function here, so a section added below would vanish with it.
  if (!ImGui::CollapsingHeader(tileHeader.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
  Session* tileSet = app.maps->LayerTileSet(session, session.map->activeLayer);
  if (!tileSet || !tileSet->document) {
    ImGui::TextDisabled("%s", "This layer's tile set isn't open.");
  } else if (picked >= 0) {
    // Looked up with find, so showing a tile without properties adds no empty entry to the tile
    // set.
    const auto& all = tileSet->Head().tileProperties;
    const auto it = all.find(picked);
    std::vector<Property> list = it != all.end() ? it->second : std::vector<Property>{};
    // The types come from the map's head, not the tile set's, though the list belongs to the tile
    // set.
    if (DrawPropertyList("tile", list, d.propertyTypes, c)) {
      // Tile 17 of tile set 3 gives "3:t17" while an edit goes on; an edit that starts afresh
      // passes an empty key.
      const std::string key = PropertyEditGoesOn() ? std::to_string(tileSet->id) + ":t" + std::to_string(picked) : "";
      app.maps->EditTileProperties(session, *tileSet, picked, std::move(list), key, *app.pictureExtras);
    }
    const std::string kept = "Kept with the tile set (" + tileSet->DisplayName() + "); every map using it shares them.";
    ImGui::TextDisabled("%s", kept.c_str());
  } else {
    ImGui::TextDisabled("%s", "Pick up one tile (right-click it on the map, or click it in the Tiles panel).");
  }
}

// `changed` is only ever set to true here, so the caller must clear it beforehand.
void map_windows::DrawMapPropertyTypes(App& app, const PropertyTypes& types, std::string& attributeEnum,
                                       bool& changed) {
  PropertySeparatorText("Cell attribute bits");
  ImGui::SetNextItemWidth(200 * app.shell.dpiScale);
  if (ImGui::BeginCombo("Named by", attributeEnum.empty() ? "(numbers: no names)" : attributeEnum.c_str())) {
    if (ImGui::Selectable("(numbers: no names)", attributeEnum.empty())) {
      attributeEnum.clear();
      changed = true;
    }
    // The choice is kept by name: a name that matches no flags enum still shows in the closed box,
    // but no line is marked.
    for (const PropertyEnum& e : types.enums)
      if (e.flags && ImGui::Selectable(e.name.c_str(), e.name == attributeEnum)) {
        attributeEnum = e.name;
        changed = true;
      }
    ImGui::EndCombo();
  }
  TooltipIfHovered(
      "A flags enum whose first 8 values name the cells' 8 attribute bits (solid, ladder, water...): the "
      "Tiles\npanel then shows a box for each, instead of a number.");
}

}  // namespace qrl
