#pragma once
// A canvas kind's own steps of the shared commands and of the sprite windows
// (ContentKind::commands, ContentKind::sprites): what a kind does there that
// a picture does not. A kind without them (the picture) gets the picture's:
// the general code does what it always did. The tile map's are in
// app/maps/map_kind_commands.cpp.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mapobjects/property.h"

namespace qrl {

struct ContentKind;
class MapObjectModule;
class MapModule;
class ModuleContext;
class PictureExtrasModule;
struct Session;
struct SpriteEditState;
enum class ScenePreviewStep;
namespace cmd {
struct Args;
}

// One owner of custom properties a prop.* command names (the canvas's
// document, a layer, a tile, an object or a template), with a copy of its
// list to change. `error` is not empty exactly when the look-up failed.
struct PropertyOwner {
  Session* session = nullptr;  // the canvas whose document or map holds the owner
  int32_t layer = -1;          // a layer owner, or the layer holding an object
  uint32_t tile = 0;           // a tile owner's number
  uint32_t object = 0;         // an object's or a template's id
  std::vector<Property> properties;
  std::string error;
};

// What a kind's owners of properties change through.
struct PropertyOwnerModules {
  PictureExtrasModule& extras;  // a layer's properties as an undo step
  MapObjectModule& mapObjects;  // the chosen template, the objects' and templates' undo steps
};

struct KindCommandSteps {
  // ---- Custom properties (prop.*) ----
  // The owner a `target` beyond the canvas's own and its tiles' names
  // ("layer", "template", "object") found from the command's `args`, and its
  // changed list put back as one undo step; null: the kind has no such
  // owners (a picture refuses them).
  PropertyOwner (*findPropertyOwner)(const PropertyOwnerModules& modules, Session& canvas, std::string_view target,
                                     const cmd::Args& args) = nullptr;
  void (*storePropertyOwner)(const PropertyOwnerModules& modules, Session& canvas, std::string_view target,
                             const PropertyOwner& owner, const std::string& label) = nullptr;
  // The canvas whose document keeps the properties of the canvas's tiles (a
  // map's: its active layer's tile set), null with the refusal in `error`;
  // null hook: the canvas itself.
  Session* (*tilePropertyCanvas)(const ModuleContext& context, Session& canvas, std::string& error) = nullptr;

  // ---- Selection (select.*) ----
  // The size a selection on the canvas covers (a map's: the active layer's
  // cells); null: the picture's pixels.
  void (*coveredSize)(const Session& session, int32_t& width, int32_t& height) = nullptr;
  // select.rect's refusal of a rectangle wholly outside; empty: the
  // picture's.
  std::string rectangleOutside;

  // ---- Ready checks ----
  // The refusal of a command that paints pixels (CanvasNeed::PixelPicture)
  // with a canvas of this kind in front; empty: the shared one of a canvas
  // without pixels.
  std::string paintRefusal;

  // ---- Menus ----
  // View > Actual pixels on the kind: the key it names (empty where the
  // kind keeps that key for its own work) and its tooltip.
  std::string actualPixelsKey = "Ctrl+1";
  std::string actualPixelsTip;

  // ---- The assistant ----
  // The command whose answer tells the assistant what the canvas is; empty:
  // the picture's (info.picture, then info.layers).
  std::string describeCommand;
};

struct KindSpriteSteps {
  // The refusal of saving the canvas as a sprite sheet's data; empty: it is one.
  std::string notASheet;
  // The scene under a sprite drawn from a canvas of the kind, for the
  // rectangle x0, y0, w x h (SpriteModule::PrepareScenePreview); null: the
  // picture's frame.
  ScenePreviewStep (*scenePreview)(const MapModule& maps, SpriteEditState& edits, const Session& scene, int32_t x0,
                                   int32_t y0, int32_t w, int32_t h, std::vector<uint8_t>& rgba) = nullptr;
};

// The kind's steps; the picture's (every hook null) when it has none.
const KindCommandSteps& CommandStepsOf(const ContentKind& kind);
const KindSpriteSteps& SpriteStepsOf(const ContentKind& kind);

}  // namespace qrl
