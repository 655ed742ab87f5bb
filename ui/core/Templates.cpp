#include "ui/core/Templates.h"

#include "ui/core/DependencyObject.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/Triggers.h"

namespace PubQuillon {
namespace {

void ReplaceContent(DependencyObject*& slot, DependencyObject* content) {
  if (content == slot) return;
  if (content) content->AddRef();
  DependencyObject* old = slot;
  slot = content;
  if (old) Object::Dispose(old);
}

}  // namespace

ControlTemplate::ControlTemplate() = default;

ControlTemplate::~ControlTemplate() {
  if (content_) Object::Dispose(std::exchange(content_, nullptr));
  if (triggers_) Object::Dispose(std::exchange(triggers_, nullptr));
}

int32_t ControlTemplate::LoadFromMarkup(MarkupLoader* loader) {
  if (!loader) return 1;
  std::string text;
  if (loader->GetAttributeA(text, L"Key")) SetKey(text.c_str());
  loader->GetAttributeA(targetType_, L"TargetType");
  text.clear();
  if (loader->GetAttributeA(text, L"TargetCID")) targetCid_ = ParseDword(text.c_str());
  return 1;
}

void ControlTemplate::SetKey(const char* key) {
  key_.Assign(key);
  hasKey_ = key != nullptr;
}

void ControlTemplate::SetContent(DependencyObject* content) {
  ReplaceContent(content_, content);
}

DependencyObject* ControlTemplate::GetContent() const {
  return AddRefed(content_);
}

void ControlTemplate::SetTriggers(Triggers* triggers) {
  ReplaceRef(triggers_, triggers);
}

Triggers* ControlTemplate::GetTriggers() const {
  return AddRefed(triggers_);
}

DataTemplate::DataTemplate() = default;

DataTemplate::~DataTemplate() {
  if (content_) Object::Dispose(std::exchange(content_, nullptr));
}

int32_t DataTemplate::LoadFromMarkup(MarkupLoader* loader) {
  std::string text;
  if (loader && loader->GetAttributeA(text, L"Key")) SetKey(text.c_str());
  return 1;
}

void DataTemplate::SetKey(const char* key) {
  key_.Assign(key);
  hasKey_ = key != nullptr;
}

void DataTemplate::SetContent(DependencyObject* content) {
  ReplaceContent(content_, content);
}

DependencyObject* DataTemplate::GetContent() const {
  return AddRefed(content_);
}

DependencyObject* DataTemplate::Instantiate() const {
  Ref<DependencyObject> content = Adopt(GetContent());
  if (!content) return nullptr;
  return DependencyObject::CloneInNewNameScope(content.Get());
}

}  // namespace PubQuillon
