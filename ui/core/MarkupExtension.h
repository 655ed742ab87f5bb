#pragma once
// Attribute values in braces that say where a value comes from: a resource now ({StaticResource key}),
// a resource at each evaluation ({DynamicResource key}), the templated parent's property
// ({TemplateBinding name}) or another element's property ({Binding ElementName=e Path=p}).

#include <cstdint>
#include <string>

#include "ui/core/MemoryAllocator.h"
#include "ui/core/Object.h"
#include "ui/core/PropertyRegistry.h"
#include "ui/core/QulValue.h"

namespace PubQuillon {

class DependencyObject;

enum MarkupExtensionKind : int32_t {
  kExtensionNone = 0,
  kExtensionStaticResource = 1,
  kExtensionDynamicResource = 2,
  kExtensionTemplateBinding = 3,
  kExtensionBinding = 4,
};

// Longest name an extension keeps (characters; bytes of the narrow form).
inline constexpr size_t kMaxExtensionName = 127;

class MarkupExtension : public Object, public MemAlloBase<MarkupExtension> {
 public:
  using MemAlloBase<MarkupExtension>::operator new;
  using MemAlloBase<MarkupExtension>::operator delete;

  MarkupExtension();
  explicit MarkupExtension(const char* name);
  ~MarkupExtension() override;
  void Clear() override;  // frees the name
  virtual int32_t GetExtensionKind() const;

  const char* GetName() const { return hasName_ ? name_.c_str() : nullptr; }
  int32_t HasName() const { return hasName_ && !name_.empty() ? 1 : 0; }
  void SetName(const char* name);

  // A new extension (one reference), or null when the text is not a markup extension.
  static MarkupExtension* Parse(const char* text);
  static MarkupExtension* ParseW(const wchar_t* text);

  // The source's property named by this extension, converted to the target's registered kind; null when
  // the source does not know the name, has no value, or the target has no registered default. `isSet`,
  // when given, receives whether the source property is set.
  QulValue* Evaluate(DependencyObject* source, PropertyId targetId, int32_t* isSet);

 private:
  std::string name_;
  bool hasName_ = false;
};

class StaticResourceExtension : public MarkupExtension {
 public:
  explicit StaticResourceExtension(const char* key) : MarkupExtension(key) {}
  int32_t GetExtensionKind() const override { return kExtensionStaticResource; }
};

class DynamicResourceExtension : public MarkupExtension {
 public:
  explicit DynamicResourceExtension(const char* key) : MarkupExtension(key) {}
  int32_t GetExtensionKind() const override { return kExtensionDynamicResource; }
};

class TemplateBindingExtension : public MarkupExtension {
 public:
  explicit TemplateBindingExtension(const char* name) : MarkupExtension(name) {}
  int32_t GetExtensionKind() const override { return kExtensionTemplateBinding; }
};

static_assert(sizeof(StaticResourceExtension) == sizeof(MarkupExtension));
static_assert(sizeof(DynamicResourceExtension) == sizeof(MarkupExtension));
static_assert(sizeof(TemplateBindingExtension) == sizeof(MarkupExtension));

// Larger than a pooled block: comes from the general heap.
class Binding : public MarkupExtension {
 public:
  static void* operator new(size_t size) noexcept { return ::operator new(size, std::nothrow); }
  static void operator delete(void* block) noexcept { ::operator delete(block); }

  Binding() = default;
  int32_t GetExtensionKind() const override { return kExtensionBinding; }
  const char* GetElementName() const { return elementName_.c_str(); }
  void SetElementName(const char* name) { elementName_ = name ? name : ""; }

 private:
  std::string elementName_;
};

inline MemoryAllocator<MarkupExtension>* GetMarkupExtensionPool() {
  return MemoryAllocator<MarkupExtension>::Get();
}

}  // namespace PubQuillon
