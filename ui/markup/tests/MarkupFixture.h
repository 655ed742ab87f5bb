#pragma once
// The markup library's test bench: the window library's headless bench with the framework's class
// tables registered afresh and "Box" naming a plain element class for markup texts.

#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {

class Box : public Element {};

class MarkupTest : public UiWindowTest {
 protected:
  void SetUp() override {
    ShutdownFramework();
    InitMarkupFramework();
    UiWindowTest::SetUp();
    RegisterElementFactory(L"Box", MakeBox);
  }
  void TearDown() override {
    UnregisterElementFactory(L"Box");
    UiWindowTest::TearDown();
  }
  static DependencyObject* MakeBox() { return new Box; }
  // The element tree of a markup text (its file: /tmp/inline.xml); null when it does not load.
  Owned<Element> Load(const char* text, MarkupFileLoader* loader = nullptr) {
    MarkupFileLoader own;
    if (!loader) loader = &own;
    Element* root = nullptr;
    loader->LoadElementFile(L"/tmp/inline.xml", &root, text);
    return Owned<Element>(root);
  }
  static uint32_t Colour(Element* e) { return e ? e->GetBkColor() : 0xDEAD; }
  // The named element of the root's scope (no reference kept: the tree holds it).
  static Element* Named(Element* root, const char* name) {
    Element* found = nullptr;
    if (!root->FindName(name, &found) || !found) return nullptr;
    found->Release();
    return found;
  }
};

}  // namespace uiwin
