// The warning bar over a small tree of its buttons: each button reaches the view manager, the bar
// shows and hides with its activation, and a missing button is skipped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/view/ViewWaringBar.h"
#include "app/window/tests/WindowFixture.h"
#include "ui/controls/Button.h"
#include "ui/markup/MarkupFile.h"

namespace apptest {
namespace {

using namespace MyApp;

// Loads a small button tree from markup, places a warning bar over it and checks which owner calls
// the clicks cause. The owner only records the calls by name. The bar finds its buttons by their
// ids, hooks them up in Create and lets them go in Destroy, while the tree belongs to the fixture
// and lives on. Activation only decides whether the root is visible.
class FakeOwner : public IViewWarningOwner {
 public:
  void ShowPhotoWarning() override { calls.push_back("warning"); }
  void RedetectFaces() override { calls.push_back("redetect"); }
  std::vector<std::string> calls;
};

// Owns the element tree and the owner that the bar refers to, so both are still there when a
// test's bar goes away at the end of the test body.
class WarningBarTest : public AppWindowTest {
 protected:
  // The ASSERT inside ends only this helper, not the calling test, and its message carries the
  // loader's own error text.
  void Load(const char* markup) {
    PubQuillon::MarkupFileLoader loader;
    PubQuillon::Element* raw = nullptr;
    ASSERT_EQ(loader.LoadElementFile(L"/tmp/warning-bar.xml", &raw, markup), 1) << loader.GetError();
    root.Attach(raw);
  }
  void Click(const char* name) {
    // The cast gives null both for an unknown name and for an element that is not a button, so one
    // check covers both.
    auto* button = dynamic_cast<PubQuillon::Button*>(FindElementByName(root.Get(), name));
    ASSERT_NE(button, nullptr) << name;
    button->PerformClick();
  }
  void TearDown() override {
    // The tree is disposed before the base class takes down the window environment it was built
    // in.
    PubQuillon::Object::Dispose(root.Detach());
    AppWindowTest::TearDown();
  }

  PubQuillon::Ref<PubQuillon::Element> root;
  FakeOwner owner;
};

TEST_F(WarningBarTest, ButtonsReachTheViewManager) {
  Load(R"(<Grid id="Dpl_Tips">
      <Button id="Btn_Attention"/><Button id="Btn_Path"/><Button id="Btn_RefreshFace1"/></Grid>)");
  Ref<CViewWaringBar> bar = PubQuillon::Make<CViewWaringBar>(nullptr, nullptr, root.Get(), &owner);
  ASSERT_EQ(bar->Create(), 1);
  bar->Activate(1, 0);
  EXPECT_TRUE(root->GetVisible());
  Click("Btn_Attention");
  Click("Btn_Path");
  Click("Btn_RefreshFace1");
  // Two buttons share the warning call, so three clicks give two warnings and one redetection, in
  // click order.
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"warning", "warning", "redetect"}));
  bar->Activate(0, 0);
  EXPECT_FALSE(root->GetVisible());
  bar->Destroy();
  Click("Btn_RefreshFace1");
  // The button still exists and can be clicked, but the list stays at three entries because
  // Destroy removed the handler.
  EXPECT_EQ(owner.calls.size(), 3U) << "no handler after Destroy";
}

TEST_F(WarningBarTest, MissingButtonsAndRootAreSkipped) {
  Load(R"(<Grid id="Dpl_Tips"><Button id="Btn_RefreshFace1"/></Grid>)");
  Ref<CViewWaringBar> bar = PubQuillon::Make<CViewWaringBar>(nullptr, nullptr, root.Get(), &owner);
  // Create succeeds with two of the three buttons absent, and the one that is there works even
  // before any activation.
  ASSERT_EQ(bar->Create(), 1);
  Click("Btn_RefreshFace1");
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"redetect"}));
  bar->Destroy();
  Ref<CViewWaringBar> rootless = PubQuillon::Make<CViewWaringBar>(nullptr, nullptr, nullptr, &owner);
  // A missing root, unlike a missing button, makes Create return 0, since there is nothing to
  // search.
  EXPECT_EQ(rootless->Create(), 0);
}

}  // namespace
}  // namespace apptest
