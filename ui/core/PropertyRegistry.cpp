/*
 * Holds one default value per property id in a single process-wide map. Registration wraps a
 * payload in a value, puts the value in a metadata object and stores that under the id; a lookup
 * follows the same chain back and hands the caller a counted value. Without a registry, before
 * creation or after destruction, registrations are dropped silently and lookups give null.
 */
#include "ui/core/PropertyRegistry.h"

#include <cstring>
#include <memory>

namespace PubQuillon {
namespace {

PropertyRegistry*& RegistrySlot() {
  static PropertyRegistry* registry = nullptr;
  return registry;
}

}  // namespace

PropertyMetadata::PropertyMetadata() = default;

PropertyMetadata::~PropertyMetadata() {
  ReleaseRef(default_);
}

void PropertyMetadata::SetDefault(QulValue* value) {
  ReplaceRef(default_, value);
}

QulValue* PropertyMetadata::GetDefault() const {
  return AddRefed(default_);
}

PropertyRegistry::PropertyRegistry() = default;

PropertyRegistry::~PropertyRegistry() {
  for (auto& [id, metadata] : entries_) metadata->Release();
  entries_.clear();
}

void PropertyRegistry::Insert(PropertyId id, PropertyMetadata* metadata) {
  if (!metadata) return;
  auto [it, added] = entries_.emplace(id, metadata);
  if (!added) return;
  // Counted only once stored, so a rejected duplicate leaves the caller's object as it was.
  metadata->AddRef();
}

PropertyMetadata* PropertyRegistry::Find(PropertyId id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second;
}

void CreatePropertyRegistry() {
  if (!RegistrySlot()) RegistrySlot() = new PropertyRegistry;
}

void DestroyPropertyRegistry() {
  delete RegistrySlot();
  // An empty slot lets a later CreatePropertyRegistry start again with no defaults.
  RegistrySlot() = nullptr;
}

PropertyRegistry* GetPropertyRegistry() {
  return RegistrySlot();
}

void RegisterPropertyDefault(PropertyId id, int32_t kind, const void* defaultPayload) {
  PropertyRegistry* registry = GetPropertyRegistry();
  if (!registry || !defaultPayload) return;
  // Tested before the value is built, so registering a table twice creates no objects the second
  // time.
  if (registry->Find(id)) return;
  // An unknown kind code registers an empty value.
  Ref<QulValue> value = Adopt(new QulValue(kind, defaultPayload));
  if (!value) return;
  auto metadata = Make<PropertyMetadata>();
  metadata->SetDefault(value.Get());
  // The metadata now counts 2 and falls to 1, the map's, when the local holder goes; the value
  // likewise falls to 1, the metadata's.
  registry->Insert(id, metadata.Get());
}

QulValue* GetPropertyDefault(PropertyId id) {
  PropertyRegistry* registry = GetPropertyRegistry();
  if (!registry) return nullptr;
  PropertyMetadata* metadata = registry->Find(id);
  return metadata ? metadata->GetDefault() : nullptr;
}

void RegisterPropertyTable(const PropertyTableRow* rows, size_t count) {
  if (!rows) return;
  for (size_t i = 0; i < count; ++i)
    RegisterPropertyDefault(rows[i].id, rows[i].kind, rows[i].defaultPayload);
}

const PropertyTableRow* FindPropertyRow(const PropertyTableRow* rows, size_t count, const char* name) {
  if (!rows || !name) return nullptr;
  // Rows without a name are skipped, and the result points into the caller's table.
  for (size_t i = 0; i < count; ++i)
    if (rows[i].name && std::strcmp(rows[i].name, name) == 0) return &rows[i];
  return nullptr;
}

}  // namespace PubQuillon
