#pragma once
// Typed resource items: the markup form of plain values. The loader builds one per item node ("Boolean",
// "Long", "Dword", "Double", "String", "CUIPath", "DPoint", "DRect"), takes its value and stores only the
// value.

#include <cstdint>

#include "ui/core/Object.h"
#include "ui/core/QulValue.h"
#include "ui/core/ShortName.h"

namespace PubQuillon {

class MarkupLoader;

class ResourceItem : public Object {
 public:
  ResourceItem();
  ~ResourceItem() override;
  virtual int32_t LoadFromMarkup(MarkupLoader* loader);
  virtual int32_t GetValueKind() const;  // 0 in the base
  virtual void OnLoaded(MarkupLoader* loader);

  const char* GetKey() const { return hasKey_ ? key_.c_str() : nullptr; }
  QulValue* GetValue() const;  // reference added

 protected:
  void SetValue(QulValue* value);  // takes over the reference

 private:
  ShortName key_;
  bool hasKey_ = false;
  QulValue* value_ = nullptr;
};

template <int32_t Kind>
class TypedResourceItem : public ResourceItem {
 public:
  int32_t GetValueKind() const override { return Kind; }
};

using RIBoolean = TypedResourceItem<kKindBool>;
using RILong = TypedResourceItem<kKindLong>;
using RIDword = TypedResourceItem<kKindDword>;
using RIDouble = TypedResourceItem<kKindDouble>;
using RIString = TypedResourceItem<kKindWString>;
using RIDPOINT = TypedResourceItem<kKindPoint>;
using RIDRect = TypedResourceItem<kKindRect>;

// A wide-string item made absolute against the markup folder.
class CUIPath : public TypedResourceItem<kKindWString> {
 public:
  void OnLoaded(MarkupLoader* loader) override;
};

// 1 and a new item for a node name of the table; 0 for any other name, a null name or out-pointer.
int32_t CreateResourceItem(const wchar_t* nodeName, ResourceItem** out);

}  // namespace PubQuillon
