// The About window's list of linked libraries against what the running
// program's libraries say of themselves, on a real OpenGL context.
#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/about_window.h"
#include "app/app.h"
#include "base/version.h"
#include "render/gl_test_context.h"

namespace qrl {
namespace {

// LinkedLibraries asks the driver for its version string, so a context has to be open first; if it
// can't open, the ASSERT leaves the test before anything below runs.
TEST(AboutWindow, NamesTheVersionsTheRunningLibrariesReport) {
  GlTestContext gl;
  ASSERT_TRUE(gl.Open()) << gl.error;
  const std::vector<LinkedLibrary> libraries = LinkedLibraries();
  // An absent name yields "(missing)", so a lost entry fails its comparison with readable text;
  // the OpenGL check below relies on this marker.
  auto version = [&libraries](const std::string& name) {
    for (const LinkedLibrary& library : libraries)
      if (library.name == name) return library.version;
    return std::string("(missing)");
  };
  SDL_version sdl{};
  SDL_GetVersion(&sdl);
  const std::string sdlText =
      std::to_string(sdl.major) + "." + std::to_string(sdl.minor) + "." + std::to_string(sdl.patch);
  EXPECT_EQ(version("SDL"), sdlText);
  EXPECT_EQ(version("Dear ImGui"), ImGui::GetVersion());
  EXPECT_EQ(version("Dear ImGui"), IMGUI_VERSION);  // the headers and the library agree
  // These macros come from the headers, while the list asks the library at run time, so a header
  // and library mismatch fails here.
  EXPECT_EQ(version("FreeType"), std::to_string(FREETYPE_MAJOR) + "." + std::to_string(FREETYPE_MINOR) + "." +
                                     std::to_string(FREETYPE_PATCH));
  // The driver decides this text, so the test can check just that the entry exists.
  EXPECT_NE(version("OpenGL"), "(missing)");

  const std::string line = BuiltWithLine(libraries);
  EXPECT_NE(line.find("SDL " + sdlText), std::string::npos) << line;
  EXPECT_NE(line.find(std::string("Dear ImGui ") + ImGui::GetVersion()), std::string::npos) << line;
  for (const LinkedLibrary& library : libraries) {
    // Names the library in a failure message, since the two checks below print no name themselves.
    SCOPED_TRACE(library.name);
    EXPECT_FALSE(library.version.empty());
    EXPECT_FALSE(library.licence.empty());
  }
  EXPECT_EQ(AppVersion(), QuorelVersion());  // the About window shows AppVersion

  // The Spleen glyphs compiled into the program: credited, with their licence.
  auto licence = [&libraries](const std::string& name) {
    for (const LinkedLibrary& library : libraries)
      if (library.name == name) return library.licence;
    return std::string("(missing)");
  };
  EXPECT_EQ(licence("Spleen pixel fonts"), "Copyright (c) 2018-2020 Frederic Cambus; BSD 2-Clause licence:");
  const std::string spleen = SpleenLicence();
  // The last phrase contains a line break, so it also pins where the embedded text wraps.
  for (const char* words : {"Copyright (c) 2018-2020, Frederic Cambus", "Redistributions of source code must retain",
                            "Redistributions in binary form must reproduce", "EVEN IF ADVISED OF THE\nPOSSIBILITY OF SUCH DAMAGE."})
    EXPECT_NE(spleen.find(words), std::string::npos) << words;
  gl.Close();
}

}  // namespace
}  // namespace qrl
