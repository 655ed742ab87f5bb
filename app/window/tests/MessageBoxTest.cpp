// The message box of data/UI/MessageBox.xml in a headless window: the buttons the masks show, the
// default button's focus and Enter, Escape, clicks, the close button, and the size it takes from its
// text.

#include "app/window/QuillonMessageBox.h"
#include "app/window/tests/WindowFixture.h"
#include "ui/window/Application.h"

namespace apptest {
namespace {

using namespace MyApp;

class MessageBoxTest : public AppWindowTest {
 protected:
  // Shows a box and runs `steps` in its loop; its answer.
  int32_t Run(uint32_t buttons, uint32_t defaults,
              std::vector<std::function<void(CQuillonMessageBox*)>> steps,
              const wchar_t* text = L"Remove all photos from the list?") {
    box = Make<CQuillonMessageBox>(UiFile("MessageBox.xml"), nullptr);
    std::vector<std::function<void()>> wrapped;
    for (auto& s : steps) wrapped.push_back([this, s] { s(box.Get()); });
    Script(std::move(wrapped));
    return box->Show(app, owner, text, L"Velmora Lumetrix+", buttons, kMsgIconWarning, defaults, 1);
  }
  void ClickButton(CQuillonMessageBox* b, const char* name) {
    int32_t x = 0, y = 0;
    CentreOf(b, name, &x, &y);
    ClickAt(x, y);
  }
  Ref<CQuillonMessageBox> box;
};

TEST_F(MessageBoxTest, OkCancelAnswersEnterEscapeAndClicks) {
  EXPECT_EQ(Run(kMsgBoxOK | kMsgBoxCancel, kMsgBoxOK, {[&](CQuillonMessageBox*) { Key(plat::VK_RETURN); }}),
            kMsgResultOK);
  EXPECT_EQ(box->GetDefaultButtonName(), "Btn_OK");
  EXPECT_EQ(Run(kMsgBoxOK | kMsgBoxCancel, kMsgBoxOK, {[&](CQuillonMessageBox*) { Key(plat::VK_ESCAPE); }}),
            kMsgResultNone);
  EXPECT_EQ(Run(kMsgBoxOK | kMsgBoxCancel, kMsgBoxOK,
                {[&](CQuillonMessageBox* b) { ClickButton(b, "Btn_Cancel"); }}),
            kMsgResultCancel);
  EXPECT_EQ(Run(kMsgBoxOK | kMsgBoxCancel, kMsgBoxOK,
                {[&](CQuillonMessageBox* b) { ClickButton(b, "Btn_Colse"); }}),
            kMsgResultNone);
  EXPECT_EQ(owner->IsEnabled(), 1);
}

TEST_F(MessageBoxTest, DefaultFollowsTableOrderAmongTheShownButtons) {
  // Yes, No and Yes to all with default Yes: "Btn_YesAll" comes first in the table but is not a default.
  int32_t yesAllVisible = 0, okVisible = 1;
  EXPECT_EQ(Run(kMsgBoxYes | kMsgBoxNo | kMsgBoxYesToAll, kMsgBoxYes, {[&](CQuillonMessageBox* b) {
                  yesAllVisible = FindElementByName(b->GetContent(), "Btn_YesAll")->GetVisible();
                  okVisible = FindElementByName(b->GetContent(), "Btn_OK")->GetVisible();
                  Key(plat::VK_RETURN);
                }}),
            kMsgResultYes);
  EXPECT_EQ(yesAllVisible, 1);
  EXPECT_EQ(okVisible, 0);
  // A default whose button is hidden: nothing is focused and Enter does nothing; Escape ends the box.
  EXPECT_EQ(Run(kMsgBoxYes | kMsgBoxNo, kMsgBoxOK,
                {[&](CQuillonMessageBox*) { Key(plat::VK_RETURN); },
                 [&](CQuillonMessageBox*) { Key(plat::VK_ESCAPE); }}),
            kMsgResultNone);
  EXPECT_EQ(stepsRun, 2u);
  EXPECT_TRUE(box->GetDefaultButtonName().empty());
  // No default given: a box of one button (the information boxes) takes Enter for it; a box of two
  // does not guess.
  EXPECT_EQ(Run(kMsgBoxOK, 0, {[&](CQuillonMessageBox*) { Key(plat::VK_RETURN); }}), kMsgResultOK);
  EXPECT_EQ(box->GetDefaultButtonName(), "Btn_OK");
  EXPECT_EQ(Run(kMsgBoxYes | kMsgBoxNo, 0,
                {[&](CQuillonMessageBox*) { Key(plat::VK_RETURN); },
                 [&](CQuillonMessageBox*) { Key(plat::VK_ESCAPE); }}),
            kMsgResultNone);
  EXPECT_EQ(stepsRun, 2u);
  EXPECT_TRUE(box->GetDefaultButtonName().empty());
}

TEST_F(MessageBoxTest, SizesItselfToItsTextAndShowsAfterLayout) {
  ScreenRect shortBox, longBox;
  int32_t visibleAfterLayout = 0;
  Run(kMsgBoxOK, kMsgBoxOK, {[&](CQuillonMessageBox* b) {
        shortBox = b->GetWindowRect();
        visibleAfterLayout = b->GetNative()->IsVisible();
        Key(plat::VK_RETURN);
      }});
  EXPECT_EQ(visibleAfterLayout, 1);
  EXPECT_EQ(shortBox.Width(), 360);
  EXPECT_GE(shortBox.Height(), 140);
  EXPECT_LT(shortBox.Height(), 600);
  std::wstring text;
  for (int i = 0; i < 40; ++i) text += L"The photo could not be read because its file is damaged. ";
  Run(kMsgBoxOK, kMsgBoxOK, {[&](CQuillonMessageBox* b) {
        longBox = b->GetWindowRect();
        Key(plat::VK_RETURN);
      }},
      text.c_str());
  EXPECT_GT(longBox.Height(), shortBox.Height() + 100);
  // Centred over the owner (800x600 at 200,150).
  EXPECT_EQ(shortBox.left + shortBox.Width() / 2, 600);
}

TEST_F(MessageBoxTest, WithoutOwnerOrMarkupNothingShows) {
  CQuillonMessageBox* raw = new CQuillonMessageBox(UiFile("MessageBox.xml"), nullptr);
  Ref<CQuillonMessageBox> b = Adopt(raw);
  EXPECT_EQ(b->Show(app, nullptr, L"x", L"y", kMsgBoxOK, 0, kMsgBoxOK, 1), kMsgResultNone);
  Ref<CQuillonMessageBox> missing = Make<CQuillonMessageBox>(UiFile("NoSuchBox.xml"), nullptr);
  EXPECT_EQ(missing->Show(app, owner, L"x", L"y", kMsgBoxOK, 0, kMsgBoxOK, 1), kMsgResultNone);
  EXPECT_EQ(app->GetWindowCount(), 1u);
}

}  // namespace
}  // namespace apptest
