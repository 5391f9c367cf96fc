// The undo steps made by what a change changes. See app/undo_scopes.h.
#include "app/undo_scopes.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "app/session.h"

namespace qrl {

namespace {

// Wraps a change in one undo step: a keeper registered for the scope saves the state beforehand,
// and its push records the step afterwards. Begin splits this in two, handing back a function to
// call with the result, while Around and AroundIf run the change themselves. Steps under way are
// listed in open_, which lets a nested change join an outer step that holds its scope. Sessions
// are matched by pointer alone, so one closed during the change can still be looked up.
bool IsOpen(const UndoScopes::Sessions& sessions, const Session* session) {
  return std::any_of(sessions.begin(), sessions.end(), [session](const auto& s) { return s.get() == session; });
}

}  // namespace

// Document does not hold Selection, for example, so a selection change inside a Document step is
// kept as a step of its own.
bool UndoScopeHolds(cmd::UndoScope outer, cmd::UndoScope inner) {
  if (outer == cmd::UndoScope::MapLayers && inner == cmd::UndoScope::MapLayerProperties) return true;
  return outer == inner || (outer == cmd::UndoScope::Document &&
                            (inner == cmd::UndoScope::TileSetTables || inner == cmd::UndoScope::FrameTiming ||
                             inner == cmd::UndoScope::Copper || inner == cmd::UndoScope::Sprites ||
                             inner == cmd::UndoScope::LayerSettings || inner == cmd::UndoScope::LayerFrameOrder ||
                             inner == cmd::UndoScope::LayersAdded || inner == cmd::UndoScope::FramesAdded ||
                             inner == cmd::UndoScope::ActiveLayerTakenOut ||
                             inner == cmd::UndoScope::CurrentFrameTakenOut || inner == cmd::UndoScope::DocProperties ||
                             inner == cmd::UndoScope::Adjustments || inner == cmd::UndoScope::LayerObjects));
}

void UndoScopes::Add(cmd::UndoScope scope, UndoKeeper keep) { keepers_[scope] = std::move(keep); }

// An empty result means no step was opened and nothing needs closing. Each successful call must be
// matched by one Close.
KeptForUndo UndoScopes::Keep(cmd::UndoScope scope, Session* target) {
  auto found = keepers_.find(scope);
  if (found == keepers_.end() || !found->second) return {};
  KeptForUndo kept = found->second(target);
  if (!kept.session || !kept.push) return {};
  open_.push_back({scope, kept.session});
  return kept;
}

void UndoScopes::Close(const Session* session, cmd::UndoScope scope) {
  // The search runs from the newest entry, so nested steps of the same kind close innermost first.
  for (auto it = open_.rbegin(); it != open_.rend(); ++it)
    if (it->session == session && it->scope == scope) {
      // erase takes a forward iterator, and base() points one past the element, hence the next().
      // With three entries and `it` on the last, next(it).base() is index 2.
      open_.erase(std::next(it).base());
      return;
    }
}

cmd::Registry::UndoFinish UndoScopes::Begin(const Sessions& sessions, cmd::UndoScope scope, const std::string& label,
                                            const std::string& mergeKey) {
  KeptForUndo kept = Keep(scope, nullptr);
  if (!kept.session) return {};
  // The returned function holds `this` and `sessions` by reference, so both must outlive it.
  return [this, &sessions, scope, kept = std::move(kept), label, mergeKey](const cmd::Result& result) {
    // Closing comes before the session test, so the entry leaves open_ even when the session is
    // gone.
    Close(kept.session, scope);
    if (!IsOpen(sessions, kept.session)) return;
    if (result.ok)
      kept.push(label, mergeKey);
    else if (kept.putBack)
      kept.putBack();
  };
}

bool UndoScopes::Around(const Sessions& sessions, cmd::UndoScope scope, Session* target, const std::string& label,
                        const std::string& mergeKey, const std::function<void()>& change) {
  return AroundIf(sessions, scope, target, label, mergeKey, [&change] {
    change();
    return true;
  });
}

bool UndoScopes::AroundIf(const Sessions& sessions, cmd::UndoScope scope, Session* target, const std::string& label,
                          const std::string& mergeKey, const std::function<bool()>& change) {
  // Without a target, an open step of any session counts.
  const bool held = std::any_of(open_.begin(), open_.end(), [&](const Open& open) {
    return (!target || open.session == target) && UndoScopeHolds(open.scope, scope);
  });
  if (held) {
    change();
    // False means that no step was recorded here, not that nothing changed.
    return false;
  }
  KeptForUndo kept = Keep(scope, target);
  // With nothing to keep the state, the change still runs, but without an undo step.
  if (!kept.session) {
    change();
    return false;
  }
  // The step closes however the change ends.
  struct Closer {
    UndoScopes& scopes;
    const Session* session;
    cmd::UndoScope scope;
    ~Closer() { scopes.Close(session, scope); }
  };
  bool changed = false;
  {
    // The inner block ends before the push, so the step is already off open_ by then, also when
    // the change throws.
    Closer closer{*this, kept.session, scope};
    changed = change();
  }
  // If the change reports false, the kept state is simply dropped; putBack is not called.
  return changed && IsOpen(sessions, kept.session) && kept.push(label, mergeKey);
}

}  // namespace qrl
