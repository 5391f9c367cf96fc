#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The program keeps its text in UTF-8 everywhere. On Linux file names are byte
// strings that are almost always UTF-8, so paths pass through unchanged; these
// helpers say where a text is not valid UTF-8 and cross to and from paths.
namespace qrl {

// The length in bytes (1 to 4) of the well-formed UTF-8 sequence that starts at
// text[at], or 0 when the bytes there are not one (a stray continuation byte, an
// overlong form, a surrogate, a code point above U+10FFFF, a cut-off sequence)
// or when at is past the end.
size_t ValidUtf8Length(std::string_view text, size_t at);

// Appends the UTF-8 bytes of one code point (callers pass U+0000..U+10FFFF).
void AppendUtf8(uint32_t codePoint, std::string& out);

// True when the whole text is well-formed UTF-8 (an empty text is).
bool IsValidUtf8(std::string_view text);

// The text with every byte that is not part of a well-formed sequence replaced
// by U+FFFD, for showing names that came from outside (file names, old files).
std::string SanitiseUtf8(std::string_view text);

// A file-system path from UTF-8 text. The bytes are kept as they are, so a name
// that is not valid UTF-8 still reaches the same file.
std::filesystem::path PathFromUtf8(std::string_view text);

// The path's bytes as text, unchanged (they may not be valid UTF-8; use
// SanitiseUtf8 before showing them).
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace qrl
