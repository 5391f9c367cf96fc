// filter.apply and info.filters: any filter of the engine on the active
// layer, or on the main palette's colours, as one undo step.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/large_pages.h"
#include "base/worker_pool.h"
#include "commands/document_commands.h"
#include "document/document.h"
#include "document/selection.h"
#include "document/undo_stack.h"
#include "filters/cube_lut.h"
#include "filters/filter_engine.h"
#include "machines/colour_model.h"
#include "paint/plane_change.h"

namespace qrl::cmd {

namespace {

// Indexed by filter kind, in step with FilterName: InfoFilters joins the two by number, so an
// entry out of place would describe the wrong filter. The fixed size makes the compiler refuse too
// many entries but not too few. A missing one would be a null pointer, which InfoFilters would
// then append to a string. Two literals without a comma between them are one entry.
const char* const kFilterHelp[kFilterKindCount] = {
    "a = brightness -100..100, b = contrast -100..100, c = gamma 0.2..5.",
    "a = hue -180..180, b = saturation -100..100, c = lightness -100..100.",
    "a, b, c = red, green, blue -100..100.",
    "n = levels per channel 2..16.",
    "no settings.",
    "no settings.",
    "fits to the palette with dithering (dither); nothing else changes.",
    "a = radius 0.5..16.",
    "a = amount 0..300 (%), b = radius 0.5..8.",
    "a = amount 0..100, flag = the same noise on every channel.",
    "n = the size of the big pixels, 2..64.",
    "colour, n = thickness 1..8, flag = inside the shapes.",
    "colour, dx, dy = offset.",
    "removes stray pixels: n = 0 lone pixels only, 1 also thin spurs.",
    "n = -8..8 (grow by n, or shrink by -n).",
    "use settings= (channel, inblack, inwhite, c = gamma, outblack, outwhite).",
    "use settings= (channel, curve = x,y pairs 0..255).",
    "use settings= (replace = from,to pairs); a = tolerance 0..100.",
    "brightness onto colours first..last (settings=); flag = reversed.",
    "a = degrees; flag = clean (pixel-art rotation).",
    "a = light from (degrees, 0 right, 90 above), b = strength, n = edge width; flag = lighten and darken.",
    "a = stops -4..4.",
    "a = temperature -100 (cooler)..100 (warmer), b = tint -100 (green)..100 (magenta).",
    "a = vibrance -100..100, b = saturation -100..100.",
    "a = lift shadows 0..100, b = recover highlights 0..100.",
    "a = shadow hue, b = highlight hue (degrees), c = balance -100..100, n = strength 0..100.",
    "a = strength 0..100.",
    "a = dark hue, b = light hue (degrees), c = saturation 0..100.",
    "n = 0 reds, 1 yellows, 2 greens, 3 cyans, 4 blues, 5 magentas; a = hue shift -60..60, b = saturation, c = "
    "lightness -100..100.",
    "a .cube file (settings= with lut=path); a = strength 0..100.",
    "a = amount 0..100, b = size 1..8, flag = colour grain.",
    "a = -100..100 (darken edges if above 0), b = clear middle 0..100, c = softness 0..100.",
    "n = radius 1..6, a = edge threshold 5..100.",
    "n = radius 1..8.",
    "n = tones 2..8, a = outlines 0..100, b = outline darkness 0..100, c = smoothing 0..4.",
    "n = 0 pencil, 1 ink; a = radius 1..16, b = darkness or detail 0..100; flag = keep the colours.",
    "n = 0 dots, 1 lines; a = cell size 3..32, b = angle 0..90; flag = colour.",
    "n = levels 2..16, c = smoothing radius 0..6, a = edge threshold 5..100; flag = remove specks.",
    "a = contrast 0..100, b = saturation 0..100, c = de-mud 0..100.",
};

// The settings of one call: the kind's defaults, a settings text over them,
// then the single arguments. False with the message in `error`.
bool SettingsFromArgs(const Args& a, FilterSettings& s, std::string& error) {
  // The number found here decides the filter for the rest of the call. Letter case doesn't matter:
  // "blur" finds Blur.
  const int32_t kind = FindFilterKind(a.Text("name"));
  s = FilterSettings::ForKind(kind);
  // The kind is put in front so that the text is read for the right filter: for Invert, kind 4,
  // "a=5" is read as "kind=4 a=5".
  if (a.Given("settings")) {
    // The filter is the one `name` says; a kind= in the text is not needed.
    if (!FilterSettingsFromText("kind=" + std::to_string(kind) + " " + a.Text("settings"), s)) {
      error = "Those settings couldn't be read.";
      return false;
    }
    // A kind= inside the text may have replaced the one put in front, so the kind is set back.
    // With name=Sepia and "kind=29 a=3", the filter stays Sepia while a=3 is kept.
    s.kind = kind;
  }
  // Only arguments that were given are copied. Without the checks, a missing one would wipe out
  // the kind's default or the value from the settings text.
  if (a.Given("a")) s.a = float(a.Number("a"));
  if (a.Given("b")) s.b = float(a.Number("b"));
  if (a.Given("c")) s.c = float(a.Number("c"));
  if (a.Given("n")) s.n = a.Int("n");
  if (a.Given("colour")) s.colour = a.Int("colour");
  if (a.Given("dx")) s.dx = a.Int("dx");
  if (a.Given("dy")) s.dy = a.Int("dy");
  if (a.Given("flag")) s.flag = a.Text("flag") == "true";
  if (a.Given("dither")) {
    const std::string& d = a.Text("dither");
    // The numbers are the positions in the choice list of FilterApplyParams, with "None" as 0, so
    // the two must be changed together.
    s.dither = d == "Ordered" ? 1 : d == "Floyd-Steinberg" ? 2 : d == "Atkinson" ? 3 : 0;
  }
  // The argument is a percentage and the setting a fraction: mix=25 becomes 0.25.
  if (a.Given("mix")) s.mix = float(a.Number("mix") / 100);
  // A settings text is not the user's choice of file: its look-up table is
  // read only from the look-up-table folder or a file the user chose.
  if (!s.lut.empty() && s.lutdata.empty()) {
    std::string lutError;
    // Reached for whichever filter ends up with a path but no table data. A refusal ends the
    // command here, before the picture has been touched.
    if (!LoadRequestedCubeFile(s.lut, s, lutError)) {
      error = lutError;
      return false;
    }
  }
  return true;
}

// Filters the colours of set 0 and leaves the layers' pixels alone. It suits only filters that
// work colour by colour, since a palette has no neighbouring pixels for something like a blur to
// read.
Result ApplyToPalette(const DocAccess& access, Document& doc, const FilterSettings& s, const std::string& name) {
  if (doc.IsTrueColour()) return Result::Fail("A true-colour picture has no palette to adjust: use to=pixels.");
  if (!FilterIsColourOnly(s.kind)) return Result::Fail(name + " works on pixels, not the palette.");
  // A copy, because the old colours are needed after the palette has been overwritten: they become
  // the undo action's list.
  const std::vector<Rgb> old = doc.PaletteColours(0);
  const SystemProfile system = doc.system;
  const std::vector<Rgb> now = FilterPaletteColours(old, s, doc.seeThrough,
                                                    [&system](Rgb c) { return SnapToSystemColour(system, c); });
  size_t count = 0;
  // Compares the colours after they have been through the filter and the snapping to the system's
  // colours, so a small change that snaps back to the old colour isn't counted. It relies on the
  // filtered list being at least as long as the old one.
  for (size_t i = 0; i < old.size(); ++i) count += !(old[i] == now[i]);
  // Leaves before anything is written, so a filter without effect adds no undo step and doesn't
  // mark the picture as changed.
  if (count == 0) return Result::Ok(name + ": nothing to change.");
  // WritePaletteColours only builds an action; the second pair of brackets runs it at once. The
  // step pushed next holds two more such actions, the old list for undo and the new one for redo.
  WritePaletteColours(doc, 0, now)();
  access.undo()->Push(name, WritePaletteColours(doc, 0, old), WritePaletteColours(doc, 0, now));
  doc.changed = true;
  if (access.changed) access.changed();
  return Result::Ok(name + ": " + std::to_string(count) + " palette colours changed.");
}

// The buffers an apply works in, kept from one apply to the next (commands
// run on the main thread only), so that a big picture's apply asks for no
// fresh memory: the filtered colours (after a change, the layer's old
// plane), the colour numbers a true-colour picture lacks, and the engine's
// colour numbers.
struct ApplyBuffers {
  std::vector<uint32_t> colours;
  std::vector<uint8_t> zeros;
  std::vector<uint8_t> numbers;
};

// Built on first use and kept until the program ends. As there is just one set, an apply must be
// finished with the buffers before another begins.
ApplyBuffers& Buffers() {
  static ApplyBuffers buffers;
  return buffers;
}

// `to` becomes a copy of `from`, copied on every thread (new room on large
// pages, faulted in on every thread).
void CopyPlane(const std::vector<uint32_t>& from, std::vector<uint32_t>& to) {
  // The full size has to be in place before the threads start, since they write straight into
  // their own stretches of `to` and none of them may make it grow.
  SizeBuffer(to, from.size());
  constexpr int kPiece = 1 << 16;
  // The number of pieces is rounded up so that a short last piece is copied too: 100000 pixels
  // make 2 pieces of up to 65536, and the second is cut to end at 100000. The pieces don't
  // overlap, so no lock is needed.
  ParallelFor(int((from.size() + kPiece - 1) / kPiece), 8, [&](int first, int last) {
    const size_t a = size_t(first) * kPiece, b = std::min(from.size(), size_t(last) * kPiece);
    std::copy(from.begin() + ptrdiff_t(a), from.begin() + ptrdiff_t(b), to.begin() + ptrdiff_t(a));
  });
}

// Describes the layer to the engine by pointers, lets it write the result into the shared buffers,
// and then hands that result to ReplaceLayerPlane. The layer stays unchanged until that last call,
// which needs the old plane to build the undo step.
Result ApplyToPixels(const DocAccess& access, Document& doc, const FilterSettings& s, const std::string& name) {
  // The pointer is used without a check, so a picture with no active layer must have been turned
  // away before this point.
  Layer& layer = *doc.ActiveLayer();
  const bool trueColour = doc.IsTrueColour();
  if (trueColour && FilterIsColourNumbersOnly(s.kind))
    return Result::Fail(name + " works on colour numbers: it needs a palette picture.");
  ApplyBuffers& buffers = Buffers();
  FilterImage image;
  image.width = doc.width;
  image.height = doc.height;
  if (!AbsentNumbers(layer.pixels, doc.PixelCount())) {
    image.pixels = &layer.pixels;
  } else {
    // The buffer may still hold the size of an earlier picture, so it is sized and cleared on
    // every use.
    buffers.zeros.assign(doc.PixelCount(), 0);
    image.pixels = &buffers.zeros;
  }
  // Laid out flat as red, green, blue, so colour number n starts at index 3 * n.
  for (const Rgb& c : doc.PaletteColours(0)) image.palette.insert(image.palette.end(), {c.r, c.g, c.b});
  image.transparent = doc.seeThrough;
  // Declared outside the `if` below because `image` keeps only its address, which must stay valid
  // until the filter has run.
  FilterSelection area;
  const Selection* sel = access.selection ? access.selection() : nullptr;
  // A selection with empty bounds is treated like none at all, so the filter then covers the whole
  // layer.
  if (sel && !sel->bounds.Empty()) {
    area.bounds = sel->bounds;
    area.mask = &sel->mask;
    image.selection = &area;
  }
  // The result becomes the layer's plane in one undo step of the 64 x 64
  // tiles it changed (a stroke's step); a layer without a plane of the
  // picture's size has nothing to change.
  UndoStack& undo = *access.undo();
  size_t count = 0;
  bool replaced = false;
  if (trueColour) {
    image.rgba = &layer.rgba;
    // The engine gets the untouched layer through `image.rgba` and this copy to write in, so the
    // original is still there to be compared and kept for undo.
    CopyPlane(layer.rgba, buffers.colours);
    ApplyFilterImpl(image, s, buffers.numbers, &buffers.colours);
    replaced = ReplaceLayerPlane(doc, undo, name, buffers.colours, count);
  } else {
    ApplyFilterImpl(image, s, buffers.numbers);
    replaced = ReplaceLayerPlane(doc, undo, name, buffers.numbers, count);
  }
  // Both tests are needed: the plane may not have been replaced at all, or no pixel may have come
  // out different. Neither case calls `changed`.
  if (!replaced || count == 0) return Result::Ok(name + ": nothing to change.");
  if (access.changed) access.changed();
  return Result::Ok(name + ": " + std::to_string(count) + " pixels changed.");
}

}  // namespace

// Reads the settings completely before choosing a route, so bad settings fail without a trace in
// the picture. The document is used without a null check, which means the command may run only
// when one is open.
Result FilterApply(const DocAccess& access, const Args& a) {
  Document& doc = *access.document();
  FilterSettings s;
  std::string error;
  if (!SettingsFromArgs(a, s, error)) return Result::Fail(error);
  // Taken from the kind and not from the argument, so name=blur still answers, and labels its undo
  // step, as "Blur".
  const std::string name = FilterName(s.kind);
  if (a.Text("to") == "palette") return ApplyToPalette(access, doc, s, name);
  return ApplyToPixels(access, doc, s, name);
}

// Needs no DocAccess, which is why the list can be asked for with no picture open.
Result InfoFilters() {
  std::string text;
  for (int32_t k = 0; k < kFilterKindCount; ++k) {
    if (k) text += '\n';
    text += FilterName(k);
    text += ": ";
    text += kFilterHelp[k];
  }
  return Result::Ok(text);
}

std::vector<Param> FilterApplyParams() {
  std::vector<std::string> names;
  // The choices come from the engine's own names in kind order, so a new kind appears here by
  // itself but still needs its line in kFilterHelp. The parameters a, b, c and n carry no limits,
  // because their ranges differ between filters: `a` is a radius of 0.5 to 16 for Blur but -100 to
  // 100 for brightness.
  for (int32_t k = 0; k < kFilterKindCount; ++k) names.emplace_back(FilterName(k));
  return {
      MakeParam("name", ParamType::Choice, "Which filter (info.filters lists them with what a, b, c, n... mean for each).",
                "", true, kNoMin, kNoMax, names),
      Param("a", ParamType::Number, "The filter's first setting (see info.filters)."),
      Param("b", ParamType::Number, "Its second setting."),
      Param("c", ParamType::Number, "Its third setting."),
      Param("n", ParamType::WholeNumber, "Its whole-number setting (levels, size, radius...)."),
      Param("colour", ParamType::WholeNumber, "A colour number it uses (outline, shadow).", "", false, 0, 255),
      Param("dx", ParamType::WholeNumber, "Shadow offset across."),
      Param("dy", ParamType::WholeNumber, "Shadow offset down."),
      Param("flag", ParamType::TrueOrFalse, "Its on/off setting (see info.filters)."),
      MakeParam("dither", ParamType::Choice, "Palette pictures: how the result is fitted back to the palette.", "",
                false, kNoMin, kNoMax, {"None", "Ordered", "Floyd-Steinberg", "Atkinson"}),
      Param("mix", ParamType::Number, "How much of the result: 0 none to 100 all.", "100", false, 0, 100),
      MakeParam("to", ParamType::Choice,
                "Colour adjustments on a palette picture: change the pixels (fitted back), or just the palette's "
                "colours.",
                "pixels", false, kNoMin, kNoMax, {"pixels", "palette"}),
      Param("settings", ParamType::Text,
            "Everything at once as the Image menu's recipes save it (overrides the rest). The filter is the one "
            "name gives: a kind= in it is not needed."),
  };
}

}  // namespace qrl::cmd
