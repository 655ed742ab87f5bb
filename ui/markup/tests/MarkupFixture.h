#pragma once
// The bench of the tests that load markup: the framework with every class of the bootstrap on the
// headless window bench, and "Box", a plain element that markup can name (it desires what it is
// offered unless its size is set).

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

}  // namespace uiwin
