// The picture-kind commands (the user's machine profiles are loaded in
// app/machines/user_systems.cpp; the bodies are in app/machines/machine_fitting.cpp).
#include "app/content_kind.h"
#include "app/content_kind_outputs.h"
#include "app/machines/machine_module.h"
#include "app/module.h"
#include "app/session.h"
#include "commands/command_parts.h"
#include "commands/registry.h"

namespace qrl {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// A refusal shows after the command's title, as the registry's own do.
constexpr const char* kLockTitle = "Lock the palette to its colours";
constexpr const char* kConvertTitle = "Convert true colour / palette";

// The colours palette.lock keeps the picture in front to: none to unlock.
int32_t LockedCount(const Document& d, const Args& args) {
  // Unlocking wins over any given number of colours: 0 is the count that PaletteLock and the
  // step's title read as unlocked.
  if (!args.Bool("on")) return 0;
  // A given number is passed on as it is. Without one, the size at opening counts only while it is
  // at least 2 and no more than the present size: opened with 16 and now 20 gives 16, but opened
  // with 16 and now 12 gives 12, the whole palette.
  const int32_t count = d.PaletteSize();
  const int32_t opened = int32_t(d.openedPalette.size());
  return args.Given("colours") ? args.Int("colours") : opened >= 2 && opened <= count ? opened : count;
}

// The session and its document are read without a null test, so this must run only after the
// command's ready check has passed. LockColours answers with a reason for refusing, and an empty
// reason means the lock was made or taken off.
Result PaletteLock(MachineModule& machines, const Args& args) {
  Session* session = machines.Context().ActiveSession();
  const int32_t n = LockedCount(*session->document, args);
  const std::string reason = machines.LockColours(session, n);
  if (!reason.empty()) return Result::Fail(std::string(kLockTitle) + ": " + reason);
  return Result::Ok(n == 0 ? "Unlocked." : "Locked to " + std::to_string(n) + " colours.");
}

// The argument words become the numbers ChangePictureKind takes. A word that matches none of the
// tests falls to the last case (the opened palette for "to", no dithering for "dither"), so a
// choice added to the command's lists needs its own test here too.
Result PictureConvert(MachineModule& machines, const Args& args) {
  const std::string& to = args.Text("to");
  const int32_t kind = to == "true_colour" ? 0 : to == "palette" ? 1 : 2;
  const std::string& dither = args.Text("dither");
  const int32_t d = dither == "Ordered" ? 1 : dither == "Floyd-Steinberg" ? 2 : dither == "Atkinson" ? 3 : 0;
  Session* session = machines.Context().ActiveSession();
  const std::string reason = machines.ChangePictureKind(session, kind, d);
  if (!reason.empty()) return Result::Fail(std::string(kConvertTitle) + ": " + reason);
  // The document is read only after the change, so the message gives the new kind and the new
  // palette size.
  const Document& doc = *session->document;
  return Result::Ok(doc.IsTrueColour() ? "True colour."
                                       : "A palette of " + std::to_string(doc.PaletteSize()) + " colours.");
}

// Ready when a canvas is active and nothing is being drawn or transformed on
// it; a canvas without pixels of its own (a tile map) gets its kind's `reason`.
cmd::ReadyCheck PictureOnly(const ModuleContext& context, const char* const KindMachineSteps::*reason) {
  // The check is kept and run later, so `context` is held by reference and must outlive the
  // registered command; `reason` is a pointer to a member and is copied. The canvas check comes
  // first because the line after it dereferences the active session.
  return [&context, reason] {
    if (std::string why = context.ReadyCheck(CanvasNeed::Picture); !why.empty()) return why;
    return MachineRefusal(*context.ActiveSession(), reason);
  };
}

}  // namespace

// The handlers keep `this`, so the module has to live as long as its commands can be run.
void MachineModule::RegisterPictureKindCommands() {
  cmd::Registry& registry = context_.Registry();
  registry.Add(cmd::MakeCommand(
      "palette.lock", kLockTitle,
      "Locks the palette of the picture in front to the colours it was opened with (or a given number): colours can "
      "be changed but none added, pixels in any later colours become the nearest of them, and a true-colour picture "
      "paints in them and converts back to them. One undo step.",
      {MakeParam("on", ParamType::TrueOrFalse, "Lock (true) or unlock (false).", "true", false, cmd::kNoMin,
                 cmd::kNoMax, {}),
       MakeParam("colours", ParamType::WholeNumber,
                 "How many colours to keep to (left out: the colours the file was opened with, or all it has now).",
                 "", false, 2, 256, {})},
      [this](const Args& args) { return PaletteLock(*this, args); },
      PictureOnly(context_, &KindMachineSteps::noPalette)));

  registry.Add(cmd::MakeCommand(
      "picture.convert", kConvertTitle,
      "Changes the picture in front between true colour and a palette, as one undo step: as the Image menu's Machines "
      "section does. opened_palette keeps it to the colours of the file as it was opened.",
      {MakeParam("to", ParamType::Choice,
                 "true_colour (24-bit, any colour), palette (the colours used, merged to the machine's number), or "
                 "opened_palette (every pixel one of the colours of the palette the picture was opened with, in its "
                 "order).",
                 "", true, cmd::kNoMin, cmd::kNoMax, {"true_colour", "palette", "opened_palette"}),
       MakeParam("dither", ParamType::Choice, "opened_palette: how colours between the palette's are made.", "None",
                 false, cmd::kNoMin, cmd::kNoMax, {"None", "Ordered", "Floyd-Steinberg", "Atkinson"})},
      [this](const Args& args) { return PictureConvert(*this, args); },
      PictureOnly(context_, &KindMachineSteps::noPixels)));

  // Both change the whole picture; the registry makes their step and puts the
  // picture back when a conversion fails halfway.
  cmd::WholePictureStep(registry, "palette.lock", [this](const Args& args) {
    // The title uses the same LockedCount as the command, so the name of the undo step agrees with
    // what is done. Unlike PaletteLock it tests for a missing canvas itself, and then reads as an
    // unlock.
    const Session* session = context_.ActiveSession();
    return session && session->document && LockedCount(*session->document, args) > 0 ? "Lock the palette"
                                                                                      : "Unlock the palette";
  });
  // The last title covers every word but the first two, as the last kind in PictureConvert does.
  cmd::WholePictureStep(registry, "picture.convert", [](const Args& args) {
    const std::string& to = args.Text("to");
    return to == "true_colour" ? "Convert to true colour"
           : to == "palette"   ? "Convert to a palette"
                               : "Convert to the opened palette";
  });
}

}  // namespace qrl
