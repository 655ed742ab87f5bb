/*
 * Holds a property's value in one of three forms, which GetValue tries in a fixed order: a
 * resolved resource, an extension looked up through the target, then text parsed by the target.
 * LoadFromMarkup decides between them when the markup is read. The Setters collection copies its
 * members one by one, so its clones share no Setter with the source.
 */
#include "ui/core/Setter.h"

#include "foundation/PathUtils.h"
#include "ui/core/MarkupExtension.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/ShortName.h"

namespace PubQuillon {
namespace {
// Folder buffer of AppendPath values, in wide characters.
constexpr size_t kFolderBuffer = 520;
}  // namespace

Setter::Setter() = default;

Setter::~Setter() {
  ReleaseRef(extension_);
  ReleaseRef(resolved_);
}

Object* Setter::Clone() {
  auto* copy = new Setter;
  copy->CopyFrom(this);
  return copy;
}

// The extension and the resolved value are shared by reference, not cloned. The owner trigger is
// not taken over, so a copy keeps whatever owner it had, which is none for a new clone.
void Setter::CopyFrom(Object* source) {
  auto* src = dynamic_cast<Setter*>(source);
  if (!src || src == this) return;
  DependencyObject::CopyFrom(source);
  targetName_ = src->targetName_;
  propertyName_ = src->propertyName_;
  valueText_ = src->valueText_;
  ReplaceRef(extension_, src->extension_);
  ReplaceRef(resolved_, src->resolved_);
}

void Setter::Clear() {
  ReleaseRef(extension_);
  ReleaseRef(resolved_);
  ownerTrigger_ = nullptr;
  DependencyObject::Clear();
}

void Setter::SetExtension(MarkupExtension* extension) {
  ReplaceRef(extension_, extension);
}

void Setter::SetResolvedValue(QulValue* value) {
  ReplaceRef(resolved_, value);
}

int32_t Setter::LoadFromMarkup(MarkupLoader* loader) {
  DependencyObject::LoadFromMarkup(loader);
  if (!loader) return 1;
  loader->GetAttributeA(targetName_, L"TargetName");
  loader->GetAttributeA(propertyName_, L"Property");
  std::wstring value;
  if (loader->GetAttribute(value, L"Value")) {
    valueText_ = value;
    Ref<MarkupExtension> extension = Adopt(MarkupExtension::ParseW(value.c_str()));
    if (extension) {
      const int32_t kind = extension->GetExtensionKind();
      // A static resource is looked up once, here, and its value kept; a dynamic one keeps the
      // extension so that each GetValue searches again.
      if (kind == kExtensionStaticResource && extension->HasName()) {
        const ShortName key(extension->GetName());
        Ref<QulValue> found = Adopt(loader->FindResource(nullptr, key.c_str()));
        SetResolvedValue(found.Get());
      } else if (kind == kExtensionDynamicResource && extension->HasName()) {
        SetExtension(extension.Get());
      }
      // Extension markup must not stay behind as literal text: GetValue would parse it, and the
      // path step below would join it to a folder.
      valueText_.clear();
    }
  }
  std::wstring appendPath;
  if (!valueText_.empty() && loader->GetAttribute(appendPath, L"AppendPath") && !appendPath.empty() &&
      ParseBoolW(appendPath.c_str()) == 1) {
    wchar_t folder[kFolderBuffer];
    if (loader->GetBaseFolder(folder, kFolderBuffer)) {
      const std::wstring joined = MyApp::AppendPath(folder, valueText_.c_str());
      if (!joined.empty()) valueText_ = joined;
    }
  }
  return 1;
}

QulValue* Setter::GetValue(DependencyObject* target) {
  // This form ignores the target, so it works even when the target is null.
  if (resolved_) return AddRefed(resolved_);
  if (extension_) {
    if (!target || !extension_->HasName()) return nullptr;
    const ShortName key(extension_->GetName());
    return target->FindResource(key.c_str());
  }
  if (!target) return nullptr;
  QulValue* value = nullptr;
  // The property name selects how the target reads the text, so the same text can give different
  // values on different classes.
  if (!target->ParseValue(propertyName_.c_str(), valueText_.c_str(), &value)) return nullptr;
  return value;
}

Object* Setters::Clone() {
  auto* copy = new Setters;
  copy->CopyFrom(this);
  return copy;
}

void Setters::CopyFrom(Object* source) {
  auto* src = dynamic_cast<Setters*>(source);
  if (!src || src == this) return;
  DependencyObject::CopyFrom(source);
  // Copies are appended; setters already in this list stay.
  for (int32_t i = 0; i < src->GetCount(); ++i) {
    Ref<Setter> s = Adopt(src->GetAt(i));
    Ref<Object> c = Adopt(s->Clone());
    Add(dynamic_cast<Setter*>(c.Get()));
  }
}

void Setters::ClearOwners() {
  // Owner pointers are uncounted and setters may outlive their trigger through property slots, so
  // the pointers have to be dropped before the trigger goes.
  for (int32_t i = 0; i < list_.GetCount(); ++i) list_.Peek(i)->SetOwnerTrigger(nullptr);
}

}  // namespace PubQuillon
