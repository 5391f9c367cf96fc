/*
 * Finds saved projects that refer to a given tile set. TileSetUserCandidates gathers project paths
 * from a known list and from the tile set's folder; ClosedMapsUsingTileSet then reads each
 * candidate's saved state and keeps those with a matching reference. Paths are brought to one
 * canonical form before they are compared, while the results hold the paths as they were given or
 * listed. File system errors lead to a fallback or a skipped file.
 */
#include "document/tile_set_users.h"

#include <algorithm>
#include <cctype>

#include "base/utf8.h"
#include "document/project_file.h"
#include "document/session_state.h"

namespace qrl {

namespace {

// Two spellings of one file must compare equal, so links and dot parts are resolved as far as the
// path exists. If that fails, only the text of the path is tidied.
std::filesystem::path Canonical(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path out = std::filesystem::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : out;
}

bool IsProjectName(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // The character is taken as unsigned because tolower is undefined for negative values, which
  // bytes of non-ASCII names can be.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".qrx";
}

// Where a project's tile-set reference leads: the stored path when that file
// exists, else the file of that name in the project's folder.
std::filesystem::path Resolve(const std::string& reference, const std::filesystem::path& project) {
  const std::filesystem::path stored = PathFromUtf8(reference);
  std::error_code ec;
  // An error in the check counts as not existing. For example, a stored /old/sheet.png that is
  // gone, in a project /maps/a.qrx, leads to /maps/sheet.png.
  if (std::filesystem::exists(stored, ec)) return Canonical(stored);
  return Canonical(project.parent_path() / stored.filename());
}

// `tileSet` must already be in canonical form, since Resolve returns that form and the two are
// compared directly. Empty and embedded references name no file and never match.
bool NamesTileSet(const SavedSessionState& state, const std::filesystem::path& project,
                  const std::filesystem::path& tileSet) {
  auto leads = [&](const std::string& reference) {
    return !reference.empty() && reference.rfind("embedded:", 0) != 0 && Resolve(reference, project) == tileSet;
  };
  if (leads(state.map.tileSetPath)) return true;
  for (const MapLayerInfo& layer : state.map.layers)
    if (leads(layer.tileSetPath)) return true;
  return false;
}

}  // namespace

std::vector<std::filesystem::path> TileSetUserCandidates(const std::filesystem::path& tileSetPath,
                                                        const std::vector<std::filesystem::path>& known,
                                                        size_t most) {
  std::vector<std::filesystem::path> out, seen;
  if (tileSetPath.empty()) return out;
  auto add = [&](const std::filesystem::path& file) {
    if (out.size() >= most || !IsProjectName(file)) return;
    const std::filesystem::path canonical = Canonical(file);
    // Duplicates are found by canonical path, but the path goes out as first given.
    if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) return;
    seen.push_back(canonical);
    out.push_back(file);
  };
  for (const auto& file : known) add(file);
  std::error_code ec;
  std::vector<std::filesystem::path> beside;
  // A folder that can't be opened sets the error and ends the loop at once, so the known files are
  // still returned.
  for (std::filesystem::directory_iterator it(Canonical(tileSetPath).parent_path(), ec), end;
       !ec && it != end && beside.size() < most; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError) && IsProjectName(it->path())) beside.push_back(it->path());
  }
  // Directory order is unspecified; sorting gives the found files a stable order.
  std::sort(beside.begin(), beside.end());
  for (const auto& file : beside) add(file);
  return out;
}

std::vector<std::filesystem::path> ClosedMapsUsingTileSet(const std::filesystem::path& tileSetPath,
                                                         const std::vector<std::filesystem::path>& openFiles,
                                                         const std::vector<std::filesystem::path>& candidates) {
  std::vector<std::filesystem::path> found;
  if (tileSetPath.empty()) return found;
  const std::filesystem::path tileSet = Canonical(tileSetPath);
  std::vector<std::filesystem::path> open;
  for (const auto& p : openFiles) open.push_back(Canonical(p));
  for (const auto& project : candidates) {
    if (!IsProjectName(project)) continue;
    const std::filesystem::path canonical = Canonical(project);
    // The canonical path is compared, so an open project is recognised under another spelling too.
    // The tile set's own file is left out as well.
    if (canonical == tileSet || std::find(open.begin(), open.end(), canonical) != open.end()) continue;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(project, ec)) continue;
    std::string error;
    SavedSessionState state;
    // Only the saved state is wanted here; the result of the read serves just to tell whether it
    // worked.
    if (!ReadProjectFile(project, error, &state)) continue;
    if (NamesTileSet(state, project, tileSet)) found.push_back(project);
  }
  return found;
}

}  // namespace qrl
