// Sprite sheets with the data files of other tools: opening a sheet (a data
// file, a TexturePacker project, a whole multipack set) as canvases whose
// regions are sprites, and saving a canvas's sprites, or every sheet of its
// set, as data files with the sheet pictures beside them.
#include "app/sprites/sheet_sets.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <vector>

#include "app/content_kind.h"
#include "app/kind_command_steps.h"
#include "app/files/files_module.h"
#include "app/module.h"
#include "app/session.h"
#include "app/sprites/sprite_module.h"
#include "base/extension.h"
#include "base/utf8.h"
#include "formats/registry.h"
#include "interchange/godot_scene.h"
#include "interchange/godot_tileset.h"
#include "platform/safe_file.h"
#include "sprites/sheet_sprites.h"
#include "sprites/tps_project.h"

namespace qrl {

namespace fs = std::filesystem;

std::string WriteSheetDataText(const SheetData& sheet, const std::string& key, std::string& text) {
  std::string out;
  std::string error = WriteSheetData(sheet, key, out);
  if (error.empty()) text = std::move(out);
  return error;
}

bool WriteTextFile(const fs::path& path, const std::string& text, std::string* why) {
  // The safe writer rather than a truncating stream: a full disk must not
  // leave a half-written data file where the old one was.
  std::string error;
  const bool written = WriteFileSafely(path, std::string_view(text), error);
  if (!written && why) *why = PathToUtf8(path.filename()) + ": " + error;
  return written;
}

std::string SheetSetBaseName(const fs::path& path) {
  std::string base = PathToUtf8(path.filename().stem());
  while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();
  return base.empty() ? "sheet" : base;
}

std::string SheetFormatName(const std::string& key) {
  if (key == "gideros") return "Gideros";
  if (key == "json-array") return "JSON array";
  if (key == "aseprite") return "Aseprite JSON";
  if (key == "libgdx") return "libGDX atlas";
  if (key == "unity") return "Unity .tpsheet";
  if (key == "godot") return "Godot SpriteFrames";
  if (key == "phaser") return "Phaser 3 multi-atlas";
  return "JSON hash";
}

namespace {

std::string FileName(const fs::path& path) { return PathToUtf8(path.filename()); }

fs::path AbsoluteSheetPath(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute.lexically_normal();
}

// The names of the regular files in a folder, sorted so that a set is found
// the same way whatever order the file system lists them in; none when the
// folder can't be listed.
std::vector<std::string> RegularFileNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code kind;
    if (it->is_regular_file(kind)) names.push_back(FileName(it->path()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

int64_t CelCount(const Session& canvas) {
  int64_t cels = 0;
  for (const Sprite& sprite : canvas.document->sprites.sprites) cels += int64_t(sprite.cels.size());
  return cels;
}

// The summary with the edge notes joined after it: the status line holds one
// text, so the notes made while the pictures opened would otherwise be gone
// the moment the summary replaced them. A few are spelt out, the rest
// counted.
std::string WithNotes(std::string summary, const std::vector<std::string>& notes) {
  constexpr size_t kShown = 3;
  for (size_t i = 0; i < notes.size() && i < kShown; ++i) summary += " " + notes[i];
  if (notes.size() > kShown)
    summary += " Note: " + std::to_string(notes.size() - kShown) + " more frames reach past the sheet's edge.";
  return summary;
}

// How far a placement reaches across and down its sheet: a turned one
// stands with its width and height exchanged.
bool ReachesPastEdge(const SheetSprite& placement, int32_t width, int32_t height) {
  const int64_t across = placement.rotated ? placement.h : placement.w;
  const int64_t down = placement.rotated ? placement.w : placement.h;
  return int64_t(placement.x) + across > width || int64_t(placement.y) + down > height;
}

// The sheet picture a Godot resource at `dataPath` names: a res:// path in
// the project the resource belongs to (the nearest folder above it holding
// project.godot), another path from the resource's folder; failing those,
// the picture of that file name beside the resource. When none of them is
// there, `missing` says what was looked for: the res:// path and the
// project file, or where the project put it.
fs::path GodotSheetPicture(const fs::path& dataPath, const std::string& named, std::string& missing) {
  const GodotFiles files = GodotDiskFiles();
  GodotPathResolver resolver;
  resolver.projectFolder = GodotProjectFolder(dataPath.parent_path(), files);
  resolver.scenePath = dataPath;
  resolver.files = &files;
  GodotResource holder;
  holder.path = dataPath;
  const fs::path found = resolver.Resolve(named, holder);
  if (!found.empty() && files.exists(found)) return found;
  const size_t slash = named.find_last_of("/\\");
  const fs::path beside =
      dataPath.parent_path() / PathFromUtf8(slash == std::string::npos ? named : named.substr(slash + 1));
  std::error_code ec;
  if (named.rfind("res://", 0) == 0 && !fs::exists(beside, ec) && !ec) {
    const bool project = files.exists && files.exists(resolver.projectFolder / GodotProjectFileName);
    missing = !project
                  ? "the sheet picture " + named + " is a path in a Godot project, and no folder above " +
                        FileName(dataPath) + " holds " + GodotProjectFileName + " to say where the project starts."
                  : "the sheet picture " + named + " isn't in the Godot project (" +
                        PathToUtf8(found.empty() ? resolver.projectFolder : found) + ") nor beside the data file.";
  }
  return beside;
}

// A project's record from the settings a sheet was packed with.
TpsProject ProjectFromSettings(const SheetPackSettings& settings, bool multipack) {
  TpsProject project;
  project.dataFormat = "json";
  project.maxWidth = settings.maxWidth;
  project.maxHeight = settings.maxHeight;
  project.shapePadding = settings.padding;
  project.borderPadding = settings.border;
  project.extrude = settings.extrude;
  project.powerOfTwo = settings.pot;
  project.forceSquared = settings.square;
  project.allowRotation = settings.rotate;
  project.trim = settings.trim;
  project.autoAlias = settings.aliases;
  project.polygon = settings.polygons;
  project.multiPack = multipack;
  return project;
}

// A project's entry for one placement: its name, or for a sheet packed from
// a folder its picture in that folder relative to the project's folder (the
// name again when no relative path can be made).
std::string ProjectSpriteFile(const fs::path& packFolder, const fs::path& projectFolder, const std::string& name) {
  if (packFolder.empty()) return name;
  std::error_code ec;
  const fs::path from = fs::weakly_canonical(AbsoluteSheetPath(projectFolder.empty() ? fs::path(".") : projectFolder), ec);
  if (ec) return name;
  const fs::path to = fs::weakly_canonical(AbsoluteSheetPath(packFolder / PathFromUtf8(name)), ec);
  if (ec) return name;
  // Separators here are forward slashes already.
  const std::string relative = PathToUtf8(to.lexically_relative(from));
  return relative.empty() ? name : relative;
}

SheetData DescribeSheet(const Document& document, const std::string& pictureName) {
  SheetData data;
  SpritesToSheetData(data, document.sprites);
  data.width = document.width;
  data.height = document.height;
  data.picture = pictureName;
  return data;
}

// The current frame of the visible layers as the sheet picture, the
// see-through colour transparent.
bool WriteSheetPicture(const Document& document, const fs::path& path, std::string& error) {
  return document.EncodePng(path, true, 0, document.VisibleLayerMask(), error);
}

// The files one save writes, each remembered before it is written, so that a
// save that fails part way puts back what was there: both files or neither.
class SaveBatch {
 public:
  bool Text(const fs::path& path, const std::string& text, std::string* why) {
    Remember(path);
    return WriteTextFile(path, text, why);
  }
  bool Picture(const Document& document, const fs::path& path, std::string& error) {
    Remember(path);
    return WriteSheetPicture(document, path, error);
  }
  // Writes the data files, then the project when there is one; a failure
  // takes back everything written (pictures before them included) and is
  // the refusal returned. Empty when all were written.
  std::string DataAndProject(const std::vector<std::pair<fs::path, std::string>>& texts,
                             const fs::path& projectPath, const std::string* projectText) {
    for (const auto& [path, text] : texts)
      if (std::string why; !Text(path, text, &why)) {
        Undo();
        return "nothing was saved: " + why;
      }
    if (projectText && !Text(projectPath, *projectText, nullptr)) {
      Undo();
      return "nothing was saved: the project (.tps) couldn't be written.";
    }
    return {};
  }
  // Puts back every file written so far, the last first: an old file gets
  // its old bytes again, a new one goes.
  void Undo() {
    for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
      std::error_code ec;
      std::string ignored;
      if (it->existed) WriteFileSafely(it->path, it->bytes, ignored);
      else fs::remove(it->path, ec);
    }
    written_.clear();
  }

 private:
  struct Before {
    fs::path path;
    bool existed = false;
    std::vector<uint8_t> bytes;
  };
  void Remember(const fs::path& path) {
    Before before;
    before.path = path;
    std::error_code ec;
    std::string ignored;
    before.existed = fs::is_regular_file(path, ec) && ReadFileBytes(path, before.bytes, ignored);
    written_.push_back(std::move(before));
  }
  std::vector<Before> written_;
};

}  // namespace

std::string SpriteModule::OpenSheetData(const fs::path& dataPath, const fs::path& picture, bool wholeSet,
                                        std::vector<std::string>& notes) {
  sheets.opened.clear();
  const fs::path folder = dataPath.parent_path();

  if (wholeSet) {
    const std::vector<std::string> members = FindMultipackSet(FileName(dataPath), RegularFileNames(folder));
    if (members.size() >= 2) {
      // The id is taken before the members open, so a set that fails part
      // way still never shares its id with a later one.
      const int32_t setId = sheets.nextSetId++;
      std::vector<Session*> collected;
      for (const std::string& name : members) {
        const std::string error = OpenSheetData(folder / PathFromUtf8(name), fs::path(), false, notes);
        if (!error.empty()) return name + ": " + error;
        collected.insert(collected.end(), sheets.opened.begin(), sheets.opened.end());
      }
      int64_t frames = 0;
      for (size_t i = 0; i < collected.size(); ++i) {
        collected[i]->picture->setId = setId;
        collected[i]->picture->setIndex = int32_t(i);
        frames += CelCount(*collected[i]);
      }
      sheets.opened = collected;
      context_.SetStatus(WithNotes("Opened the set's " + std::to_string(collected.size()) + " sheets (" +
                                  members.front() + " to " + members.back() + ") with " + std::to_string(frames) +
                                  " frames. Saving any of them saves the whole set.",
                              notes));
      return {};
    }
  }

  std::string text, error;
  if (!ReadTextFile(dataPath, text, error))
    return "the data file " + FileName(dataPath) + " couldn't be read (it should be beside the project).";
  // The registered sprite-sheet kind of the file's name reads it, else the
  // first (each reads every engine's data, telling the format from the
  // first characters, and refuses a file too big for a sheet's data).
  const FileContents sheetData = Contents(FileContent::SpriteSheetData);
  const FileFormat* kind = FindFormatForPath(dataPath, sheetData, FormatUse::Read);
  if (!kind) {
    const std::vector<const FileFormat*> readers = Readers(sheetData);
    if (!readers.empty()) kind = readers.front();
  }
  if (!kind) return "no kind of sprite sheet data is registered.";
  ReadResult read;
  if (!kind->readBytes(std::vector<uint8_t>(text.begin(), text.end()), read)) return read.error;
  const SheetData data = std::move(read.sheet);

  std::vector<fs::path> pictures;
  if (data.pages.size() >= 2) {
    for (const std::string& page : data.pages) pictures.push_back(folder / PathFromUtf8(page));
  } else if (!picture.empty()) {
    pictures.push_back(picture);
  } else if (!data.picture.empty() && data.format == "godot") {
    std::string missing;
    pictures.push_back(GodotSheetPicture(dataPath, data.picture, missing));
    if (!missing.empty()) return missing;
  } else if (!data.picture.empty()) {
    pictures.push_back(folder / PathFromUtf8(data.picture));
  } else {
    pictures.push_back(fs::path(dataPath).replace_extension(".png"));
  }
  // Every picture is looked for before any opens. One whose existence the
  // file system can't tell is tried, and its open reports what is wrong.
  for (const fs::path& p : pictures) {
    std::error_code ec;
    if (!fs::exists(p, ec) && !ec) return "the sheet picture " + FileName(p) + " isn't beside the data file.";
  }

  const bool onePicture = pictures.size() == 1;
  int64_t sprites = 0, animated = 0;
  for (size_t k = 0; k < pictures.size(); ++k) {
    // A picture named as a project would come back here through OpenFile,
    // perhaps for ever: it is no picture.
    Session* canvas = LowerExtension(pictures[k]) == ".tps" ? nullptr : files_.OpenFile(PathToUtf8(pictures[k]));
    if (!canvas || !canvas->document) return "the sheet picture " + FileName(pictures[k]) + " couldn't be opened.";
    Document& document = *canvas->document;
    for (const SheetSprite& placement : data.sprites) {
      if (!onePicture && placement.page != int32_t(k)) continue;
      if (ReachesPastEdge(placement, document.width, document.height))
        notes.push_back("Note: \"" + placement.name +
                        "\" reaches past the sheet's edge (the picture may not be the one the data was made for).");
    }
    document.sprites.sprites.clear();
    SheetDataToSprites(data, document.currentFrame, document.sprites, onePicture ? -1 : int32_t(k));
    for (const Sprite& sprite : document.sprites.sprites) {
      ++sprites;
      if (sprite.cels.size() > 1) ++animated;
    }
    canvas->picture->sheetDataPath = dataPath;
    canvas->picture->sheetFormat = data.format;
    canvas->picture->setId = 0;
    canvas->picture->setIndex = 0;
    sheets.opened.push_back(canvas);
  }

  // A data file of several pictures is a set of its own.
  if (sheets.opened.size() >= 2) {
    const int32_t setId = sheets.nextSetId++;
    for (size_t i = 0; i < sheets.opened.size(); ++i) {
      sheets.opened[i]->picture->setId = setId;
      sheets.opened[i]->picture->setIndex = int32_t(i);
    }
  }

  int64_t trimmed = 0, turned = 0;
  for (const SheetSprite& placement : data.sprites) {
    if (placement.sourceW > 0) ++trimmed;
    if (placement.rotated) ++turned;
  }
  const std::string what = onePicture ? FileName(pictures[0]) : std::to_string(pictures.size()) + " sheets";
  context_.BringPanelToFront("Sprites");
  context_.SetStatus(WithNotes(
      "Opened " + what + " with " + std::to_string(data.sprites.size()) + " frames from " + FileName(dataPath) +
          " (" + SheetFormatName(data.format) + (trimmed ? ", " + std::to_string(trimmed) + " trimmed" : "") +
          (turned ? ", " + std::to_string(turned) + " rotated" : "") + "): " + std::to_string(sprites) +
          " sprites" + (animated ? " (" + std::to_string(animated) + " animated)" : "") +
          " in the Sprites panel; File > Sprite sheets > Save the sheet's data writes them back.",
      notes));
  return {};
}

std::string SpriteModule::OpenSheetSet(const fs::path& path, bool wholeSet) {
  sheets.opened.clear();
  const fs::path given = AbsoluteSheetPath(path);
  std::vector<std::string> notes;
  if (LowerExtension(given) != ".tps") return OpenSheetData(given, fs::path(), wholeSet, notes);

  std::string text, error;
  if (!ReadTextFile(given, text, error)) return "the project couldn't be read.";
  TpsProject project;
  if (!ReadTpsProject(text, project, error)) return error;
  if (project.dataFileName.empty()) return "the project doesn't name its data file.";
  const fs::path folder = given.parent_path();
  std::string dataName = project.dataFileName;
  const size_t number = dataName.find("{n}");
  if (number != std::string::npos) {
    // A multipack project: its sheets open as a set from sheet 0, each with
    // the picture its own data names. The data file is read as data even
    // when it is named like a project, so a project can't lead back to one.
    dataName.replace(number, 3, "0");
    return OpenSheetData(folder / PathFromUtf8(dataName), fs::path(), true, notes);
  }
  const fs::path picture =
      project.textureFileName.empty() ? fs::path() : folder / PathFromUtf8(project.textureFileName);
  return OpenSheetData(folder / PathFromUtf8(dataName), picture, wholeSet, notes);
}

Session* SpriteModule::OpenSheetProject(const fs::path& path) {
  const std::string error = OpenSheetSet(path, false);
  if (!error.empty()) context_.ShowWarning("Couldn't open the sprite sheet", error);
  return context_.ActiveSession();
}

std::vector<Session*> SpriteModule::SheetSetCanvases(Session& canvas) {
  std::vector<Session*> set;
  const int32_t setId = canvas.picture ? canvas.picture->setId : 0;
  if (setId != 0) {
    for (const auto& session : context_.Sessions())
      if (session->picture && session->picture->setId == setId) set.push_back(session.get());
    std::stable_sort(set.begin(), set.end(),
                     [](const Session* a, const Session* b) { return a->picture->setIndex < b->picture->setIndex; });
  }
  if (set.size() < 2) return {&canvas};
  return set;
}

std::string SpriteModule::SaveSheetData(Session& canvas, const fs::path& path, const std::string& key, bool png) {
  if (const std::string& no = SpriteStepsOf(canvas.Kind()).notASheet; !no.empty()) return no;
  const std::vector<Session*> set = SheetSetCanvases(canvas);
  if (set.size() >= 2) return SaveSheetSet(set, path, key, png);
  const Document& document = *canvas.document;
  if (document.sprites.sprites.empty())
    return "the picture has no sprites to describe (open a sheet, pack one, or mark sprites in the Sprites panel).";

  const fs::path picturePath = fs::path(path).replace_extension(".png");
  const SheetData data = DescribeSheet(document, FileName(picturePath));
  const bool project = key == "tps";
  const fs::path dataPath = project ? fs::path(path).replace_extension(".json") : path;
  const std::string dataKey = project ? "json-hash" : key;
  std::string text;
  if (std::string error = WriteSheetDataText(data, dataKey, text); !error.empty()) return error;
  std::string projectText;
  if (project) {
    TpsProject record = ProjectFromSettings(canvas.picture->packSettings, false);
    record.dataFileName = FileName(dataPath);
    record.textureFileName = FileName(picturePath);
    for (const SheetSprite& placement : data.sprites)
      record.fileList.push_back(ProjectSpriteFile(canvas.picture->packFolder, path.parent_path(), placement.name));
    projectText = WriteTpsProject(record);
  }
  // The picture first, as the largest; whatever fails after it takes back
  // what was written before, so the data never names a picture that isn't
  // there, nor the other way round.
  SaveBatch batch;
  if (png) {
    std::string error;
    if (!batch.Picture(document, picturePath, error))
      return "nothing was saved: the sheet picture " + FileName(picturePath) + " couldn't be written. " + error;
  }
  if (std::string refusal = batch.DataAndProject({{dataPath, text}}, path, project ? &projectText : nullptr);
      !refusal.empty())
    return refusal;

  canvas.picture->sheetDataPath = dataPath;
  canvas.picture->sheetFormat = dataKey;
  context_.SetStatus("Saved " + std::to_string(data.sprites.size()) + " frames to " + FileName(path) +
            (project ? " (with its data, " + FileName(dataPath) + ")" : "") +
            (png ? " and the sheet to " + FileName(picturePath) : "") + ".");
  return {};
}

std::string SpriteModule::SaveSheetSet(const std::vector<Session*>& canvases, const fs::path& path, const std::string& key,
                              bool png) {
  if (canvases.empty()) return "there are no sheets to save.";
  const fs::path folder = path.parent_path();
  const std::string base = SheetSetBaseName(path);
  const bool project = key == "tps";
  const std::string dataKey = project ? "json-hash" : key;
  const std::string dataExtension = project ? ".json" : PathToUtf8(path.extension());
  auto numbered = [&](size_t i, const std::string& extension) { return base + std::to_string(i) + extension; };

  std::vector<SheetData> sheetsData;
  size_t frames = 0;
  for (size_t i = 0; i < canvases.size(); ++i) {
    const Document& document = *canvases[i]->document;
    if (document.sprites.sprites.empty()) return "sheet " + std::to_string(i) + " of the set has no sprites.";
    sheetsData.push_back(DescribeSheet(document, numbered(i, ".png")));
    frames += sheetsData.back().sprites.size();
  }

  // Every text is made before anything is written. Phaser and libGDX keep
  // every page in one file; the others a file a sheet.
  const bool oneFile = key == "phaser" || key == "libgdx";
  std::vector<fs::path> dataPaths;
  std::vector<std::pair<fs::path, std::string>> texts;  // data files, in order
  if (oneFile) {
    std::string text, error;
    const bool made = key == "phaser" ? WritePhaserMultiAtlas(sheetsData, text, error)
                                      : WriteLibgdxSet(sheetsData, text, error);
    if (!made) return error.empty() ? "the data couldn't be written." : error;
    texts.emplace_back(path, std::move(text));
    dataPaths.assign(canvases.size(), path);
  } else {
    for (size_t i = 0; i < sheetsData.size(); ++i) {
      std::string text;
      if (std::string error = WriteSheetDataText(sheetsData[i], dataKey, text); !error.empty())
        return "sheet " + std::to_string(i) + ": " + error;
      const fs::path dataPath = folder / PathFromUtf8(numbered(i, dataExtension));
      texts.emplace_back(dataPath, std::move(text));
      dataPaths.push_back(project ? path : dataPath);
    }
  }
  std::string projectText;
  if (project) {
    TpsProject record = ProjectFromSettings(canvases.front()->picture->packSettings, true);
    record.dataFileName = base + "{n}.json";
    record.textureFileName = base + "{n}.png";
    for (size_t i = 0; i < sheetsData.size(); ++i)
      for (const SheetSprite& placement : sheetsData[i].sprites)
        record.fileList.push_back(ProjectSpriteFile(canvases[i]->picture->packFolder, folder, placement.name));
    projectText = WriteTpsProject(record);
  }

  // Pictures first; a failure takes back every file written before it.
  SaveBatch batch;
  if (png) {
    for (size_t i = 0; i < canvases.size(); ++i) {
      const std::string name = numbered(i, ".png");
      std::string error;
      if (!batch.Picture(*canvases[i]->document, folder / PathFromUtf8(name), error)) {
        batch.Undo();
        return "nothing was saved: " + name + " couldn't be written. " + error;
      }
    }
  }
  if (std::string refusal = batch.DataAndProject(texts, path, project ? &projectText : nullptr); !refusal.empty())
    return refusal;

  for (size_t i = 0; i < canvases.size(); ++i) {
    canvases[i]->picture->sheetDataPath = dataPaths[i];
    canvases[i]->picture->sheetFormat = dataKey;
  }
  const std::string last = std::to_string(canvases.size() - 1);
  const std::string data =
      oneFile || project ? FileName(path) : base + "0 to " + base + last + dataExtension;
  context_.SetStatus("Saved the set's " + std::to_string(canvases.size()) + " sheets (" + std::to_string(frames) +
            " frames): " + data + (png ? ", with " + base + "0.png to " + base + last + ".png." : "."));
  return {};
}

}  // namespace qrl
