#pragma once
// Where a window's controls were drawn, for tests that drive the real program
// with xdotool: while QUOREL_TEST_HOOK names a folder, a window notes the
// rectangle of each control it names and writes them, with any other lines it
// adds, to a file of that folder once a frame.
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

namespace qrl {

struct TestBoxes {
  std::ostringstream out;
  bool on = false;

  TestBoxes() {
    const char* dir = std::getenv("QUOREL_TEST_HOOK");
    on = dir && *dir;
  }
  // The last item drawn, as "box x0 y0 x1 y1 name".
  void Item(const std::string& name) {
    if (!on) return;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    out << "box " << int(a.x) << " " << int(a.y) << " " << int(b.x) << " " << int(b.y) << " " << name << "\n";
  }
  void Clear() { out.str({}); }
  // Replaces the file at once (written aside, then renamed over it), unless
  // it is there holding these lines already: most frames change nothing.
  void Write(const char* fileName) {
    const char* dir = std::getenv("QUOREL_TEST_HOOK");
    if (!on || !dir || !*dir) return;
    const std::filesystem::path file = std::filesystem::path(dir) / fileName;
    std::string text = out.str();
    static std::map<std::string, std::string> written;
    std::string& last = written[file.string()];
    std::error_code ec;
    if (text == last && std::filesystem::exists(file, ec)) return;
    std::filesystem::path temporary = file;
    temporary += ".new";
    { std::ofstream(temporary, std::ios::trunc) << text; }
    std::filesystem::rename(temporary, file, ec);
    last = std::move(text);
  }
};

}  // namespace qrl
