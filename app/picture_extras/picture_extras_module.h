#pragma once
// What a picture carries besides its pixels, as one part of the program:
// reference images (added from a file or the clipboard, colours picked from
// them), custom properties (the document's and a map layer's, each edit one
// undo step) and the animation helpers (the animated move, the animated
// brush along a path, the camera move, storyboard sheet and morph brush made
// from the active canvas). Their windows and overlays are drawn by
// panels/picture_extras/ and the panels that hold their sections.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/picture_extras/animation_windows.h"
#include "app/picture_extras/properties_panel.h"
#include "app/picture_extras/references_panel.h"
#include "app/undo_scopes.h"
#include "document/document.h"
#include "mapobjects/property.h"
#include "paint/brush.h"

namespace qrl {

class ModuleContext;
class StrokeModule;
struct ColourSpan;
struct EditState;
struct PaintTools;
struct PathPoint;
struct Session;

// The document's custom properties, their types, the tiles' properties and
// the attribute-bits enum as an undo scope (cmd::UndoScope::DocProperties):
// kept, and one step pushed after the change (always, as the properties'
// steps always were): with a merge key, of the two whole sets joined by
// "props:" and the key; without, of only the part that changed.
KeptForUndo KeepDocProperties(Session* session);

class PictureExtrasModule {
 public:
  // Reaches the canvases, the status line and the jobs through the context;
  // reads and sets the drawing colours and the brush, takes a pasted image
  // through the edit state's clipboard hook, and paints the animated brush's
  // stamps through the strokes module.
  PictureExtrasModule(ModuleContext& context, PaintTools& tools, EditState& edit, StrokeModule& strokes)
      : context_(context), tools_(tools), edit_(edit), strokes_(strokes) {}
  PictureExtrasModule(const PictureExtrasModule&) = delete;
  PictureExtrasModule& operator=(const PictureExtrasModule&) = delete;

  // Reference images (app/picture_extras/reference_images.cpp): a record
  // appended to the session's document (selected, reported in the status
  // line); a picture file added (false with the sentence in `error`); the
  // clipboard's image added beside the picture; the colour of the topmost
  // shown reference image at a picture pixel picked into a drawing colour
  // (true when one gave a colour). "Move on the canvas" is the canvas
  // input's, through `references.Drag`.
  void AddReferenceImage(Session& session, ReferenceImage image);
  bool AddReferenceFromFile(Session& session, const std::filesystem::path& path, bool fitOver, std::string& error);
  void PasteReferenceImage();
  bool PickFromReferences(Session& session, int32_t x, int32_t y, bool rightButton);

  // Custom properties (app/picture_extras/custom_properties.cpp): an edit of
  // the document's properties, types, tile properties and attribute-bits enum
  // as one undo step; a map layer's properties replaced as one step of the
  // map layers' properties scope (none when they stay as they were). A
  // non-empty key joins steps of the same key ("props:" or "lprops:" and it).
  void EditDocProperties(Session& session, const std::string& label, const std::function<void(CanvasHead&)>& edit,
                         const std::string& mergeKey);
  void EditLayerProperties(Session& session, int32_t layer, const std::string& label, std::vector<Property> properties,
                           const std::string& mergeKey);

  // Animation helpers (app/picture_extras/animation_helpers.cpp): the
  // animated move applied as one step; the animated brush moved on after a
  // stamp; a path painted with it (false when it is not in force, has one
  // cel, the path is empty or the layer is locked; true with a message and
  // nothing changed when a stamp a frame would pass the frame limit); one
  // stamp's spans; the camera move, storyboard sheet and morph brush made
  // from the active canvas and the two morph brushes.
  // The Animated move window's move of the brush across frames as one undo
  // step "Animated move"; empty, or the sentence that refuses it.
  std::string ApplyMove();
  void AdvanceAnimBrush();
  bool AnimPaintAlong(Session& session, int32_t button, const std::vector<PathPoint>& points);
  void AnimStampAt(Session& session, int32_t button, size_t i, const PathPoint& at, BrushHandle handle,
                   std::vector<ColourSpan>& out);
  Session* MakeCameraMoveCanvas();
  Session* MakeStoryboardCanvas();
  void MakeMorphBrush();

  // What their windows keep for the life of the process, shared by every
  // canvas and never saved: the animation helpers' settings and the animated
  // brush, the selected reference image and its move on the canvas, and the
  // Properties windows' popup and state.
  AnimationWindows animation;
  ReferencesPanel references;
  PropertiesPanel properties;

 private:
  ModuleContext& context_;
  PaintTools& tools_;
  EditState& edit_;
  StrokeModule& strokes_;
};

}  // namespace qrl
