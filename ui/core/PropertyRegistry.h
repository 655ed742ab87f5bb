#pragma once
// Property ids, their registered defaults and the per-class property tables.
//
// A property id is (class code << 16) | index; bits 12-15 of the index give the category: 0 ordinary,
// 1 inherited flag, 2 state set only by the framework. Every property has at most one registered default
// in the process-wide registry; the first registration of an id wins.

#include <cstddef>
#include <cstdint>
#include <map>

#include "ui/core/Object.h"
#include "ui/core/QulValue.h"

namespace PubQuillon {

using PropertyId = uint32_t;

inline constexpr uint32_t kCategoryOrdinary = 0;
inline constexpr uint32_t kCategoryFlag = 1;
inline constexpr uint32_t kCategoryState = 2;

constexpr PropertyId MakePropertyId(uint32_t classCode, uint32_t index) {
  return (classCode << 16) | (index & 0xFFFFu);
}
constexpr uint32_t PropertyClassCode(PropertyId id) {
  return id >> 16;
}
constexpr uint32_t PropertyCategory(PropertyId id) {
  return (id >> 12) & 0xFu;
}

class PropertyMetadata : public Object {
 public:
  PropertyMetadata();
  ~PropertyMetadata() override;
  void SetDefault(QulValue* value);
  QulValue* GetDefault() const;  // with a reference added, or null

 private:
  QulValue* default_ = nullptr;
};

class PropertyRegistry {
 public:
  PropertyRegistry();
  ~PropertyRegistry();  // releases every metadata
  PropertyRegistry(const PropertyRegistry&) = delete;
  PropertyRegistry& operator=(const PropertyRegistry&) = delete;

  // Stores the metadata under the id with a reference added (replacing nothing: callers check first).
  void Insert(PropertyId id, PropertyMetadata* metadata);
  PropertyMetadata* Find(PropertyId id) const;  // no reference added
  size_t GetCount() const { return entries_.size(); }

 private:
  std::map<PropertyId, PropertyMetadata*> entries_;
};

// The registry lives from CreatePropertyRegistry (called by the framework initialiser before the first
// registration) to DestroyPropertyRegistry (at framework shutdown).
void CreatePropertyRegistry();
void DestroyPropertyRegistry();
PropertyRegistry* GetPropertyRegistry();  // null outside that time

// Nothing for a null default, an id already registered or a value that cannot be made.
void RegisterPropertyDefault(PropertyId id, int32_t kind, const void* defaultPayload);
// The registered default with a reference added, or null.
QulValue* GetPropertyDefault(PropertyId id);

// One row of a class's static property table.
struct PropertyTableRow {
  const char* name;  // the property's name in markup
  PropertyId id;
  int32_t kind;                // QulValueKind of its values
  const void* defaultPayload;  // payload reference of the row's kind, or null for no default
  int32_t parseFlag;           // non-zero: a keyword that the class turns into a number itself
};

// Registers every row's default in table order.
void RegisterPropertyTable(const PropertyTableRow* rows, size_t count);
// The first row named exactly `name` (case-sensitive), or null.
const PropertyTableRow* FindPropertyRow(const PropertyTableRow* rows, size_t count, const char* name);

}  // namespace PubQuillon
