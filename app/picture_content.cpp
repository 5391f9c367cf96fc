#include "app/content_kind.h"
#include "app/session.h"
#include "app/tools/canvas_tool.h"

// The picture as a kind of canvas content: the first kind, and the one a
// canvas is unless its module makes it another. It has no file steps of its
// own: a picture's project file is its document with the state the program
// captures (ModuleContext::SaveCanvasFile).

namespace qrl {

namespace {

const CanvasTool* PictureToolFor(const ToolTable& tools, Tool tool) {
  return &tools.Find(ToolSurface::Picture, tool);
}

}  // namespace

const ContentKind& PictureContent() {
  static const ContentKind kind{.key = "picture",
                                .parts = uint32_t(ContentPart::Pixels),
                                .notInFront = "there's no picture in front.",
                                .unit = "pixel",
                                .units = "pixels",
                                .commandDocument = [](Session& session) { return session.document.get(); },
                                .toolFor = PictureToolFor};
  return kind;
}

}  // namespace qrl
