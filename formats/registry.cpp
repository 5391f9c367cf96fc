/*
 * Holds the run's one list of file kinds and answers look-ups by walking it from the front, so the
 * entry registered first wins where several match. RegisterFileFormat drops a repeat, has Refusal
 * judge the kind and appends it, all under one lock. The look-ups take no lock, so kinds have to
 * be in place before other threads search. Entry pointers handed out stay good because appending
 * to a deque moves no element and nothing here erases. Dialog rows are built afresh from the
 * entries on every call.
 */
#include "formats/registry.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/extension.h"
#include "base/text.h"

namespace qrl {
namespace {

bool Fits(const FileFormat& f, FileContents contents, FormatUse use) {
  if (!contents.Has(f.content)) return false;
  if (use == FormatUse::Read) return f.Reads();
  if (use == FormatUse::Write) return f.Writes();
  return true;
}

// Why `format` can't join `formats`, or empty.
std::string Refusal(const std::deque<FileFormat>& formats, const FileFormat& format) {
  // The name is checked first because the later sentences quote it.
  if (format.name.empty()) return "A file kind needs a name.";
  if (format.extensions.empty()) return "The file kind " + format.name + " names no extension.";
  for (const FileFormat& f : formats)
    if (f.name == format.name && f.content != format.content)
      return "A file kind of other contents is called " + format.name + " already.";
  for (const std::string& e : format.extensions) {
    // The size test comes before front(), which an empty string doesn't have; it also refuses a
    // lone ".".
    if (e.size() < 2 || e.front() != '.' || e != LowerCaseAscii(e))
      return "The file kind " + format.name + " names the extension \"" + e + "\": extensions are lower case with their dot.";
    if (!format.Reads()) continue;
    // A clash needs two readers of different contents, so kinds of the same content may share an
    // extension and the earlier one is found. An entry with `owns` doesn't block, since the
    // extension alone never picks it in FindFormatToOpen.
    for (const FileFormat& f : formats)
      if (f.Reads() && f.content != format.content && !f.owns && f.HasExtension(e))
        return "The extension " + e + " is already read as a " + f.name + ".";
  }
  return {};
}

std::deque<FileFormat>& Formats() {
  static std::deque<FileFormat> formats;
  return formats;
}

}  // namespace

const std::deque<FileFormat>& FileFormats() { return Formats(); }

std::string RegisterFileFormat(FileFormat format) {
  // The lock covers the search and the append together; otherwise two threads adding the same kind
  // could both find it missing.
  static std::mutex adding;
  const std::lock_guard<std::mutex> lock(adding);
  std::deque<FileFormat>& formats = Formats();
  // The same kind again (an App before this one of the run added it) is
  // taken as the one there.
  for (const FileFormat& f : formats)
    if (f.name == format.name && f.content == format.content) return {};
  std::string refusal = Refusal(formats, format);
  if (refusal.empty()) formats.push_back(std::move(format));
  return refusal;
}

const FileFormat* FindFormatToOpen(const std::filesystem::path& path, FileContents contents) {
  const std::string extension = LowerExtension(path);
  // Kinds with `owns` go first over the whole list, so one can claim a file even when a plain
  // entry for that extension was registered earlier.
  for (const FileFormat& f : FileFormats())
    if (contents.Has(f.content) && f.owns && f.OpensPath(path, extension)) return &f;
  for (const FileFormat& f : FileFormats())
    if (contents.Has(f.content) && !f.owns && f.HasExtension(extension)) return &f;
  return nullptr;
}

std::vector<FileFilter> OpenListFilters() {
  std::vector<FileFilter> rows;
  for (const FileFormat& f : FileFormats())
    if (f.inOpenList) rows.push_back(f.Filter());
  return rows;
}

namespace {

// Save as's rows, each with the entry that writes it.
std::vector<std::pair<FileFilter, const FileFormat*>> SaveAsRows() {
  std::vector<std::pair<FileFilter, const FileFormat*>> rows;
  for (const FileFormat& f : FileFormats()) {
    if (!f.inSaveAsList) continue;
    FileFilter row = f.Filter();
    if (f.content == FileContent::ExportCopy) row.label = "Export a copy: " + row.label;
    // The prefix is already on the label here, so an export row merges with another export row but
    // not with the project's.
    const bool listed = std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.first.label == row.label; });
    if (!listed) rows.emplace_back(std::move(row), &f);
  }
  return rows;
}

}  // namespace

std::vector<FileFilter> SaveAsFilters() {
  std::vector<FileFilter> filters;
  for (auto& [filter, format] : SaveAsRows()) filters.push_back(std::move(filter));
  return filters;
}

const FileFormat* SaveAsRowFormat(size_t row) {
  const auto rows = SaveAsRows();
  // SaveAsFilters numbers its rows from the same SaveAsRows, so the indexes agree. The pointer
  // leads into the registry and outlives `rows`.
  return row < rows.size() ? rows[row].second : nullptr;
}

const FileFormat* ExportRowFormat(const ExportFormat& row) {
  // Rows are told apart by address: a copy with equal fields finds nothing.
  for (const FileFormat& f : FileFormats())
    if (f.exportRow == &row) return &f;
  return nullptr;
}

const FileFormat* FindFormatByExtension(const std::string& extension, FileContents contents, FormatUse use) {
  for (const FileFormat& f : FileFormats())
    if (Fits(f, contents, use) && f.HasExtension(extension)) return &f;
  return nullptr;
}

const FileFormat* FindFormatForPath(const std::filesystem::path& path, FileContents contents, FormatUse use) {
  return FindFormatByExtension(LowerExtension(path), contents, use);
}

const FileFormat* FindFormatByContent(const std::vector<uint8_t>& bytes, FileContents contents, FormatUse use) {
  for (const FileFormat& f : FileFormats())
    if (Fits(f, contents, use) && f.Recognises(bytes.data(), bytes.size())) return &f;
  return nullptr;
}

std::vector<FileFilter> DialogFilters(FileContents contents, FormatUse use) {
  std::vector<FileFilter> rows;
  for (const FileFormat& f : FileFormats())
    if (Fits(f, contents, use)) rows.push_back(f.Filter());
  return rows;
}

FileFilter AllFormatsFilter(FileContents contents, FormatUse use, const std::string& label) {
  FileFilter all;
  all.label = label;
  for (const FileFilter& row : DialogFilters(contents, use))
    all.patterns += (all.patterns.empty() ? "" : ";") + row.patterns;
  return all;
}

std::vector<const FileFormat*> Readers(FileContents contents) {
  std::vector<const FileFormat*> list;
  for (const FileFormat& f : FileFormats())
    if (Fits(f, contents, FormatUse::Read)) list.push_back(&f);
  return list;
}

}  // namespace qrl
