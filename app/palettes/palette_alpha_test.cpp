// Palette edits on a picture whose colours are partly clear (a tile set's
// palette alphas): whatever edit moves, adds or drops colour numbers, every
// colour keeps its alpha, and undo and redo give the alphas back with the
// colours.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/app.h"
#include "app/palettes/palette_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

using EntryLook = std::tuple<uint8_t, uint8_t, uint8_t, uint8_t>;

EntryLook LookOf(const Palette& p, size_t k) {
  const Rgb c = k < p.colours.size() ? p.colours[k] : Rgb{};
  return {c.r, c.g, c.b, p.AlphaOf(k)};
}

// 16 colours all different, each with its own alpha (colour 6 opaque); the
// second palette has other colours and other alphas. The pixels use colours
// 1, 3, 6, 9 and 12 (see-through 0).
struct AlphaApp : testing::HeadlessApp {
  AlphaApp() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    std::vector<Rgb> colours;
    for (int i = 0; i < 16; ++i) colours.push_back({uint8_t(i * 16), uint8_t(250 - i * 15), uint8_t(i * i)});
    auto d = testing::PalettePicture(10, 2, colours, 1, 0);
    for (size_t i = 0; i < d->PixelCount(); ++i) d->layers[0].pixels[i] = uint8_t(i % 5 == 0 ? 1 : (i % 5) * 3);
    d->palettes[0].alpha.resize(16);
    for (size_t k = 0; k < 16; ++k) d->palettes[0].alpha[k] = uint8_t(k == 6 ? 255 : 10 + k * 15);
    Palette second = d->palettes[0];
    second.name = "Second";
    for (size_t k = 0; k < 16; ++k) {
      second.colours[k] = {uint8_t(255 - k * 9), uint8_t(k * 7), uint8_t(100 + k)};
      second.alpha[k] = uint8_t(240 - k * 13);
    }
    d->palettes.push_back(second);
    Open(std::move(d));
    app.workspace.activeView = view;
  }

  // What each pixel shows in each palette: its colour and alpha.
  std::vector<std::vector<EntryLook>> Shown() {
    std::vector<std::vector<EntryLook>> shown;
    for (const Palette& p : head().palettes) {
      shown.emplace_back();
      for (uint8_t v : doc().layers[0].pixels) shown.back().push_back(LookOf(p, v));
    }
    return shown;
  }
};

// Every colour of `now` that `before` held has the alpha it had there; a
// colour it didn't hold is opaque.
void ExpectAlphasFollow(const std::vector<Palette>& before, const std::vector<Palette>& now) {
  ASSERT_EQ(before.size(), now.size());
  for (size_t p = 0; p < now.size(); ++p) {
    std::map<std::tuple<uint8_t, uint8_t, uint8_t>, uint8_t> alphaOf;
    for (size_t k = 0; k < before[p].colours.size(); ++k) {
      const Rgb c = before[p].colours[k];
      alphaOf[{c.r, c.g, c.b}] = before[p].AlphaOf(k);
    }
    for (size_t k = 0; k < now[p].colours.size(); ++k) {
      const Rgb c = now[p].colours[k];
      const auto found = alphaOf.find({c.r, c.g, c.b});
      EXPECT_EQ(int(now[p].AlphaOf(k)), found == alphaOf.end() ? 255 : int(found->second))
          << "palette " << p << ", colour " << k;
    }
  }
}

TEST(PaletteAlphas, FollowTheirColoursThroughEveryEditAndItsUndo) {
  using Edit = std::function<void(AlphaApp&)>;
  auto line = [](std::string text) {
    return [text](AlphaApp& t) {
      const cmd::Result result = t.app.RunCommandLine(text);
      EXPECT_TRUE(result.ok) << text << ": " << result.message;
    };
  };
  struct Case {
    const char* name;
    std::vector<Edit> steps;
    bool looksTheSame;  // the pixels show what they showed
  };
  const std::vector<Case> cases = {
      {"sort by hue", {line("palette.sort by=hue left=0 right=0")}, true},
      {"sort a run by brightness", {line("palette.sort by=brightness left=2 right=12")}, true},
      {"sort the second palette by most used", {line("palette.sort by=most_used set=1 left=0 right=0")}, true},
      {"swap", {line("palette.swap left=3 right=10")}, true},
      {"gather", {line("palette.gather")}, true},
      {"remove unused", {line("palette.remove_unused")}, true},
      {"drag to move", {[](AlphaApp& t) { t.app.palettes->DropPaletteColour(2, 11, 16, false); }}, true},
      {"drag to swap", {[](AlphaApp& t) { t.app.palettes->DropPaletteColour(12, 1, 16, true); }}, true},
      {"add a colour", {line("palette.add colour=#123456")}, true},
      {"lock to fewer, unlock, add",
       {line("palette.lock colours=8"), line("palette.lock on=false"), line("palette.add colour=#123456")},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlphaApp t;
    const std::vector<Palette> original = t.head().palettes;
    const auto shown = t.Shown();
    for (const Edit& step : c.steps) step(t);
    ExpectAlphasFollow(original, t.head().palettes);
    if (c.looksTheSame) EXPECT_EQ(t.Shown(), shown);
    const std::vector<Palette> edited = t.head().palettes;
    for (size_t i = 0; i < c.steps.size(); ++i) ASSERT_TRUE(t.session->undo.Undo());
    EXPECT_EQ(t.head().palettes, original);
    for (size_t i = 0; i < c.steps.size(); ++i) ASSERT_TRUE(t.session->undo.Redo());
    EXPECT_EQ(t.head().palettes, edited);
    ExpectAlphasFollow(original, t.head().palettes);
  }
}

}  // namespace
}  // namespace qrl
