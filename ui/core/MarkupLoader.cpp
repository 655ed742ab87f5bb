/*
 * Gives access to the current markup node, resolves resource keys while markup is loaded, and
 * keeps the process-wide table that maps element names to factories. Dictionaries are pushed and
 * popped as a stack, each holding one reference, and the destructor releases those still on it.
 * The node getters write their output only on success.
 */
#include "ui/core/MarkupLoader.h"

#include <algorithm>
#include <cstring>

#include "foundation/StringUtils.h"
#include "ui/core/DependencyObject.h"
#include "ui/core/ElementUpdateQueues.h"
#include "ui/core/Resources.h"
#include "ui/core/ShortName.h"

namespace PubQuillon {
namespace {

struct FactoryEntry {
  std::wstring name;
  ElementFactory factory;
};

std::vector<FactoryEntry>& Factories() {
  static std::vector<FactoryEntry> table;  // sorted by name
  return table;
}

}  // namespace

MarkupLoader::MarkupLoader() = default;

MarkupLoader::~MarkupLoader() {
  while (!stack_.empty()) PopResources();
}

int32_t MarkupLoader::GetAttribute(std::wstring& out, const wchar_t* name) const {
  if (!node_.IsValid() || !name) return 0;
  std::wstring text;
  if (!node_.GetAttribute(name, text)) return 0;
  out = std::move(text);
  return 1;
}

int32_t MarkupLoader::GetAttributeA(std::string& out, const wchar_t* name) const {
  std::wstring text;
  if (!GetAttribute(text, name)) return 0;
  out = MyApp::WideToAnsi(text.c_str());
  return 1;
}

int32_t MarkupLoader::GetNodeText(std::wstring& out) const {
  if (!node_.IsValid()) return 0;
  std::wstring text;
  if (!node_.GetText(text)) return 0;
  out = std::move(text);
  return 1;
}

int32_t MarkupLoader::GetBaseFolder(wchar_t* buffer, size_t capacity) const {
  if (!buffer || capacity < 2 || folder_.empty()) return 0;
  // Cuts a long folder and still returns 1: with 10 characters and a capacity of 5, 4 are copied
  // and the terminator takes the last place.
  const size_t n = std::min(folder_.size(), capacity - 1);
  std::wmemcpy(buffer, folder_.data(), n);
  buffer[n] = L'\0';
  return 1;
}

void MarkupLoader::PushResources(Resources* dictionary) {
  // A null push adds no entry, so it must not be paired with a pop, which would remove an outer
  // dictionary.
  if (!dictionary) return;
  dictionary->AddRef();
  stack_.push_back(dictionary);
}

void MarkupLoader::PopResources() {
  if (stack_.empty()) return;
  Resources* top = stack_.back();
  stack_.pop_back();
  top->Release();
}

// The nearest definition wins: the element and its ancestors, then the stack from the innermost
// dictionary outwards, then the application's dictionary.
QulValue* MarkupLoader::FindResource(DependencyObject* element, const char* key) const {
  if (!key) return nullptr;
  const ShortName cut(key);
  if (element)
    if (QulValue* v = element->FindOwnResourceUp(cut.c_str())) return v;
  for (size_t i = stack_.size(); i-- > 0;)
    if (QulValue* v = stack_[i]->Find(cut.c_str())) return v;
  if (ApplicationServices* app = GetApplicationServices()) {
    // The getter returns an added reference; adopting it releases it after the lookup.
    Ref<Resources> global = Adopt(app->GetResources());
    return FindInResources(global.Get(), cut.c_str());
  }
  return nullptr;
}

void RegisterElementFactory(const wchar_t* name, ElementFactory factory) {
  if (!name || !factory) return;
  auto& table = Factories();
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const FactoryEntry& e, const wchar_t* n) { return e.name < n; });
  // The first registration of a name stays; a different factory needs an unregister first.
  if (it != table.end() && it->name == name) return;
  // Inserting at the lower bound keeps the order both binary searches rely on: "Label" goes
  // between "Button" and "Text".
  table.insert(it, {name, factory});
}

void UnregisterElementFactory(const wchar_t* name) {
  if (!name) return;
  auto& table = Factories();
  table.erase(
      std::remove_if(table.begin(), table.end(), [name](const FactoryEntry& e) { return e.name == name; }),
      table.end());
}

DependencyObject* CreateElementByName(const wchar_t* name) {
  if (!name) return nullptr;
  const auto& table = Factories();
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const FactoryEntry& e, const wchar_t* n) { return e.name < n; });
  // The lower bound may be a different name: with "Button" and "Label" registered, "Grid" lands on
  // "Label" and must give null.
  if (it == table.end() || it->name != name) return nullptr;
  return it->factory();
}

}  // namespace PubQuillon
