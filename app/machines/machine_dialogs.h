#pragma once
// The machine dialogs: Resize, Fix colour clashes, Convert to another machine
// Extract outlines and Amiga HAM picture. Each keeps its state here; the machine module holds one
// MachineDialogs (MachineModule::dialogs) and draws them once a frame
// (panels/machines/machine_dialogs.cpp). The arithmetic and the steps that change a
// document are plain functions, so they run without a window.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/background_jobs.h"
#include "base/colour_span.h"
#include "base/rgb.h"
#include "document/jobs.h"
#include "document/machine_pictures.h"

namespace qrl {

class Document;
class MachineModule;
struct Session;

// ---- Resize -----------------------------------------------------------------
struct ResizeDialog {
  bool openRequest = false;
  int32_t kind = 1;  // a ResizeKind: 1 Scale2x
  int32_t width = 1, height = 1;
  bool keepShape = true;
  int32_t darkLines = 50;
  uint64_t previewKey = 0;
  std::vector<Rgb> previewColours;
  std::vector<uint8_t> previewFlags;
  int32_t previewWidth = 0, previewHeight = 0;
  uint64_t previewBuilds = 0;  // how many times the preview was worked out

  // The opening proposal for a picture of pictureWidth x pictureHeight: twice
  // its size with the last kind for one of at most 400 x 300, else the shrink
  // to a quarter; a true-colour picture never keeps an enlarger.
  void Propose(int32_t pictureWidth, int32_t pictureHeight, bool trueColour);
  // The size the chosen kind makes: 2, 3 or 4 times the picture for the
  // enlargers, else the stored size.
  void Target(int32_t pictureWidth, int32_t pictureHeight, int32_t& targetWidth, int32_t& targetHeight) const;
  // The "New size" fields edited to w x h: with the shape kept, the side not
  // typed follows in proportion (halves away from zero); each side 1..4096.
  void Typed(int32_t pictureWidth, int32_t pictureHeight, int32_t w, int32_t h);
  // A percent button: p per cent of each side (integer division), at least 1.
  void Percent(int32_t pictureWidth, int32_t pictureHeight, int32_t p);
};

// The Resize preview's source: the current frame as the view shows it, one
// colour and one present flag a pixel.
void ResizePreviewSource(const MachineModule& machines, std::vector<Rgb>& colours, std::vector<uint8_t>& present);
// Brings the preview of a resize to tw x th up to date, working it out only
// when what it reads changed: the whole result when the picture shrinks with
// nearest neighbour or the shrink (a big picture waits until no control is
// held, `idle`), else the enlarged middle of the picture. True when it shows
// the whole result.
bool UpdateResizePreview(MachineModule& machines, int32_t tw, int32_t th, bool idle);

// The command line the Resize button runs for a result of tw x th: the
// dialog's kind, the size for the kinds that take one, and the dark lines
// for the shrink.
std::string ResizeLine(const ResizeDialog& dialog, int32_t tw, int32_t th);
// The Resize button: runs that line; a refusal shows in the box "Couldn't
// resize". True when the picture was resized.
bool RunResize(MachineModule& machines, const ResizeDialog& dialog, int32_t tw, int32_t th);

// ---- Fix colour clashes -------------------------------------------------------
struct FixClashesDialog {
  bool open = false;
  Session* target = nullptr;
  int32_t targetId = 0;    // with the address: a canvas opened where a closed one was is not it
  int32_t dither = 0;     // ClashDither kind, 0..2
  int32_t strength = 100;  // percent
  bool hold = false;
  uint64_t key = 0;
  std::vector<ColourSpan> spans;
  size_t pixels = 0, cells = 0;
  Document* showing = nullptr;  // the document with the preview overlay
};

// The pixels the spans cover and the distinct colour cells they touch (cells
// of cellWidth x cellHeight, each at least 1).
void CountFixedCells(const std::vector<ColourSpan>& spans, int32_t cellWidth, int32_t cellHeight, size_t& pixels,
                     size_t& cells);
// Opens the dialog on the active canvas.
void OpenFixClashes(MachineModule& machines);
// Works the preview out again when its inputs changed; closes the dialog when
// its canvas or the mode's colour cells are gone. False once closed.
bool UpdateFixClashes(MachineModule& machines);
// Removes the preview and closes the dialog.
void CloseFixClashes(MachineModule& machines);
// Paints the previewed fix as one undo step "Fix clashes" and closes. False
// (nothing changed) when there is nothing to apply or the layer can't take it.
bool ApplyFixClashes(MachineModule& machines);
// Paints clash-fixing spans into the session's active layer as one undo step
// "Fix clashes" and says in the status line how many cells and pixels
// changed. False when the layer couldn't be painted.
bool PaintFixedClashes(MachineModule& machines, Session& session, const std::vector<ColourSpan>& spans);

// ---- Convert to another machine -------------------------------------------------
struct ConvertWindow {
  bool open = false;
  Session* source = nullptr;
  Session* result = nullptr;
  int32_t sourceId = 0, resultId = 0;  // with the addresses, as FixClashesDialog::targetId
  int32_t machine = 0, mode = 0;
  ConvertOptions options;
  uint64_t key = 0;
  std::unique_ptr<BgTask> job;
  std::string note;
  std::string resultMachine;  // the machine the result canvas shows
  size_t resultSteps = 0;     // the result canvas's undo steps when shown
  double jobStarted = 0;      // interface clock when the job started
  // Where the window drew itself, its job's bar and its Cancel button in the
  // last frame (nothing drawn: `shown` false). The program's test driving
  // reads them.
  bool shown = false;
  ScreenBox window, jobBar, jobButton;
};

// Pictures with more pixels than this convert in a background task.
constexpr int64_t kConvertInFrameLimit = 1000000;

void OpenConvert(MachineModule& machines);
// One frame's work without drawing: drops lost canvases, starts a conversion
// when `key` differs from the last (in the frame, or as a task for a big
// picture), and runs a finished task's completion. `idle`: no control held.
void UpdateConvert(MachineModule& machines, uint64_t key, bool idle);
// The key of everything a conversion reads (never 0).
uint64_t ConvertKey(const MachineModule& machines);
// Puts a finished conversion on screen: into the result canvas while the user
// has not edited it, else into a new canvas, so no edit is ever lost.
void ShowConvertResult(MachineModule& machines, std::unique_ptr<Document> document, const std::string& machineName);
// Asks the running job to stop (the window's Cancel button and Escape): it
// stays in the window, showing "Stopping...", until its work has ended; then
// nothing of it is shown and the note and the status line read "Cancelled.".
void CancelConvertJob(MachineModule& machines);
// What the window's job area shows at interface time `now` (empty texts
// without a job).
JobWindowContent ConvertJobContent(const MachineModule& machines, double now);
// Keep: the result stays as an ordinary unsaved canvas, named in the status
// line by the machine it really shows. Discard: the result canvas goes.
void KeepConvert(MachineModule& machines);
void DiscardConvert(MachineModule& machines);

// ---- Extract outlines -----------------------------------------------------------
struct OutlineDialog {
  bool openRequest = false;
  int32_t kind = 0;
  float thresholds[2] = {40, 30};
  bool ownColours = true;
  bool takeOff = false;
  uint64_t previewKey = 0;
  std::vector<uint8_t> mask;
  std::vector<Rgb> colours;  // the source pixels' colours, kept with the mask
  std::vector<uint8_t> opaque;
  // Which picture pixel each screen pixel of a shrunk preview shows, and the
  // mask and size it was worked out for.
  std::vector<int32_t> picks;
  uint64_t picksKey = 0;

