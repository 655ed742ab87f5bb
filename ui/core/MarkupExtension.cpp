/*
 * Turns attribute text in braces into extension objects and evaluates a named source property for
 * a target property. Narrow and wide text go through one parsing template, which compares the
 * keywords in the text's own character type and converts only the names. Text that matches no
 * keyword gives null, so the caller can treat it as a plain value.
 */
#include "ui/core/MarkupExtension.h"

#include <cstring>
#include <string_view>

#include "foundation/StringUtils.h"
#include "ui/core/DependencyObject.h"

namespace PubQuillon {
namespace {

// The trailing space is part of each keyword: "{StaticResource}" is not recognized, while
// "{StaticResource }" gives an extension with an empty name.
constexpr std::string_view kStatic = "StaticResource ";
constexpr std::string_view kDynamic = "DynamicResource ";
constexpr std::string_view kTemplate = "TemplateBinding ";
constexpr std::string_view kBinding = "Binding ";
constexpr std::string_view kElementName = "ElementName=";
constexpr std::string_view kPath = "Path=";

template <class C>
bool StartsWith(std::basic_string_view<C> text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (text[i] != static_cast<C>(static_cast<unsigned char>(word[i]))) return false;
  return true;
}

std::string Narrow(std::string_view s) {
  return std::string(s);
}
std::string Narrow(std::wstring_view s) {
  return MyApp::WideToAnsi(std::wstring(s).c_str());
}

// The limit counts bytes here. Wide names are first cut to 127 characters, but their narrow form
// can be longer, hence this second cut.
std::string CutName(std::string s) {
  if (s.size() > kMaxExtensionName) s.resize(kMaxExtensionName);
  return s;
}

template <class C>
MarkupExtension* ParseText(std::basic_string_view<C> text) {
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return nullptr;
  const std::basic_string_view<C> body = text.substr(1, text.size() - 2);
  const std::string_view words[] = {kStatic, kDynamic, kTemplate};
  for (int k = 0; k < 3; ++k) {
    if (!StartsWith(body, words[k])) continue;
    std::basic_string_view<C> name = body.substr(words[k].size());
    if (name.size() > kMaxExtensionName) name = name.substr(0, kMaxExtensionName);
    const std::string narrow = CutName(Narrow(name));
    if (k == 0) return new StaticResourceExtension(narrow.c_str());
    if (k == 1) return new DynamicResourceExtension(narrow.c_str());
    return new TemplateBindingExtension(narrow.c_str());
  }
  if (!StartsWith(body, kBinding)) return nullptr;
  auto* binding = new Binding;
  // Binding's own operator new is noexcept and returns null when memory runs out, so this test is
  // needed.
  if (!binding) return nullptr;
  std::basic_string_view<C> rest = body.substr(kBinding.size());
  // Only a space separates tokens. "ElementName=e Path=p" yields "ElementName=e", then "Path=p"; a
  // double space yields an empty token that matches nothing. Unknown tokens and empty values are
  // skipped, and a repeated key overwrites the earlier one.
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && rest[end] != ' ') ++end;
    const std::basic_string_view<C> token = rest.substr(0, end);
    rest = end < rest.size() ? rest.substr(end + 1) : std::basic_string_view<C>();
    if (StartsWith(token, kElementName) && token.size() > kElementName.size()) {
      binding->SetElementName(Narrow(token.substr(kElementName.size())).c_str());
    } else if (StartsWith(token, kPath) && token.size() > kPath.size()) {
      binding->SetName(Narrow(token.substr(kPath.size())).c_str());
    }
  }
  return binding;
}

}  // namespace

MarkupExtension::MarkupExtension() = default;

MarkupExtension::MarkupExtension(const char* name) {
  SetName(name);
}

MarkupExtension::~MarkupExtension() = default;

void MarkupExtension::Clear() {
  name_.clear();
  hasName_ = false;
  Object::Clear();
}

int32_t MarkupExtension::GetExtensionKind() const {
  return kExtensionNone;
}

void MarkupExtension::SetName(const char* name) {
  // Null and empty differ for GetName, which returns null or "", but HasName is 0 for both.
  hasName_ = name != nullptr;
  name_ = name ? name : "";
}

MarkupExtension* MarkupExtension::Parse(const char* text) {
  if (!text) return nullptr;
  const std::string_view view(text);
  if (view.size() <= 2) return nullptr;
  return ParseText(view);
}

MarkupExtension* MarkupExtension::ParseW(const wchar_t* text) {
  if (!text) return nullptr;
  return ParseText(std::wstring_view(text));
}

QulValue* MarkupExtension::Evaluate(DependencyObject* source, PropertyId targetId, int32_t* isSet) {
  if (!source || !HasName()) return nullptr;
  const PropertyId sid = source->GetPropertyId(name_.c_str());
  if (sid == 0) return nullptr;
  // Written once the name is known, so it may be filled in even when the result is null; on the
  // earlier returns it keeps the caller's value.
  if (isSet) *isSet = source->IsValueSet(sid);
  Ref<QulValue> value = Adopt(source->GetQulValue(sid));
  if (!value) return nullptr;
  // The default is fetched only for its kind, which decides the conversion.
  Ref<QulValue> targetDefault = Adopt(GetPropertyDefault(targetId));
  if (!targetDefault) return nullptr;
  return value->ConvertTo(targetDefault->GetKind());
}

}  // namespace PubQuillon
