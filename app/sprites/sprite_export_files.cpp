// Writing the sprite files and checking the sprites before they are written.
#include "app/sprites/sprite_export_files.h"

#include <algorithm>
#include <fstream>

#include "app/exports/export_module.h"
#include "app/module.h"
#include "app/session.h"
#include "app/window_hooks.h"
#include "app/sprites/sprite_module.h"
#include "app/file_type.h"
#include "retro/image.h"

namespace qrl {

// Turns a document's sprites into binary files or one source text, and turns hardware findings
// into lines a user can read. AskSpriteExportPath gets a path from the Save dialog,
// StartSpriteExport collects the findings and hands the writing on as a callback, and
// ExportSpriteFiles encodes the sprites and picks the file layout from the extension. A row is an
// index into SpriteFormats() in all of these steps. The callback may run later than the check, so
// ExportSpriteFiles looks up the active view and session again instead of being given them.
bool WriteBytesToFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  if (!bytes.empty()) out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closing flushes what is still buffered, so an error such as a full disk may show only here.
  // Testing the stream before this would report success too early.
  out.close();
  return !out.fail();
}

std::filesystem::path SiblingBinPath(const std::filesystem::path& path, const std::string& suffix) {
  // The suffix is added with += because / would start a new path component. Only the last
  // extension is dropped: "a.b.bin" with "_tables" gives "a.b_tables.bin".
  std::filesystem::path name = path.stem();
  name += suffix + ".bin";
  return path.parent_path() / name;
}

std::string SpriteLabelBase(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  std::string base;
  // The loop header has no increment: both branches below move i on by at least one byte.
  for (size_t i = 0; i < stem.size();) {
    const unsigned char c = static_cast<unsigned char>(stem[i]);
    if (c < 0x80) {
      const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      base += keep ? char(c) : '_';
      ++i;
      continue;
    }
    // One UTF-8 sequence: a four-byte one is two UTF-16 units.
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    base += length == 4 ? "__" : "_";
    i += 1;
    // Only real continuation bytes are skipped, so a cut-off sequence can't swallow the letter
    // after it: 0xC3 followed by "r" gives "_r".
    for (size_t k = 1; k < length && i < stem.size() && (static_cast<unsigned char>(stem[i]) & 0xC0) == 0x80; ++k) ++i;
  }
  // A C identifier can't start with a digit, so "2_heroes" becomes "sprites_2_heroes".
  if (base.empty() || (base[0] >= '0' && base[0] <= '9')) base = "sprites_" + base;
  return base;
}

std::vector<uint8_t> SpriteDataText(const SpriteExportData& data, const SpriteFormat& format,
                                    const std::string& base, bool cText) {
  const int32_t kind = cText ? 1 : 2;
  std::vector<uint8_t> text = exporter::WriteDataText(data.patterns, kind, base + "_patterns", data.summary);
  auto append = [&text](const std::vector<uint8_t>& block) { text.insert(text.end(), block.begin(), block.end()); };
  append(exporter::WriteDataText(data.tables, kind, base + "_tables",
                                 std::string("Sprite tables: see the layout in Quorel's SpriteExport.h (16-bit words, ") +
                                     (format.bigEndian ? "big" : "little") + "-endian)"));
  if (!data.palette.empty())
    append(exporter::WriteDataText(data.palette, kind, base + "_palette", "Palette in the machine's colour format"));
  return text;
}

std::vector<std::string> SpriteCheckLines(const Document& document, const SpriteRules& rules, uint32_t layerMask) {
  std::vector<std::string> lines;
  for (const Sprite& sprite : document.sprites.sprites)
    for (const SpriteIssue& issue : CheckSpriteAnimations(document, sprite, rules, layerMask)) {
      std::string line = sprite.name;
      // The sign is tested before the cast to size_t. An index outside the sprite's animations
      // leaves just the sprite's name before the finding.
      if (issue.animation >= 0 && size_t(issue.animation) < sprite.animations.size())
        line += ", " + sprite.animations[size_t(issue.animation)].name + " step " + std::to_string(issue.step + 1);
      lines.push_back(line + ": " + issue.text);
    }
  return lines;
}

