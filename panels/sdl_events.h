#pragma once

union SDL_Event;

namespace qrl {

// Hands an SDL event to Dear ImGui's SDL backend, with the modifiers as they
// were at a key event rather than as they are once every queued event is in,
// so a quick Ctrl+S does not arrive as a plain S.
void PassEventToImGui(const SDL_Event& e);

}  // namespace qrl
