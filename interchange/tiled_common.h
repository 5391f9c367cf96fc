#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/rgb.h"
#include "base/xml.h"
#include "mapobjects/map_object.h"

// What the readers of Tiled's XML and JSON files share: number reading from
// attribute texts, the object element reader, colours, paths relative to the
// file that names them, and template tile ids.
namespace qrl {

// Reads a decimal integer from the start of `text` (leading spaces, an
// optional sign, digits; anything else ends it), clamped to 32 bits; no
// digits give 0.
int32_t TiledInt(std::string_view text);
// Reads a decimal real number from the start of `text` ("." as the point, an
// exponent allowed); no number gives 0.
double TiledReal(std::string_view text);
// Reads an unsigned decimal number from the start of `text` (leading spaces
// and a "+" allowed), saturating at 4294967295; no digits give 0.
uint32_t TiledUnsigned(std::string_view text);
// `value` rounded to the nearest whole number, halves away from 0; 0 when it
// is not finite or lies outside the 32-bit signed range.
int32_t RoundTiledInt(double value);

// An attribute read as an integer, real or unsigned number; `fallback` when
// the element has no such attribute.
int32_t TmxInt(const XmlElement& element, std::string_view name, int32_t fallback);
double TmxReal(const XmlElement& element, std::string_view name, double fallback);
uint32_t TmxUnsigned(const XmlElement& element, std::string_view name, uint32_t fallback);
// True unless the attribute is present and reads as the integer 0;
// `fallback` when it is absent.
bool TmxFlag(const XmlElement& element, std::string_view name, bool fallback);

// One `object` element: its id, name, class, place, size, turn, visibility,
// tile, shape, text settings, custom properties and the template bookkeeping
// the template step adds ("qrl-own", "qrl-ownprops").
MapObject ReadTmxObject(const XmlElement& element);

// Six hexadecimal digits for red, green and blue, or eight with alpha first,
// with or without "#". Never fails: no digits give black.
Rgb ParseTiledColour(std::string_view text);

// `path` unchanged when the folder or the path is empty, or the path is
// absolute ("/" first, or a drive: ":" second); else folder + "/" + path.
std::string JoinTiledPath(const std::string& folder, const std::string& path);
// Everything before the last "/" or backslash; empty when there is none, or
// when the only one is the first character.
std::string TiledPathFolder(const std::string& path);
// The path with empty parts and "." dropped and ".." taking away the part
// before it (when there is one that is not ".."), joined by "/".
std::string NormaliseTiledPath(const std::string& path);

// A template's tile set named as the map names it, with its first gid.
using TiledTemplateTilesets = std::vector<std::pair<std::string, int32_t>>;

// A template's global id `gid` (first gid `templateFirstGid`, tile set
// `templateTileset`, relative to the map's folder) in the map's numbering:
// the first tile set of `tilesets` with the same normal path takes it, flags
// kept. 0 and matched false when none matches.
uint32_t MapTemplateGid(uint32_t gid, int32_t templateFirstGid, const std::string& templateTileset,
                        const TiledTemplateTilesets& tilesets, bool& matched);

// The pieces of `text` between 0x1F characters, empty pieces dropped.
std::vector<std::string> SplitOwnPropertyNames(std::string_view text);

}  // namespace qrl
