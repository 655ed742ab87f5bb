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
#include "app/mainwnd/StartGuidMgr.h"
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

// The folder picker has no sub-folders option of its own: its title says whether they open, as the
// setting has it, and a folder that cannot be written to opens as well as any (it is only read).
TEST_F(MainWindowTest, TheFolderPickersTitleSaysWhetherSubfoldersOpen) {
  Photo("tree/a.jpg", 640, 480);
  Photo("tree/sub/b.jpg", 640, 480);
  MakeWindow();
  framework->profile->SetUserInt("GeneralSetting", "LoadFolderRecursion", 0);
  std::vector<std::wstring> titles;
  SetPicker([&](const PickerRequest& r, std::vector<std::wstring>& chosen) {
    titles.push_back(r.title);
    chosen = {plat::Utf8ToWide(tmp / "tree")};
    return true;
  });
  host.onIdle = [&] {
    PumpNotifications();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
  };
  int32_t x = 0, y = 0;
  CentreOf(manager.Get(), "Btn_OpenFolder", &x, &y);
  ClickAt(x, y);
  EXPECT_TRUE(EditScreenShows(L"a.jpg"));
  EXPECT_EQ(photos->GetCount(), 1);
  framework->profile->SetUserInt("GeneralSetting", "LoadFolderRecursion", 1);
  manager->OpenFolderDialog();
  EXPECT_TRUE(PumpUntil([&] { return photos->GetCount() == 2; }));
  host.onIdle = nullptr;
  EXPECT_EQ(titles,
            (std::vector<std::wstring>{L"Open the folder without its subfolders", L"Include subfolders"}));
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
  std::wstring report, files, reasons;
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
        for (const char* n : {"Txt_Reason1", "Txt_Reason2", "Txt_Reason3"})
          if (Element* e = FindElementByName(root, n); e && e->GetVisible()) reasons += TextOf(e) + L"|";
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
  // Each list says why its files were left out and what to do: the tiny and the unreadable photo
  // both fall under the size rule (an unreadable file has no size).
  EXPECT_NE(reasons.find(L"480 \u00d7 480"), std::wstring::npos) << plat::WideToUtf8(reasons);
  EXPECT_NE(reasons.find(L"larger"), std::wstring::npos) << plat::WideToUtf8(reasons);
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

// A second start's photos that come while a dialog is up wait until it has closed, and then open: none
// of them is dropped, however many hand-overs came meanwhile.
TEST_F(MainWindowTest, PhotosHandedOverWhileADialogIsUpOpenWhenItCloses) {
  const std::wstring one = Photo("second/one.jpg", 640, 480), two = Photo("third/two.jpg", 640, 480);
  MakeWindow();
  std::vector<HRESULT> handed;
  bool openedDuring = true;
  Script({[&] {
    ASSERT_NE(FocusedDialog(), nullptr);
    handed.push_back(manager->OpenHandedOverFiles({one}));
    handed.push_back(manager->OpenHandedOverFiles({two}));
    PumpNotifications();
    openedDuring = manager->GetImportDialog() != nullptr || photos->GetCount() != 0;
    Key(plat::VK_ESCAPE);
  }});
  manager->ShowSettingsDialog(1);
  host.onIdle = nullptr;
  EXPECT_EQ(handed, (std::vector<HRESULT>{S_OK, S_OK}));
  EXPECT_FALSE(openedDuring);
  host.onIdle = [&] {
    PumpNotifications();
    return true;
  };
  EXPECT_TRUE(PumpUntil([&] { return photos->GetCount() == 2 && Shown("Dpn_NormalFrame"); }));
  host.onIdle = nullptr;
  // With no dialog up they open at once.
  EXPECT_EQ(manager->OpenHandedOverFiles({one}), E_FAIL);  // held already: it becomes the current one
}

// Without the file chooser (zenity) the open buttons say what is missing and which package brings it,
// instead of doing nothing; a chooser that fails says so too.
TEST_F(MainWindowTest, WithoutTheFileChooserTheOpenButtonsSaySo) {
  MakeWindow();
  SetPicker({});
  std::filesystem::create_directories(tmp / "no-programs");
  plat::test::ScopedEnv path("PATH", (tmp / "no-programs").c_str());
  std::vector<std::wstring> said;
  auto press = [&](const char* button) {
    SCOPED_TRACE(button);
    Script({[&] {
      CMyQulWindow* box = FocusedDialog();
      ASSERT_NE(box, nullptr);
      said.push_back(TextOf(FindElementByName(box->GetContent(), "_TitleStr")));
      Key(plat::VK_RETURN);
    }});
    int32_t x = 0, y = 0;
    CentreOf(manager.Get(), button, &x, &y);
    ClickAt(x, y);
    host.onIdle = nullptr;
    EXPECT_EQ(manager->GetOpenDialogFlag(), 0);
  };
  press("Btn_AddCon");
  press("Btn_OpenFolder");
  ASSERT_EQ(said.size(), 2u);
  for (const std::wstring& text : said) {
    EXPECT_NE(text.find(L"zenity"), std::wstring::npos) << plat::WideToUtf8(text);
    EXPECT_NE(text.find(L"apt install zenity"), std::wstring::npos) << plat::WideToUtf8(text);
  }
  // A chooser that cannot show (it ends with an error of its own) is said with its code.
  std::ofstream(tmp / "no-programs/zenity") << "#!/bin/sh\nexit 3\n";
  std::filesystem::permissions(tmp / "no-programs/zenity", std::filesystem::perms::owner_all);
  said.clear();
  press("Btn_AddCon");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find(L"(zenity) could not open: it ended with code 3"), std::wstring::npos)
      << plat::WideToUtf8(said[0]);
  EXPECT_TRUE(Shown("Pan_StartPage"));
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
  // The default button is the one that keeps the work: No has the focus and the accent colour, and
  // Enter takes it (the window stays).
  bool noIsDefault = false, yesLooksDefault = true;
  Script({[&] {
    Element* focused = app->GetFocusedElement();
    auto* w = focused && focused->GetWindow()
                  ? static_cast<CMyQulWindow*>(focused->GetWindow()->GetUserObject())
                  : nullptr;
    ASSERT_NE(w, nullptr);
    noIsDefault = focused == FindElementByName(w->GetContent(), "Btn_No") &&
                  FindElementByName(w->GetContent(), "Btn_No")->GetBkColor() == 0xFF4D8DFF;
    yesLooksDefault = FindElementByName(w->GetContent(), "Btn_Yes")->GetBkColor() == 0xFF4D8DFF;
    Key(plat::VK_RETURN);
  }});
  EXPECT_EQ(manager->ConfirmExit(), 0);
  EXPECT_TRUE(noIsDefault);
  EXPECT_FALSE(yesLooksDefault);
  // Escape answers neither: the window stays.
  Script({[&] { Key(plat::VK_ESCAPE); }});
  EXPECT_EQ(manager->ConfirmExit(), 0);
}

