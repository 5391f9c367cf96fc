#pragma once
// The picture's command groups: layers and their objects, frames and playback,
// custom properties and types, the undo history, reference images and
// wrap-around painting. The App adds each at its place with the parts below;
// they reach the program through those, not the App.
#include <string>

#include "commands/registry.h"

namespace qrl {
class CanvasModule;
struct EditState;
class MapObjectModule;
class ModuleContext;
class PictureExtrasModule;
class PictureModule;
}  // namespace qrl

namespace qrl::appcmd {

struct PictureCommandParts {
  ModuleContext& context;           // the registry, the canvas in front, the status line, the ready checks
  PictureModule& picture;           // layers, frames and playback, wrap-around, the object lists' undo steps
  PictureExtrasModule& extras;      // reference images, the properties of a document or a map layer as undo steps
  CanvasModule& canvases;           // going through a canvas's history
  MapObjectModule& mapObjects;      // the chosen template, the map objects' and templates' undo steps
  EditState& edit;                  // the chosen object
};

// anim.move, anim.camera_move and anim.storyboard; the lines of the three
// windows' settings that their Apply and Make buttons run are
// app/picture_extras/animation_lines.h's.
void AddAnimationHelperCommands(const PictureCommandParts& parts);
// layer.add, .object_layer, .duplicate, .delete, .up, .down, .rename, .blend, .merge_down.
void AddLayerCommands(const PictureCommandParts& parts);
// prop.list, .set, .remove; types.enum, .class, .remove.
void AddPropertyCommands(const PictureCommandParts& parts);
// history.list, .goto, .branch, .forget, .clearredo.
void AddHistoryCommands(const PictureCommandParts& parts);
// frame.add, .delete, .go, .move, .play_toggle.
void AddFrameCommands(const PictureCommandParts& parts);
// The picture's "frame.duration", which takes the shared document command's
// place (AddDocumentCommands).
cmd::Command FrameDurationCommand(const PictureCommandParts& parts);
// reference.add, .set, .remove.
void AddReferenceCommands(const PictureCommandParts& parts);
// paint.wrap.
void AddPaintCommands(const PictureCommandParts& parts);
// picture.resize.
void AddResizeCommands(const PictureCommandParts& parts);

// The object-layer commands (layer.object_*).
void AddObjectCommands(const PictureCommandParts& parts);
// Ready when the picture in front is a pixel picture (ModuleContext::ReadyCheck, CanvasNeed::PixelPicture)
// whose active layer is an object layer.
std::string ObjectLayerReadyCheck(const ModuleContext& context);

}  // namespace qrl::appcmd