  float Threshold() const { return kind == 0 ? thresholds[0] : thresholds[1]; }
};

// The picture pixel each screen pixel of a preview shows when a w x h
// picture is shrunk into a square of `side` screen pixels (the shrunk size in
// `shownWidth` x `shownHeight`): the first outline pixel (non-zero in `mask`)
// of the block of picture pixels it covers, row by row, else the block's
// top-left pixel, so that a line one pixel thin still shows. Nothing when the
// picture fits with a screen pixel or more to each of its pixels.
std::vector<int32_t> OutlinePreviewPicks(const std::vector<uint8_t>& mask, int32_t w, int32_t h, float side,
                                         int32_t& shownWidth, int32_t& shownHeight);

// Works the outline mask out again when its inputs changed (or `force`).
void UpdateOutlinePreview(MachineModule& machines, bool idle);
// Copies the outlines to a new layer: picture.outlines's body, whose one
// undo step "Extract outlines" the registry makes. False with the refusal
// shown in a warning box.
bool ApplyOutlines(MachineModule& machines);
// The command line of the dialog's present choices (picture.outlines), which
// its Extract button runs.
std::string OutlinesLine(const OutlineDialog& o);

// ---- Amiga HAM picture -----------------------------------------------------------
struct HamDialog {
  bool openRequest = false;
  int32_t depth = 6;  // 0 not HAM, 6, 8
  bool choose = true;
  bool dither = false;
  uint64_t previewKey = 0;
  std::vector<Rgb> base;
  std::vector<uint8_t> picture, ham;  // RGBA, as the canvas shows it and as HAM shows it
  int32_t width = 0, height = 0;
  size_t coloursShown = 0;
  double difference = 0;
  bool comparing = false;

  int32_t BaseCount() const { return depth == 8 ? 64 : 16; }
};

// The words after a mean CIEDE2000 difference.
const char* HamVerdict(double difference);
// The mean CIEDE2000 difference of two RGBA buffers over every k-th pixel
// (k = max(1, pixels / 200000)) whose alpha in `picture` is 128 or more.
double HamDifference(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& shown);
// Sets the choices from the active canvas's document.
void OpenHamDialog(MachineModule& machines);
// Works the preview out again when its inputs changed.
void UpdateHamPreview(MachineModule& machines);
// Makes the document HAM (or not): picture.ham's body, whose one undo step
// "Make Amiga HAM picture" or "Not HAM" the registry makes. Palettes shorter than the base count grow to it (new entries
// black); longer palettes keep every colour.
bool ApplyHam(MachineModule& machines);
// The command line of the dialog's present choices (picture.ham), which its
// OK button runs.
std::string HamLine(const HamDialog& h);
// The line of picture.fix_clashes that the Fix colour clashes dialog's Apply
// runs: its dithering and strength.
std::string FixClashesLine(const FixClashesDialog& f);

// Where the dialogs and the Paint options window's "Fix" button were drawn,
// for tests that drive the program (written to "machine.txt" once a frame).
struct TestBoxes;
TestBoxes& MachineDialogBoxes();

struct MachineDialogs {
  ResizeDialog resize;
  FixClashesDialog fix;
  ConvertWindow convert;
  OutlineDialog outline;
  HamDialog ham;
};

}  // namespace qrl
