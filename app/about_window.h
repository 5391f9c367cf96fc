#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

// One library the running program is built with: its name, its version as
// the build or the library itself reports it, and its licence.
struct LinkedLibrary {
  std::string name;
  std::string version;
  std::string licence;
};

// The About window's state. The App holds one (`App::shell.about`); Help > About
// Quorel asks for it through the menu's requests.
struct AboutWindow {
  bool request = false;      // open on the next frame
  bool shown = false;        // the window was drawn in the last frame
  uint32_t picture = 0;      // the program's picture as a texture, made on the first opening
  float pictureWidth = 0, pictureHeight = 0;
  bool pictureTried = false; // made once a run, or left out when it cannot be
};

// The libraries this build links, in the order the About window names them,
// each with the version the library reports while the program runs where it
// can tell (SDL, Dear ImGui, FreeType, Fontconfig, zlib, OpenGL), else the
// version its headers gave the build. Window side: needs the OpenGL context
// for the driver's line.
std::vector<LinkedLibrary> LinkedLibraries();

// The licence of the Spleen glyphs compiled into the program (the built-in
// text fonts): their holder's notice and the two-clause BSD text, as
// resources/spleen_LICENSE.txt holds them.
const char* SpleenLicence();

// Frees the About window's picture (window side, with the OpenGL context
// current); the window makes it again when next opened.
void ReleaseAboutPicture(AboutWindow& about);

// "Built with A 1, B 2 and C 3." for the About window.
std::string BuiltWithLine(const std::vector<LinkedLibrary>& libraries);

}  // namespace qrl
