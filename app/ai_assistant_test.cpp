// The panels' preset requests and asking the assistant without a window.
#include "app/ai_assistant.h"

#include <gtest/gtest.h>

#include <set>

#include "app/app.h"

namespace qrl {
namespace {

using Groups = std::vector<std::string>;

// Checks the preset tables as the panels see them, then the way a request is asked for without a
// window. The preset tests call free functions and need no App: one walks a table of expected
// entries, the others compare whole texts built from a prompt or an export format. The AiAsk test
// runs one App through a chain of requests, each relying on the `waiting` request and the `busy`
// flag the step before left, so its order matters.
TEST(AiPresets, EachPanelHasItsListAndOtherKeysNone) {
  struct Row {
    const char* key;
    size_t count;
    size_t index;  // a preset checked closely
    const char* label;
    Groups groups;
    bool withPicture;
  };
  const Row rows[] = {
      {"palette", 4, 0, "Ramp between my left and right colours", {"palette", "colour"}, false},
      {"layers", 3, 0, "Name the layers", {"layer"}, true},
      {"map", 3, 1, "A border round the map", {"map", "tiles"}, false},
      {"picture", 3, 0, "What could be better?", {}, true},  // every command
      {"picture", 3, 2, "Outline the sprite", {"filter", "palette"}, false},
      {"frames", 3, 0, "Add in-between frames", {"frame", "draw", "layer"}, true},
      {"frames", 3, 2, "Describe the animation", {"frame"}, true},
      {"copper", 3, 1, "Wavy water", {"copper", "map"}, false},
      {"export", 2, 0, "Why won't it export?", {"palette", "layer", "colour"}, true},
      {"export", 2, 1, "Which format suits this?", {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " " + row.label);
    const std::vector<AiPreset>& presets = AiPresets(row.key);
    // Stops here when the count is wrong, as `row.index` could lie past the end of the list.
    ASSERT_EQ(presets.size(), row.count);
    EXPECT_EQ(presets[row.index].label, row.label);
    EXPECT_EQ(presets[row.index].groups, row.groups);
    EXPECT_EQ(presets[row.index].withPicture, row.withPicture);
    std::set<std::string> labels;
    for (const AiPreset& p : presets) {
      labels.insert(p.label);
      EXPECT_FALSE(p.prompt.empty());
      // AiPresetText puts two line feeds before the context, so a prompt without any keeps that
      // blank line the only break ahead of it.
      EXPECT_EQ(p.prompt.find('\n'), std::string::npos);
    }
    // A set drops repeats, so equal sizes mean no two entries of a panel's menu share a label.
    EXPECT_EQ(labels.size(), presets.size());
  }
  EXPECT_EQ(AiPresets("copper")[0].prompt,
            "Use the copper to fade palette colour 0 from a deep blue at the top to a pale orange two thirds of the "
            "way down, a change every 2 lines.");
  // Keys match exactly: a capital letter or a trailing space is enough to miss.
  for (const char* other : {"", "Palette", "tiles", "palette "}) EXPECT_TRUE(AiPresets(other).empty()) << other;
  // Two calls must give the same address, since the function returns a reference that callers may
  // keep.
  EXPECT_EQ(&AiPresets("layers"), &AiPresets("layers"));  // made once
}

TEST(AiPresets, TextJoinsTheContextAfterABlankLine) {
  EXPECT_EQ(AiPresetText("Make it night.", ""), "Make it night.");
  EXPECT_EQ(AiPresetText("Why?", "(Context.)"), "Why?\n\n(Context.)");
}

TEST(AiPresets, ExportContextSaysWhetherThePictureExportsAsItIs) {
  EXPECT_EQ(ExportAiContext("Amiga", "IFF ILBM", "Up to 32 colours.", true, ""),
            "(The chosen export format: Amiga - IFF ILBM. What it needs: Up to 32 colours. This picture can be "
            "exported as it is.)");
  EXPECT_EQ(ExportAiContext("C64", "Koala", "160 x 200, 4 colours a cell.", false, "it has 40 colours"),
            "(The chosen export format: C64 - Koala. What it needs: 160 x 200, 4 colours a cell. Why this picture "
            "can't be exported as it is: it has 40 colours)");
}

TEST(AiAsk, KeepsTheRequestAndOnlyShowsTheWindowWhenBusyOrEmpty) {
  App app;
  app.InitHeadless(App::HeadlessOptions::Bare());

  // An empty prompt asks for nothing: the window opens, but no request waits and the status line
  // stays blank.
  app.AiAsk("", {"palette"}, true);
  EXPECT_TRUE(app.assistant.windowShown);
  EXPECT_FALSE(app.assistant.waiting.has_value());
  EXPECT_TRUE(app.statusText.empty());

  // Hidden again so that the next check proves this AiAsk call opened the window.
  app.assistant.windowShown = false;
  app.AiAsk("Make it night.", {"palette"}, false);
  EXPECT_TRUE(app.assistant.windowShown);
  ASSERT_TRUE(app.assistant.waiting.has_value());
  EXPECT_EQ(app.assistant.waiting->prompt, "Make it night.");
  EXPECT_EQ(app.assistant.waiting->groups, Groups{"palette"});
  EXPECT_FALSE(app.assistant.waiting->withPicture);
  EXPECT_EQ(app.statusText, "The AI assistant isn't in this build yet, so nothing was sent.");

  // While a request runs, asking only brings the window forward.
  app.assistant.busy = true;
  app.assistant.windowShown = false;
  app.AiAsk("Name the layers.", {"layer"}, true);
  EXPECT_TRUE(app.assistant.windowShown);
  EXPECT_EQ(app.assistant.waiting->prompt, "Make it night.");

  // The latest request waits in place of one not yet taken.
  app.assistant.busy = false;
  app.AiAsk("Name the layers.", {"layer"}, true);
  EXPECT_EQ(app.assistant.waiting->prompt, "Name the layers.");
  EXPECT_TRUE(app.assistant.waiting->withPicture);
  app.Shutdown();
}

}  // namespace
}  // namespace qrl
