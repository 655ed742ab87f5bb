// Arbitrary markup through the element-tree loader and the resource-file loader: element trees with
// their resources, templates, styles, triggers and backgrounds, built with the framework's classes
// (the photo viewer among them) and a plain element class for every other name.
#include <cstdint>
#include <string>

#include "ui/core/Resources.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/Element.h"

using namespace PubQuillon;

namespace {

class Box : public Element {};
DependencyObject* MakeBox() {
  return new Box;
}

bool Setup() {
  InitMarkupFramework();
  RegisterElementFactory(L"Box", MakeBox);
  RegisterElementFactory(L"Panel", MakeBox);
  return true;
}

}  // namespace

// The property defaults registered at start-up live for the whole process (the registry is made once
// and kept); their copied point and rectangle payloads are reached only through objects the leak
// checker does not scan, so it would report them after the first input and end the run.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:PubQuillon::RegisterPropertyDefault\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    MarkupFileLoader loader;
    Element* root = nullptr;
    if (loader.LoadElementFile(L"/tmp/fuzz/Screen.xml", &root, text.c_str()) && root) Object::Dispose(root);
  }
  {
    MarkupFileLoader loader;
    Resources* dict = nullptr;
    if (loader.LoadResourceFile(L"/tmp/fuzz/Res.xml", &dict, text.c_str()) && dict) Object::Dispose(dict);
  }
  return 0;
}
