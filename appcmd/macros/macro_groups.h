#pragma once
// The macro commands and the invoke steps: recording, saving and playing
// macros, listing the commands, painting a recorded stroke, and the file
// dialogs a menu item's command asks through. The App adds them at their
// places with the parts below; they reach the program through those, not the
// App.

namespace qrl {
class ExportModule;
class MapObjectModule;
class ModuleContext;
class PictureExtrasModule;
class StrokeModule;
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

struct InvokeStepParts {
  ModuleContext& context;    // the registry, the file dialogs, the canvas in front, the status line, warnings
  ExportModule& exports;     // an export row's hardware check, and its popup before the export runs
  MapObjectModule& objects;  // the block map's background layer, which a level's files carry
};

// The invoke steps of the commands that ask the user for a file, given once
// every command is registered.
void AddInvokeSteps(const InvokeStepParts& parts);

}  // namespace qrl::appcmd
