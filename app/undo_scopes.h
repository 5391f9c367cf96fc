#pragma once
// The undo steps made for a change by what it changes (cmd::UndoScope), not
// by the code that makes it: each scope is a keeper registered once, which
// keeps what the scope names before the change and gives the push made after
// it. The registry's hook uses them around a flagged command's body; a
// change reached straight (a window's own control, a tool) uses the same
// ones through Around, and leaves its step to an open step that holds it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/registry.h"

namespace qrl {

struct Session;

// What a keeper kept: the canvas whose history takes the step, and the push,
// called after the change while that canvas is open, which pushes one step
// under the name and merge key (empty: none) when anything changed (the map
// layers' scope: always, as its steps always were) and answers whether it
// did. `putBack`, when the scope has one, is called instead of the push
// after a command that failed: it puts back what was kept, so a body that
// changed part of what it meant to and then refused leaves nothing behind.
struct KeptForUndo {
  using Push = std::function<bool(const std::string& label, const std::string& mergeKey)>;
  KeptForUndo() = default;
  KeptForUndo(Session* kept, Push pushed, std::function<void()> putBackAfterFailure = {})
      : session(kept), push(std::move(pushed)), putBack(std::move(putBackAfterFailure)) {}

  Session* session = nullptr;
  Push push;
  std::function<void()> putBack;
};
// Keeps what a scope names of `target`, or of what is in front when null;
// nothing kept (no session) when there is nothing of the kind there.
using UndoKeeper = std::function<KeptForUndo(Session* target)>;

// True when a step of `outer` holds a change of `inner` on the same canvas:
// the same scope, or the whole Document round a part of it (the tile set's
// tables, the frames' timing, the copper list, the sprites, the layers'
// settings, the order of the layers and frames, the layers or frames added,
// the active layer or current frame taken out, the custom properties, the
// layers' adjustment settings, the layers' objects).
bool UndoScopeHolds(cmd::UndoScope outer, cmd::UndoScope inner);

class UndoScopes {
 public:
  using Sessions = std::vector<std::unique_ptr<Session>>;

  // The keeper of a scope (a second call replaces the first).
  void Add(cmd::UndoScope scope, UndoKeeper keep);
  bool Has(cmd::UndoScope scope) const { return keepers_.count(scope) != 0; }

  // The registry's hook for a flagged command: keeps what the scope names
  // of what is in front and gives the finish, which pushes the step after a
  // body that succeeded with the canvas still open, and after one that failed
  // puts back what was kept (KeptForUndo::putBack) and pushes nothing. Empty
  // when the scope has no keeper or there is nothing to keep.
  cmd::Registry::UndoFinish Begin(const Sessions& sessions, cmd::UndoScope scope, const std::string& label,
                                  const std::string& mergeKey);

  // A change made straight: `change` runs between the scope's keep and push
  // on `target` (null: what is in front, and then any open step of a scope
  // that holds it counts), making one step when it changed
  // something; inside an open step that holds it (UndoScopeHolds, the same
  // canvas) it only runs, the open step taking it in. True when a step was
  // pushed.
  bool Around(const Sessions& sessions, cmd::UndoScope scope, Session* target, const std::string& label,
              const std::string& mergeKey, const std::function<void()>& change);
  // Around for a change that answers whether it changed anything: when it
  // says it didn't, no step, whatever the keeper would push.
  bool AroundIf(const Sessions& sessions, cmd::UndoScope scope, Session* target, const std::string& label,
                const std::string& mergeKey, const std::function<bool()>& change);

 private:
  struct Open {
    cmd::UndoScope scope;
    const Session* session;
  };
  // Keeps, and notes the step open until the push or its end.
  KeptForUndo Keep(cmd::UndoScope scope, Session* target);
  void Close(const Session* session, cmd::UndoScope scope);

  std::map<cmd::UndoScope, UndoKeeper> keepers_;
  std::vector<Open> open_;  // steps kept and not pushed yet, oldest first
};

}  // namespace qrl
