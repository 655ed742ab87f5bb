// The settings dialog on the headless screen: the first page shows what the user configuration holds,
// OK writes only the pages that were shown (to the file at once), Cancel drops every change, the tabs show
// one page at a time (Other, which has no panel, shows no tab), and the export page's custom size box and
// the e-mail list's bounds.

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "app/mainwnd/SettingDlg.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/items/ComboBox.h"
#include "ui/window/Application.h"

namespace apptest {
namespace {

using namespace MyApp;

class SettingsTest : public MainWndTest {
 protected:
  void Open(const std::string& config) {
    OpenMainWindow(config);
    if (HasFatalFailure()) return;
    dlg = Make<CSettingDlg>(framework.Get(), manager.Get(), kSettingPageGeneral);
  }
  void TearDown() override {
    if (dlg) Object::Dispose(dlg.Detach());
    MainWndTest::TearDown();
  }
  Element* In(const char* name) const { return FindElementByName(dlg->GetContent(), name); }
  bool Checked(const char* name) const {
    auto* box = dynamic_cast<CheckBox*>(In(name));
    return box && box->GetIsChecked();
  }
  bool Visible(const char* name) const { return In(name) && In(name)->GetVisible(); }
  void Click(const char* name) {
    int32_t x = 0, y = 0;
    CentreOf(dlg.Get(), name, &x, &y);
    ASSERT_GT(x, 0) << name;
    ClickAt(x, y);
  }
  int32_t User(const char* section, const char* key) {
    return framework->profile->GetUserInt(section, key, -1);
  }
  std::string UserText(const char* section, const char* key) {
    std::string value;
    framework->profile->GetUserString(section, key, "<none>", value);
    return value;
  }
  Ref<CSettingDlg> dlg;
};

TEST_F(SettingsTest, OkAtOnceWritesOnlyTheGeneralKeysWithTheValuesRead) {
  Open("[GeneralSetting]\nDeleteFaceDlg=0\nLoadFolderRecursion=0\n");
  std::vector<bool> boxes;
  Script({[&] {
    for (const char* name : {"Chk_OpenDlg", "Chk_DeleteFace", "Chk_DeleteFile", "Chk_DeleteStyle",
                             "Chk_FolderRecursion", "Chk_General", "Chk_Export"})
      boxes.push_back(Checked(name));
    boxes.push_back(Visible("Dpl_General"));
    boxes.push_back(Visible("Dpl_Export"));
    Key(plat::VK_RETURN);  // the focus is on OK
  }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow()), kDialogConfirmed);
  // Do-not-warn boxes are checked for 0; the folder box for 1.
  EXPECT_EQ(boxes, (std::vector<bool>{false, true, false, false, false, true, false, true, false}));
  EXPECT_EQ(User("GeneralSetting", "ShowWaringOpenDlg"), 1);
  EXPECT_EQ(User("GeneralSetting", "DeleteFaceDlg"), 0);
  EXPECT_EQ(User("GeneralSetting", "DeletePicDlg"), 1);
  EXPECT_EQ(User("GeneralSetting", "LoadFolderRecursion"), 0);
  EXPECT_EQ(User("ExportSetting", "PicQuality"), -1);
  EXPECT_EQ(User("EmailSetting", "NeedResize"), -1);
  // OK writes the configuration file at once (a program killed later keeps what the user confirmed),
  // not only when the program ends.
  std::ifstream file(tmp / "UserConfig.set");
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(written.find("ShowWaringOpenDlg=1"), std::string::npos) << written;
  EXPECT_NE(written.find("LoadFolderRecursion=0"), std::string::npos) << written;
}

// Asked to open on the Other page, which has nothing to show, the dialog opens on the first page that
// has content, its tab the chosen one; the Other tab is not there to choose.
TEST_F(SettingsTest, ItOpensOnTheFirstPageWithContentAndShowsNoEmptyTab) {
  Open("");
  Object::Dispose(dlg.Detach());
  dlg = Make<CSettingDlg>(framework.Get(), manager.Get(), kSettingPageOther);
  std::vector<bool> seen;
  Script({[&] {
    for (const char* name : {"Dpl_General", "Chk_General", "Chk_Others"}) seen.push_back(Visible(name));
    seen.push_back(Checked("Chk_General"));
    seen.push_back(Checked("Chk_Others"));
    Key(plat::VK_ESCAPE);
  }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow()), kDialogCancelled);
  EXPECT_EQ(seen, (std::vector<bool>{true, true, false, true, false}));
}

TEST_F(SettingsTest, ChangesStayInThePagesUntilOkAndCancelDropsThem) {
  Open("");
  auto steps = [&](std::vector<bool>* seen, uint32_t endKey) {
    return std::vector<std::function<void()>>{[=, this] { Click("Chk_DeleteFace"); },
                                              [=, this] { Click("Chk_Export"); },
                                              [=, this] {
                                                seen->push_back(Visible("Dpl_General"));
                                                seen->push_back(Visible("Dpl_Export"));
                                                seen->push_back(Checked("Chk_General"));
                                                seen->push_back(Checked("Chk_Export"));
                                                seen->push_back(Visible("Dpl_Resize"));
                                                // The custom size: its box shows the stored size (1024 when none); letters store 0.
                                                dynamic_cast<ComboBox*>(In("Comb_Resize"))->SetCurSel(6);
                                                seen->push_back(Visible("Dpl_Resize"));
                                                auto* edit = dynamic_cast<Edit2*>(In("Edt_Resize"));
                                                wchar_t text[16] = {};
                                                edit->GetText(text, 16);
                                                seen->push_back(std::wstring(text) == L"1024");
                                                edit->SetText(L"abc");
                                                auto changed = Make<EventArgs>(kEventEditTextChanged, edit);
                                                edit->RaiseEvent(changed.Get());
                                                Click("Chk_Low");
                                              },
                                              [=, this] {
                                                // Other has no panel: its tab is not shown.
                                                seen->push_back(Visible("Chk_Others"));
                                                seen->push_back(Checked("Chk_Low"));
                                                Key(endKey);
                                              }};
  };
  std::vector<bool> seen;
  Script(steps(&seen, plat::VK_ESCAPE));
  EXPECT_EQ(dlg->DoModal(manager->GetWindow()), kDialogCancelled);
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true, false, true, true, false, true}));
  EXPECT_EQ(User("GeneralSetting", "DeleteFaceDlg"), -1);
  EXPECT_EQ(User("ExportSetting", "ResizeIndex"), -1);

  Object::Dispose(dlg.Detach());
  dlg = Make<CSettingDlg>(framework.Get(), manager.Get(), kSettingPageGeneral);
  seen.clear();
  Script(steps(&seen, plat::VK_RETURN));
  EXPECT_EQ(dlg->DoModal(manager->GetWindow()), kDialogConfirmed);
  EXPECT_EQ(User("GeneralSetting", "DeleteFaceDlg"), 0);
  EXPECT_EQ(User("ExportSetting", "ResizeIndex"), 6);
  EXPECT_EQ(User("ExportSetting", "Resize"), 0);
  EXPECT_EQ(User("ExportSetting", "PicQuality"), 2);
  EXPECT_EQ(User("ExportSetting", "CreateSubFolder"), 0);
  EXPECT_EQ(UserText("ExportSetting", "SubFolder"),
            plat::WideToUtf8(DefaultSubFolderName(std::time(nullptr))));
  EXPECT_EQ(User("EmailSetting", "ResizeIndex"), -1);  // never shown, never written
}

