#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "document/document.h"
#include "document/undo_stack.h"

namespace qrl {

struct PaintTools;
struct Session;

// The canvas in front (`active`) when a change to its layers may start now:
// any canvas while nothing is being drawn (a map has no picture); null otherwise.
Session* CanvasToEdit(Session* active, const PaintTools& tools);
// The same when it shows a picture, not a tile map.
Session* PictureToEdit(Session* active, const PaintTools& tools);
// The canvas when it is a tile map and nothing is being drawn; null otherwise.
// These three are the one test of "may this canvas change now" that edits
// and commands share.
Session* MapToEdit(Session* canvas, const PaintTools& tools);

// Puts a whole copy of the document in place: the document keeps its own
// file, and its version stamps move past both copies' and every layer is
// marked for upload, so every cache and the canvas read it all again.
void PutWholeDocument(Document& d, const Document& copy);
// Pushes onto the canvas's history a step that keeps two whole copies of its
// document: undo puts the copy before back, redo the copy after (each through
// PutWholeDocument), and both mark the document changed.
void PushWholeDocumentStep(Session& session, const std::string& label, std::shared_ptr<const Document> before,
                           std::shared_ptr<const Document> after);

}  // namespace qrl
