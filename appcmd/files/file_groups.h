#pragma once
// The File and Edit menus' commands: new, open, save and export, undo, redo
// and delete, the two drawing colours and the tool. The App adds them at their
// place with the parts below; they reach the program through those, not the
// App.

namespace qrl {
class ExportModule;
class FileModule;
class MachineModule;
class ModuleContext;
struct PaintTools;
class SelectionModule;
}  // namespace qrl

namespace qrl::appcmd {

struct FileCommandParts {
  ModuleContext& context;      // the registry, the canvases, a canvas or file opened, the settings, the status line
  FileModule& files;           // saving, where a canvas saves, the last failure to open
  MachineModule& machines;     // the machine library a new picture takes its system from
  ExportModule& exporting;     // writing in an export format
  SelectionModule& selection;  // deleting the selection
  PaintTools& tools;           // the drawing colours and the tool
};

// file.new, file.open, file.save, file.export (and the hardware check's
// answer, file.export_anyway), edit.undo, edit.redo, edit.delete,
// colour.left, colour.right and tool.set (place "file_edit").
void AddFileEditCommands(const FileCommandParts& parts);

}  // namespace qrl::appcmd