// The export page's text boxes keep the arrow keys: Left moves the caret of the sub-folder name and of
// the custom size, and what is typed next goes into the box, where the arrows once sent the focus to
// the buttons. Outside a text box an arrow still moves between OK and Cancel.
TEST_F(SettingsTest, TheArrowKeysMoveTheCaretOfAFocusedTextBox) {
  Open("[ExportSetting]\nCreateSubFolder=1\nSubFolder=Trip\nResizeIndex=6\nResize=1500\n");
  for (const char* box : {"Edt_FolderName", "Edt_Resize"}) {
    SCOPED_TRACE(box);
    int32_t before = -1, after = -1;
    bool focused = false, buttonFocused = true;
    Script({[&] { Click("Chk_Export"); },
            [&] {
              Click(box);
              auto* edit = dynamic_cast<Edit2*>(In(box));
              ASSERT_NE(edit, nullptr);
              Key(plat::VK_END);
              before = edit->GetCaretIndex();
              Key(plat::VK_LEFT);
              after = edit->GetCaretIndex();
              focused = app->GetFocusedElement() == edit;
              Click("Chk_Low");  // off the text box
              Key(plat::VK_LEFT);
              buttonFocused =
                  app->GetFocusedElement() == In("Btn_OK") || app->GetFocusedElement() == In("Btn_Cancel");
              Key(plat::VK_ESCAPE);
            }});
    EXPECT_EQ(dlg->DoModal(manager->GetWindow()), kDialogCancelled);
    EXPECT_GT(before, 0);
    EXPECT_EQ(after, before - 1);
    EXPECT_TRUE(focused);
    EXPECT_TRUE(buttonFocused);
    Object::Dispose(dlg.Detach());
    dlg = Make<CSettingDlg>(framework.Get(), manager.Get(), kSettingPageGeneral);
  }
}

