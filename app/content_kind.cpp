/*
 * Keeps one process-wide list of content kinds and answers questions about a canvas from its
 * kind's record. Look-ups go through ContentKinds, which fills in the built-in kinds first, so
 * index 0 can serve as the fallback for saved states. The list holds pointers, not copies, so a
 * registered record must outlive its use here. The part checks go from a session to its kind and
 * treat a null session as lacking the part.
 */
#include "app/content_kind.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/module.h"
#include "app/session.h"
#include "document/session_state.h"
#include "formats/file_format.h"
#include "formats/registry.h"

namespace qrl {
namespace {

std::vector<const ContentKind*>& RegisteredKinds() {
  static std::vector<const ContentKind*> kinds;
  return kinds;
}

// Adds a kind, or replaces the one with its key.
void AddKind(const ContentKind& kind) {
  for (const ContentKind*& k : RegisteredKinds())
    if (k->key == kind.key) {
      // Swapped in place, so a replaced kind keeps its position: a new "picture" record stays at
      // index 0.
      k = &kind;
      return;
    }
  RegisteredKinds().push_back(&kind);
}

// The built-in kinds go in before the first look-up, the picture first.
void RegisterBuiltInKinds() {
  // The static's initialiser runs once. It calls AddKind directly, since RegisterContentKind would
  // re-enter this initialisation.
  static const bool registered = [] {
    AddKind(PictureContent());
    AddKind(MapContent());
    return true;
  }();
  (void)registered;
}

}  // namespace

void RegisterContentKind(const ContentKind& kind) {
  // Without this, a kind added before any look-up would take index 0 from the picture.
  RegisterBuiltInKinds();
  AddKind(kind);
}

const std::vector<const ContentKind*>& ContentKinds() {
  RegisterBuiltInKinds();
  return RegisteredKinds();
}

const ContentKind* FindContentKind(std::string_view key) {
  for (const ContentKind* k : ContentKinds())
    if (k->key == key) return k;
  return nullptr;
}

const ContentKind& ContentKindOfSaved(const SavedSessionState& state) {
  const std::vector<const ContentKind*>& kinds = ContentKinds();
  // Starts at 1 because the picture is the fallback; with several claimants the earliest
  // registered wins.
  for (size_t i = 1; i < kinds.size(); ++i)
    if (kinds[i]->claims && kinds[i]->claims(state)) return *kinds[i];
  return *kinds.front();
}

bool WriteCanvasProject(const Document& document, const SavedSessionState& state, const std::filesystem::path& path,
                        std::string& error) {
  WriteSource source;
  source.state = &state;
  source.document = &document;
  return ProjectFormat().write(path, source, error);
}

Session* WithPart(Session* session, ContentPart part) {
  return session && session->Kind().Has(part) ? session : nullptr;
}
const Session* WithPart(const Session* session, ContentPart part) {
  return session && session->Kind().Has(part) ? session : nullptr;
}

Session* FrontWith(const App& app, ContentPart part) { return WithPart(app.ActiveSession(), part); }
Session* FrontWith(const ModuleContext& context, ContentPart part) { return WithPart(context.ActiveSession(), part); }

std::string NeedsInFront(const App& app, ContentPart part) {
  if (FrontWith(app, part)) return {};
  for (const ContentKind* k : ContentKinds())
    if (k->Has(part)) return k->notInFront;
  return "there's no canvas in front.";
}

Document* CommandDocumentOf(Session& session) {
  const ContentKind& kind = session.Kind();
  return kind.commandDocument ? kind.commandDocument(session) : nullptr;
}

Document& WrittenPicture(Session& session, std::shared_ptr<Document>& standIn) {
  if (session.document) return *session.document;
  if (!standIn) standIn = HeadOnlyDocument(session.Head());
  return *standIn;
}

// The cast also selects the other overload; without it this would call itself endlessly.
const Document* CommandDocumentOf(const Session& session) {
  // Only read: the kind's function names the document and changes nothing.
  return CommandDocumentOf(const_cast<Session&>(session));
}

}  // namespace qrl
