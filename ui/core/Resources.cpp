/*
 * Maps short keys to counted values and falls back to merged dictionaries when a key is not its
 * own. Each map slot and each list entry holds one reference. Lookups run through FindValue, which
 * recurses into merged dictionaries and uses searching_ to end cycles.
 */
#include "ui/core/Resources.h"

namespace PubQuillon {

Resources::Resources() = default;

Resources::~Resources() {
  // The members are emptied before anything is released, so code run by a release finds no
  // half-released entries.
  auto entries = std::move(entries_);
  for (auto& [key, value] : entries)
    if (value) value->Release();
  auto merged = std::move(merged_);
  for (Resources* r : merged) r->Release();
}

int32_t Resources::Add(const char* key, Object* object) {
  if (!key || !object) return 0;
  QulValue* value = dynamic_cast<QulValue*>(object);
  if (value) {
    value->AddRef();
  } else {
    // The new wrapper brings its own reference, so in both branches value carries exactly one for
    // the slot.
    value = QulValue::MakeObject(object);
    if (!value) return 0;
  }
  // A new key starts as a null slot. Keys are cut to 31 characters, so two that differ only later
  // share a slot and the last one added wins.
  QulValue*& slot = entries_[ShortName(key)];
  QulValue* old = slot;
  slot = value;
  if (old) old->Release();
  return 1;
}

int32_t Resources::Remove(const char* key) {
  if (!key) return 0;
  auto it = entries_.find(ShortName(key));
  if (it == entries_.end()) return 0;
  QulValue* value = it->second;
  entries_.erase(it);
  if (value) value->Release();
  return 1;
}

QulValue* Resources::FindValue(const ShortName& key) const {
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second) return AddRefed(it->second);
  if (searching_) return nullptr;
  searching_ = true;
  QulValue* found = nullptr;
  for (size_t i = 0; i < merged_.size() && !found; ++i) {
    // Held during the nested search, so that the dictionary stays alive until it returns.
    Ref<Resources> m(merged_[i]);
    if (!m->searching_) found = m->FindValue(key);
  }
  searching_ = false;
  return found;
}

QulValue* Resources::Find(const char* key) const {
  if (!key) return nullptr;
  return FindValue(ShortName(key));
}

int32_t Resources::FindObject(const char* key, Object** out) const {
  if (!key || !out) return 0;
  Ref<QulValue> value = Adopt(FindValue(ShortName(key)));
  if (!value) return 0;
  // Either way the caller gets one reference: GetObject adds one to the wrapped object, while
  // Detach passes on the one held here.
  if (value->GetKind() == kKindObject) {
    Object* object = nullptr;
    if (!value->GetObject(&object)) return 0;
    *out = object;
    return 1;
  }
  *out = value.Detach();
  return 1;
}

Resources* Resources::GetMergedAt(int32_t index) const {
  if (index < 0 || index >= GetMergedCount()) return nullptr;
  return AddRefed(merged_[static_cast<size_t>(index)]);
}

int32_t Resources::InsertMerged(int32_t index, Resources* dictionary) {
  if (!dictionary) return 0;
  dictionary->AddRef();
  // Out-of-range positions append: with two entries, -1 and 3 both go to the end, as does the
  // valid index 2.
  if (index < 0 || index > GetMergedCount())
    merged_.push_back(dictionary);
  else
    merged_.insert(merged_.begin() + index, dictionary);
  return 1;
}

int32_t Resources::RemoveMerged(Resources* dictionary, int32_t dispose) {
  for (auto it = merged_.begin(); it != merged_.end(); ++it) {
    if (*it != dictionary) continue;
    // Only the first match goes; a dictionary inserted twice must be removed twice.
    merged_.erase(it);
    if (dispose)
      Object::Dispose(dictionary);
    else
      dictionary->Release();
    return 1;
  }
  return 0;
}

QulValue* FindInResources(Resources* dictionary, const char* key) {
  return dictionary ? dictionary->Find(key) : nullptr;
}

}  // namespace PubQuillon
