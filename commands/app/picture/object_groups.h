#pragma once
// The picture's object-layer commands (layer.object_*): the Layers window's
// edits of the active object layer's list. The App adds them at their place
// with the parts below; they reach the program through those, not the App.
#include <string>

namespace qrl {
struct EditState;
class ModuleContext;
class PictureModule;
}  // namespace qrl

namespace qrl::appcmd {

struct ObjectCommandParts {
  ModuleContext& context;  // the registry, the canvas in front, its ready checks
  PictureModule& picture;  // the object lists' undo steps
  EditState& edit;         // the chosen object
};

void AddObjectCommands(const ObjectCommandParts& parts);
// Ready when the picture in front is a pixel picture (ModuleContext::PixelPictureReadyCheck)
// whose active layer is an object layer.
std::string ObjectLayerReadyCheck(const ModuleContext& context);

}  // namespace qrl::appcmd