// High, Medium and Low are one choice of three: a click chooses its box and unchooses the others, a
// click on the chosen one keeps it, and a stored quality outside the three shows (and keeps) High.
TEST_F(SettingsTest, TheQualityBoxesAlwaysHoldExactlyOneChoice) {
  Open("[ExportSetting]\nPicQuality=7\n");
  std::vector<std::string> shown;
  auto record = [&] {
    std::string row;
    for (const char* name : {"Chk_High", "Chk_Medium", "Chk_Low"}) row += Checked(name) ? '1' : '0';
    shown.push_back(row);
  };
  Script({[&] { Click("Chk_Export"); },
          [&] {
            record();
            Click("Chk_Medium");
          },
          [&] {
            record();
            Click("Chk_Medium");
          },
          [&] {
            record();
            Click("Chk_Low");
          },
          [&] {
            record();
            Click("Chk_High");
          },
          [&] {
            record();
            Click("Chk_High");
          },
          [&] {
            record();
            Key(plat::VK_RETURN);
          }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow()), kDialogConfirmed);
  EXPECT_EQ(shown, (std::vector<std::string>{"100", "010", "010", "001", "100", "100"}));
  EXPECT_EQ(User("ExportSetting", "PicQuality"), 0);
}

TEST_F(SettingsTest, TheEmailListTakesNoCustomSizeAndFollowsItsSwitch) {
  Open("[EmailSetting]\nResizeIndex=6\n");
  int32_t selection = 0, enabledBefore = -1, enabledAfter = -1;
  Script({[&] { Click("Chk_Email"); },
          [&] {
            selection = dynamic_cast<ComboBox*>(In("Comb_EmailResize"))->GetCurSel();
            enabledBefore = In("Comb_EmailResize")->GetEnable();
            Click("Chk_Resize");
          },
          [&] {
            enabledAfter = In("Comb_EmailResize")->GetEnable();
            Click("Btn_OK");
          }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow()), kDialogConfirmed);
  EXPECT_EQ(selection, -1);
  EXPECT_EQ(enabledBefore, 0);
  EXPECT_EQ(enabledAfter, 1);
  EXPECT_EQ(User("EmailSetting", "NeedResize"), 1);
  // The arrow keys move the focus between the two buttons; Enter on Cancel cancels.
  Object::Dispose(dlg.Detach());
  dlg = Make<CSettingDlg>(framework.Get(), manager.Get(), kSettingPageGeneral);
  Script({[&] { Key(plat::VK_RIGHT); }, [&] { Key(plat::VK_RETURN); }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow()), kDialogCancelled);
}

TEST(SettingsRulesTest, SubFolderNamesAndNumbers) {
  std::tm day{};
  day.tm_year = 2026 - 1900;
  day.tm_mon = 11;
  day.tm_mday = 13;
  day.tm_hour = 12;
  day.tm_isdst = -1;
  EXPECT_EQ(DefaultSubFolderName(static_cast<int64_t>(std::mktime(&day))), L"13-2026-12");
  day.tm_mon = 0;
  day.tm_mday = 2;
  EXPECT_EQ(DefaultSubFolderName(static_cast<int64_t>(std::mktime(&day))), L"2-2026-1");
  const std::pair<const wchar_t*, int32_t> numbers[] = {
      {L"1280", 1280}, {L"640px", 640}, {L"abc", 0}, {L"", 0}, {L"99999999999", INT32_MAX}};
  for (const auto& [text, value] : numbers)
    EXPECT_EQ(LeadingNumber(text), value) << std::wstring(text).size();
}

}  // namespace
}  // namespace apptest
