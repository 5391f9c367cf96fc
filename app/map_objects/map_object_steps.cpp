// Map objects and templates as undo steps.
#include "app/map_objects/map_object_steps.h"

#include <memory>
#include <utility>

#include "app/map_objects/map_objects_module.h"
#include "app/content_kind.h"
#include "app/module.h"
#include "app/session.h"

namespace qrl {

// For edits already made to the layer's object list: `before` is the list as it was, and the
// difference becomes one undo step. An index out of range, a layer without objects or an unchanged
// list pushes nothing.
void MapObjectModule::PushObjectsStep(Session& session, int32_t layer, const std::string& label, std::vector<MapObject> before,
                          const std::string& key, bool noteOverrides) {
  if (layer < 0 || size_t(layer) >= session.map->layers.size()) return;
  ObjectLayerPart* part = session.map->layers[size_t(layer)].ObjectPart();
  if (!part) return;
  if (noteOverrides) {
    for (MapObject& object : part->objects) {
      if (object.templateId == 0) continue;
      // An object is compared with its earlier self only if it had the same id and the same
      // template then. New objects and those moved to another template have nothing to compare
      // with and are left as they are.
      for (const MapObject& was : before) {
        if (was.id != object.id || was.templateId != object.templateId) continue;
        object.NoteOverrides(was);
        break;
      }
    }
  }
  if (part->objects == before) return;
  // The edit is made already: the list goes back as it was and comes again
  // as one step of the map-objects scope.
  std::vector<MapObject> after = std::move(before);
  // After the swap the layer holds the old list and `after` the edited one, so the change below
  // runs from the old state to the new.
  after.swap(part->objects);
  ChangeMapObjects(session, label, [&] { part->objects = std::move(after); },
                   key.empty() ? key : "objs:" + std::to_string(session.id) + ":" + key);
  session.Head().changed = true;
}

namespace {

// The templates and every layer's objects, in layer order.
struct TemplatesState {
  // `objects` has one entry for each layer, so an index here is a layer's index in the map.
  std::vector<MapObject> templates;
  std::vector<std::vector<MapObject>> objects;
  bool operator==(const TemplatesState&) const = default;
};

TemplatesState StateOf(const Session& session) {
  TemplatesState state;
  state.templates = session.Head().templates;
  for (const MapLayerInfo& layer : session.map->layers) state.objects.push_back(MapLayerObjects(layer));
  return state;
}

// One step of two states of the session's templates and objects; the
// steps find the session by its id, and do nothing once it is gone.
void PushTemplatesState(const ModuleContext& context, Session& session, const std::string& label,
                        std::shared_ptr<const TemplatesState> was, std::shared_ptr<const TemplatesState> now,
                        const std::string& key) {
  // The id is kept and not the session's address, because the step can outlive the session.
  const int32_t id = session.id;
  auto put = [context = &context, id](std::shared_ptr<const TemplatesState> state) {
    return [context, id, state]() {
      Session* s = FindSession(context->Sessions(), id);
      if (!s) return;
      s->Head().templates = state->templates;
      s->Head().changed = true;
      // Stops at the shorter of the two lists, as the map may have gained or lost layers since the
      // state was taken. Layers that hold no objects now are skipped.
      for (size_t l = 0; l < state->objects.size() && l < s->map->layers.size(); ++l)
        if (ObjectLayerPart* part = s->map->layers[l].ObjectPart()) part->objects = state->objects[l];
    };
  };
  session.undo.Push(label, put(std::move(was)), put(std::move(now)), key);
  session.Head().changed = true;
}

}  // namespace

// Takes the state now and returns a function to call after the edit, which pushes a step only if
// something differs by then. A session without a map gets an empty result.
KeptForUndo MapObjectModule::KeepMapObjects(Session* session) {
  if (!session || !session->Kind().Has(ContentPart::Map)) return {};
  auto before = std::make_shared<const TemplatesState>(StateOf(*session));
  const CanvasHead* head = &session->Head();
  return {session, [this, session, head, before](const std::string& label, const std::string& mergeKey) {
            // If the session has another head by now, the kept state belongs to the old one, so no
            // step is made.
            if (&session->Head() != head) return false;
            auto now = std::make_shared<const TemplatesState>(StateOf(*session));
            if (*now == *before) return false;
            PushTemplatesState(context_, *session, label, before, std::move(now), mergeKey);
            return true;
          }};
}

// `change` must make the edit itself while UndoAround runs it. An edit made beforehand would
// already be part of the state it starts from, which is why PushObjectsStep puts the old list back
// first.
void MapObjectModule::ChangeMapObjects(Session& session, const std::string& label, const std::function<void()>& change,
                                       const std::string& mergeKey) {
  context_.UndoAround(cmd::UndoScope::MapObjects, &session, label, mergeKey, change);
}

// The change covers the templates and all the map's layers, so a template and the objects made
// from it are undone as one step. With session 7 the key "name" becomes "tpl:7:name", which can't
// merge with another session's steps or with the "objs:" ones; an empty key stays empty.
void UpdateTemplate(MapObjectModule& mapObjects, Session& session, int32_t number, const MapObject& edited, const std::string& label,
                    const std::string& key) {
  mapObjects.ChangeMapObjects(
      session, label, [&] { ChangeTemplate(session.Head().templates, session.map->layers, number, edited); },
      key.empty() ? key : "tpl:" + std::to_string(session.id) + ":" + key);
}

}  // namespace qrl
