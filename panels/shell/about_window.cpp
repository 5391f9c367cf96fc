// The About window: the program's picture, name and version, the libraries
// this build links with their versions as the build or the libraries report
// them and their licences, and the settings folder.
#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <libdeflate.h>
#include <lodepng.h>
#include <zlib.h>

#include <cstdio>

#include "app/app.h"
#include "app/widgets.h"
#include "base/utf8.h"
#include "platform/folders.h"
#include "render/gl.h"
#include "render/rgba_texture.h"
#include "panels/shell/shell_windows.h"
#include "panels/action_items.h"

namespace qrl {

namespace resources {
extern const unsigned char icon_png[];
// The array is declared without a bound, so the decoder needs its length from here; the licence
// below has no such size because it is read up to its terminating zero.
extern const std::size_t icon_pngSize;
extern const unsigned char spleen_licence[];
}  // namespace resources

// Used both for the list entry and for the comparison in DrawAbout that places the licence text,
// so the two can't drift apart.
constexpr const char* kSpleen = "Spleen pixel fonts";

// The bytes must end in a zero, as callers treat them as a C string; the pointer is to static data
// and is not to be freed.
const char* SpleenLicence() { return reinterpret_cast<const char*>(resources::spleen_licence); }

namespace {

std::string Dotted(int major, int minor, int patch) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// FreeType reports its run-time version through a library instance, so one is created and released
// just for the question. If that fails, a placeholder keeps the version text from being empty.
std::string FreeTypeVersion() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return "(not reported)";
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(library, &major, &minor, &patch);
  FT_Done_FreeType(library);
  return Dotted(major, minor, patch);
}

// The program's picture as a texture, made once a run.
void MakePicture(AboutWindow& about) {
  // Set before decoding, so a picture that fails to decode or upload is not tried again at the
  // next opening.
  about.pictureTried = true;
  std::vector<unsigned char> rgba;
  unsigned w = 0, h = 0;
  if (lodepng::decode(rgba, w, h, resources::icon_png, resources::icon_pngSize) != 0 || !w || !h) return;
  const uint32_t texture = MakeGlTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, int32_t(w), int32_t(h), rgba.data(), 1,
                                         TextureSampling::Linear);
  // On failure the picture stays 0, which DrawAbout takes as nothing to draw.
  if (!texture) return;
  about.picture = texture;
  about.pictureWidth = float(w);
  about.pictureHeight = float(h);
}

}  // namespace

// Call it with a GL context current: glGetString supplies the OpenGL entry, which is left out when
// the answer is null or empty.
std::vector<LinkedLibrary> LinkedLibraries() {
  SDL_version sdl{};
  SDL_GetVersion(&sdl);
  // Fontconfig packs its version into one integer. For example, 21301 splits into 21301 / 10000 =
  // 2, 213 % 100 = 13 and 21301 % 100 = 1, giving "2.13.1".
  const int fc = FcGetVersion();
  const char* gl = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  std::vector<LinkedLibrary> out = {
      {"SDL", Dotted(sdl.major, sdl.minor, sdl.patch),
       "by Sam Lantinga and its contributors; zlib licence."},
      {"Dear ImGui", ImGui::GetVersion(), "by Omar Cornut and its contributors; MIT licence."},
      {"FreeType", FreeTypeVersion(),
       "Portions of this software are copyright (C) The FreeType Project (www.freetype.org). All rights reserved. "
       "Used under the FreeType License."},
      {"Fontconfig", Dotted(fc / 10000, fc / 100 % 100, fc % 100),
       "by Keith Packard, Red Hat and others; MIT-style licence."},
      {"LodePNG", LODEPNG_VERSION_STRING, "by Lode Vandevenne; zlib licence."},
      {"libdeflate", LIBDEFLATE_VERSION_STRING, "by Eric Biggers; MIT licence."},
      {"zlib", zlibVersion(), "by Jean-loup Gailly and Mark Adler; zlib licence."},
      {"stb_image", "(the system's build, unversioned)", "by Sean Barrett; MIT licence or public domain."},
      {"Xlib", "(the system's build)", "by the X.Org Foundation and others; MIT licence."},
      {"Lucide icons", "1.87.0 (the glyphs the interface uses)",
       "Copyright (c) Lucide Icons and Contributors; ISC licence (resources/icons_LICENSE.txt)."},
      {kSpleen, "1.9.1 (the glyphs of the built-in text fonts)",
       "Copyright (c) 2018-2020 Frederic Cambus; BSD 2-Clause licence:"},
  };
  if (gl && *gl) out.push_back({"OpenGL", gl, "the system's graphics driver, under its own licence."});
  return out;
}

