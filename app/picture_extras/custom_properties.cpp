// Custom properties of a document and of a map's layers as undo steps.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "app/module.h"
#include "app/session.h"
#include "app/picture_extras/picture_extras_module.h"

namespace qrl {

namespace {

// Turns an edit of a document's custom properties into one undo step. KeepDocProperties takes the
// whole set before the edit and returns a closure; run after the edit, the closure takes the set
// again and pushes the step. Without a merge key the step holds a PropertiesChange, the difference
// between the two sets, which Apply writes back in either direction. With a key it holds both
// whole sets. The byte counters give the undo list a size for either kind. EditDocProperties and
// EditLayerProperties run their edits through the context's UndoAround, each under its own scope.
uint64_t PropertyBytes(const Property& p) {
  uint64_t bytes = sizeof(Property) + p.name.size() + p.typeName.size() + p.value.size();
  for (const Property& member : p.members) bytes += PropertyBytes(member);
  return bytes;
}

uint64_t ListBytes(const std::vector<Property>& list) {
  uint64_t bytes = 0;
  for (const Property& p : list) bytes += PropertyBytes(p);
  return bytes;
}

// An estimate, since strings count by length and not by what they have reserved. An enum "Door"
// with the values "open" and "shut" adds sizeof(PropertyEnum) + 4, then sizeof(std::string) + 4
// for each value.
uint64_t TypesBytes(const PropertyTypes& types) {
  uint64_t bytes = sizeof(PropertyTypes);
  for (const PropertyEnum& e : types.enums) {
    bytes += sizeof(PropertyEnum) + e.name.size();
    for (const std::string& v : e.values) bytes += sizeof(std::string) + v.size();
  }
  for (const PropertyClass& c : types.classes) bytes += sizeof(PropertyClass) + c.name.size() + ListBytes(c.members);
  return bytes;
}

// What an edit changed in a list of properties: the run between the part
// both lists start with and the part both end with.
struct ListChange {
  // Index of the first difference. It holds for both lists, because everything before it is equal
  // in them, so undo and redo start at the same place.
  size_t at = 0;
  std::vector<Property> before, after;

  // From [A, B, C] to [A, X, C] the equal start is 1 and the equal end is 1, which leaves at = 1,
  // before = [B] and after = [X]. Equal lists give two empty runs with `at` at the end.
  static ListChange Between(const std::vector<Property>& a, const std::vector<Property>& b) {
    size_t start = 0;
    while (start < a.size() && start < b.size() && a[start] == b[start]) ++start;
    // The scan from the back stops where the scan from the front ended, so no entry counts twice.
    // From [A, A] to [A], start is 1 and nothing of the second list remains, so end stays 0 and
    // one A is recorded as removed.
    size_t end = 0;
    while (end < a.size() - start && end < b.size() - start && a[a.size() - 1 - end] == b[b.size() - 1 - end]) ++end;
    ListChange change;
    change.at = start;
    change.before.assign(a.begin() + std::ptrdiff_t(start), a.end() - std::ptrdiff_t(end));
    change.after.assign(b.begin() + std::ptrdiff_t(start), b.end() - std::ptrdiff_t(end));
    return change;
  }
  // Makes the list as it was (`redo` false) or as it became.
  void Apply(std::vector<Property>& list, bool redo) const {
    // `out` is the run the list is expected to hold now and `in` the run that takes its place;
    // undo and redo differ only in which is which.
    const std::vector<Property>& out = redo ? before : after;
    const std::vector<Property>& in = redo ? after : before;
    // Both values are clamped so the erase stays inside a list shorter than the one recorded. With
    // at = 3 and two entries, from is 2, count is 0 and `in` goes at the end.
    const size_t from = std::min(at, list.size());
    const size_t count = std::min(out.size(), list.size() - from);
    list.erase(list.begin() + std::ptrdiff_t(from), list.begin() + std::ptrdiff_t(from + count));
    list.insert(list.begin() + std::ptrdiff_t(from), in.begin(), in.end());
  }
  uint64_t Bytes() const { return sizeof(ListChange) + ListBytes(before) + ListBytes(after); }
};

// What an edit changed in a document's properties, and nothing else: a step
// of one property set among many large ones holds that property alone.
struct PropertiesChange {
  ListChange properties;
  // Tiles whose lists changed, each as it was and as it became (none: no entry).
  std::map<int32_t, std::pair<std::optional<std::vector<Property>>, std::optional<std::vector<Property>>>> tiles;
  // Set only when something in the types differs, and then holds both whole sets of types, the
  // earlier one first.
  std::optional<std::pair<PropertyTypes, PropertyTypes>> types;
  std::optional<std::pair<std::string, std::string>> attributeEnum;