int32_t SpriteFormatForMachine(const std::string& machine) {
  // Row 0 also stands for "no match", so a caller can't tell a miss from a machine whose first
  // format is row 0.
  if (machine.empty()) return 0;
  const std::vector<SpriteFormat>& formats = SpriteFormats();
  for (size_t i = 0; i < formats.size(); ++i)
    if (formats[i].machine == machine) return int32_t(i);
  return 0;
}

void SpriteModule::ExportSpriteFiles(int32_t row, const std::filesystem::path& path) {
  const Session* session = context_.ActiveSession();
  const std::vector<SpriteFormat>& formats = SpriteFormats();
  if (!context_.ActiveView() || !session || !session->document || row < 0 || size_t(row) >= formats.size()) return;
  const SpriteFormat& format = formats[size_t(row)];
  SpriteExportData data;
  std::string error;
  // The encoding is finished in memory before any file is opened, so a refusal here leaves files
  // already on disk as they were.
  if (!ExportSprites(*session->document, context_.ViewLayerMask(context_.ActiveView()), format.kind, data, error)) {
    context_.ShowWarning("Could not export the sprites", error);
    return;
  }
  std::string extension = path.extension().string();
  // Only A to Z are changed, whatever the locale, so "hero.BIN" takes the binary branch.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  bool written = true;
  if (extension == ".bin") {
    written = WriteBytesToFile(SiblingBinPath(path, "_patterns"), data.patterns);
    // The call stands left of && so that it runs even when an earlier file failed; the other way
    // round, one failure would skip the files after it.
    written = WriteBytesToFile(SiblingBinPath(path, "_tables"), data.tables) && written;
    if (!data.palette.empty()) written = WriteBytesToFile(SiblingBinPath(path, "_palette"), data.palette) && written;
  } else {
    // Any other extension, or none, gives assembler text.
    const bool cText = extension == ".h" || extension == ".c";
    written = WriteBytesToFile(path, SpriteDataText(data, format, SpriteLabelBase(path), cText));
  }
  std::string status = written ? "Exported the sprites (" + format.name + ")." : "Could not write the sprite files.";
  for (const std::string& note : data.notes) status += " " + note;
  context_.SetStatus(status);
}

void SpriteModule::StartSpriteExport(int32_t row, const std::filesystem::path& path) {
  const Session* session = context_.ActiveSession();
  const std::vector<SpriteFormat>& formats = SpriteFormats();
  if (!context_.ActiveView() || !session || !session->document || row < 0 || size_t(row) >= formats.size()) return;
  std::vector<std::string> lines;
  if (const SpriteRules* rules = FindSpriteRules(formats[size_t(row)].machine))
    lines = SpriteCheckLines(*session->document, *rules, context_.ViewLayerMask(context_.ActiveView()));
  // The row and path are captured by value because the callback can outlive this call. With no
  // lines, which includes a machine without rules, the files are written at once.
  exports_.ExportAfterHardwareCheck(
      std::move(lines), [this, row, path] { ExportSpriteFiles(row, path); },
      "This may not work on the real machine as it is:");
}

}  // namespace qrl

namespace qrl {

bool SpriteModule::AskSpriteExportPath() {
  if (!context_.ActiveView() || !context_.ActiveView()->session || !context_.Hooks().saveFileDialog) return false;
  // The string goes both ways: it offers the suggested name and comes back holding the chosen
  // path.
  std::string path = context_.ActiveView()->session->DisplayName() + " sprites.h";
  const std::vector<FileType> types = {
      {"C header (*.h)", "*.h"}, {"Assembler (*.asm)", "*.asm;*.s;*.inc"}, {"Binary (*.bin)", "*.bin"}};
  if (!context_.Hooks().saveFileDialog("Export sprites", types, "h", path)) return false;
  // The dialog's string is taken as UTF-8. The true below means that a path was chosen, not that
  // files were written, since the check may still hold them back.
  StartSpriteExport(edits.exportFormat, std::filesystem::u8path(path));
  return true;
}

}  // namespace qrl
