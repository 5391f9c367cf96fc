// The painting side of the canvas test folder (app/canvas_test_hook.cpp): a
// test that drives the real program picks tools, records the strokes it made
// and reads the layer, the preview planes and the history back.
#include <fstream>
#include <optional>
#include <sstream>

#include "app/app.h"
#include "app/picture/picture_module.h"
#include "commands/command_line.h"
#include "paint/stroke_painting.h"

namespace qrl {

std::unique_ptr<Document> MakeTestPicture();

namespace {

// The last recorded stroke's points (its paint.stroke line's "x,y x,y ...").
std::vector<Point> RecordedPoints(const App& app) {
  std::vector<Point> points;
  if (app.commands.registry.recorded.empty()) return points;
  std::string name, error;
  cmd::ArgMap args;
  if (!cmd::ParseLine(app.commands.registry.recorded.back(), name, args, error) || name != "paint.stroke") return points;
  std::istringstream in(args["points"]);
  std::string pair;
  while (in >> pair) {
    const size_t comma = pair.find(',');
    if (comma == std::string::npos) break;
    points.push_back({std::stoi(pair.substr(0, comma)), std::stoi(pair.substr(comma + 1))});
  }
  return points;
}

}  // namespace

bool RunPaintTestCommand(App& app, const std::string& verb, std::istream& words) {
  Session* session = app.ActiveSession();
  if (verb == "tool") {
    int32_t number = 0;
    words >> number;
    if (const std::optional<Tool> tool = ToolFromNumber(number)) app.strokes->tools.tool = *tool;
  } else if (verb == "brush") {
    int32_t size = 1;
    words >> size;
    app.strokes->tools.paint.brushSize = size;
    app.strokes->tools.paint.brush = Brush::BuiltIn(app.strokes->tools.paint.brushShape, size);
    ++app.strokes->tools.brushVersion;
  } else if (verb == "symmetry") {
    words >> app.strokes->tools.paint.symmetryMode;
  } else if (verb == "icons") {
    words >> app.settings.toolicons;
  } else if (verb == "objects" && session && session->document) {
    // A new object layer holding a text and an ellipse, the ellipse selected.
    app.commands.registry.RunLine("layer.object_layer");  // one undo step, made by the registry
    app.picture->AddTextObject(*session, app.picture->NewObject(-1, 1, 1));
    app.picture->AddTextObject(*session, app.picture->NewObject(1, 4, 6));
  } else if (verb == "adjust") {
    int32_t kind = 0;
    words >> kind;
    app.picture->CmdAddAdjustmentLayer(kind, nullptr, {});
  } else if (verb == "active-layer" && session && session->document) {
    words >> session->document->currentLayer;
  } else if (verb == "select-all" && session && session->document) {
    const Document& d = *session->document;
    session->selection = Selection::Rectangle(0, 0, d.width - 1, d.height - 1, d.width, d.height);
  } else if (verb == "record") {
    app.commands.registry.recording = true;
    app.commands.registry.recorded.clear();
  } else if (verb == "dump" && session && session->document) {
    // "dump PATH": the layer's colour numbers, the preview plane, the tool, the
    // brush, the selection (count and bounds), the active layer's objects, the
    // history (done steps, then the redo steps) and how many of its steps are done.
    std::string path;
    std::getline(words >> std::ws, path);
    const Document& doc = *session->document;
    std::ofstream out(path + ".new");
    out << "layer";
    for (uint8_t v : doc.layers[0].pixels) out << " " << int(v);
    out << "\npreview";
    for (size_t i = 0; i < doc.PixelCount(); ++i) out << " " << (i < doc.preview.size() ? int(doc.preview[i]) : 0);
    // The current tool, and the brush: width, height, own colours, values.
    const Brush& brush = app.strokes->tools.paint.brush;
    out << "\ntool " << ToolNumber(app.strokes->tools.tool) << "\nbrush " << brush.width << " " << brush.height << " "
        << int(brush.ownColours);
    for (int32_t v : brush.pixels) out << " " << v;
    const Selection& selected = session->selection;
    out << "\nselection " << selected.Count() << " " << selected.bounds.x0 << " " << selected.bounds.y0 << " "
        << selected.bounds.x1 << " " << selected.bounds.y1;
    // The active layer's objects: x and y of each.
    out << "\nobjects";
    if (const Layer* active = doc.ActiveLayer())
      for (const LayerObject& o : active->objects) out << " " << o.x << " " << o.y;
    size_t position = 0;
    out << "\nhistory";
    for (const auto& entry : session->undo.History(position)) out << "|" << entry.label;
    out << "\ndone " << position;
    // The recorded freehand stroke painted by the core alone on a fresh picture.
    const std::vector<Point> points = RecordedPoints(app);
    if (!points.empty()) {
      auto expected = MakeTestPicture();
      UndoStack undo;
      PaintSettings settings = app.strokes->tools.Settings();
      settings.tool = Tool::Freehand;
      std::vector<Rgb> palette = expected->PaletteColours(0);
      const PaintOptions options = MakePaintOptions(settings, *expected, false, palette, nullptr, nullptr);
      std::vector<ColourSpan> spans;
      settings.brush.Stamp(points[0].x, points[0].y, ToolColourIndex(settings, *expected, false), false, spans);
      for (size_t i = 1; i < points.size(); ++i)
        StrokeSegmentSpans(settings, *expected, false, points[i - 1], points[i], 1, spans);
      undo.BeginStroke(*expected, "Freehand");
      PaintSpans(*expected, undo, spans, options, false, SpanHook(), nullptr);
      undo.EndStroke(*expected);
      out << "\ncore";
      for (uint8_t v : expected->layers[0].pixels) out << " " << int(v);
    }
    out << "\n";
    out.close();
    std::error_code ec;
    std::filesystem::rename(path + ".new", path, ec);
  } else {
    return false;
  }
  return true;
}

}  // namespace qrl
