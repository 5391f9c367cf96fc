#pragma once
// The selection and what is made of it: the selection's changes as undo steps
// and the magic wand, the floating selection (lifted, dragged, put down or
// dropped on another picture), the on-canvas selection transform, deleting,
// cutting and filling what is selected, the selection or the text as the
// brush, copy and paste through the system clipboard, and pictures placed as
// a new layer. It owns the lifted pixels and the transform's state.
#include <cstdint>
#include <string>
#include <vector>

#include "app/selection/selection_transform.h"
#include "document/selection.h"
#include "paint/magic_wand.h"

namespace qrl {

class Document;
struct CanvasHead;
class MapModule;
class ModuleContext;
class PictureModule;
class StrokeModule;
struct SelectionReach;
struct Session;
struct View;

class SelectionModule {
 public:
  // Reaches the canvases, the status line and the jobs through the context;
  // reads and sets the tools and paints through the strokes module; adds
  // editable text through the picture module; hands them and the map module
  // to the steps a canvas's kind does its own way (KindEditSteps).
  SelectionModule(ModuleContext& context, StrokeModule& strokes, PictureModule& picture, MapModule& maps)
      : context_(context), strokes_(strokes), picture_(picture), maps_(maps) {}
  SelectionModule(const SelectionModule&) = delete;
  SelectionModule& operator=(const SelectionModule&) = delete;

  // The selection as undo steps: set as one step named `label` (nothing when
  // it does not change), or combined with the current one by mode (0 replace,
  // 1 keep the overlap, 2 add, 3 take away) with the count in the status line.
  void ChangeSelection(Session& session, Selection selection, const std::string& label);
  void ApplySelectionChange(Session& session, Selection selection, int mode, const std::string& label);
  // The magic wand at a picture point: the pixels like the one there, joined
  // to it or anywhere (the wand settings of the tools), combined by mode.
  void MagicWandAt(Session& session, int x, int y, int mode);
  // The wand settings of the tools with the layers the session's view shows.
  WandOptions CurrentWandOptions(Session& session) const;
  // The selected pixels made see-through, or the selected cells emptied, as
  // one step; false when the active layer refuses (locked, or its pixels or
  // cells are not its own), with the reason in the status line.
  bool DeleteSelection(const std::string& label);
  void CutSelection();
  // "Fill selection": the selected pixels in the left colour, or the cells
  // with the tile brush, one step; false as for DeleteSelection.
  bool FillSelectionWithTiles();
  void SelectionToBrush();
  // The brush one pixel larger on every side, ringed in the left colour.
  void OutlineBrush();
  void NoteRecentColours(const CanvasHead& document);

  // The system clipboard: the selection, the picked-up brush or the picture
  // as the canvas shows it copied; a picture pasted as a new image, as the
  // brush or as a new layer. A picture's RGBA pixels placed at (x, y) as a
  // new layer named `name`, one undo step `label`; false when the view's
  // picture takes no more layers (a tile map has none).
  void CopyToClipboard();
  void PasteFromClipboard(bool asNewImage);
  void PasteAsNewLayer();
  bool PlaceRgbaAsLayer(View& view, const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, int x,
                        int y, const std::string& name, const std::string& label);
  // Colour numbers (-1 see-through) of RGBA pixels matched to the colours the
  // view shows: alpha below 128 gives -1.
  std::vector<int32_t> MatchRgbaToPalette(const View* view, const std::vector<uint8_t>& rgba) const;

  // The floating selection: the session's selected pixels lifted into
  // `floating` inside an open undo stroke ("Move selection" or "Copy
  // selection"), and put down at their offset, which closes that stroke as
  // one step.
  void LiftSelection(Session* session, bool copy);
  void PutDownSelection(Session* session);
  // Closes the lift's open stroke as that one step, with the selection set to
  // `after` inside it, so that undo puts the outline back with the pixels.
  void CloseLift(Session& session, Selection after);
  // Drops the floating selection onto the picture canvas under the pointer
  // (`floating.screenX/Y`) as a new layer, the source left as it was; false,
  // changing nothing, when no other picture's canvas is there.
  bool DropSelectionOnPicture(View* source);

  // The selection transform (`transform`): its box (false when empty), its
  // start (true when a transform on this session is under way), a press on a
  // handle at a float picture position, the drag followed to
  // `transform.pointerX/Y`, the angle in tenths of a degree, the drag's status
  // text, and apply (one "Move selection" step) or cancel (nothing changed).
  bool SelectionTransformBox(Session* session, double& cx, double& cy, double& halfW, double& halfH) const;
  bool BeginSelectionTransform(Session* session);
  void PressSelectionTransformHandle(int32_t handle, double x, double y, bool doubleClick);
  void UpdateSelectionTransform();
  void SetSelectionTransformAngle(int32_t angle);
  std::string SelectionTransformStatus() const;
  void ApplySelectionTransform();
  void CancelSelectionTransform();
  // The transform panel's buttons: a flip, a quarter turn (delta in tenths),
  // and back to size, angle and place.
  void FlipSelectionTransform(Session* session, bool across);
  void TurnSelectionTransform(Session* session, int32_t delta);
  void ResetSelectionTransform();

  // The Text dialog's actions: the text's brush stamped at the clicked point
  // as one "Text" step, made the current brush, or added as editable text.
  void PlaceText();
  void UseTextAsBrush();
  void AddTextAsObject();
  View* OpenTextView() const;  // the Text dialog's view while it is open, else null

  FloatingSelection floating;    // the lifted pixels
  SelectionTransform transform;  // the on-canvas selection transform

 private:
  SelectionReach Reach();  // what a kind's own selection steps reach

  ModuleContext& context_;
  StrokeModule& strokes_;
  PictureModule& picture_;
  MapModule& maps_;
};

}  // namespace qrl
