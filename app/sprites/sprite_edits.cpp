// Changes to a document's sprites as undo steps: EditSprites for a change made
// at one moment, TrackSpriteEdit for a widget that edits the sprites in place
// over several frames, and ChosenSprite, which every sprite window works on.
#include <algorithm>
#include <memory>
#include <utility>

#include "app/module.h"
#include "app/picture/picture_module.h"
#include "app/session.h"
#include "app/sprites/sprite_module.h"

namespace qrl {

namespace {

// The memory a copy of the set holds, for the history's estimate.
uint64_t SpriteSetBytes(const SpriteSet& set) {
  uint64_t bytes = sizeof(SpriteSet) + set.hardware.size();
  for (const Sprite& sprite : set.sprites) {
    bytes += sizeof(Sprite) + sprite.name.size();
    for (const Cel& cel : sprite.cels)
      bytes += sizeof(Cel) + cel.name.size() + cel.outline.size() * sizeof(Cel::OutlinePoint);
    for (const Pose& pose : sprite.poses)
      bytes += sizeof(Pose) + pose.name.size() + pose.pieces.size() * sizeof(PosePiece);
    for (const Animation& animation : sprite.animations) {
      bytes += sizeof(Animation) + animation.name.size();
      for (const AnimationStep& step : animation.steps)
        bytes += sizeof(AnimationStep) + step.moves.size() * sizeof(PieceMove);
    }
  }
  return bytes;
}

// Pushes one step that puts `before` back on undo and `after` on redo, marks
// the document changed and keeps the set as the settled one.
void PushSpriteStep(SpriteEditState& state, Session& session, const std::string& label, SpriteSet before,
                    SpriteSet after) {
  const uint64_t bytes = SpriteSetBytes(before) + SpriteSetBytes(after);
  auto was = std::make_shared<const SpriteSet>(std::move(before));
  auto now = std::make_shared<const SpriteSet>(std::move(after));
  auto put = [&document = *session.document](std::shared_ptr<const SpriteSet> set) {
    return [set, &d = document]() {
      d.sprites = *set;
      d.changed = true;
    };
  };
  session.undo.Push(label, put(was), put(now), {}, bytes);
  Document& document = *session.document;
  document.changed = true;
  state.settled = {*now, session.id, document.serial, session.undo.ChangeCounter(), true};
}

bool IsSettledFor(const SpriteEditState& state, const Session& session) {
  const SpriteEditState::Settled& s = state.settled;
  return s.valid && s.session == session.id && s.serial == session.Head().serial &&
         s.changeCounter == session.undo.ChangeCounter();
}

}  // namespace

void SpriteModule::EditSprites(const std::string& label, const std::function<void(SpriteSet&)>& edit) {
  Session* session = context_.ActiveSession();
  if (!session || !session->document || !edit) return;
  SpriteSet& set = session->document->sprites;
  context_.UndoAround(cmd::UndoScope::Sprites, session, label, {}, [&set, &edit] { edit(set); });
}

KeptForUndo SpriteModule::KeepSprites(Session* session) {
  if (!session || !session->document) return {};
  const Document* document = session->document.get();
  auto before = std::make_shared<SpriteSet>(document->sprites);
  return {session, [this, session, document, before](const std::string& label, const std::string&) {
            if (session->document.get() != document || document->sprites == *before) return false;
            PushSpriteStep(edits, *session, label, std::move(*before), document->sprites);
            return true;
          }};
}

void SpriteModule::TrackSpriteEdit(const std::string& label, const std::string& line) {
  Session* session = context_.ActiveSession();
  if (!session || !session->document) return;
  SpriteEditState& state = edits;
  const TrackedWidget widget = state.lastWidget ? state.lastWidget() : TrackedWidget{};
  const SpriteSet& set = session->document->sprites;
  if (widget.activated) {
    // The settled set is the one from before the widget's first change, even
    // when that change came in this frame.
    state.snapshot = IsSettledFor(state, *session) ? state.settled.set : set;
    state.snapshotCanvas = session->id;
  } else if (!IsSettledFor(state, *session)) {
    state.settled = {set, session->id, session->Head().serial, session->undo.ChangeCounter(), true};
  }
  if (!widget.releasedAfterEdit || state.snapshotCanvas != session->id || set == state.snapshot) return;
  if (line.empty()) {
    PushSpriteStep(state, *session, label, state.snapshot, set);
    return;
  }
  session->document->sprites = state.snapshot;
  context_.RunCommandLine(line);
}

Sprite* SpriteModule::ChosenSprite() {
  Session* session = context_.ActiveSession();
  if (!session || !session->document) return nullptr;
  std::vector<Sprite>& sprites = session->document->sprites.sprites;
  if (sprites.empty()) return nullptr;
  edits.chosenSprite = std::clamp<int32_t>(edits.chosenSprite, 0, int32_t(sprites.size()) - 1);
  return &sprites[size_t(edits.chosenSprite)];
}

void SpriteModule::OpenTimeline() { picture_.timeline.open = true; }

}  // namespace qrl
