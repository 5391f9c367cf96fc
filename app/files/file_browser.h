#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// What the file dialogs know without a window: listing a folder, the type
// masks, sorting, completing a typed path, the default extension and what a
// typed or chosen path means. The dialogs in panels/file_dialog.cpp draw it.
namespace qrl {

struct FileEntry {
  std::string name;      // the last path element, UTF-8
  bool folder = false;   // a folder, or a link to one
  uint64_t size = 0;     // bytes; 0 for folders and dangling links
  int64_t modified = 0;  // seconds since 1970 (UTC)
};

enum class FileSortColumn { Name, Size, Date };

// Whether a file name matches one of the masks of a type row ("*.png;*.GIF"):
// "*" stands for any run of characters and "?" for one, letters match in
// either case (as on Windows: a file "SHOT.PNG" shows under "*.png"). "*.*" and
// "*" match every name, also one without a dot; empty masks match every name.
bool MatchesMasks(std::string_view name, std::string_view masks);

// Whether a typed text holds "*" or "?": the dialog then takes it as a mask.
bool HasWildcard(std::string_view text);

// The entries of a folder, "." and ".." left out; hidden entries (names
// starting with ".") only when asked. A link counts as what it points to; a
// dangling link as a file of size 0. False with a sentence in `error` when the
// folder cannot be read.
bool ListFolder(const std::filesystem::path& folder, bool showHidden, std::vector<FileEntry>& out,
                std::string& error);

// The entries a dialog shows: every folder, and the files matching the masks
// (none in a folder picker).
std::vector<FileEntry> FilterEntries(const std::vector<FileEntry>& entries, std::string_view masks,
                                     bool foldersOnly);

// Folders first in either direction; then by the column, ascending or not;
// ties (and folders when sorting by size) by name, letters in either case
// alike, then byte order.
void SortEntries(std::vector<FileEntry>& entries, FileSortColumn column, bool ascending);

// "0 bytes", "1,023 bytes", "1.5 KB", "12.0 MB", "3.2 GB".
std::string FormatFileSize(uint64_t bytes);

// Completes the last element of a typed path (Tab): the names in its folder
// (relative to `folder`; "~/" means `home`) that start with it, hidden ones
// only when asked or when the typed element starts with "."; only folders when
// `foldersOnly`. One match completes whole, a folder with "/" after it; several
// complete to their longest common start and fill `candidates` (sorted). The
// typed text comes back unchanged when nothing matches.
std::string CompleteTypedPath(const std::string& typed, const std::filesystem::path& folder,
                              const std::string& home, bool showHidden, bool foldersOnly,
                              std::vector<std::string>* candidates = nullptr);

// A typed path made absolute: "~" and "~/..." from `home`, a relative path
// from `folder`; "." and ".." elements resolved by text.
std::filesystem::path ResolveTypedPath(const std::string& typed, const std::filesystem::path& folder,
                                       const std::string& home);

// The extension a Save dialog adds to a name without one: the selected type's
// when its first mask is one plain "*.ext", else the default extension; none
// when the default extension is empty (the dialog then adds nothing).
std::string ExtensionToAdd(std::string_view masks, const std::string& defaultExtension);

// The name with "." and the extension added when its last element has no
// extension (no dot, or a dot only at its start or end) and the extension is
// not empty.
std::string WithExtension(const std::string& path, const std::string& extension);

// The name a Save dialog saves under, decided by the selected type when its
// masks are plain "*.ext" ones: a name ending in one of them (any case) stays,
// any other gets the first one added ("cat.qrx" saved as "*.png" is
// "cat.qrx.png"), so the file is what the type says. A type whose first mask
// is not a plain "*.ext" ("*.*", a typed mask) adds the default extension to
// a name without one. Nothing is added when the default extension is empty.
std::string SaveName(const std::string& path, std::string_view masks, const std::string& defaultExtension);

// A row's label in the dialog's list: the name ("[name]" for a folder) shown
// whole even when it is not UTF-8 (U+FFFD for such bytes), and the name as it
// is after "##", so that every row keeps its own identity.
std::string EntryLabel(const FileEntry& entry);

// A typed name when the Save dialog's type changes: a name ending in the old
// type's first "*.ext" mask ends in the new type's instead ("cat.qrx" from
// "*.qrx" to "*.png" is "cat.png"); any other name stays as typed.
std::string WithTypeExtension(const std::string& typed, std::string_view oldMasks, std::string_view newMasks);

enum class DialogKind { Open, Save, Folder };

// What the dialog does with a path that the user confirmed.
struct ChoiceCheck {
  enum What { Accept, EnterFolder, AskReplace, Refuse } what = Refuse;
  std::string message;  // for Refuse and AskReplace: the sentence to show
};

// Open: an existing file is accepted, a folder is entered, anything else is
// refused with a sentence. Save: a folder is entered, a missing parent folder
// or something other than a file refused, an existing file asks to be
// replaced, a new name in an existing folder accepted. Folder: an existing
// folder is accepted, anything else refused. A Save dialog that chooses a file
// for a command, which may read it as well as write it (`askReplace` off),
// takes an existing file as it is.
ChoiceCheck CheckChoice(DialogKind kind, const std::filesystem::path& path, bool askReplace = true);

// Puts a folder at the front of the recent list, without repeats, keeping at
// most `limit`.
void RememberRecentFolder(std::vector<std::string>& recent, const std::string& folder, size_t limit = 8);

}  // namespace qrl
