// The export run: writing the picture in front with one row of the export
// table, whether each row can take the picture as it is (cached by a stamp of
// what the picture looks like), Save as with an export extension and the
// hardware check's wait for "Export anyway". The picture itself is never
// changed: a true-colour picture is written from a palette copy, and a
// machine row that needs it from a converted copy. No undo step is made.
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "app/exports/export_module.h"

#include "app/session.h"
#include "platform/settings.h"
#include "app/content_kind.h"
#include "app/content_kind_outputs.h"
#include "app/machines/machine_module.h"
#include "base/utf8.h"
#include "document/colour_modes.h"
#include "export/export_formats.h"
#include "machines/builtin_systems.h"
#include "palette/colour_cycle.h"

namespace qrl {

namespace {

constexpr const char* kCouldNotExport = "Could not export";

// The machines the export converts to: the machine module's list, or the
// built-in ones when it has none (a bare App).
const std::vector<SystemProfile>& ExportMachines(const MachineModule& machines) {
  return machines.systems.empty() ? BuiltInSystems() : machines.systems;
}

// The kind's refusal of a row it doesn't write as it is (a map's of a
// picture's row): null when it takes the row.
const KindExportSteps* RefusesRow(const Session& canvas, const ExportFormat& row) {
  const KindExportSteps* steps = canvas.Kind().exports;
  // A kind without export steps, or without takesRow, takes every row. On a refusal the steps come
  // back because they hold its two sentences: rowNotReady for the readiness text, rowNotWritten
  // for the run.
  return steps && steps->takesRow && !steps->takesRow(row) ? steps : nullptr;
}

// The first of the machine's modes whose name begins with `prefix`.
const ScreenMode* ExportModeByPrefix(const SystemProfile& machine, const char* prefix) {
  // A null prefix becomes an empty one, which every name begins with, so the machine's first mode
  // is taken.
  const std::string start = prefix ? prefix : "";
  for (const ScreenMode& mode : machine.modes)
    if (mode.name.compare(0, start.size(), start) == 0) return &mode;
  return nullptr;
}

}  // namespace

// Gathers what a writer reads from the view in front. The document pointer may lead to the open
// picture or to state.paletteCopy, so use the source before the picture changes or another palette
// copy is asked for.
ExportSource ExportModule::MakeExportSource() {
  ExportSource source;
  if (!context_.ActiveView() || !context_.ActiveView()->session) return source;
  Session& canvas = *context_.ActiveView()->session;
  Document& doc = WrittenPicture(canvas, source.standIn);
  source.document = ExportDocumentFor(doc, canvas);
  source.openDocument = source.document != &doc ? &doc : nullptr;
  source.layerMask = context_.ViewLayerMask(context_.ActiveView());
  source.paletteSet = context_.ActiveView()->paletteSet;
  source.transparentSeeThrough = context_.UserSettings().png_transparent_index;
  source.tileSetDocument = source.document;
  // Runs last so that the kind can replace the defaults above: for a tile map, tileSetDocument
  // becomes the tile set's own document and mapLayers gets its layer.
  if (const KindExportSteps* steps = canvas.Kind().exports; steps && steps->fillSource)
    steps->fillSource(context_, canvas, source);
  return source;
}

// A palette picture comes back itself, with const cast away, so whatever is done through the
// pointer is done to the open picture. A true-colour one gives the single cached copy, which state
// owns: the pointer holds until a call with another stamp replaces it.
Document* ExportModule::ExportDocumentFor(const Document& doc, const Session& canvas) {
  if (!doc.IsTrueColour()) return const_cast<Document*>(&doc);
  // The current frame is part of the stamp, so turning to another frame makes a new copy. With
  // serial 1, frame 2, a change counter of 0 and palette version 3: 4096 ^ 2 = 4098, shifted by 20
  // is 4297064448, and ^ 3 gives 4297064451.
  const uint64_t stamp = (((doc.serial << 12) ^ uint64_t(uint32_t(doc.currentFrame))) << 20) ^
                         (canvas.undo.ChangeCounter() * 1315423911ull) ^ doc.paletteVersion;
  if (state.paletteCopy && state.paletteCopyStamp == stamp) return state.paletteCopy.get();
  auto copy = std::make_shared<Document>(doc);
  std::string ignored;
  if (doc.lockedColours < 1) {
    ToPalette(*copy, 256, ignored);
  } else {
    // With locked colours the copy is fitted to the picture's own first palette. The colours are
    // copied out first, as KeepToPalette is given the very document they come from to change.
    const std::vector<Rgb> own = copy->palettes.empty() ? std::vector<Rgb>{} : copy->palettes[0].colours;
    KeepToPalette(*copy, own, copy->seeThrough, DitherKind::None, ignored);
  }
  state.paletteCopy = std::move(copy);
  state.paletteCopyStamp = stamp;
  return state.paletteCopy.get();
}

uint64_t ExportModule::ExportReadinessStamp() const {
  if (!context_.ActiveView() || !context_.ActiveView()->session) return 0;
  const Session& canvas = *context_.ActiveView()->session;
  const CanvasHead& doc = canvas.Head();
  // The frames counter moves with every change of the frames; the current
  // frame is folded in with it, as the rows read the frame in front.
  const Document* picture = canvas.document.get();
  const uint64_t frames =
      picture ? picture->framesVersion ^ (uint64_t(uint32_t(picture->currentFrame)) << 40) : canvas.editCounter;
  const uint64_t set = uint64_t(int64_t(context_.ActiveView()->paletteSet));
  const uint64_t mask = context_.ViewLayerMask(context_.ActiveView());
  uint64_t stamp = (((set << 12) ^ uint64_t(uint32_t(doc.height))) << 32) ^ uint64_t(uint32_t(doc.width));
  stamp = (stamp << 8) ^ (frames * 131) ^ (doc.paletteVersion * 31) ^ (mask << 20) ^
          (doc.serial * 0x9E3779B97F4A7C15ull) ^ canvas.undo.ChangeCounter();
  // Bit 0 is set so that a picture's stamp is never 0, the answer for no picture.
  return stamp | 1;
}

// An empty text means the row can be written as it is; a text together with convertsFirst means
// that a converted copy can be tried. Answers are kept by the row's address, so pass rows of the
// export table: a copy of a row would get an entry of its own.
std::string ExportModule::ExportReadiness(const ExportFormat& row, bool* convertsFirst) {
  if (convertsFirst) *convertsFirst = false;
  if (!context_.ActiveView() || !context_.ActiveView()->session) return "No image open.";
  const uint64_t stamp = ExportReadinessStamp();
  if (stamp != state.readinessStamp) {
    state.readinessStamp = stamp;
    state.readiness.clear();
  }
  ExportReadinessEntry& entry = state.readiness.try_emplace(&row, ExportReadinessEntry{"?", false}).first->second;
  // "?" marks a row not asked yet. The empty text can't, since it means ready.
  if (entry.text == "?") {
    bool converts = false;
    entry.text = CheckExportRow(row, &converts);
    entry.convertsFirst = converts;
  }
  if (convertsFirst) *convertsFirst = entry.convertsFirst;
  return entry.text;
}

// Goes from simple questions to a trial write, and the first that fails gives the text. Only a
// failed trial of a row that needs neither map nor tile set can set convertsFirst.
std::string ExportModule::CheckExportRow(const ExportFormat& format, bool* convertsFirst) {
  if (convertsFirst) *convertsFirst = false;
  if (!context_.ActiveView() || !context_.ActiveView()->session) return "No image open.";
  Session& canvas = *context_.ActiveView()->session;
  // Asked of every row: a map's stand-in is made once for each readiness stamp.
  if (state.checkPictureStamp != ExportReadinessStamp()) state.checkPicture.reset();
  state.checkPictureStamp = ExportReadinessStamp();
  Document& doc = WrittenPicture(canvas, state.checkPicture);

  // A row this build can't write yet says so before anything else.
  if (format.notYet) return format.notYet;
  if (format.needsFrames && doc.FrameCount() < 2) return "The image has only one frame.";
  if (format.needsCycling) {
    bool cycles = false;
    if (!doc.palettes.empty()) {
      // The set is clamped into the list: with 3 palettes, -1 becomes 0 and 5 becomes 2. The test
      // for an empty list must come first, as that would give an upper bound of -1, below the
      // lower one.
      const size_t set = size_t(std::clamp(context_.ActiveView()->paletteSet, 0, int32_t(doc.palettes.size()) - 1));
      for (const CycleRange& range : doc.palettes[set].cycles)
        if (CycleLoopLength(range) > 0) cycles = true;
    }
    if (!cycles) return "The palette has no colour cycling switched on.";
  }
  if (const KindExportSteps* refusing = RefusesRow(canvas, format)) return refusing->rowNotReady;

  std::vector<uint8_t> bytes;
  bool wroteFiles = false;
  std::string error;
  if (!format.needsMap && !format.needsTileSet) {
    // Rows without a maker and rows whose first extension is .pal count as ready without a trial;
    // a writer's refusal then shows only when the export runs.
    if (!format.maker || (!format.extensions.empty() && format.extensions[0] == ".pal")) return {};
    ExportSource trial;
    trial.document = ExportDocumentFor(doc, canvas);
    trial.openDocument = trial.document != &doc ? &doc : nullptr;
    trial.layerMask = context_.ViewLayerMask(context_.ActiveView());
    trial.paletteSet = context_.ActiveView()->paletteSet;
    trial.transparentSeeThrough = context_.UserSettings().png_transparent_index;
    trial.tileSetDocument = nullptr;
    const std::filesystem::path path = "check" + PathToUtf8(ExportExtensionFor(format, doc));
    if (format.writer && format.writer(trial, path, bytes, wroteFiles, error)) return {};
    if (convertsFirst)
      *convertsFirst = FindSystemByName(ExportMachines(machines_), format.maker, format.machine) != nullptr;
    return error.empty() ? "It can't be written as it is." : error;
  }

  ExportSource source = MakeExportSource();
  if (format.needsMap && source.mapLayers.empty())
    return "Needs a tile map: open one, or make one with Tiles > Make tile set (with \"Also open a map\").";
  if (format.needsTileSet) {
    if (!source.tileSetDocument) return "This map's tile set isn't open.";
    // Whole tiles only: a set 64 wide and 7 high gives 0 x 8 = 0 tiles, one 16 wide and 8 high
    // gives 1 x 2 = 2.
    if ((source.tileSetDocument->height / 8) * (source.tileSetDocument->width / 8) == 0)
      return "The tile set is smaller than one 8 x 8 tile.";
  }
  if (format.needsMap) return {};
  if (format.writer && format.writer(source, "check.bin", bytes, wroteFiles, error)) return {};
  return error.empty() ? "It can't be written as it is." : error;
}

// Returns true only after the file is written. False can also mean that the hardware check holds
// the export; no failure is reported then, nor when no picture is open. With `failure` given, the
// sentence goes there and no box is shown.
bool ExportModule::ExportWithFormat(const ExportFormat& format, const std::filesystem::path& path, bool convertFirst,
                                    bool warningsAccepted, std::string* failure, std::optional<bool> mergeColours) {
  if (!context_.ActiveView() || !context_.ActiveView()->session) return false;
  auto fail = [&](const char* caption, const std::string& text) {
    if (failure)
      *failure = text;
    else
      context_.ShowWarning(caption, text);
    return false;
  };
  Session& canvas = *context_.ActiveView()->session;
  if (const KindExportSteps* refusing = RefusesRow(canvas, format))
    return fail(kCouldNotExport, refusing->rowNotWritten);

  // The waiting call carries a copy of the path but only a reference to the row, which must
  // outlast the wait. It passes warningsAccepted so as not to ask again, and a null failure
  // because the caller's string may be gone by then.
  if (!warningsAccepted && !PassesHardwareCheck(format, [this, &format, path, convertFirst, mergeColours] {
        ExportWithFormat(format, path, convertFirst, true, nullptr, mergeColours);
      }))
    return false;
  ExportSource source = MakeExportSource();

  // Declared out here because source.document points at it until the writer is done.
  std::unique_ptr<Document> converted;
  const SystemProfile* convertedTo = nullptr;
  if (convertFirst && format.maker) {
    const SystemProfile* machine = FindSystemByName(ExportMachines(machines_), format.maker, format.machine);
    const ScreenMode* mode = machine ? ExportModeByPrefix(*machine, format.mode) : nullptr;
    if (!mode) return fail(kCouldNotExport, "The machine to convert to isn't available.");
    std::string error;
    if (!canvas.document) return fail("Could not convert", "The picture couldn't be converted.");
    ConvertForMachineExport(converted, *canvas.document, context_.ViewLayerMask(context_.ActiveView()),
                            context_.ActiveView()->paletteSet, *machine, *mode, state.options, error);
    if (!converted) return fail("Could not convert", error.empty() ? "The picture couldn't be converted." : error);
    const bool seeThrough = context_.UserSettings().png_transparent_index;
    // Starts from an empty source so that nothing of the open picture stays in it. The conversion
    // was already given the view's layer mask and palette set, so its result is written with mask
    // 1 and set 0.
    source = ExportSource();
    source.document = converted.get();
    source.layerMask = 1;
    source.paletteSet = 0;
    source.transparentSeeThrough = seeThrough;
    convertedTo = machine;
  }
  // Set after the conversion, which replaces the whole source. An explicit choice wins over the
  // setting, even when it is false.
  source.mergeColours = mergeColours.value_or(context_.UserSettings().gif_merge_colours);

  std::vector<uint8_t> bytes;
  bool wroteFiles = false;
  std::string error;
  if (!format.writer || !format.writer(source, path, bytes, wroteFiles, error))
    return fail(kCouldNotExport, error.empty() ? "It couldn't be written." : error);
  if (!wroteFiles && !WriteFileViaTemp(path, bytes, error)) return fail(kCouldNotExport, error);

  std::string status = "Exported " + PathToUtf8(path.filename());
  if (convertedTo)
    status += " (converted to " + convertedTo->FullName() + " for it; the image itself is unchanged)";
  status += ".";
  if (!format.extensions.empty() && format.extensions[0] == ".jpg")
    status += " JPEG blurs colours slightly: keep the .qrx or a PNG for editing.";
  context_.SetStatus(status);
  return true;
}

void ExportModule::ExportByExtension(const std::filesystem::path& path, const ExportFormat* chosen) {
  const ExportFormat* row = chosen ? chosen : ExportRowForExtension(path.extension());
  if (!row) {
    context_.ShowWarning(kCouldNotExport, "Quorel doesn't know how to write that kind of file.");
    return;
  }
  bool convertsFirst = false;
  const std::string text = ExportReadiness(*row, &convertsFirst);
  if (text.empty())
    ExportWithFormat(*row, path, false, false);
  else if (convertsFirst)
    ExportWithFormat(*row, path, true, false);
  else
    context_.ShowWarning(kCouldNotExport, text);
}

// True means go on now, false that `accepted` is stored for the user's answer. A row the kind
// refuses passes, which leaves the refusal to the export run.
bool ExportModule::PassesHardwareCheck(const ExportFormat& format, std::function<void()> accepted) {
  if (!format.checker) return true;
  const View* view = context_.ActiveView();
  if (!view || !view->session) return true;
  if (RefusesRow(*view->session, format)) return true;
  std::vector<std::string> warnings = format.checker(MakeExportSource());
  if (warnings.empty()) return true;
  ExportAfterHardwareCheck(std::move(warnings), std::move(accepted), "This may not work on the real machine as it is:");
  return false;
}

void ExportModule::ExportAfterHardwareCheck(std::vector<std::string> lines, std::function<void()> then,
                                   const std::string& title) {
  if (lines.empty()) {
    if (then) then();
    return;
  }
  // There is room for one waiting export: a new one overwrites the lines, the title and the call
  // of the one before.
  state.checkLines = std::move(lines);
  state.checkThen = std::move(then);
  state.checkTitle = title;
  state.checkOpenRequest = true;
}

}  // namespace qrl
