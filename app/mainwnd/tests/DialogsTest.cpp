// The small dialogs over the main window on the headless screen: the delete warning's default, keys and
// "do not show again" keys, the about box's version and click-to-close, the feedback form's send button
// and record (and its plain word that nothing was sent), the photo warning and the shortcut list.

#include <gtest/gtest.h>

#include "app/framework/IniParser.h"
#include "app/mainwnd/SmallDialogs.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/TextBlock.h"
#include "ui/window/Application.h"
#include "ui/window/ControlLook.h"

namespace apptest {
namespace {

using namespace MyApp;

class DialogsTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    OpenMainWindow();
  }
  void Click(CMyQulWindow* w, const char* name) {
    int32_t x = 0, y = 0;
    CentreOf(w, name, &x, &y);
    ASSERT_GT(x, 0) << name;
    ClickAt(x, y);
  }
  int32_t Setting(const char* key) { return framework->profile->GetUserInt("GeneralSetting", key, -1); }
  // What the next start reads: the settings file as it is now, not the running program's memory.
  int32_t OnDisk(const char* key) {
    CMyIniParser file(true);
    file.Load(plat::Utf8ToWide(tmp / "UserConfig.set"));
    return file.GetInt("GeneralSetting", key, -1);
  }
};

TEST_F(DialogsTest, DeleteWarningCancelsByDefaultAndStoresDoNotShowAgainAtOnce) {
  auto dlg = Make<CDeleteWaringDlg>(framework.Get(), manager.Get());
  // Enter right away: cancel has the focus.
  std::wstring text;
  Script({[&] {
    text = TextOf(FindElementByName(dlg->GetContent(), "Txt_Str"));
    Key(plat::VK_RETURN);
  }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), kWarnApplyToAll), kDialogCancelled);
  EXPECT_EQ(text, manager->LoadResString("IDS_ApplyAllTip"));
  // The box checked, then cancelled: 0 is stored for the kind's key anyway.
  Script({[&] { Click(dlg.Get(), "Chk_NotShowAgain"); }, [&] { Key(plat::VK_ESCAPE); }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), kWarnApplyToAll), kDialogCancelled);
  EXPECT_EQ(Setting("ApplyToAllWarning"), 0);
  EXPECT_EQ(OnDisk("ApplyToAllWarning"), 0) << "a program killed now keeps the choice";
  // Checked and unchecked again: 1.
  Script({[&] { Click(dlg.Get(), "Chk_NotShowAgain"); }, [&] { Click(dlg.Get(), "Chk_NotShowAgain"); },
          [&] { Key(plat::VK_ESCAPE); }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), kWarnDeletePhoto), kDialogCancelled);
  EXPECT_EQ(Setting("DeletePicDlg"), 1);
  EXPECT_EQ(OnDisk("DeletePicDlg"), 1);
  // An arrow key moves the focus from cancel to confirm, Tab back; Enter answers for the focused one.
  Script({[&] { Key(plat::VK_RIGHT); }, [&] { Key(plat::VK_RETURN); }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), kWarnDeletePhoto), kDialogConfirmed);
  Script({[&] { Key(plat::VK_DOWN); }, [&] { Key(plat::VK_TAB); }, [&] { Key(plat::VK_RETURN); }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), kWarnDeletePhoto), kDialogCancelled);
  // A request while it shows returns 2 without a second window.
  int32_t nested = -1;
  Script({[&] { nested = dlg->DoModal(manager->GetWindow(), kWarnDeletePhoto); },
          [&] { Click(dlg.Get(), "Btn_SaveAs"); }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), kWarnUnselectFace), kDialogConfirmed);
  EXPECT_EQ(nested, kDialogCancelled);
  EXPECT_EQ(DeleteWarningKey(4), nullptr);
  Object::Dispose(dlg.Detach());
}

TEST_F(DialogsTest, TheWarningsFocusShowsItsRingOnceAKeyMovesIt) {
  // Its own keys move the focus (the dialog takes them before the window does): the ring follows, so
  // the user sees which answer Enter gives.
  auto dlg = Make<CDeleteWaringDlg>(framework.Get(), manager.Get());
  auto ring = [&](const char* name) {
    auto* button = dynamic_cast<PubQuillon::Button*>(FindElementByName(dlg->GetContent(), name));
    return button && button->ShowsFocusRingNow();
  };
  bool okAfterRight = false, cancelAfterRight = true, cancelAfterTab = false;
  Script({[&] {
            PubQuillon::SetKeyboardInUse(false);
            Key(plat::VK_RIGHT);
            okAfterRight = ring("Btn_SaveAs");
            cancelAfterRight = ring("Btn_NotSave");
          },
          [&] {
            Key(plat::VK_TAB);
            cancelAfterTab = ring("Btn_NotSave");
          },
          [&] { Key(plat::VK_ESCAPE); }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), kWarnDeletePhoto), kDialogCancelled);
  EXPECT_TRUE(okAfterRight);
  EXPECT_FALSE(cancelAfterRight);
  EXPECT_TRUE(cancelAfterTab);
  Object::Dispose(dlg.Detach());
}

