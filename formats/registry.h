#pragma once
// The one list of file formats, which every way a file comes in or goes out
// asks (it holds what the modules registered, formats/file_kinds.h): Open and drops (through OpenDocumentFile, formats/open_file.h), Save
// as, the file dialogs' type lists, palette files dropped, loaded and saved
// (formats/palette_colours.h), the clipboard's pictures
// (formats/clipboard_pictures.h), machine profiles, the MCP open and save
// commands, and the export table's rows (one entry a row, which the Export
// window lists). A module adds its kinds at start through its registration
// (Registration::AddFileKind, which comes here: one registry for the whole
// run, which every App of it shares); the every-reader fuzz target runs
// every reader registered.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/file_format.h"

namespace qrl {

// Every format registered, in the order they came. Entries stay where they
// are for the whole run. An extension look-up takes the first entry that
// lists it, so the order matters: the modules register theirs in the order
// formats/file_kinds.h gives (the project file, PNG and the other pictures
// first).
const std::deque<FileFormat>& FileFormats();

// Adds a kind after those there (at start, on the main thread): empty, or
// the sentence why it was refused (no name or extension, a name a kind of
// another content has, an extension not lower case with its dot, or one that
// a kind of another content already reads, so that the new kind would never
// be found). A kind of the name and content of one there is that one: it
// adds nothing and is no refusal (the modules of each App of a run add
// theirs, and the first adds them).
std::string RegisterFileFormat(FileFormat format);

// What a look-up asks for: a format that reads, one that writes, or either.
enum class FormatUse { Read, Write, Any };

// The first format of one of `contents` that lists `extension` (lower case,
// with its dot) and can be used so; null when none does.
const FileFormat* FindFormatByExtension(const std::string& extension, FileContents contents = kAllContents,
                                        FormatUse use = FormatUse::Any);
// The same for a path's extension, in any case (LowerExtension).
const FileFormat* FindFormatForPath(const std::filesystem::path& path, FileContents contents = kAllContents,
                                    FormatUse use = FormatUse::Any);
// The first format of one of `contents` whose opening bytes match `bytes`;
// null when none does. Formats known by their name alone never match.
const FileFormat* FindFormatByContent(const std::vector<uint8_t>& bytes, FileContents contents = kAllContents,
                                      FormatUse use = FormatUse::Any);

// The entry that opens the file at `path` among those of `contents`: first
// one that tells its own files by content or by the files beside them (its
// `owns`), then the first that reads the path's extension. Null when none.
const FileFormat* FindFormatToOpen(const std::filesystem::path& path, FileContents contents);

// The Open dialog's rows: one an entry listed there, in the registry's order.
std::vector<FileFilter> OpenListFilters();
// Save as's rows: the project first, then "Export a copy: " and the row of
// every export entry listed there (rows writing the same kind of file are one
// choice).
std::vector<FileFilter> SaveAsFilters();
// The entry that writes Save as's row `row` (the first of those the row
// stands for); null past the rows.
const FileFormat* SaveAsRowFormat(size_t row);
// The entry that carries the export table's row `row`; null for a record
// that isn't one of the table's.
const FileFormat* ExportRowFormat(const ExportFormat& row);

// The type list of a file dialog: one row a format of `contents` that can be
// used so, in the registry's order.
std::vector<FileFilter> DialogFilters(FileContents contents, FormatUse use);
// The row before them that takes every one of those formats at once: `label`
// and the patterns of DialogFilters' rows joined in their order
// ("*.qrx;*.png;*.bmp;...").
FileFilter AllFormatsFilter(FileContents contents, FormatUse use, const std::string& label);

// Every format with a reader, in the registry's order (the fuzz target runs
// each on its input).
std::vector<const FileFormat*> Readers(FileContents contents = kAllContents);

// The project file's entry (registered with the canvases' kinds on the first
// call if no one has yet).
const FileFormat& ProjectFormat();

}  // namespace qrl
