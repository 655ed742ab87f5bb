// The main window on the headless screen: its saved size, the start page with the sample grid, opening
// photos by the open dialog, a sample, a drop and a folder with the import dialog's report, the
// keyboard filter, and the placement written at the close.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/framework/ShellHelpers.h"
#include "app/library/MediaInfo.h"
#include "app/mainwnd/ImportDlg.h"
#include "app/mainwnd/StartPage.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "platform/Text.h"
#include "ui/controls/TextBlock.h"

namespace apptest {
namespace {

using namespace MyApp;

class MainWindowTest : public MainWndTest {
 protected:
  // The window made and shown at its stored size (not maximised).
  void MakeWindow() {
    UserConfig("[App]\nShowWindMax=0\nWindowL=0\nWindowR=1200\nWindowT=0\nWindowB=760\n");
    MakeManager();
    ASSERT_EQ(manager->CreateMainWnd(SW_SHOWNORMAL, {}), 1);
    manager->ShowWindow(SW_SHOWNORMAL);
    Frames();
  }
  bool EditScreenShows(const std::wstring& name) {
    return PumpUntil([&] { return Shown("Dpn_NormalFrame") && TextOf(Find("Txt_CurrentPhoto")) == name; });
  }
};

TEST_F(MainWindowTest, OpensAtItsSavedSizeCentredWithTheStartPageAndTheSampleGrid) {
  MakeWindow();
  const ScreenRect r = manager->GetWindowRect();
  EXPECT_EQ(r.Width(), 1200);
  EXPECT_EQ(r.Height(), 760);
  EXPECT_EQ(r.left, (1280 - 1200) / 2);
  EXPECT_EQ(r.top, (1024 - 760) / 2);
  EXPECT_TRUE(Shown("Pan_StartPage"));
  EXPECT_FALSE(Shown("Dpn_NormalFrame"));
  EXPECT_TRUE(Shown("Btn_AddCon"));
  EXPECT_TRUE(Shown("Btn_OpenFolder"));
  // The two photos of data/SampleFolder, each with its thumbnail.
  ASSERT_TRUE(PumpUntil([&] {
    CStartPage* page = manager->GetStartPage();
    return page && page->GetSampleGrid() && page->GetSampleGrid()->GetItemCount() == 2;
  }));
}

TEST_F(MainWindowTest, TheOpenDialogsChoiceShowsThePhoto) {
  const std::wstring photo = Photo("pick/one.jpg", 640, 480);
  MakeWindow();
  std::vector<PickerRequest> asked;
  SetPicker([&](const PickerRequest& r, std::vector<std::wstring>& chosen) {
    asked.push_back(r);
    chosen = {photo};
    return true;
  });
  int32_t x = 0, y = 0;
  CentreOf(manager.Get(), "Btn_AddCon", &x, &y);
  ClickAt(x, y);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, PickerRequest::Kind::OpenFiles);
  EXPECT_FALSE(asked[0].filters.empty());
  // The import dialog shows while the photo is read and closes by itself: every file was taken.
  host.onIdle = [&] {
    PumpNotifications();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
  };
  EXPECT_TRUE(EditScreenShows(L"one.jpg"));
  host.onIdle = nullptr;
  EXPECT_FALSE(Shown("Pan_StartPage"));
  // The folder is remembered for the next dialog.
  std::string folder;
  framework->profile->GetUserString("HistoryFolders", "OpenFolder", "", folder);
  EXPECT_EQ(folder, tmp / "pick");
}

TEST_F(MainWindowTest, ControlOOpensTheDialogAndACancelChangesNothing) {
  MakeWindow();
  int asked = 0;
  SetPicker([&](const PickerRequest&, std::vector<std::wstring>&) {
    ++asked;
    return false;
  });
  screen.KeyDown(plat::VK_CONTROL);
  screen.PumpEvents();
  Key('O');
  screen.KeyUp(plat::VK_CONTROL);
  screen.PumpEvents();
  Frames();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Shown("Pan_StartPage"));
  EXPECT_EQ(manager->GetOpenDialogFlag(), 0);
}

