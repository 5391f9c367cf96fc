#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/file_type.h"

struct SDL_Window;

namespace qrl {


// The file dialogs. Each blocks until the user answers and returns true with
// the chosen full path (UTF-8), false when the user cancels. Paths in and out
// are UTF-8 file-system paths.
//
// The main Open dialog, titled "Open", with the file types the program opens
// (OpenDocumentTypes, app/files/file_types.h).
bool OpenDocumentDialog(SDL_Window* owner, std::string& path);
// A general Open dialog; `path` given in (when not empty) is where it starts:
// its folder, with its name typed.
bool OpenFileDialog(SDL_Window* owner, const std::string& title, const std::vector<FileType>& types,
                    std::string& path);
// A Save dialog: `path` given in suggests the file name and folder; the default
// extension (without the dot, empty for none) is added to a typed name that has
// none. An existing file is only chosen after the user agreed to replace it.
// `type`, when given, receives the row of `types` chosen (from 0).
bool SaveFileDialog(SDL_Window* owner, const std::string& title, const std::vector<FileType>& types,
                    const std::string& defaultExtension, std::string& path, size_t* type = nullptr);
// A file for a command, which may read it or write it: a Save dialog without
// a default extension that takes an existing file as it is, asking nothing.
bool ChooseFileDialog(SDL_Window* owner, const std::string& title, const std::vector<FileType>& types,
                      std::string& path);
// A folder picker titled "Pictures to pack".
bool PickFolderDialog(SDL_Window* owner, std::string& folder);

// Answers for tests, taken before any dialog is shown, oldest first: a path
// answers the next dialog with that path, an empty text cancels it. When the
// environment names a file in QUOREL_TEST_DIALOG_ANSWERS, its lines are such
// answers too (each dialog takes and removes the first line), so a test can
// answer the real program's dialogs without a mouse. A Save dialog's answer
// "N|name" is the name typed with the N-th type (from 1) chosen, and the
// dialog names the file as it would then (SaveName).
void QueueFileDialogAnswer(const std::string& answer);
void ClearFileDialogAnswers();

}  // namespace qrl