  static PropertiesChange Between(const DocProperties& a, const DocProperties& b) {
    PropertiesChange change;
    change.properties = ListChange::Between(a.properties, b.properties);
    // This pass finds tiles that lost their list or have a different one. Tiles that only the
    // later set has can't turn up here, so the second loop looks for them.
    for (const auto& [tile, list] : a.tileProperties) {
      auto other = b.tileProperties.find(tile);
      if (other == b.tileProperties.end())
        change.tiles[tile] = {list, std::nullopt};
      else if (other->second != list)
        change.tiles[tile] = {list, other->second};
    }
    for (const auto& [tile, list] : b.tileProperties)
      if (!a.tileProperties.count(tile)) change.tiles[tile] = {std::nullopt, list};
    if (!(a.types == b.types)) change.types.emplace(a.types, b.types);
    if (a.attributeEnum != b.attributeEnum) change.attributeEnum.emplace(a.attributeEnum, b.attributeEnum);
    return change;
  }
  void Apply(CanvasHead& document, bool redo) const {
    // Starts from the document's present set and patches it, so parts this change has no record of
    // go back as they are now.
    DocProperties now = document.TakeProperties();
    properties.Apply(now.properties, redo);
    for (const auto& [tile, change] : tiles) {
      // No value means the tile had no entry on that side, so the entry is erased. An empty list
      // is a value and stays as an entry.
      const auto& wanted = redo ? change.second : change.first;
      if (wanted)
        now.tileProperties[tile] = *wanted;
      else
        now.tileProperties.erase(tile);
    }
    if (types) now.types = redo ? types->second : types->first;
    if (attributeEnum) now.attributeEnum = redo ? attributeEnum->second : attributeEnum->first;
    document.AssignProperties(std::move(now));
  }
  uint64_t Bytes() const {
    uint64_t bytes = sizeof(PropertiesChange) + properties.Bytes();
    for (const auto& [tile, change] : tiles)
      bytes += (change.first ? ListBytes(*change.first) : 0) + (change.second ? ListBytes(*change.second) : 0);
    if (types) bytes += TypesBytes(types->first) + TypesBytes(types->second);
    if (attributeEnum) bytes += attributeEnum->first.size() + attributeEnum->second.size();
    return bytes;
  }
};

// Size of one whole set, used for the joined steps, which keep two of them.
uint64_t DocPropertiesBytes(const DocProperties& p) {
  uint64_t bytes = ListBytes(p.properties) + TypesBytes(p.types) + p.attributeEnum.size();
  for (const auto& [tile, list] : p.tileProperties) bytes += ListBytes(list);
  return bytes;
}

}  // namespace

KeptForUndo KeepDocProperties(Session* session) {
  if (!session) return {};
  // The address is kept to recognise the document later: if the session's head is another object
  // when the closure runs, it returns false and pushes nothing.
  CanvasHead* d = &session->Head();
  auto kept = std::make_shared<DocProperties>(d->TakeProperties());
  return {session, [session, d, kept](const std::string& label, const std::string& mergeKey) {
            if (&session->Head() != d) return false;
            // Moves the kept set out, so the closure is good for one run only.
            DocProperties before = std::move(*kept);
            DocProperties after = d->TakeProperties();
            if (!mergeKey.empty()) {
              // A run of edits joined into one step (typing in a field) keeps the
              // first edit's undo and the last one's redo, so each holds a whole set.
              const uint64_t bytes = DocPropertiesBytes(before) + DocPropertiesBytes(after);
              auto was = std::make_shared<const DocProperties>(std::move(before));
              auto now = std::make_shared<const DocProperties>(std::move(after));
              // The sets are shared constants and are assigned by copy, so the step can be undone
              // and redone any number of times.
              session->undo.Push(
                  label, [was, d]() { d->AssignProperties(*was); }, [now, d]() { d->AssignProperties(*now); },
                  "props:" + mergeKey, bytes);
              return true;
            }
            // Compares the sets once, here; undo and redo then share the one result.
            auto change = std::make_shared<const PropertiesChange>(PropertiesChange::Between(before, after));
            const uint64_t bytes = change->Bytes();
            session->undo.Push(
                label, [change, d]() { change->Apply(*d, false); }, [change, d]() { change->Apply(*d, true); }, {},
                bytes);
            return true;
          }};
}

// An empty `edit` returns before the scope opens, so no step is pushed. The changed mark is set
// inside the scope, together with the edit.
void PictureExtrasModule::EditDocProperties(Session& session, const std::string& label,
                                            const std::function<void(CanvasHead&)>& edit, const std::string& mergeKey) {
  if (!edit) return;
  CanvasHead& d = session.Head();
  context_.UndoAround(cmd::UndoScope::DocProperties, &session, label, mergeKey, [&] {
    edit(d);
    d.changed = true;
  });
}

// A missing map or a layer outside 0 to size - 1 is ignored without a step. The "lprops:" prefix
// is added only to a non-empty key: alone it would itself be a key, and separate edits would share
// it.
void PictureExtrasModule::EditLayerProperties(Session& session, int32_t layer, const std::string& label,
                              std::vector<Property> properties, const std::string& mergeKey) {
  if (!session.map || layer < 0 || size_t(layer) >= session.map->layers.size()) return;
  // One step of the map layers' properties scope (the map module keeps it).
  context_.UndoAround(cmd::UndoScope::MapLayerProperties, &session, label, mergeKey.empty() ? "" : "lprops:" + mergeKey,
                      [&] {
                        session.map->layers[size_t(layer)].properties = std::move(properties);
                        session.Head().changed = true;
                      });
}

}  // namespace qrl
