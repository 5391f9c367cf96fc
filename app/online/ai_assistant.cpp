// The panels' preset requests for the assistant, and the App's forwarders to
// it (app/online/ai_conversation_loop.cpp, app/online/ai_setup.cpp).
#include "app/online/ai_assistant.h"

#include "app/online/online_module.h"

namespace qrl {

namespace {

// The preset tables, one per panel key.
const std::vector<AiPreset>* PresetTable(const std::string& key) {
  // A row holds a title, then a prompt, a list of groups and a flag, the same order and types as
  // the arguments of AiAsk. The tables are static: all are built on the first call, whatever its
  // key, and live until the program ends, so pointers to them stay good.
  static const std::vector<AiPreset> kPalette = {
      {"Ramp between my left and right colours",
       "Make a smooth ramp in the palette between my left and right colours (the colour numbers between them).",
       {"palette", "colour"},
       false},
      {"A palette for a desert level",
       "Change the palette to suit a desert level: warm sands, rock, sky and shade, keeping colour 0 as it is.",
       {"palette"},
       false},
      {"Make it night",
       "Change the palette to look like the same scene at night: darker, cooler, with a few warm lights.",
       {"palette"},
       false},
      {"Which colours are too alike?",
       "Look at the palette and tell me which colours are too close to tell apart (and which pairs I could merge).",
       {"palette"},
       false},
  };
  // The two rows that depend on what the layers show set the flag; adding an empty layer doesn't
  // need it.
  static const std::vector<AiPreset> kLayers = {
      {"Name the layers",
       "Look at the picture and give each layer a short name that says what's on it.",
       {"layer"},
       true},
      {"A shadow layer under this one",
       "Add a layer under the active one, named Shadow, ready for painting shadows.",
       {"layer"},
       false},
      {"What's on each layer?", "Tell me briefly what each layer seems to be for.", {"layer"}, true},
  };
  // These prompts work from the map's cells and tiles, so each row names both groups and leaves
  // the flag off.
  static const std::vector<AiPreset> kMap = {
      {"A floor along the bottom",
       "On the active map layer, fill the bottom row of cells with the tile that looks most like a floor (ask the map "
       "what it has first).",
       {"map", "tiles"},
       false},
      {"A border round the map",
       "Put a border of one tile all round the edge of the active map layer, using a solid-looking tile.",
       {"map", "tiles"},
       false},
      {"Describe this map",
       "Describe this tile map briefly: its size, its tiles, and anything that looks unfinished.",
       {"map", "tiles"},
       false},
  };
  // The first row asks for an opinion and changes nothing, so its list of groups is empty.
  static const std::vector<AiPreset> kPicture = {
      {"What could be better?",
       "Look at this picture and suggest three improvements, as a pixel artist would.",
       {},
       true},
      {"Tidy stray pixels", "Clean up stray single pixels on the active layer.", {"filter"}, false},
      {"Outline the sprite",
       "Give the drawing on the active layer a one-pixel dark outline.",
       {"filter", "palette"},
       false},
  };
  // Making a frame means adding it and drawing on it, so those rows name three groups; describing
  // the animation takes "frame" alone.
  static const std::vector<AiPreset> kFrames = {
      {"Add in-between frames",
       "Look at the animation's frames and add an in-between frame between each pair, drawn halfway between them.",
       {"frame", "draw", "layer"},
       true},
      {"Make it loop smoothly",
       "Make the last frame lead back into the first: add a frame at the end that's between them.",
       {"frame", "draw", "layer"},
       true},
      {"Describe the animation",
       "Describe this animation briefly: what moves, and anything that jumps or looks wrong between frames.",
       {"frame"},
       true},
  };
  // The wave moves a layer of a tile map, which is why that row names "map" beside "copper".
  static const std::vector<AiPreset> kCopper = {
      {"A sky gradient",
       "Use the copper to fade palette colour 0 from a deep blue at the top to a pale orange two thirds of the way "
       "down, a change every 2 lines.",
       {"copper"},
       false},
      {"Wavy water",
       "On this tile map, make the bottom quarter of the screen ripple with a copper wave across the bottom layer.",
       {"copper", "map"},
       false},
      {"What is the copper doing?",
       "Tell me briefly what the copper changes down the screen in this picture.",
       {"copper"},
       false},
  };
  // The first prompt speaks of the chosen format without naming it. ExportAiContext writes the
  // text that does, and AiPresetText can add it to the prompt.
  static const std::vector<AiPreset> kExport = {
      {"Why won't it export?",
       "Explain why this picture can't be exported in the chosen format as it is, and what to change. Make the changes "
       "if you can do them with your commands.",
       {"palette", "layer", "colour"},
       true},
      {"Which format suits this?",
       "Which of Quorel's export formats suits this picture best, and why? Keep it short.",
       {},
       false},
  };
  // Ties the keys to the tables. A new table can't be found until it has an entry here.
  static const std::pair<const char*, const std::vector<AiPreset>*> kTables[] = {
      {"palette", &kPalette}, {"layers", &kLayers}, {"map", &kMap},      {"picture", &kPicture},
      {"frames", &kFrames},   {"copper", &kCopper}, {"export", &kExport}};
  // The key is compared by its characters and must match exactly, capitals included. An unknown
  // key falls through to null.
  for (const auto& [name, table] : kTables)
    if (key == name) return table;
  return nullptr;
}

}  // namespace

const std::vector<AiPreset>& AiPresets(const std::string& key) {
  // The empty list is static because the function returns a reference, which must outlive the
  // call. Callers can loop over the result for an unknown key without a test.
  static const std::vector<AiPreset> kNone;
  const std::vector<AiPreset>* table = PresetTable(key);
  return table ? *table : kNone;
}

std::string AiPresetText(const std::string& prompt, const std::string& context) {
  // A blank line sets the context apart from the request; without a context the prompt goes out
  // unchanged.
  return context.empty() ? prompt : prompt + "\n\n" + context;
}

std::string ExportAiContext(const std::string& group, const std::string& name, const std::string& description,
                            bool ready, const std::string& readiness) {
  // The bracket opened here is closed by each of the two returns. `description` is followed
  // directly by another sentence, so it should bring its own full stop. `readiness` is used only
  // when the picture isn't ready.
  std::string text = "(The chosen export format: " + group + " - " + name + ". What it needs: " + description;
  if (ready) return text + " This picture can be exported as it is.)";
  return text + " Why this picture can't be exported as it is: " + readiness + ")";
}

std::string ShortFirstLine(const std::string& text, size_t n) {
  // Without a line break find gives npos, and substr then takes the whole text.
  const std::string line = text.substr(0, text.find('\n'));
  if (line.size() <= n) return line;
  // The dots count towards the limit: with n = 10, a line of 14 bytes keeps its first 7 and gets
  // "...". For n below 3 nothing of the line is left but the dots. The length is in bytes, not
  // characters.
  return line.substr(0, n >= 3 ? n - 3 : 0) + "...";
}

// The conversation's state is kept in `assistant`; this and the two polls below only pass the call
// on.
void OnlineModule::AiAsk(const std::string& prompt, const std::vector<std::string>& groups, bool withPicture) {
  assistant.Ask(prompt, groups, withPicture);
}

void OnlineModule::PollAi() { assistant.Poll(); }

void OnlineModule::PollAiModels() { assistant.PollModels(); }

}  // namespace qrl