TEST_F(MainWindowTest, ASampleClickedOpensIt) {
  MakeWindow();
  ASSERT_TRUE(PumpUntil([&] {
    CStartPage* page = manager->GetStartPage();
    return page && page->GetSampleGrid() && page->GetSampleGrid()->GetItemCount() == 2;
  }));
  int32_t x = 0, y = 0;
  CentreOf(manager.Get(), "img_display", &x, &y);
  ASSERT_GT(x, 0);
  host.onIdle = [&] {
    PumpNotifications();
    return true;
  };
  ClickAt(x, y);
  EXPECT_TRUE(PumpUntil([&] { return Shown("Dpn_NormalFrame"); }));
  host.onIdle = nullptr;
  // The clicked sample is one of the two of data/SampleFolder.
  const std::wstring current = TextOf(Find("Txt_CurrentPhoto"));
  EXPECT_TRUE(current.find(L"grace_hopper") != std::wstring::npos ||
              current.find(L"eileen_collins") != std::wstring::npos)
      << plat::WideToUtf8(current);
}

TEST_F(MainWindowTest, DroppedPhotosOpenAndOtherFilesAreLeft) {
  const std::wstring photo = Photo("drop/two.png", 800, 600);
  std::ofstream(tmp / "drop/notes.txt") << "not a photo";
  MakeWindow();
  host.onIdle = [&] {
    PumpNotifications();
    return true;
  };
  plat::DropPayload drop;
  drop.files = {tmp / "drop/notes.txt", plat::WideToUtf8(photo)};
  const ScreenRect r = manager->GetWindowRect();
  ASSERT_TRUE(screen.Drop(r.left + 300, r.top + 200, drop));
  EXPECT_TRUE(EditScreenShows(L"two.png"));
  host.onIdle = nullptr;
}

