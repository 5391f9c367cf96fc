// The paint commands: the picture's wrap-around painting switched on or off,
// as View > Wrap around does.
#include <string>

#include "commands/app/app_command_frame.h"

namespace qrl::appcmd {

void AddPaintCommands(App& app) {
  using cmd::Args;
  Register(app.commands.registry, "paint.wrap", "Wrap around",
           "Turns wrap-around on or off for the picture: it repeats in every direction on the canvas, and paint going "
           "over an edge (strokes, lines, shapes, paint.stroke) comes in at the other side, for seamless textures and "
           "tiles. Kept with the picture.",
           {cmd::MakeParam("on", cmd::ParamType::TrueOrFalse, "On or off.", "true", false, cmd::kNoMin, cmd::kNoMax,
                           {})},
           [&app](const Args& args) {
             // The App's operation says in the status line what changed.
             app.SetWrapAround(*app.ActiveSession(), args.Bool("on"));
             return cmd::Result::Ok();
           },
           [&app] { return app.WrapReadyCheck(); }, Flags::Recorded);
}

}  // namespace qrl::appcmd
