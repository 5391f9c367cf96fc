// Custom properties of a document and of a map's layers as undo steps.
#include <memory>

#include "app/app.h"

namespace qrl {

void App::EditDocProperties(Session& session, const std::string& label, const std::function<void(Document&)>& edit,
                            const std::string& mergeKey) {
  if (!session.document || !edit) return;
  Document& d = *session.document;
  auto before = std::make_shared<const DocProperties>(d.TakeProperties());
  edit(d);
  auto after = std::make_shared<const DocProperties>(d.TakeProperties());
  d.changed = true;
  session.undo.Push(
      label, [before](Document& doc) { doc.AssignProperties(*before); },
      [after](Document& doc) { doc.AssignProperties(*after); }, mergeKey.empty() ? mergeKey : "props:" + mergeKey);
}

void App::EditLayerProperties(Session& session, int32_t layer, const std::string& label,
                              std::vector<Property> properties, const std::string& mergeKey) {
  if (!session.document || layer < 0 || size_t(layer) >= session.map.layers.size()) return;
  auto before = std::make_shared<const std::vector<Property>>(session.map.layers[size_t(layer)].properties);
  auto after = std::make_shared<const std::vector<Property>>(std::move(properties));
  session.map.layers[size_t(layer)].properties = *after;
  session.document->changed = true;
  // The layer list lives beside the document: the steps find it by the
  // session's id, and do nothing once the session or the layer is gone.
  const int32_t id = session.id;
  auto put = [this, id, layer](std::shared_ptr<const std::vector<Property>> list) {
    return [this, id, layer, list](Document& doc) {
      Session* s = FindSession(sessions, id);
      if (s && size_t(layer) < s->map.layers.size()) {
        s->map.layers[size_t(layer)].properties = *list;
        doc.changed = true;
      }
    };
  };
  session.undo.Push(label, put(before), put(after), mergeKey.empty() ? mergeKey : "lprops:" + mergeKey);
}

}  // namespace qrl
