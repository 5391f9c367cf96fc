#pragma once
// The objects section's controls for a selected 3D-model object: its view,
// light, animation moment and the pose of its parts.
namespace qrl {

class App;
struct LayerObject;
struct Session;

void DrawModelObjectControls(App& app, Session& session, const LayerObject& object, float half);

}  // namespace qrl