TEST_F(DialogsTest, AboutShowsTheVersionAndAnyClickClosesIt) {
  auto dlg = Make<CAboutDlg>(framework.Get(), manager.Get());
  dlg->SetVersionSource([](uint32_t* high, uint32_t* low) {
    *high = (1u << 16) | 2u;
    *low = (3u << 16) | 4u;
    return true;
  });
  std::wstring version;
  Script({[&] {
    version = TextOf(FindElementByName(dlg->GetContent(), "Txt_VersionNum"));
    const ScreenRect r = dlg->GetWindowRect();
    ClickAt(r.left + 30, r.bottom - 30);
  }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow()), kDialogCancelled);
  EXPECT_EQ(version, L"1.2.3.4");
  EXPECT_EQ(FormatVersion(0x00050006, 0x00070008), L"5.6.7.8");
  Object::Dispose(dlg.Detach());
}

TEST_F(DialogsTest, FeedbackSendsOnlyTextAndSaysPlainlyThatNothingWasSent) {
  const std::vector<uint8_t> record = BuildFeedbackRecord(L"  ab ", L"");
  EXPECT_EQ(record, (std::vector<uint8_t>{4, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0, 0}));
  auto dlg = Make<CLXFeedbackDlg>(framework.Get(), manager.Get());
  int32_t emptyEnabled = -1, spacesEnabled = -1, textEnabled = -1;
  std::wstring boxText;
  auto setMessage = [&](const wchar_t* text) {
    dynamic_cast<Edit2*>(FindElementByName(dlg->GetContent(), "Edt_Info"))->SetText(text);
    dlg->UpdateSendButton();
    return FindElementByName(dlg->GetContent(), "Btn_Save")->GetEnable();
  };
  Script({[&] {
            emptyEnabled = FindElementByName(dlg->GetContent(), "Btn_Save")->GetEnable();
            spacesEnabled = setMessage(L"   ");
            textEnabled = setMessage(L"ab");
          },
          [&] { Click(dlg.Get(), "Btn_Save"); },
          [&] {
            // The message box over the main window after the send.
            if (Element* focused = app->GetFocusedElement())
              for (Element* e = focused; e; e = e->GetParentElement())
                if (Element* t = FindElementByName(e, "_TitleStr")) {
                  boxText = TextOf(t);
                  break;
                }
            Key(plat::VK_RETURN);
          }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow()), kDialogConfirmed);
  EXPECT_EQ(emptyEnabled, 0);
  EXPECT_EQ(spacesEnabled, 0);
  EXPECT_EQ(textEnabled, 1);
  EXPECT_EQ(dlg->LastRecord(), record);
  EXPECT_EQ(dlg->WasSent(), 0);
  EXPECT_EQ(boxText, manager->LoadResString("IDS_FEEDBACK_NOT_SENT"));
  // Escape ends it without a send.
  Script({[&] { Key(plat::VK_ESCAPE); }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow()), kDialogCancelled);
  Object::Dispose(dlg.Detach());
}

TEST_F(DialogsTest, TheCaptionsHelpButtonOpensTheShortcuts) {
  std::vector<std::string> seen;
  auto close = [&] {
    CMyQulWindow* dlg = FocusedDialog();
    ASSERT_NE(dlg, nullptr);
    seen.push_back(FindElementByName(dlg->GetContent(), "Txt_TDDO") ? "shortcuts" : "about");
    Key(plat::VK_ESCAPE);
  };
  Script({close});
  Click(manager.Get(), "Btn_Help");
  EXPECT_EQ(seen, (std::vector<std::string>{"shortcuts"}));
}

TEST_F(DialogsTest, PhotoWarningAndShortcutsCloseByTheirButtonsAndKeys) {
  auto warning = Make<CPhotoWarningDlg>(framework.Get(), manager.Get());
  Script({[&] { Key(plat::VK_SPACE); }});
  EXPECT_EQ(warning->ShowWarning(manager->GetWindow()), kDialogCancelled);
  EXPECT_EQ(stepsRun, 1u);
  Script({[&] { Click(warning.Get(), "Btn_OK"); }});
  EXPECT_EQ(warning->ShowWarning(manager->GetWindow()), kDialogCancelled);
  Object::Dispose(warning.Detach());
  auto shortcuts = Make<CShortCutDlg>(framework.Get(), manager.Get());
  std::wstring title;
  Script({[&] {
    title = TextOf(FindElementByName(shortcuts->GetContent(), "Txt_TDDO"));
    Click(shortcuts.Get(), "Btn_Colse");
  }});
  EXPECT_EQ(shortcuts->DoModal(manager->GetWindow()), kDialogCancelled);
  EXPECT_EQ(title, L"Keyboard shortcuts");
  Script({[&] { Click(shortcuts.Get(), "Btn_OK"); }});
  EXPECT_EQ(shortcuts->DoModal(manager->GetWindow()), kDialogCancelled);
  // Escape and Enter close it by themselves: the step after the key never runs in its loop.
  for (uint32_t key : {plat::VK_ESCAPE, plat::VK_RETURN}) {
    bool stillOpen = false;
    Script({[&, key] { Key(key); }, [&] { stillOpen = true; }});
    EXPECT_EQ(shortcuts->DoModal(manager->GetWindow()), kDialogCancelled);
    EXPECT_FALSE(stillOpen) << key;
  }
  // Without an owner nothing shows.
  EXPECT_EQ(shortcuts->DoModal(nullptr), kDialogCancelled);
  Object::Dispose(shortcuts.Detach());
}

}  // namespace
}  // namespace apptest
