#pragma once
// The macro commands and the invoke steps: recording, saving and playing
// macros, listing the commands, painting a recorded stroke, and the file
// dialogs a menu item's command asks through. The App adds them at their
// places with the parts below; they reach the program through those, not the
// App.

namespace qrl {
class ModuleContext;
class StrokeModule;
class PictureExtrasModule;
struct MacroState;
}  // namespace qrl

namespace qrl::appcmd {

struct MacroCommandParts {
  ModuleContext& context;        // the registry, the file dialogs, the canvas in front, the stroke's ready check
  StrokeModule& strokes;         // the tools and brush, a stroke painted and recorded
  PictureExtrasModule& extras;   // the animated brush, kept in force across paint.stroke's brush
  MacroState& macros;            // the macro saved or played last, those playing now
};

// macro.record, macro.stop, macro.play, info.commands and paint.stroke.
void AddMacroCommands(const MacroCommandParts& parts);

}  // namespace qrl::appcmd
