// The paint commands: the picture's wrap-around painting switched on or off,
// as View > Wrap around does.
#include <string>

#include "app/module.h"
#include "app/picture/picture_module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/picture/picture_groups.h"

namespace qrl::appcmd {

void AddPaintCommands(const PictureCommandParts& parts) {
  using cmd::Args;
  Register(parts.context.Registry(), "paint.wrap", "Wrap around",
           "Turns wrap-around on or off for the picture: it repeats in every direction on the canvas, and paint going "
           "over an edge (strokes, lines, shapes, paint.stroke) comes in at the other side, for seamless textures and "
           "tiles. Kept with the picture.",
           {cmd::MakeParam("on", cmd::ParamType::TrueOrFalse, "On or off.", "true", false, cmd::kNoMin, cmd::kNoMax,
                           {})},
           [parts](const Args& args) {
             // The operation says in the status line what changed.
             parts.picture.SetWrapAround(*parts.context.ActiveSession(), args.Bool("on"));
             return cmd::Result::Ok();
           },
           [parts] { return parts.context.ReadyCheck(CanvasNeed::Wrap); }, Flags::Recorded);
}

}  // namespace qrl::appcmd