// Needs the GL context that owns the texture to be current. Clearing pictureTried as well lets the
// next opening build the picture again.
void ReleaseAboutPicture(AboutWindow& about) {
  if (about.picture) {
    const GLuint texture = about.picture;
    glDeleteTextures(1, &texture);
  }
  about.picture = 0;
  about.pictureTried = false;
}

// Joins names and versions with commas and a final "and": A 1, B 2 and C 3 become "Built with A 1,
// B 2 and C 3." A single library takes the first branch, so it gets no "and"; an empty list gives
// "Built with."
std::string BuiltWithLine(const std::vector<LinkedLibrary>& libraries) {
  std::string built = "Built with";
  for (size_t i = 0; i < libraries.size(); ++i)
    built += (i == 0 ? " " : i + 1 == libraries.size() ? " and " : ", ") + libraries[i].name + " " +
             libraries[i].version;
  return built + ".";
}

void shell::DrawAbout(App& app) {
  // The request is a one-shot flag: it is cleared here so that OpenPopup runs once, while the
  // modal below is submitted on each call and keeps itself open.
  if (app.shell.about.request) {
    app.shell.about.request = false;
    if (!app.shell.about.pictureTried) MakePicture(app.shell.about);
    ImGui::OpenPopup("About Quorel");
  }
  // EndPopup may be called only when this returns true, hence the early return; the result is also
  // stored in the window's state.
  app.shell.about.shown = ImGui::BeginPopupModal("About Quorel", nullptr,
                                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
  if (!app.shell.about.shown) return;
  const float small = ImGui::GetStyle().ItemSpacing.y;
  if (app.shell.about.picture) {
    ImGui::Image(reinterpret_cast<ImTextureID>(intptr_t(app.shell.about.picture)),
                 ImVec2(app.shell.about.pictureWidth, app.shell.about.pictureHeight));
    ImGui::Dummy(ImVec2(0, small));
  }
  ImGui::Text("%s %s", "Quorel", AppVersion().c_str());
  ImGui::TextDisabled("Pixel art, sprites and tilemaps for retro game developers.");
  ImGui::Dummy(ImVec2(0, small));
  const std::vector<LinkedLibrary> libraries = LinkedLibraries();
  const std::string built = BuiltWithLine(libraries);
  // The window sizes itself to its content, so the long lines need a fixed wrap width, scaled with
  // the display. It stays in force until the matching pop after the licences.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520.0f * app.shell.dpiScale);
  ImGui::TextUnformatted(built.c_str());
  ImGui::Dummy(ImVec2(0, small));
  if (ImGui::CollapsingHeader("Licences")) {
    ImGui::TextDisabled("Quorel is made by its developers and includes the following:");
    for (const LinkedLibrary& library : libraries) {
      ImGui::BulletText("%s %s, %s", library.name.c_str(), library.version.c_str(), library.licence.c_str());
      if (library.name == kSpleen) {
        ImGui::Indent();
        if (ImGui::TreeNode("The Spleen licence")) {
          // The colour gives the dimmed look of TextDisabled, while TextUnformatted prints the
          // long text as it stands, without a pass through printf formatting.
          ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
          ImGui::TextUnformatted(SpleenLicence());
          ImGui::PopStyleColor();
          ImGui::TreePop();
        }
        ImGui::Unindent();
      }
    }
    ImGui::TextDisabled("The full licence texts come with each library (on Debian: /usr/share/doc/<package>/copyright).");
  }
  ImGui::PopTextWrapPos();

  ImGui::TextUnformatted("Settings folder:");
  ImGui::SameLine();
  const std::string folder = PathToUtf8(UserDataDir());
  const ImVec2 size = ImGui::CalcTextSize(folder.c_str());
  // The explicit size keeps the clickable area to the path itself. DontClosePopups is needed
  // because a click on a Selectable would otherwise close the modal.
  ImGui::Selectable(folder.c_str(), false, ImGuiSelectableFlags_DontClosePopups | ImGuiSelectableFlags_AllowDoubleClick,
                    size);
  if (ImGui::IsItemHovered()) {
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y - 1), ImVec2(max.x, max.y - 1),
                                        ImGui::GetColorU32(ImGuiCol_Text), 1.0f);
    // The hook may be unset, in which case a double click does nothing.
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && app.shell.hooks.openExternal) app.shell.hooks.openExternal(folder);
  }
  TooltipIfHovered("Double-click to open this folder in the file manager");
  if (IsPortable()) {
    ImGui::SameLine();
    ImGui::TextDisabled("(portable mode)");
  }
  ImGui::Dummy(ImVec2(0, small));
  // Closing takes effect through ImGui's popup stack, so EndPopup still has to follow in this
  // frame.
  if (ui::ViewButton("Close", ImVec2(100.0f * app.shell.dpiScale, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace qrl
