#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/session.h"
#include "app/tools/canvas_tool.h"
#include "document/session_state.h"

// The picture as a kind of canvas content: the first kind, and the one a
// canvas is unless its module makes it another.

namespace qrl {

namespace {

bool SavePicture(App& app, Session& session, const std::filesystem::path& path, std::string& error) {
  const SavedSessionState state = app.CaptureSessionState(&session);
  return WriteCanvasProject(*session.document, state, path, error);
}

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
                                .toolFor = PictureToolFor,
                                .save = SavePicture};
  return kind;
}

}  // namespace qrl
