// The Convert window's side of the canvas test folder (app/canvas_test_hook.cpp):
// a test that drives the real program opens the window on the active canvas
// with a machine and mode, reads what its job area showed, and takes a
// canvas's picture data to compare byte for byte.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "app/machines/machine_dialogs.h"
#include "app/machines/machine_module.h"

namespace qrl {

namespace {

void WriteBox(std::ostream& out, const char* name, const ScreenBox& box) {
  out << " " << name << " " << box.x0 << " " << box.y0 << " " << box.x1 << " " << box.y1;
}

// Every byte a canvas's picture holds that a conversion must leave alone:
// size, kind, see-through number, each palette's colours, each layer's colour
// numbers and 32-bit colours.
void WriteDocument(std::ostream& out, const Document& d) {
  const int32_t head[] = {d.width, d.height, int32_t(d.colourMode), d.seeThrough, int32_t(d.palettes.size()),
                          int32_t(d.layers.size())};
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  for (const Palette& p : d.palettes)
    for (Rgb c : p.colours) out << char(c.r) << char(c.g) << char(c.b);
  for (const Layer& l : d.layers) {
    out.write(reinterpret_cast<const char*>(l.pixels.data()), std::streamsize(l.pixels.size()));
    out.write(reinterpret_cast<const char*>(l.rgba.data()), std::streamsize(l.rgba.size() * 4));
  }
}

}  // namespace

bool RunConvertTestCommand(App& app, const std::string& verb, std::istream& words) {
  if (verb == "convert") {
    // "convert MACHINE MODE": the Convert window on the active canvas with
    // that machine and mode of the machine list.
    int32_t machine = 0, mode = 0;
    words >> machine >> mode;
    OpenConvert(*app.machines);
    app.machines->dialogs.convert.machine = machine;
    app.machines->dialogs.convert.mode = mode;
  } else if (verb == "document") {
    // "document ID PATH": the picture data of canvas ID, raw.
    int32_t id = 0;
    std::string path;
    words >> id;
    std::getline(words >> std::ws, path);
    for (const auto& s : app.workspace.sessions)
      if (s->id == id && s->document) {
        std::ofstream out(path + ".new", std::ios::binary);
        WriteDocument(out, *s->document);
        out.close();
        std::rename((path + ".new").c_str(), path.c_str());
      }
  } else {
    return false;
  }
  return true;
}

std::string ConvertTestState(const App& app) {
  const ConvertWindow& c = app.machines->dialogs.convert;
  std::ostringstream out;
  const JobWindowContent job = ConvertJobContent(*app.machines, app.shell.hooks.uiClock ? app.shell.hooks.uiClock() : 0.0);
  // The window's canvases, when they are still open.
  const auto open = [&app](const Session* s) -> const Session* {
    for (const auto& held : app.workspace.sessions)
      if (held.get() == s) return s;
    return nullptr;
  };
  const Session* source = c.open ? open(c.source) : nullptr;
  const Session* result = c.open ? open(c.result) : nullptr;
  out << "convert open " << c.open << " shown " << c.shown << " job " << (c.job ? 1 : 0) << " stopping "
      << (c.job && !job.buttonEnabled) << " fraction " << job.fraction << " source " << (source ? source->id : -1)
      << " result " << (result ? result->id : -1) << " sourceundo " << (source ? source->undo.UndoList().size() : 0);
  WriteBox(out, "window", c.window);
  WriteBox(out, "bar", c.jobBar);
  WriteBox(out, "button", c.jobButton);
  out << "\n";
  out << "converttext " << job.text << "\n";
  out << "convertpercent " << job.percent << "\n";
  out << "convertelapsed " << job.elapsed << "\n";
  out << "convertlabel " << job.button << "\n";
  out << "convertnote " << c.note << "\n";
  return out.str();
}

}  // namespace qrl
