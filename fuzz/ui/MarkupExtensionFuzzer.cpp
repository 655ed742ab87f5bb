// Arbitrary attribute text through the markup-extension parser (narrow and wide), and the parsed
// extension applied to an object and evaluated against a source.
#include <cstdint>
#include <string>

#include "ui/core/DependencyObject.h"
#include "ui/core/MarkupExtension.h"
#include "ui/core/NameScope.h"
#include "ui/core/PropertyRegistry.h"

using namespace PubQuillon;

namespace {

// Parses the input as a markup extension, first as bytes and then as wide characters, and puts
// each result through evaluation, application to two properties and binding resolution. Setup must
// register the two ids and their defaults before that, and does so once per process. Use builds a
// source and a target sharing one name scope, in which the source is registered as src.
constexpr PropertyId kWidth = 0x20001;
constexpr PropertyId kText = 0x20002;
const double kZero = 0;
const wchar_t* const kEmpty = L"";

class Target : public DependencyObject {
 public:
  PropertyId GetPropertyId(const char* name) override {
    // A std::string must not be built from null, so a null name becomes an empty one and yields id
    // 0.
    const std::string n(name ? name : "");
    if (n == "Width") return kWidth;
    if (n == "Text") return kText;
    return 0;
  }
};

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  CreatePropertyRegistry();
  RegisterPropertyDefault(kWidth, kKindDouble, &kZero);
  RegisterPropertyDefault(kText, kKindWString, &kEmpty);
}

void Use(MarkupExtension* e) {
  if (!e) return;
  const double w = 5;
  auto* source = new Target;
  auto* target = new Target;
  auto* scope = new NameScope;
  source->SetValue(kWidth, kKindDouble, &w);
  scope->Register("src", source);
  target->SetNameScope(scope);
  source->SetNameScope(scope);
  int32_t isSet = 0;
  if (QulValue* v = e->Evaluate(source, kWidth, &isSet)) v->Release();
  target->ApplyMarkupExtension(nullptr, kWidth, e);
  target->ApplyMarkupExtension(nullptr, kText, e);
  target->ResolveBindings();
  if (QulValue* v = target->GetQulValue(kWidth)) v->Release();
  if (QulValue* v = target->GetQulValue(kText)) v->Release();
  scope->Release();
  Object::Dispose(target);
  Object::Dispose(source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Setup();
  const std::string narrow(reinterpret_cast<const char*>(data), size);
  // No length is passed, so a zero byte in the input ends the text here.
  MarkupExtension* a = MarkupExtension::Parse(narrow.c_str());
  Use(a);
  if (a) a->Release();
  std::wstring wide;
  // Pairs are joined low byte first: 0x41 0x00 becomes L'A'. An odd last byte is dropped.
  for (size_t i = 0; i + 1 < size; i += 2) wide.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  MarkupExtension* b = MarkupExtension::ParseW(wide.c_str());
  Use(b);
  if (b) b->Release();
  return 0;
}
