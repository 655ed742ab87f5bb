// Arbitrary resource markup through the loader of styles, triggers, templates and resource items; every
// style found is applied to an element, every data template instantiated, and the update pass run.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/StringUtils.h"
#include "foundation/XmlParser.h"
#include "ui/core/DependencyObject.h"
#include "ui/core/ElementUpdateQueues.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupNodes.h"
#include "ui/core/NameScope.h"
#include "ui/core/PropertyRegistry.h"
#include "ui/core/Resources.h"
#include "ui/core/Style.h"
#include "ui/core/Templates.h"

using namespace PubQuillon;

namespace {

const double kZero = 0;
const int32_t kLongZero = 0;
const uint32_t kDwordZero = 0;
const wchar_t* const kEmpty = L"";
const double kRect[4] = {0, 0, 0, 0};

const PropertyTableRow kRows[] = {
    {"Width", 0x20001, kKindDouble, &kZero, 0},
    {"Tag", 0x20002, kKindLong, &kLongZero, 0},
    {"Foreground", 0x20003, kKindDword, &kDwordZero, 0},
    {"Text", 0x20004, kKindWString, &kEmpty, 0},
    {"Margin", 0x20005, kKindRect, kRect, 0},
    {"IsMouseOver", 0x22002, kKindBool, &kLongZero, 0},
};

class FuzzElement : public DependencyObject {
 public:
  Object* Clone() override {
    auto* c = new FuzzElement;
    c->CopyFrom(this);
    return c;
  }
  PropertyId GetPropertyId(const char* name) override {
    const PropertyTableRow* row = FindPropertyRow(kRows, std::size(kRows), name);
    return row ? row->id : 0;
  }
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override {
    const PropertyTableRow* row = FindPropertyRow(kRows, std::size(kRows), name);
    if (!row || !out) return 0;
    *out = QulValue::FromText(row->kind, text);
    return *out ? 1 : 0;
  }
  int32_t LoadFromMarkup(MarkupLoader* loader) override {
    DependencyObject::LoadFromMarkup(loader);
    for (const PropertyTableRow& row : kRows) {
      std::wstring text;
      if (!loader->GetAttribute(text, MyApp::Utf8ToWide(row.name).c_str())) continue;
      if (ApplyMarkupExtensionTextW(loader, row.id, text.c_str())) continue;
      QulValue* v = nullptr;
      if (ParseValue(row.name, text.c_str(), &v) && v) {
        SetValue(row.id, v->GetKind(), v->PayloadRef());
        v->Release();
      }
    }
    return 1;
  }
};

// Every element the markup made; the harness is their owner and disposes them after each input (an
// element kept as a resource holds its slots and its slots hold it).
std::vector<FuzzElement*>& Made() {
  static std::vector<FuzzElement*> list;
  return list;
}

DependencyObject* MakeElement() {
  auto* e = new FuzzElement;
  e->AddRef();
  Made().push_back(e);
  return e;
}

class App : public ApplicationServices {
 public:
  ElementUpdateQueues* GetElementUpdateQueues() override { return &queues; }
  Resources* GetResources() override { return nullptr; }
  void RequestFrame() override {}
  ElementUpdateQueues queues;
};

App& TheApp() {
  static App* app = [] {
    RegisterElementFactory(L"E", MakeElement);
    auto* a = new App;
    SetApplicationServices(a);
    return a;
  }();
  return *app;
}

}  // namespace

// The application stand-in lives for the whole run; the property registry is made and destroyed with
// each input, so that no value outlives an input (values live in pool pages the leak checker does not read).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheApp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  App& app = TheApp();
  CreatePropertyRegistry();
  RegisterPropertyTable(kRows, std::size(kRows));
  const std::string xml(reinterpret_cast<const char*>(data), size);
  MyApp::CMBXmlParser parser;
  if (parser.LoadXml(xml.c_str()) != 0) {
    DestroyPropertyRegistry();
    return 0;
  }
  MarkupLoader loader;
  loader.SetBaseFolder(L"/fuzz");
  auto* dict = new Resources;
  LoadResourcesNode(&loader, parser.GetRoot(), dict);
  // Every key the markup could have used is short; try the ones present by walking a few guesses.
  std::vector<Object*> found;
  for (const char* key : {"a", "b", "c", "s", "t", "EDefault", "k", ""}) {
    Object* o = nullptr;
    if (dict->FindObject(key, &o)) found.push_back(o);
  }
  auto* target = new FuzzElement;
  auto* scope = new NameScope;
  target->SetNameScope(scope);
  for (Object* o : found) {
    if (auto* style = dynamic_cast<Style*>(o)) style->Apply(target);
    if (auto* tmpl = dynamic_cast<DataTemplate*>(o))
      if (DependencyObject* inst = tmpl->Instantiate()) Object::Dispose(inst);
    if (auto* tmpl = dynamic_cast<ControlTemplate*>(o)) tmpl->InstallTriggers(target, nullptr);
  }
  for (int i = 0; i < 4 && app.queues.ServeOne(); ++i) {
  }
  const double w = 1;
  target->SetValue(0x20001, kKindDouble, &w);
  app.queues.RunPropertyPasses();
  for (Object* o : found) o->Release();
  scope->Release();
  Object::Dispose(target);
  dict->Release();
  app.queues.RunPropertyPasses();
  for (FuzzElement* e : Made()) Object::Dispose(e);
  Made().clear();
  SetCurrentNameScope(nullptr);
  DestroyPropertyRegistry();
  return 0;
}