// The first-run guide over the window: a click or Enter, Space, Right and Down step on, Left and Up
// step back, stepping past the run's end closes it, and Escape ends it at any step. Each key reaches
// the guide wherever the focus was when it came up.
TEST_F(MainWindowTest, TheFirstRunGuideStepsOnByClickAndKeysAndEscapeEndsIt) {
  MakeWindow();
  CStartGuidMgr* guide = manager->GetStartGuide();
  ASSERT_NE(guide, nullptr);
  int32_t cx = 0, cy = 0;
  CentreOf(manager.Get(), "Pan_StartPage", &cx, &cy);
  auto shownStep = [&] {
    for (int32_t i = 0; i < kGuideStepCount; ++i)
      if (guide->IsStepShown(i)) return i;
    return -1;
  };
  guide->ShowSteps(0, 4);
  // Something else takes the focus after the guide came up (the edit screen gives it to its viewer).
  app->SetFocusedElement(Find("Btn_AddCon"));
  Frames();
  ASSERT_EQ(shownStep(), 0);
  EXPECT_TRUE(Shown("Dpl_Guider"));
  ClickAt(cx, cy);
  Frames();
  EXPECT_EQ(shownStep(), 1);
  struct Press {
    uint32_t key;
    int32_t step;
  };
  for (const Press& p : {Press{plat::VK_RETURN, 2}, Press{plat::VK_LEFT, 1}, Press{plat::VK_SPACE, 2},
                         Press{plat::VK_UP, 1}, Press{plat::VK_RIGHT, 2}, Press{plat::VK_DOWN, 3}}) {
    Key(p.key);
    Frames();
    EXPECT_EQ(shownStep(), p.step) << "after key " << p.key;
  }
  ClickAt(cx, cy);
  Frames();
  EXPECT_EQ(shownStep(), 4);
  ClickAt(cx, cy);
  Frames();
  EXPECT_EQ(shownStep(), -1);
  EXPECT_FALSE(Shown("Dpl_Guider"));
  // The dimmed layer is gone: a click reaches the start page again.
  EXPECT_FALSE(guide->IsActive());
  // Escape ends the guide at any step.
  guide->ShowSteps(0, 4);
  Frames();
  ASSERT_EQ(shownStep(), 0);
  Key(plat::VK_ESCAPE);
  Frames();
  EXPECT_EQ(shownStep(), -1);
  EXPECT_FALSE(Shown("Dpl_Guider"));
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
