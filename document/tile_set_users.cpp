#include "document/tile_set_users.h"

#include <algorithm>
#include <cctype>

#include "base/utf8.h"
#include "document/project_file.h"
#include "document/session_state.h"

namespace qrl {

namespace {

std::filesystem::path Canonical(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path out = std::filesystem::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : out;
}

bool IsProjectName(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".qrx";
}

// Where a project's tile-set reference leads: the stored path when that file
// exists, else the file of that name in the project's folder.
std::filesystem::path Resolve(const std::string& reference, const std::filesystem::path& project) {
  const std::filesystem::path stored = PathFromUtf8(reference);
  std::error_code ec;
  if (std::filesystem::exists(stored, ec)) return Canonical(stored);
  return Canonical(project.parent_path() / stored.filename());
}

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

std::vector<std::filesystem::path> ClosedMapsUsingTileSet(const std::filesystem::path& tileSetPath,
                                                         const std::vector<std::filesystem::path>& openFiles) {
  std::vector<std::filesystem::path> found;
  if (tileSetPath.empty()) return found;
  const std::filesystem::path tileSet = Canonical(tileSetPath);
  std::vector<std::filesystem::path> open;
  for (const auto& p : openFiles) open.push_back(Canonical(p));
  std::filesystem::path folder = tileSet.parent_path();
  while (true) {
    std::error_code ec;
    std::vector<std::filesystem::path> projects;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeError;
      if (it->is_regular_file(typeError) && IsProjectName(it->path())) projects.push_back(it->path());
    }
    std::sort(projects.begin(), projects.end());
    for (const auto& project : projects) {
      const std::filesystem::path canonical = Canonical(project);
      if (canonical == tileSet || std::find(open.begin(), open.end(), canonical) != open.end()) continue;
      std::string error;
      SavedSessionState state;
      if (!ReadProjectFile(project, error, &state)) continue;
      if (NamesTileSet(state, project, tileSet)) found.push_back(project);
    }
    if (!folder.has_parent_path() || folder.parent_path() == folder) break;
    folder = folder.parent_path();
  }
  return found;
}

}  // namespace qrl
