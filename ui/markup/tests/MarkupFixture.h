#pragma once
// The bench of the tests that load markup: the framework with every class of the bootstrap on the
// headless window bench, and "Box", a plain element that markup can name (it desires what it is
// offered unless its size is set). MarkupTest adds loading a markup text.

#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {

class Box : public Element {};

class MarkupBenchTest : public UiWindowTest {
 protected:
  void SetUp() override {
    ShutdownFramework();
    InitMarkupFramework();
    UiWindowTest::SetUp();
    RegisterElementFactory(L"Box", &MakeBox);
  }
  void TearDown() override {
    UnregisterElementFactory(L"Box");
    UiWindowTest::TearDown();
  }
  static Element* Named(Element* root, const char* name) { return FindNamed(root, name); }

 private:
  static DependencyObject* MakeBox() { return new Box; }
};

class MarkupTest : public MarkupBenchTest {
 protected:
  // The element tree of a markup text (its file: /tmp/inline.xml); null when it does not load.
  Owned<Element> Load(const char* text, MarkupFileLoader* loader = nullptr) {
    MarkupFileLoader own;
    if (!loader) loader = &own;
    Element* root = nullptr;
    loader->LoadElementFile(L"/tmp/inline.xml", &root, text);
    return Owned<Element>(root);
  }
  static uint32_t Colour(Element* e) { return e ? e->GetBkColor() : 0xDEAD; }
};

}  // namespace uiwin
