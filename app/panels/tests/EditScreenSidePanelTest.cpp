// The program's side panel on the headless edit screen: the main frame makes it through the side
// panel factory on "Grd_SetPlace", the frame's commands reach it, and its panels reach the edit screen
// (the current photo, the edit processor, the bin, the view's wait text, the main window's messages).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/mainwnd/AppMenus.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/EditScreenSidePanel.h"
#include "app/view/MainFrame.h"
#include "app/view/tests/EditScreenFixture.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "ui/controls/Button.h"

namespace apptest {
namespace {

using namespace MyApp;

class EditScreenSidePanelTest : public EditScreenTestBase {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    StartEditScreen("SelectStyle_FIRSTLOAD=0\nDeletePicDlg=0\n", EditScreenSidePanelFactory());
    if (HasFatalFailure()) return;
    OpenPortrait();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PumpUntil([&] { return Settled(CurrentPhoto(photos.Get())) && frame->GetSidePanel(); }));
    panel = dynamic_cast<CEditScreenSidePanel*>(frame->GetSidePanel());
    ASSERT_NE(panel, nullptr);
  }

  CEditScreenSidePanel* panel = nullptr;  // uncounted: the frame owns it
  plat::test::ScopedEnv program{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
};

TEST_F(EditScreenSidePanelTest, TheFrameMakesTheSidePanelInItsColumnAndItsTabsSwitchPanels) {
  Element* place = frame->GetBound("Grd_SetPlace");
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(panel->GetRootElement(), place);
  EXPECT_TRUE(Shown("Chk_Style"));
  EXPECT_TRUE(Shown("Chk_Beautify"));
  EXPECT_TRUE(frame->HasSidePanel());
  EXPECT_EQ(frame->CurrentSidePanel(), kStylePanelId);
  // The column takes the wheel from the viewer.
  EXPECT_GE(frame->WheelElementCount(), 1u);

  auto* custom = dynamic_cast<PubQuillon::Button*>(Find("Chk_Beautify"));
  ASSERT_NE(custom, nullptr);
  custom->PerformClick();
  Frames();
  EXPECT_EQ(frame->CurrentSidePanel(), kCustomPanelId);
  ASSERT_NE(panel->GetCustomPanel(), nullptr);
  EXPECT_TRUE(Shown("Dpl_Edit"));
  // Nothing changed yet: the frame's undo has nothing to take back.
  EXPECT_FALSE(frame->CanEditUndo());
  frame->EditUndo();
  EXPECT_EQ(frame->CurrentSidePanel(), kCustomPanelId);
}

TEST_F(EditScreenSidePanelTest, ThePanelsHostIsTheEditScreenAroundThem) {
  ISidePanelHost* edit = panel->GetHost();
  ASSERT_EQ(edit, static_cast<ISidePanelHost*>(panel));
  EXPECT_EQ(edit->GetCurrentPhoto(), CurrentPhoto(photos.Get()));
  EXPECT_EQ(edit->GetPhotoSet(), photos.Get());
  EXPECT_TRUE(edit->HasMainFrame());
  EXPECT_TRUE(edit->HasEditProcessor());
  EXPECT_EQ(edit->GetMainWindow(), manager->GetWindow());
  EXPECT_EQ(edit->GetUiFile(L"LX_SidePanel.xml"), manager->GetUiFolder() + L"LX_SidePanel.xml");
  EXPECT_EQ(edit->LoadString("IDS_PROCESSING"), manager->LoadResString("IDS_PROCESSING"));
  EXPECT_NE(edit->GetProfile(), nullptr);

  // A number out of range: the invalid-number message over the main window (closed with Escape),
  // then the fallback with the error set.
  int32_t error = 0;
  Script({[&] { Key(plat::VK_ESCAPE); }});
  EXPECT_EQ(edit->ParseNumberInRange(7, L"250", 0, 100, L"", &error), 7);
  EXPECT_EQ(stepsRun, 1u) << "the message box's loop";
  EXPECT_EQ(error, 1);
  host.onIdle = [this] {
    PumpNotifications();
    return true;
  };
  error = 0;
  EXPECT_EQ(edit->ParseNumberInRange(7, L"42", 0, 100, L"", &error), 42);
  EXPECT_EQ(error, 0);

  // The view's wait overlay, as the custom panel shows it while an edit runs.
  edit->ShowWaitMessage(1, L"busy");
  EXPECT_TRUE(frame->GetViewMgr()->IsWaitShown());
  edit->ShowWaitMessage(0, L"");
  EXPECT_FALSE(frame->GetViewMgr()->IsWaitShown());

  // A style edit of the current photo goes to the edit processor and comes back as its result.
  CMediaInfo* photo = CurrentPhoto(photos.Get());
  ASSERT_EQ(photo->GetFaceDetectStatus(), kFaceStatusStored);
  tagStyleParam block = tagStyleParam::MakeDefault();
  block.enableSkin = 1;
  block.skinCleanEnable = 1;
  block.skinCleanIntensity = 60;
  photo->SetResultImageStatus(kImageStatusNone);
  EXPECT_EQ(edit->EditCurrentPhoto(kEditKindStyle, &block, 0, 1), 1);
  EXPECT_TRUE(PumpUntil([&] { return photo->GetResultImageStatus() == kImageStatusReady; }));
}

// With the retouched portrait open the Edit and View menus offer what can run on it (undo and redo
// aside: their state is the edit history's), and a menu's item runs the edit screen's action.
TEST_F(EditScreenSidePanelTest, WithThePortraitOpenTheMenusEnableWhatCanRun) {
  ASSERT_EQ(CurrentPhoto(photos.Get())->GetFaceDetectStatus(), kFaceStatusStored);
  manager->SetExportEntry([] {});
  manager->UpdateMenuStates();
  auto enabled = [&](AppMenu menu, const char* name) {
    CAppMenu* m = manager->GetAppMenu(menu);
    Element* item = m ? m->GetItem(name) : nullptr;
    return item && item->GetEnable() != 0;
  };
  for (const char* name :
       {"Itm_AdjPoint", "Itm_AdjustSkinArea", "Itm_RemoveMenu", "Itm_RemobeAll", "Itm_Options"})
    EXPECT_TRUE(enabled(AppMenu::Edit, name)) << name;
  for (const char* name : {"Itm_SelectPhotos", "Itm_SelectFolder", "Itm_SaveAs", "Itm_Export"})
    EXPECT_TRUE(enabled(AppMenu::File, name)) << name;
  CNormalCompareViewer* viewer = frame->GetViewMgr()->GetViewer();
  ASSERT_NE(viewer, nullptr);
  // Before and after goes with the viewer's own compare check.
  EXPECT_EQ(enabled(AppMenu::View, "Itm_ViewBandA"), viewer->IsCompareControlShown());
  EXPECT_TRUE(enabled(AppMenu::View, "Itm_ZoomInMenu"));
  // One of actual size and fit, whichever the viewer is not at.
  EXPECT_NE(enabled(AppMenu::View, "Itm_ActualSize"), enabled(AppMenu::View, "Itm_ZoomtoFit"));
  EXPECT_EQ(enabled(AppMenu::View, "Itm_ActualSize"), viewer->GetFitState());
  // Before and after from the View menu.
  const bool compare = viewer->IsCompareChecked();
  manager->RunMenuAction(MenuAction::ToggleCompareMode);
  Frames();
  EXPECT_NE(viewer->IsCompareChecked(), compare);
}

// The edit screen's Export... button, Ctrl+E and File > Export photos... plan detection and open the
// export dialog; afterwards the photo it names shows. F1 opens the FAQ page.
TEST_F(EditScreenSidePanelTest, ExportFromTheButtonTheKeyAndTheMenuOpensTheDialogAndF1TheFaq) {
  const std::wstring shown = CurrentPhoto(photos.Get())->GetPath();
  int32_t dialogs = 0;
  manager->SetExportEntry(CMainWndMgr::ExportEntry([&](std::wstring* resultPath) {
    ++dialogs;
    if (resultPath) *resultPath = shown;
    return kDialogConfirmed;
  }));
  auto* button = dynamic_cast<PubQuillon::Button*>(frame->GetBound("Btn_Export"));
  ASSERT_NE(button, nullptr);
  button->PerformClick();
  EXPECT_EQ(dialogs, 1);
  EXPECT_NE(std::find(framework->usage.begin(), framework->usage.end(), std::make_pair(kUsageExport, 1)),
            framework->usage.end());
  auto key = [&](uint32_t vk, bool ctrl) {
    screen.SetKeyState(plat::VK_CONTROL, ctrl);
    plat::MSG m;
    m.message = plat::WM_KEYDOWN;
    m.wParam = vk;
    const int32_t consumed = manager->OnPreviewMessage(m);
    screen.SetKeyState(plat::VK_CONTROL, false);
    return consumed;
  };
  EXPECT_EQ(key('E', true), 1);
  EXPECT_EQ(dialogs, 2);
  manager->RunMenuAction(MenuAction::Export);
  EXPECT_EQ(dialogs, 3);
  EXPECT_EQ(CurrentPhoto(photos.Get())->GetPath(), shown);
  EXPECT_TRUE(Shown("Dpn_NormalFrame"));

  EXPECT_EQ(key(plat::VK_F1, false), 1);
  ASSERT_EQ(framework->opened.size(), 1u);
  EXPECT_EQ(framework->opened[0].rfind(L"https://", 0), 0u);
  EXPECT_NE(framework->opened[0].find(L"faq"), std::wstring::npos);

  // An export that moved every source to the trash leaves no photo: the start page comes back.
  manager->SetExportEntry(CMainWndMgr::ExportEntry([&](std::wstring* resultPath) {
    ++dialogs;
    photos->RemoveByPath(shown.c_str(), 0);
    if (resultPath) *resultPath = shown;
    return kDialogConfirmed;
  }));
  button->PerformClick();
  EXPECT_EQ(dialogs, 4);
  EXPECT_TRUE(PumpUntil([&] { return Shown("Pan_StartPage") && !Shown("Dpn_NormalFrame"); }));
  EXPECT_EQ(photos->GetCount(), 0);
}

}  // namespace
}  // namespace apptest
