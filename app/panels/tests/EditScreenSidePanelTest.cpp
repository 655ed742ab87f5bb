// The program's side panel on the headless edit screen: the main frame makes it through the side
// panel factory on "Grd_SetPlace", the frame's commands reach it, and its panels reach the edit screen
// (the current photo, the edit processor, the bin, the view's wait text, the main window's messages).

#include <gtest/gtest.h>

#include <filesystem>

#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/EditScreenSidePanel.h"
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

}  // namespace
}  // namespace apptest
