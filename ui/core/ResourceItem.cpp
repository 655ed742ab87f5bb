/*
 * Turns a markup node into one QulValue. CreateResourceItem picks the class by node name,
 * LoadFromMarkup reads the key and parses the node text as that class's kind, and OnLoaded may
 * then replace the result. The item owns one reference to its value, and GetValue hands out a
 * further one.
 */
#include "ui/core/ResourceItem.h"

#include <cwchar>
#include <string>

#include "foundation/PathUtils.h"
#include "ui/core/MarkupLoader.h"

namespace PubQuillon {
namespace {
// Folder buffer of CUIPath values, in wide characters.
constexpr size_t kFolderBuffer = 520;
}  // namespace

ResourceItem::ResourceItem() = default;

ResourceItem::~ResourceItem() {
  ReleaseRef(value_);
}

int32_t ResourceItem::LoadFromMarkup(MarkupLoader* loader) {
  if (!loader) return 1;
  std::string key;
  if (loader->GetAttributeA(key, L"Key") && !key.empty()) {
    key_.Assign(key.c_str());
    hasKey_ = true;
  }
  const int32_t kind = GetValueKind();
  std::wstring text;
  // An item of the base kind, or one without text, keeps a null value.
  if (kind != kKindEmpty && loader->GetNodeText(text) && !text.empty())
    SetValue(QulValue::FromText(kind, text.c_str()));
  // Must come after the value is stored, because CUIPath reads it back here.
  OnLoaded(loader);
  return 1;
}

int32_t ResourceItem::GetValueKind() const {
  return kKindEmpty;
}

void ResourceItem::OnLoaded(MarkupLoader* /*loader*/) {}

QulValue* ResourceItem::GetValue() const {
  return AddRefed(value_);
}

void ResourceItem::SetValue(QulValue* value) {
  QulValue* old = value_;
  // The new value is in place before the old one is released, so the member does not point to a
  // released value meanwhile.
  value_ = value;
  if (old) old->Release();
}

void CUIPath::OnLoaded(MarkupLoader* loader) {
  // The reference is held because text points into this value. Each early return below leaves the
  // path as it was written.
  Ref<QulValue> value = Adopt(GetValue());
  const wchar_t* text = nullptr;
  if (!value || !loader || !value->GetWString(&text) || !text) return;
  wchar_t folder[kFolderBuffer];
  if (!loader->GetBaseFolder(folder, kFolderBuffer)) return;
  const std::wstring joined = MyApp::AppendPath(folder, text);
  if (joined.empty()) return;
  if (QulValue* combined = QulValue::MakeWString(joined.c_str())) SetValue(combined);
}

int32_t CreateResourceItem(const wchar_t* nodeName, ResourceItem** out) {
  if (!nodeName || !out) return 0;
  // Names match exactly, including case; on a mismatch the out-pointer is not written.
  const std::wstring name(nodeName);
  ResourceItem* item = nullptr;
  if (name == L"Boolean")
    item = new RIBoolean;
  else if (name == L"Long")
    item = new RILong;
  else if (name == L"Dword")
    item = new RIDword;
  else if (name == L"Double")
    item = new RIDouble;
  else if (name == L"String")
    item = new RIString;
  else if (name == L"CUIPath")
    item = new CUIPath;
  else if (name == L"DPoint")
    item = new RIDPOINT;
  else if (name == L"DRect")
    item = new RIDRect;
  else
    return 0;
  *out = item;
  return 1;
}

}  // namespace PubQuillon
