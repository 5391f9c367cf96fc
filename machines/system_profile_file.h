#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machines/system_profile.h"

// The machine-profile text file (".qrlsystem"): one "key = value" a line after
// the header "qrlsystem 1", comments starting "#". A machine keeps only the
// fields of its own colour model in the file.

namespace qrl {

// Limits that keep a hostile file small in memory: a profile file longer than
// this is refused before it is read, and no machine has more modes.
constexpr uint64_t kMaxSystemFileBytes = 1 << 20;
constexpr size_t kMaxScreenModes = 256;
constexpr size_t kMaxTableColours = 256;

// The text of a machine, as the reader reads it back.
std::string WriteSystemProfile(const SystemProfile& system);

// Reads a whole profile text. True with `system` replaced by the machine read;
// false with `error` a sentence ("Line 4: expected numbers.", "The file is
// empty.", or a validation problem) and `system` untouched. Never throws.
bool ReadSystemProfile(std::string_view text, SystemProfile& system, std::string& error);

// The machine's first problem as a sentence ("The system needs a name."), or
// an empty text when it can be saved and used.
std::string ValidateSystemProfile(const SystemProfile& system);

// Validates and writes the machine through the safe writer: a failed save
// leaves an existing file at `path` whole. False with a sentence in `error`.
bool SaveSystemProfile(const SystemProfile& system, const std::filesystem::path& path,
                       std::string& error);

// Reads a profile file. False with a sentence in `error` and `system`
// untouched when the file cannot be read, is over kMaxSystemFileBytes, or
// does not read.
bool LoadSystemProfile(const std::filesystem::path& path, SystemProfile& system, std::string& error);

// "#RRGGBB" or "RRGGBB" (either case) after trimming; nothing otherwise.
std::optional<Rgb> ParseHexColour(std::string_view text);

// White-space separated decimal whole numbers that fit 32 bits; nothing when
// any token is not one. An empty text gives an empty list.
std::optional<std::vector<int32_t>> ParseInts(std::string_view text);

// A file name made from a machine's name: ASCII letters, digits, spaces, "-"
// and "_" kept, every other byte "_", trailing spaces removed; "system" when
// nothing is left.
std::string SafeFileName(std::string_view text);

// The machines of the user's Systems folder: every regular file whose name
// ends exactly ".qrlsystem", in path order. Each that reads is appended to
// `systems` with its path appended to `paths`; each that fails adds "name:
// error\n" to `problems`. A missing folder has no files.
void LoadSystemsFolder(const std::filesystem::path& folder, std::vector<SystemProfile>& systems,
                       std::vector<std::filesystem::path>& paths, std::string& problems);

// Where a machine without a file is saved in `folder`: the safe file name of
// its full name with ".qrlsystem", or with " 2", " 3", ... before the
// extension while something of that name exists.
std::filesystem::path NewSystemFilePath(const std::filesystem::path& folder,
                                        const SystemProfile& system);

}  // namespace qrl
