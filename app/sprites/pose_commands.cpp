// The Sprites window's commands, which its buttons run with its present
// choices: cels added from a grid, the frames or the selection, or removed;
// and the joined sprite's poses: split cels into hardware pieces, a new or
// deleted pose, a piece added, removed or flipped, and a pose shown in an
// animation step. Each names what it acts on (left out: what the window has
// chosen), becomes the window's choice, and is one undo step under the
// button's label.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_invoke.h"
#include "app/module.h"
#include "app/session.h"
#include "app/sprites/joined_sprites.h"
#include "app/sprites/nine_patch_cels.h"
#include "app/sprites/sprite_module.h"
#include "app/sprites/sprite_window_edits.h"
#include "commands/command_parts.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "retro/sprite_pixels.h"

namespace qrl {

namespace {

using cmd::WholeParam;
using cmd::Args;
using cmd::Result;

// Only exactly 1 takes the singular: 0 gives "0 cels", 1 gives "1 cel".
std::string PoseCount(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The sprite the call names (or the chosen one), made the chosen one; null
// with the refusal in `error`.
Sprite* NamedSprite(SpriteModule& sprites, const Args& args, std::string& error) {
  // Without a session or document the count is 0, so a sprite number given in the call is refused
  // by ChooseIndex instead of reaching a missing picture.
  const Session* session = sprites.Context().ActiveSession();
  const size_t count = session && session->document ? session->document->sprites.sprites.size() : 0;
  // chosenSprite is written only if the number is in range. A refused call leaves the window's
  // choice as it was.
  error = ChooseIndex(args, "sprite", count, "sprite", "sprites", "The picture", sprites.edits.chosenSprite);
  if (!error.empty()) return nullptr;
  Sprite* sprite = sprites.ChosenSprite();
  // Reached when the call left the sprite out and there is no chosen one to fall back on;
  // ChooseIndex accepts a missing argument without looking at the count.
  if (!sprite) error = "The picture in front has no sprites.";
  return sprite;
}

// The sprite and its pose, both made the chosen ones.
Sprite* NamedPose(SpriteModule& sprites, const Args& args, std::string& error) {
  // The sprite has to be settled first, because the pose number is checked against that sprite's
  // poses. If the pose is then refused, the new sprite choice stays.
  Sprite* sprite = NamedSprite(sprites, args, error);
  if (!sprite) return nullptr;
  error = ChooseIndex(args, "pose", sprite->poses.size(), "pose", "poses", sprite->name, sprites.edits.chosenPose);
  // A left-out pose passes ChooseIndex unchecked, and chosenPose may stem from another sprite. The
  // cast turns a negative number into a huge one, so this one test covers both ends, and callers
  // may index poses with chosenPose once they get a sprite back.
  if (error.empty() && size_t(sprites.edits.chosenPose) >= sprite->poses.size())
    error = sprite->name + " has no poses yet.";
  return error.empty() ? sprite : nullptr;
}

// Settles the cels first, then the piece settings, and hands both to SplitCelsIntoPoses. That
// order means a refused cel number leaves the window's piece settings untouched.
Result PoseSplit(SpriteModule& sprites, const Args& args) {
  std::string error;
  Sprite* sprite = NamedSprite(sprites, args, error);
  if (!sprite) return Result::Fail(error);
  SpriteEditState& state = sprites.edits;
  std::vector<int32_t> cels;
  // With "shown" the sprite's animations decide the cels, and a `cel` argument is not looked at.
  if (args.Text("cels") == "shown") {
    cels = CelsShownWithoutPose(*sprite);
  } else {
    // A local copy, so splitting another cel doesn't move the window's chosen cel. The clamp
    // brings a leftover choice into range: 7 in a sprite of 3 cels becomes 2. The inner max keeps
    // the upper bound from falling to -1 when there are no cels, which clamp doesn't allow.
    int32_t cel = std::clamp<int32_t>(state.chosenCel, 0, std::max<int32_t>(0, int32_t(sprite->cels.size()) - 1));
    if (std::string fault = ChooseIndex(args, "cel", sprite->cels.size(), "cel", "cels", sprite->name, cel); !fault.empty())
      return Result::Fail(fault);
    cels = {cel};
  }
  // Settings given here are kept in the window's state, and ones left out are taken from it. That
  // is what "as last time" in the parameter help means, so a split of 8 x 16 is repeated by a
  // later call without sizes.
  if (args.Given("piece_w")) state.pieceWidth = args.Int("piece_w");
  if (args.Given("piece_h")) state.pieceHeight = args.Int("piece_h");
  if (args.Given("skip_empty")) state.skipEmptyPieces = args.Bool("skip_empty");
  if (args.Given("reuse")) state.reuseMirrored = args.Bool("reuse");
  PieceSplitSettings options;
  options.pieceW = state.pieceWidth;
  options.pieceH = state.pieceHeight;
  options.skipEmpty = state.skipEmptyPieces;
  options.reuse = state.reuseMirrored;
  // The session is used without a null check here because the ready check in RegisterPoseCommands
  // has to pass before the handler runs.
  const ModuleContext& context = sprites.Context();
  sprites.SplitCelsIntoPoses(cels, options, *context.ActiveSession()->document,
                             context.ViewLayerMask(context.ActiveView()));
  return Result::Ok();
}

// The sprite pointer is only tested, not kept: NamedSprite has already made the sprite the chosen
// one, and NewPose takes no argument and works from that choice.
Result PoseNew(SpriteModule& sprites, const Args& args) {
  std::string error;
  if (!NamedSprite(sprites, args, error)) return Result::Fail(error);
  sprites.NewPose();
  return Result::Ok();
}

// As with a new pose, the arguments act through the window's choices. NamedPose must succeed
// first, or the delete would fall on whatever pose was chosen before.
Result PoseDelete(SpriteModule& sprites, const Args& args) {
  std::string error;
  if (!NamedPose(sprites, args, error)) return Result::Fail(error);
  sprites.DeleteChosenPose();
  return Result::Ok();
}

Result PoseAddPiece(SpriteModule& sprites, const Args& args) {
  std::string error;
  Sprite* sprite = NamedPose(sprites, args, error);
  if (!sprite) return Result::Fail(error);
  // Unlike in PoseSplit the number goes straight into chosenCel, because AddChosenCelAsPiece takes
  // the cel from there.
  if (std::string fault = ChooseIndex(args, "cel", sprite->cels.size(), "cel", "cels", sprite->name,
                                 sprites.edits.chosenCel);
      !fault.empty())
    return Result::Fail(fault);
  sprites.AddChosenCelAsPiece();
  return Result::Ok();
}

// The sprite, its pose and the pose's piece `piece` names, all checked.
Sprite* NamedPiece(SpriteModule& sprites, const Args& args, int32_t& piece, std::string& error) {
  Sprite* sprite = NamedPose(sprites, args, error);
  if (!sprite) return nullptr;
  const size_t pieces = sprite->poses[size_t(sprites.edits.chosenPose)].pieces.size();
  // The window keeps no chosen piece, so the number goes back through `piece` and the 0 is only a
  // starting value. The commands using this require the argument, so ChooseIndex checks it each
  // time: a pose without pieces refuses even 0, with "The pose has 0 pieces."
  piece = 0;
  error = ChooseIndex(args, "piece", pieces, "piece", "pieces", "The pose", piece);
  return error.empty() ? sprite : nullptr;
}

Result PoseRemovePiece(SpriteModule& sprites, const Args& args) {
  std::string error;
  int32_t piece = 0;
  if (!NamedPiece(sprites, args, piece, error)) return Result::Fail(error);
  sprites.RemovePiece(piece);
  return Result::Ok();
}

Result PoseFlipPiece(SpriteModule& sprites, const Args& args) {
  std::string error;
  int32_t piece = 0;
  if (!NamedPiece(sprites, args, piece, error)) return Result::Fail(error);
  // Any axis but y counts as across. `on` is the state wanted, not a toggle, so running the same
  // recorded line twice leaves the piece as it was after the first run.
  sprites.FlipPiece(piece, args.Text("axis") != "y", args.Bool("on"));
  return Result::Ok();
}

// Narrows down in a fixed order: sprite, pose, animation, step. Each count comes from the item
// settled before it, so the checks can't be reordered. Choices accepted before a refusal stay
// made.
Result PoseShow(SpriteModule& sprites, const Args& args) {
  std::string error;
  Sprite* sprite = NamedPose(sprites, args, error);
  if (!sprite) return Result::Fail(error);
  SpriteEditState& state = sprites.edits;
  if (std::string fault = ChooseIndex(args, "animation", sprite->animations.size(), "animation", "animations",
                                 sprite->name, state.chosenAnimation);
      !fault.empty())
    return Result::Fail(fault);
  // Needed although ChooseIndex ran: it doesn't check an argument that was left out, and
  // chosenAnimation may be negative or left from a sprite with more animations. The next line
  // indexes with it.
  if (state.chosenAnimation < 0 || size_t(state.chosenAnimation) >= sprite->animations.size())
    return Result::Fail(sprite->name + " has no animations.");
  const size_t steps = sprite->animations[size_t(state.chosenAnimation)].steps.size();
  if (std::string fault = ChooseIndex(args, "step", steps, "step", "steps", "The animation", state.chosenStep);
      !fault.empty())
    return Result::Fail(fault);
  // The same for the step: a choice of 4 left from a longer animation must not reach one of 2
  // steps.
  if (state.chosenStep < 0 || size_t(state.chosenStep) >= steps) return Result::Fail("The animation has no steps.");
  sprites.ShowChosenPose();
  return Result::Ok();
}

// sprite.cels_add: the Sprites window's "Add from grid" (its cel size and
// "Skip empty" given here become the window's), "Add each frame" and "Add
// the selection".
Result CelsAdd(SpriteModule& sprites, const Args& args) {
  std::string error;
  if (!NamedSprite(sprites, args, error)) return Result::Fail(error);
  const std::string from = args.Text("from");
  if (from == "selection") {
    // Asked beforehand so the call can be refused with a reason; AddSelectionCel itself returns
    // nothing that is looked at here.
    if (!CanAddSelectionCel(sprites)) return Result::Fail("The picture in front has no selection.");
    AddSelectionCel(sprites);
  } else if (from == "frames") {
    AddFrameCels(sprites);
  } else {
    // The default, "grid". AddGridCels is given only the module, so sizes from the call have to be
    // stored in the window's state before it runs.
    SpriteEditState& state = sprites.edits;
    if (args.Given("cel_w")) state.gridCelWidth = args.Int("cel_w");
    if (args.Given("cel_h")) state.gridCelHeight = args.Int("cel_h");
    if (args.Given("skip_empty")) state.skipEmptyGridCells = args.Bool("skip_empty");
    AddGridCels(sprites);
  }
  return Result::Ok();
}

// The sprite and its cel the call names (or the chosen ones), made the
// chosen ones; null with the refusal in `error` (no cels, or none of that
// number).
Sprite* NamedCel(SpriteModule& sprites, const Args& args, std::string& error) {
  Sprite* sprite = NamedSprite(sprites, args, error);
  if (!sprite) return nullptr;
  // Must come before ChooseIndex, which would let a left-out cel number through even for a sprite
  // with no cels. Callers rely on at least one cel being there when they get a sprite back.
  if (sprite->cels.empty()) {
    error = sprite->name + " has no cels.";
    return nullptr;
  }
  error = ChooseIndex(args, "cel", sprite->cels.size(), "cel", "cels", sprite->name, sprites.edits.chosenCel);
  return error.empty() ? sprite : nullptr;
}

// sprite.cel_remove: the window's "Remove cel".
Result CelRemove(SpriteModule& sprites, const Args& args) {
  std::string error;
  // Makes the named cel the chosen one, which is the cel RemoveChosenCel takes away.
  if (!NamedCel(sprites, args, error)) return Result::Fail(error);
  RemoveChosenCel(sprites);
  return Result::Ok();
}

// The Sprites window's fields of a sprite: its name and its origin.
Result SetSpriteFields(SpriteModule& sprites, const Args& args) {
  std::string error;
  Sprite* sprite = NamedSprite(sprites, args, error);
  if (!sprite) return Result::Fail(error);
  // The fields are changed on a copy that replaces the sprite in one go, so the document's sprite
  // is touched only after all the arguments have been read.
  Sprite changed = *sprite;
  if (args.Given("name")) changed.name = args.Text("name");
  if (args.Given("origin_x")) changed.originX = args.Int("origin_x");
  if (args.Given("origin_y")) changed.originY = args.Int("origin_y");
  *sprite = std::move(changed);
  // The fields are written directly rather than through a method of the module, so the head is
  // marked as changed by hand.
  sprites.Context().ActiveSession()->Head().changed = true;
  return Result::Ok();
}

// A pose's piece as its row edits it: the cel it shows and its place.
Result SetPieceFields(SpriteModule& sprites, const Args& args) {
  std::string error;
  int32_t piece = 0;
  Sprite* sprite = NamedPiece(sprites, args, piece, error);
  if (!sprite) return Result::Fail(error);
  // A reference into the pose's vector, good only while no piece is added or removed; nothing
  // below does either.
  PosePiece& p = sprite->poses[size_t(sprites.edits.chosenPose)].pieces[size_t(piece)];
  // Checked before the first write, so a refused call changes none of the three fields. With 3
  // cels, cel 3 is refused with "Hero has 3 cels." for a sprite named Hero. The window's chosen
  // cel plays no part: left out, the piece keeps the cel it has.
  if (args.Given("cel") && size_t(args.Int("cel")) >= sprite->cels.size())
    return Result::Fail(sprite->name + " has " + PoseCount(sprite->cels.size(), "cel", "cels") + ".");
  if (args.Given("cel")) p.cel = args.Int("cel");
  if (args.Given("x")) p.x = args.Int("x");
  if (args.Given("y")) p.y = args.Int("y");
  sprites.Context().ActiveSession()->Head().changed = true;
  return Result::Ok();
}

// The joined section's name field of a pose.
Result PoseRename(SpriteModule& sprites, const Args& args) {
  std::string error;
  Sprite* sprite = NamedPose(sprites, args, error);
  if (!sprite) return Result::Fail(error);
  // Read without asking whether it was given, because the command declares the name as required.
  // The index is in range once NamedPose has returned a sprite.
  sprite->poses[size_t(sprites.edits.chosenPose)].name = args.Text("name");
  sprites.Context().ActiveSession()->Head().changed = true;
  return Result::Ok();
}

// A 9-patch cel's borders, kept inside its whole size.
Result NineBorders(SpriteModule& sprites, const Args& args) {
  std::string error;
  Sprite* sprite = NamedCel(sprites, args, error);
  if (!sprite) return Result::Fail(error);
  // NamedCel checks only a number the call gives, so a choice left from a longer sprite is
  // clamped: 9 in a sprite of 4 cels becomes 3. The sprite has at least one cel here, so the upper
  // bound can't be negative.
  Cel& cel = sprite->cels[size_t(std::clamp<int32_t>(sprites.edits.chosenCel, 0, int32_t(sprite->cels.size()) - 1))];
  if (!cel.IsNinePatch()) return Result::Fail("That cel isn't a 9-patch.");
  // Borders left out are passed as they stand, because the four are fitted together and a new one
  // can shrink its partner. On a cel 24 wide with 4 and 4, a left of 22 leaves the right only 2.
  SetNineBorders(cel, args.Given("left") ? args.Int("left") : cel.nineLeft,
                 args.Given("top") ? args.Int("top") : cel.nineTop,
                 args.Given("right") ? args.Int("right") : cel.nineRight,
                 args.Given("bottom") ? args.Int("bottom") : cel.nineBottom);
  sprites.Context().ActiveSession()->Head().changed = true;
  return Result::Ok();
}

// The 9-patch section's "The same for every cel": the cel's borders on every cel.
Result NineBordersToAll(SpriteModule& sprites, const Args& args) {
  std::string error;
  Sprite* sprite = NamedCel(sprites, args, error);
  if (!sprite) return Result::Fail(error);
  // Writes the borders into the sprite and nothing more; the undo step comes from the ScopeStep
  // set for this command during registration.
  CopyNineBordersToAll(*sprite, sprites.edits.chosenCel);
  return Result::Ok();
}

// Its "Save as Android .9.png...": the cel with the 1-pixel border marking
// where it stretches, written to `path`.
Result SaveNinePatch(SpriteModule& sprites, const Args& args) {
  std::string error;
  Sprite* sprite = NamedCel(sprites, args, error);
  if (!sprite) return Result::Fail(error);
  const std::filesystem::path file = PathFromUtf8(args.Text("path"));
  // An empty string means the file was written; otherwise it is the reason it wasn't.
  error = sprites.SaveCelAsNinePatch(sprite->cels[size_t(sprites.edits.chosenCel)], file);
  if (!error.empty()) {
    // The reason begins in lower case so that it can follow a prefix, as in "there's no picture
    // open."; here it stands alone and gets a capital. The cast matters because toupper is
    // undefined for a negative char.
    error[0] = char(std::toupper(static_cast<unsigned char>(error[0])));
    return Result::Fail(error);
  }
  // On the status line also when the line ran as a button's choice.
  const std::string report = NinePatchSavedReport(file);
  sprites.Context().SetStatus(report);
  return Result::Ok(report);
}

}  // namespace

// An empty result means the number was accepted or left out; in the second case `chosen` is
// neither changed nor checked, so callers that index with it must test it themselves. For a sprite
// Hero with 3 cels, 0 to 2 are stored and 3 gives "Hero has 3 cels."
std::string ChooseIndex(const Args& args, const char* name, size_t count, const char* one, const char* many,
                        const std::string& owner, int32_t& chosen) {
  if (!args.Given(name)) return {};
  const int32_t value = args.Int(name);
  // The sign is tested before the cast, and the refusal states how many there are, so the caller
  // can see the valid range.
  if (value < 0 || size_t(value) >= count) return owner + " has " + PoseCount(count, one, many) + ".";
  chosen = value;
  return {};
}

// Builds the text of a command line for the window's present sprite. emplace doesn't replace an
// existing entry, so a sprite already named in `more` wins over the chosen one.
std::string PoseLine(const std::string& name, const SpriteEditState& state, const cmd::ArgMap& more) {
  cmd::ArgMap args = more;
  args.emplace("sprite", std::to_string(state.chosenSprite));
  return cmd::FormatLine(name, args);
}

// Works in three passes: the commands are registered, the save command gets its file question, and
// the undo steps are attached by command name. The later passes refer to names from the first, so
// a renamed command must be changed in both places. The handlers capture this module, so it has to
// outlive their use by the registry.
void SpriteModule::RegisterPoseCommands() {
  using cmd::Flags;
  using cmd::Register;
  cmd::Registry& r = context_.Registry();
  // Returns the reason a command can't run, or an empty string. The context is asked first, and
  // its refusal returns before the session and document are followed on the next line.
  auto ready = [this] {
    if (std::string why = context_.ReadyCheck(CanvasNeed::PixelPicture); !why.empty()) return why;
    return context_.ActiveSession()->document->sprites.sprites.empty()
               ? std::string("the picture in front has no sprites.")
               : std::string();
  };
  // Optional and without a default on purpose: a filled-in default would count as a number to use,
  // while an absent one lets ChooseIndex keep the window's choice. The pose below works the same
  // way.
  const cmd::Param sprite = WholeParam("sprite", "The sprite's number from 0 (left out: the chosen one).", "", false,
                                       0, cmd::kNoMax);
  const cmd::Param pose =
      WholeParam("pose", "The pose's number from 0 (left out: the chosen one).", "", false, 0, cmd::kNoMax);
  // Required, unlike the sprite and pose, because there is no chosen piece to fall back on.
  const cmd::Param piece = WholeParam("piece", "The piece's number in the pose, from 0.", "", true, 0, cmd::kNoMax);
  // Only `cels` has a real default. The sizes and flags are left empty so that PoseSplit can tell
  // a value given from one to be taken over from last time.
  Register(r, "sprite.pose_split", "Split into pieces",
           "Cuts a cel of a sprite (or every cel its animations show without a pose) into hardware sprite pieces of "
           "a size, each cut a new pose that the steps showing the cel then show.",
           {sprite,
            cmd::MakeParam("cels", cmd::ParamType::Choice, "chosen: one cel; shown: every cel the animations show.",
                           "chosen", false, cmd::kNoMin, cmd::kNoMax, {"chosen", "shown"}),
            WholeParam("cel", "The cel's number from 0 (left out: the chosen one).", "", false, 0, cmd::kNoMax),
            WholeParam("piece_w", "A piece's width in pixels (left out: as last time).", "", false, 1, 256),
            WholeParam("piece_h", "A piece's height in pixels (left out: as last time).", "", false, 1, 256),
            cmd::FlagParam("skip_empty", "Leave out empty pieces (left out: as last time).", ""),
            cmd::FlagParam("reuse", "Reuse identical and mirrored pieces (left out: as last time).", "")},
           [this](const Args& a) { return PoseSplit(*this, a); }, ready, Flags::Recorded);
  Register(r, "sprite.pose_new", "New empty pose", "Adds an empty pose to a sprite and chooses it.", {sprite},
           [this](const Args& a) { return PoseNew(*this, a); }, ready, Flags::Recorded);
  Register(r, "sprite.pose_delete", "Delete pose", "Takes a pose away from a sprite.", {sprite, pose},
           [this](const Args& a) { return PoseDelete(*this, a); }, ready, Flags::Recorded);
  Register(r, "sprite.pose_add_piece", "Add piece", "Adds a cel of the sprite to a pose as a piece.",
           {sprite, pose, WholeParam("cel", "The cel's number from 0 (left out: the chosen one).", "", false, 0,
                                     cmd::kNoMax)},
           [this](const Args& a) { return PoseAddPiece(*this, a); }, ready, Flags::Recorded);
  Register(r, "sprite.pose_remove_piece", "Remove piece", "Takes a piece out of a pose.", {sprite, pose, piece},
           [this](const Args& a) { return PoseRemovePiece(*this, a); }, ready, Flags::Recorded);
  // Both remaining arguments have defaults, so a line naming just the piece mirrors it left to
  // right.
  Register(r, "sprite.pose_flip_piece", "Flip piece", "Flips a pose's piece across (x) or down (y), or back.",
           {sprite, pose, piece,
            cmd::MakeParam("axis", cmd::ParamType::Choice, "x: mirrored left to right; y: upside down.", "x", false,
                           cmd::kNoMin, cmd::kNoMax, {"x", "y"}),
            cmd::FlagParam("on", "Flipped (true) or not.", "true")},
           [this](const Args& a) { return PoseFlipPiece(*this, a); }, ready, Flags::Recorded);
  Register(r, "sprite.pose_show", "Show pose", "Makes an animation step show a pose.",
           {sprite, pose,
            WholeParam("animation", "The animation's number from 0 (left out: the chosen one).", "", false, 0,
                       cmd::kNoMax),
            WholeParam("step", "The step's number from 0 (left out: the chosen one).", "", false, 0, cmd::kNoMax)},
           [this](const Args& a) { return PoseShow(*this, a); }, ready, Flags::Recorded);
  // `from` picks the branch in CelsAdd; the sizes and the flag matter only for "grid" and are
  // ignored for frames and the selection.
  Register(r, "sprite.cels_add", "Add cels",
           "Adds cels to a sprite, as the Sprites window's buttons do: the frame in front cut on a grid of cels of a "
           "size (leaving out empty ones), one cel of each frame, or the selection.",
           {sprite,
            cmd::MakeParam("from", cmd::ParamType::Choice, "grid, frames or selection.", "grid", false, cmd::kNoMin,
                           cmd::kNoMax, {"grid", "frames", "selection"}),
            WholeParam("cel_w", "A grid cel's width (left out: as last time).", "", false, 1, 1024),
            WholeParam("cel_h", "A grid cel's height (left out: as last time).", "", false, 1, 1024),
            cmd::FlagParam("skip_empty", "Leave out empty grid cels (left out: as last time).", "")},
           [this](const Args& a) { return CelsAdd(*this, a); }, ready, Flags::Recorded);
  Register(r, "sprite.cel_remove", "Remove cel",
           "Takes a cel away from a sprite, with the pose pieces and steps that show it.",
           {sprite,
            WholeParam("cel", "The cel's number from 0 (left out: the chosen one).", "", false, 0, cmd::kNoMax)},
           [this](const Args& a) { return CelRemove(*this, a); }, ready, Flags::Recorded);
  // Shorthand for an optional whole number with limits and no default, which the setting commands
  // below need to keep apart "left out" and "given as 0".
  const auto whole = [](const char* name, const char* help, double low, double high) {
    return WholeParam(name, help, "", false, low, high);
  };
  Register(r, "sprite.set", "Change a sprite",
           "A sprite's name, or its origin (the hot spot, from each cel's top-left): the Sprites window's fields. "
           "What's left out stays as it is.",
           {sprite, cmd::MakeParam("name", cmd::ParamType::Text, "Its name.", "", false, cmd::kNoMin, cmd::kNoMax, {}),
            whole("origin_x", "The origin across.", -4096, 4096), whole("origin_y", "The origin down.", -4096, 4096)},
           [this](const Args& a) { return SetSpriteFields(*this, a); }, ready, Flags::Recorded);
  // Here `cel` is the value to set, not a choice of what to act on, so it has its own help text
  // instead of the shared "left out: the chosen one".
  Register(r, "sprite.pose_piece", "Change a piece",
           "A pose's piece: the cel it shows and its place. What's left out stays as it is.",
           {sprite, pose, piece, whole("cel", "The cel it shows, from 0.", 0, cmd::kNoMax),
            whole("x", "Across, from the pose's origin.", -1024, 1024), whole("y", "Down.", -1024, 1024)},
           [this](const Args& a) { return SetPieceFields(*this, a); }, ready, Flags::Recorded);
  Register(r, "sprite.pose_rename", "Rename pose", "Gives a pose of a sprite a name.",
           {sprite, pose,
            cmd::MakeParam("name", cmd::ParamType::Text, "Its name.", "", true, cmd::kNoMin, cmd::kNoMax, {})},
           [this](const Args& a) { return PoseRename(*this, a); }, ready, Flags::Recorded);
  Register(r, "sprite.nine_borders", "9-patch borders",
           "A 9-patch cel's borders in from each edge, pixels of the whole sprite (kept inside it). What's left out "
           "stays as it is.",
           {sprite, WholeParam("cel", "The cel's number from 0 (left out: the chosen one).", "", false, 0, cmd::kNoMax),
            whole("left", "The left border.", 0, 65535), whole("top", "The top border.", 0, 65535),
            whole("right", "The right border.", 0, 65535), whole("bottom", "The bottom border.", 0, 65535)},
           [this](const Args& a) { return NineBorders(*this, a); }, ready, Flags::Recorded);
  // Shared by the two commands that follow, which find their cel through NamedCel.
  const cmd::Param cel = WholeParam("cel", "The cel's number from 0 (left out: the chosen one).", "", false, 0,
                                    cmd::kNoMax);
  Register(r, "sprite.nine_borders_all", "9-patch borders on every cel",
           "Gives every cel of a sprite the 9-patch borders of one of its cels.", {sprite, cel},
           [this](const Args& a) { return NineBordersToAll(*this, a); }, ready, Flags::Recorded);
  // Gets no undo step below, since it writes a file and leaves the sprites as they are.
  Register(r, "sprite.save_nine_patch", "Save as an Android 9-patch",
           "Writes a cel of a sprite as an Android .9.png: the whole sprite (as before trimming) with the 1-pixel "
           "border round it that marks where it stretches and where its content goes.",
           {sprite, cel,
            cmd::MakeParam("path", cmd::ParamType::FilePath, "The .9.png file to write.", "", true, cmd::kNoMin,
                           cmd::kNoMax, {})},
           [this](const Args& a) { return SaveNinePatch(*this, a); }, ready, Flags::Recorded);
  // Runs ahead of the command when it is invoked, to fill in a missing path by asking for it. The
  // command itself requires a path, so without this a button's bare line would have nothing to
  // write to.
  if (cmd::Command* save = r.Find("sprite.save_nine_patch"))
    save->invoke = [this](cmd::ArgMap& args) {
      // A line that already names its file goes ahead without a dialog.
      if (args.count("path")) return true;
      const Sprite* chosen = ChosenSprite();
      const auto index = args.find("cel");
      // The arguments are still text at this point, so the number is parsed by hand; left out, it
      // falls back to the chosen cel as in NamedCel.
      const int32_t k = index != args.end() ? std::atoi(index->second.c_str()) : edits.chosenCel;
      // Checked here because the suggested name below is made from this cel. Going on without a
      // path leads to the command's own refusal instead of a dialog that could come to nothing.
      if (!chosen || k < 0 || size_t(k) >= chosen->cels.size()) return true;  // the command says what is wrong
      PathQuestion q;
      q.title = "Save as an Android 9-patch";
      q.types = {{"Android 9-patch (*.9.png)", "*.9.png"}};
      q.extension = "png";
      // The name is worked out now and held by value, so the question keeps no pointer to the
      // sprite or its cel.
      q.start = [name = NinePatchFileName(*chosen, chosen->cels[size_t(k)])](const cmd::ArgMap&) { return name; };
      // AskForPath returns a function, which is called at once with the arguments; its result
      // decides whether the command goes on.
      return AskForPath(context_, std::move(q))(args);
    };
  cmd::ScopeStep(r, "sprite.nine_borders_all", cmd::UndoScope::Sprites, cmd::FixedText("9-patch borders"));
  cmd::ScopeStep(r, "sprite.pose_rename", cmd::UndoScope::Sprites, cmd::FixedText("Rename pose"));
  // The label follows what was given, and the name comes first: a call with both a name and an
  // origin is undone as "Rename sprite".
  cmd::ScopeStep(r, "sprite.set", cmd::UndoScope::Sprites,
                 [](const Args& a) { return std::string(a.Given("name") ? "Rename sprite" : "Move origin"); });
  // Likewise the cel comes first: a call giving cel and x reads "Change piece", one giving only x
  // or y "Move piece".
  cmd::ScopeStep(r, "sprite.pose_piece", cmd::UndoScope::Sprites,
                 [](const Args& a) { return std::string(a.Given("cel") ? "Change piece" : "Move piece"); });
  cmd::ScopeStep(r, "sprite.nine_borders", cmd::UndoScope::Sprites, cmd::FixedText("9-patch borders"));
  // Each change of the sprites is one step of them, made by the registry.
  cmd::ScopeSteps(r, cmd::UndoScope::Sprites, {
    {"sprite.pose_split", "Split into pieces"},
    {"sprite.pose_new", "New pose"},
    {"sprite.pose_delete", "Delete pose"},
    {"sprite.pose_add_piece", "Add piece"},
    {"sprite.pose_remove_piece", "Remove piece"},
    {"sprite.pose_flip_piece", "Flip piece"},
    {"sprite.pose_show", "Show pose"},
    {"sprite.cel_remove", "Remove cel"},
  });
}

}  // namespace qrl
