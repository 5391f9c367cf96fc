// Command lines run on a picture: up to 16 lines of any text run one by one
// through the shared picture commands, as a macro, the console or an outside
// client sends them. A failed line says why; the picture stays sound; undoing
// every step gives back the picture it started as, and redoing every step the
// picture the lines made, colour for colour.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/document_commands.h"
#include "document/document.h"
#include "document/tests/test_pictures.h"
#include "document/undo_stack.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace qrl;

// What the commands change of a picture as undo steps: its size, palettes,
// the see-through colour, layers with their pixels, and frame durations.
// Choosing and showing layers make no step, so they are left out.
struct Snapshot {
  int32_t width = 0, height = 0;
  std::vector<Palette> palettes;
  uint8_t seeThrough = 0;
  struct LayerState {
    int32_t id;
    std::string name;
    bool locked;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> rgba;
    uint8_t opacity;
    bool operator==(const LayerState&) const = default;
  };
  std::vector<LayerState> layers;
  std::vector<int32_t> durations;
  int32_t currentFrame = 0;
  bool operator==(const Snapshot&) const = default;

  explicit Snapshot(const Document& d)
      : width(d.width), height(d.height), palettes(d.palettes), seeThrough(d.seeThrough), currentFrame(d.currentFrame) {
    for (const Layer& l : d.layers) layers.push_back({l.id, l.name, l.locked, l.pixels, l.rgba, l.opacity});
    for (const Frame& f : d.frames) durations.push_back(f.duration);
  }
};

std::string Describe(const Snapshot& a, const Snapshot& b) {
  std::string out;
  if (a.width != b.width || a.height != b.height) out += "size; ";
  if (a.palettes != b.palettes) out += "palettes; ";
  if (a.layers.size() != b.layers.size()) out += "layer count; ";
  for (size_t i = 0; i < std::min(a.layers.size(), b.layers.size()); ++i)
    if (!(a.layers[i] == b.layers[i])) out += "layer " + std::to_string(i) + "; ";
  if (a.durations != b.durations) out += "frame durations; ";
  if (a.seeThrough != b.seeThrough) out += "see-through colour; ";
  if (a.currentFrame != b.currentFrame) out += "current frame; ";
  return out;
}

}  // namespace

QRL_FUZZ_TARGET(command_lines_fuzz) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= text.size() && lines.size() < 16;) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }

  std::unique_ptr<Document> picture =
      qrl::testing::PalettePicture(9, 7, {Rgb{}, Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{9, 9, 9}}, 2);
  for (size_t i = 0; i < picture->PixelCount(); ++i) picture->layers[0].pixels[i] = uint8_t(i % 5);
  UndoStack undo;
  cmd::Registry registry;
  cmd::AddDocumentCommands(registry, cmd::DocAccess{[&] { return picture.get(); }, [&] { return &undo; },
                                                    [] { return nullptr; }, {}, {}});
  const Snapshot before(*picture);
  for (const std::string_view line : lines) {
    const cmd::Result result = registry.RunLine(line);
    if (!result.ok && result.message.empty()) fuzz::Fail("a failed command line says why", std::string(line));
    if (const std::string problem = fuzz::DocumentProblem(*picture, Document::kMaxSide); !problem.empty())
      fuzz::Fail("the picture stays sound", problem + " after " + std::string(line));
  }
  const Snapshot after(*picture);
  size_t steps = 0;
  while (undo.Undo()) ++steps;
  if (const Snapshot undone(*picture); !(undone == before))
    fuzz::Fail("undoing every step gives back the picture", Describe(undone, before));
  for (size_t i = 0; i < steps; ++i)
    if (!undo.Redo()) fuzz::Fail("every undone step redoes");
  if (const Snapshot redone(*picture); !(redone == after))
    fuzz::Fail("redoing every step gives back what the lines made", Describe(redone, after));
  return 0;
}
