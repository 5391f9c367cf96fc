// The chosen map object's commands (appcmd/maps/map_object_groups.h).
#include "appcmd/maps/map_object_groups.h"

#include <string>

#include "app/map_objects/map_objects_module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/maps/template_commands.h"

namespace qrl::appcmd {

namespace {

// Ready when the map-object commands are and an object on the active object
// layer of the map in front is chosen.
cmd::ReadyCheck ChosenObjectReadyCheck(const MapCommandParts& parts) {
  // Lets the keys deselect or nudge the chosen map object. Both commands share one ready check,
  // which adds a test for a chosen object to the general map-object check. The handlers still test
  // for themselves and fail with a sentence of their own when no object is chosen. Registering
  // these commands also registers the object tool's gestures, after them.
  const cmd::ReadyCheck onMap = MapObjectsReadyCheck(parts);
  // The check is kept after this function returns, so it holds copies of what it needs. It looks
  // up the chosen object each time it is asked, not once at registration.
  return [parts, onMap]() -> std::string {
    if (std::string why = onMap(); !why.empty()) return why;
    if (!parts.objects.ChosenForKeys().object) return "no object on the active object layer is chosen.";
    return {};
  };
}

cmd::Result Deselect(const MapCommandParts& parts) {
  const MapObjectModule::ChosenMapObject chosen = parts.objects.ChosenForKeys();
  if (!chosen.object) return cmd::Result::Fail("No object on the active object layer is chosen.");
  // 0 means that no object is chosen. It is written to the session the lookup returned.
  chosen.session->chosenObject = 0;
  return cmd::Result::Ok();
}

cmd::Result Nudge(const MapCommandParts& parts, const cmd::Args& args) {
  if (!parts.objects.NudgeChosenObject(args.Int("dx"), args.Int("dy")))
    return cmd::Result::Fail("No object on the active object layer is chosen.");
  return cmd::Result::Ok();
}

}  // namespace

void AddObjectKeyCommands(const MapCommandParts& parts) {
  const cmd::ReadyCheck ready = ChosenObjectReadyCheck(parts);
  cmd::Registry& registry = parts.context.Registry();
  Register(registry, "map.object_deselect", "Deselect the object",
           "The chosen object on the active object layer is no longer chosen.", {},
           [parts](const cmd::Args&) { return Deselect(parts); }, ready, Flags::Recorded);
  // Each offset defaults to 0, so giving dx = 5 alone moves the object sideways only.
  const auto offset = [](const char* name, const char* help) {
    return WholeParam(name, help, "0", false, -65536, 65536);
  };
  Register(registry, "map.object_nudge", "Nudge object",
           "Moves the chosen object on the active object layer by whole pixels of its layer, as the arrow keys "
           "do; nudges of one object in a row are one undo step.",
           {offset("dx", "Pixels right (left when below 0)."), offset("dy", "Pixels down (up when below 0).")},
           [parts](const cmd::Args& a) { return Nudge(parts, a); }, ready, Flags::Recorded);
  AddObjectGestureCommands(parts);
}

}  // namespace qrl::appcmd