TEST_F(MainWindowTest, AFolderWithBadFilesEndsWithTheImportReport) {
  Photo("folder/good.jpg", 640, 480);
  Photo("folder/tiny.jpg", 8, 8);
  std::ofstream(tmp / "folder/broken.jpg") << "\xFF\xD8 damaged";
  MakeWindow();
  closeImportReports = false;  // this test reads and closes the report itself
  SetPicker([&](const PickerRequest& r, std::vector<std::wstring>& chosen) {
    EXPECT_EQ(r.kind, PickerRequest::Kind::Folder);
    chosen = {plat::Utf8ToWide(tmp / "folder")};
    return true;
  });
  std::wstring report, files;
  bool reportSeen = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  host.onIdle = [&] {
    PumpNotifications();
    CImportDlg* dialog = manager->GetImportDialog();
    if (dialog && dialog->IsShowing() && dialog->GetContent()) {
      Element* root = dialog->GetContent();
      Element* r = FindElementByName(root, "Dpl_Report");
      if (r && r->GetVisible() && !reportSeen) {
        reportSeen = true;
        report = TextOf(FindElementByName(root, "Txt_Report"));
        for (const char* n : {"Txt_File1", "Txt_File2", "Txt_File3"})
          files += TextOf(FindElementByName(root, n));
        Key(plat::VK_RETURN);  // OK has the focus
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return std::chrono::steady_clock::now() < until;
  };
  int32_t x = 0, y = 0;
  CentreOf(manager.Get(), "Btn_OpenFolder", &x, &y);
  ClickAt(x, y);
  // The dialog shows the progress while the folder is read (or opens on the report when the pass ended
  // first); the report lists the two files not taken.
  EXPECT_TRUE(PumpUntil([&] { return reportSeen && !manager->GetImportDialog()->IsShowing(); }));
  host.onIdle = nullptr;
  EXPECT_FALSE(report.empty());
  EXPECT_NE(files.find(L"tiny.jpg"), std::wstring::npos);
  EXPECT_NE(files.find(L"broken.jpg"), std::wstring::npos);
  EXPECT_EQ(files.find(L"good.jpg"), std::wstring::npos);
  EXPECT_TRUE(EditScreenShows(L"good.jpg"));
}

// A test that opens a folder with photos under the minimum size through the usual idle loop runs on:
// the bench reads the report the user sees and closes it with its OK, and the photos taken open.
TEST_F(MainWindowTest, PhotosUnderTheMinimumSizeEndInAReportTheBenchCloses) {
  Photo("small/big.jpg", 640, 480);
  Photo("small/little.jpg", 320, 240);
  Photo("small/tiny.jpg", 64, 48);
  MakeWindow();
  host.onIdle = [&] {
    PumpNotifications();
    return true;
  };
  EXPECT_EQ(manager->OpenFiles({plat::Utf8ToWide(tmp / "small")}, 0), S_OK);
  EXPECT_TRUE(PumpUntil([&] { return photos->GetCount() == 1 && Shown("Dpn_NormalFrame"); }));
  host.onIdle = nullptr;
  ASSERT_EQ(importReports.size(), 1u);
  EXPECT_NE(importReports[0].find(L"little.jpg"), std::wstring::npos);
  EXPECT_NE(importReports[0].find(L"tiny.jpg"), std::wstring::npos);
  EXPECT_EQ(importReports[0].find(L"big.jpg"), std::wstring::npos);
  EXPECT_FALSE(manager->GetImportDialog()->IsShowing());
  EXPECT_TRUE(EditScreenShows(L"big.jpg"));
}

TEST_F(MainWindowTest, AFolderAmongTheHandedPathsOpensAsOpenFolderDoes) {
  Photo("handed/a.jpg", 640, 480);
  Photo("handed/sub/b.jpg", 640, 480);
  MakeWindow();
  host.onIdle = [&] {
    PumpNotifications();
    return true;
  };
  EXPECT_EQ(manager->OpenFiles({plat::Utf8ToWide(tmp / "handed")}, 0), S_OK);
  // Sub-folders too (the default of "LoadFolderRecursion").
  EXPECT_TRUE(PumpUntil([&] { return photos->GetCount() == 2 && Shown("Dpn_NormalFrame"); }));
  host.onIdle = nullptr;
}

TEST_F(MainWindowTest, TheExitQuestionComesOnlyForEditsNotExportedAndAnswersItsButtons) {
  const std::wstring photo = Photo("edited/one.jpg", 640, 480);
  MakeWindow();
  EXPECT_EQ(manager->ConfirmExit(), 1);  // nothing open
  host.onIdle = [&] {
    PumpNotifications();
    return true;
  };
  manager->OpenFiles({photo}, 0);
  ASSERT_TRUE(EditScreenShows(L"one.jpg"));
  host.onIdle = nullptr;
  EXPECT_EQ(manager->ConfirmExit(), 1);  // open but not edited
  CMediaInfo* raw = nullptr;
  photos->GetCurrentMediaInfo(&raw);
  ASSERT_NE(raw, nullptr);
  CAppAutoPtr<CMediaInfo> current;
  current.Attach(raw);
  tagSpotParam spots{};
  spots.AddSpot(100, 100, 5);
  current->SetSpotParam(&spots);
  // The message box's buttons answer: No keeps the window, Yes lets it close.
  auto press = [&](const char* name) {
    return [this, name] {
      Element* focused = app->GetFocusedElement();
      Window* box = focused ? focused->GetWindow() : nullptr;
      auto* w = box ? static_cast<CMyQulWindow*>(box->GetUserObject()) : nullptr;
      ASSERT_NE(w, nullptr);
      EXPECT_NE(w, manager.Get());
      int32_t x = 0, y = 0;
      CentreOf(w, name, &x, &y);
      ClickAt(x, y);
    };
  };
  std::wstring question;
  Script({[&] {
            Element* focused = app->GetFocusedElement();
            if (focused && focused->GetWindow())
              if (auto* w = static_cast<CMyQulWindow*>(focused->GetWindow()->GetUserObject()))
                question = TextOf(FindElementByName(w->GetContent(), "_TitleStr"));
          },
          press("Btn_No")});
  EXPECT_EQ(manager->ConfirmExit(), 0);
  EXPECT_EQ(question, manager->LoadResString("IDS_EXIT_TIPS"));
  Script({press("Btn_Yes")});
  EXPECT_EQ(manager->ConfirmExit(), 1);
  // Escape answers neither: the window stays.
  Script({[&] { Key(plat::VK_ESCAPE); }});
  EXPECT_EQ(manager->ConfirmExit(), 0);
}

TEST_F(MainWindowTest, ClosingWritesThePlacementAndSetsTheExitingFlag) {
  MakeWindow();
  manager->MoveWindow(ScreenRect{100, 80, 1250, 800});
  Frames();
  manager->Close();
  EXPECT_EQ(framework->exiting, 1);
  EXPECT_EQ(framework->profile->GetUserInt("App", "ShowWindMax", -1), 0);
  EXPECT_EQ(framework->profile->GetUserInt("App", "WindowR", 0) -
                framework->profile->GetUserInt("App", "WindowL", 0),
            1150);
  EXPECT_EQ(framework->profile->GetUserInt("App", "WindowB", 0) -
                framework->profile->GetUserInt("App", "WindowT", 0),
            720);
}

}  // namespace
}  // namespace apptest
