#pragma once
// The keyed dictionary of the framework: keys of at most 31 characters (byte-wise order, case-sensitive)
// to values; objects are stored wrapped in object values. Merged dictionaries are searched after the own
// entries, in list order.

#include <cstdint>
#include <map>
#include <vector>

#include "ui/core/Object.h"
#include "ui/core/QulValue.h"
#include "ui/core/ShortName.h"

namespace PubQuillon {

class Resources : public Object {
 public:
  Resources();
  ~Resources() override;  // releases every value and merged dictionary

  // 0 for a null key or object; a QulValue is stored itself, any other object wrapped in an object value.
  int32_t Add(const char* key, Object* object);
  int32_t Remove(const char* key);
  QulValue* Find(const char* key) const;  // reference added, or null
  // The wrapped object of an object value, the value itself otherwise (reference added).
  int32_t FindObject(const char* key, Object** out) const;

  int32_t GetMergedCount() const { return static_cast<int32_t>(merged_.size()); }
  Resources* GetMergedAt(int32_t index) const;  // reference added
  int32_t InsertMerged(int32_t index, Resources* dictionary);
  int32_t RemoveMerged(Resources* dictionary, int32_t dispose);
  size_t GetCount() const { return entries_.size(); }

 private:
  QulValue* FindValue(const ShortName& key) const;

  std::map<ShortName, QulValue*> entries_;
  std::vector<Resources*> merged_;
  // Set while this dictionary is being searched: a dictionary merged into itself, directly or through
  // others, is not searched a second time.
  mutable bool searching_ = false;
};

// Resources::Find on a dictionary that may be null.
QulValue* FindInResources(Resources* dictionary, const char* key);

}  // namespace PubQuillon
