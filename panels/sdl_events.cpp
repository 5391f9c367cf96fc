/*
 * Feeds an event to the backend first and then, for key events alone, overwrites ImGui's four
 * modifier flags with those the event carries.
 */
#include "panels/sdl_events.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

namespace qrl {

void PassEventToImGui(const SDL_Event& e) {
  ImGui_ImplSDL2_ProcessEvent(&e);
  if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return;
  ImGuiIO& io = ImGui::GetIO();
  io.KeyCtrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
  io.KeyShift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
  io.KeyAlt = (e.key.keysym.mod & KMOD_ALT) != 0;
  io.KeySuper = (e.key.keysym.mod & KMOD_GUI) != 0;
}

}  // namespace qrl
