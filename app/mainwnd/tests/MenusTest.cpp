// The menu bar's drop-down menus: the enabling rules as a table of states, what a click does in each
// state, and on the headless screen the bar built from the five markup files, its items enabled each
// time a bar item is clicked, the edit screen's share of state and actions, the export entry point, the
// help pages, and the update check that never offers or runs a file.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/framework/ShellHelpers.h"
#include "app/mainwnd/AppMenus.h"
#include "app/mainwnd/UpdateCheck.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "platform/Text.h"
#include "ui/controls/Menu.h"
#include "ui/window/Application.h"

namespace apptest {
namespace {

using namespace MyApp;

constexpr ItemState E = ItemState::Enabled;
constexpr ItemState D = ItemState::Disabled;
constexpr ItemState K = ItemState::Keep;

// A photo set with a current photo of `faces` faces, the edit screen showing the custom panel.
MenuStateInput EditScreen(int32_t faces) {
  MenuStateInput in;
  in.hasPhotoSet = in.hasCurrentPhoto = in.hasPhotos = true;
  in.faces = faces;
  in.hasMainFrame = in.hasSidePanel = in.hasCustomPanel = in.customPanelCurrent = true;
  in.exportAvailable = true;
  return in;
}

TEST(MenuRulesTest, EachItemIsEnabledByTheStateTable) {
  struct Case {
    const char* what;
    AppMenu menu;
    MenuStateInput in;
    HRESULT result;
    std::vector<ItemState> items;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, AppMenu menu, MenuStateInput in, HRESULT result,
                 std::vector<ItemState> items) {
    cases.push_back({what, menu, in, result, std::move(items)});
  };

  MenuStateInput none;
  add("file: no photo set", AppMenu::File, none, E_FAIL, {K, K, K, K, K});
  MenuStateInput empty;
  empty.hasPhotoSet = true;
  add("file: an empty set", AppMenu::File, empty, S_OK, {E, E, D, D, K});
  MenuStateInput listed = empty;
  listed.hasPhotos = true;
  add("file: photos, none current, no export dialog", AppMenu::File, listed, S_OK, {E, E, D, D, K});
  add("file: editing", AppMenu::File, EditScreen(1), S_OK, {E, E, E, E, K});
  MenuStateInput spot = EditScreen(1);
  spot.spotToolActive = spot.spotPanelActive = true;
  spot.spotCanUndo = true;
  add("file: the spot tool", AppMenu::File, spot, S_OK, {D, D, D, D, K});

  add("edit: no photo", AppMenu::Edit, listed, E_FAIL, {D, D, D, D, D, D, K});
  MenuStateInput noPanel = EditScreen(1);
  noPanel.hasSidePanel = false;
  add("edit: no side panel", AppMenu::Edit, noPanel, E_FAIL, {D, D, D, D, D, D, K});
  MenuStateInput custom = EditScreen(2);
  custom.editCanUndo = true;
  add("edit: custom panel with history", AppMenu::Edit, custom, S_OK, {E, D, E, E, E, E, K});
  // The style panel's picks are undone as the custom panel's changes are.
  MenuStateInput style = custom;
  style.customPanelCurrent = false;
  style.editCanRedo = true;
  add("edit: the style panel with picks", AppMenu::Edit, style, S_OK, {E, E, E, E, E, E, K});
  MenuStateInput faceless = custom;
  faceless.faces = 0;
  add("edit: no faces", AppMenu::Edit, faceless, S_OK, {D, D, D, D, E, E, K});
  add("edit: the spot history", AppMenu::Edit, spot, S_OK, {E, D, D, D, D, D, K});
  MenuStateInput spotNoFace = spot;
  spotNoFace.faces = 0;
  add("edit: spot history, no faces", AppMenu::Edit, spotNoFace, S_OK, {D, D, D, D, D, D, K});

  add("view: no viewer", AppMenu::View, EditScreen(1), E_FAIL, {D, D, D, D, D});
  MenuStateInput fit = EditScreen(1);
  fit.hasViewer = fit.compareShown = fit.atFitScale = fit.canZoomIn = true;
  add("view: at the fit scale", AppMenu::View, fit, S_OK, {E, E, D, E, D});
  MenuStateInput zoomed = fit;
  zoomed.atFitScale = zoomed.compareShown = false;
  zoomed.canZoomOut = true;
  add("view: zoomed in", AppMenu::View, zoomed, S_OK, {D, D, E, E, E});
  MenuStateInput gone = fit;
  gone.hasCurrentPhoto = false;
  add("view: the photo went", AppMenu::View, gone, E_FAIL, {D, D, D, D, D});

  add("activate: never changed", AppMenu::Activate, none, S_OK, {K});
  add("help: never changed", AppMenu::Help, spot, S_OK, {K, K, K, K, K, K});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MenuStates s = ComputeMenuStates(c.menu, c.in);
    EXPECT_EQ(s.result, c.result);
    EXPECT_EQ(s.items, c.items);
    EXPECT_EQ(s.items.size(), MenuItemNames(c.menu).size());
  }
}

TEST(MenuRulesTest, AClickDoesWhatTheStateAllows) {
  MenuStateInput spot = EditScreen(1);
  spot.spotToolActive = spot.spotPanelActive = true;
  MenuStateInput noFrame = EditScreen(1);
  noFrame.hasMainFrame = false;
  noFrame.hasCustomPanel = false;
  MenuStateInput noExport = EditScreen(1);
  noExport.exportAvailable = false;
  struct Case {
    AppMenu menu;
    const char* item;
    MenuStateInput in;
    MenuAction action;
  } cases[] = {
      {AppMenu::File, "Itm_SelectPhotos", EditScreen(1), MenuAction::OpenPhotos},
      {AppMenu::File, "Itm_SelectFolder", spot, MenuAction::None},
      {AppMenu::File, "Itm_SaveAs", spot, MenuAction::None},
      {AppMenu::File, "Itm_Export", noExport, MenuAction::None},
      {AppMenu::File, "Itm_Export", EditScreen(1), MenuAction::Export},
      {AppMenu::File, "Itm_Quit", spot, MenuAction::Quit},
      {AppMenu::Edit, "Itm_Undo", spot, MenuAction::SpotUndo},
      {AppMenu::Edit, "Itm_Redo", spot, MenuAction::SpotRedo},
      {AppMenu::Edit, "Itm_Undo", EditScreen(1), MenuAction::EditUndo},
      {AppMenu::Edit, "Itm_Redo", noFrame, MenuAction::None},
      {AppMenu::Edit, "Itm_AdjPoint", spot, MenuAction::None},
      {AppMenu::Edit, "Itm_RemobeAll", EditScreen(0), MenuAction::RemoveAllPhotos},
      {AppMenu::Edit, "Itm_Options", spot, MenuAction::Options},
      {AppMenu::View, "Itm_ActualSize", EditScreen(1), MenuAction::ToggleActualSizeFit},
      {AppMenu::View, "Itm_ZoomtoFit", EditScreen(1), MenuAction::ToggleActualSizeFit},
      {AppMenu::View, "IDD_ZoomOutMenu", noFrame, MenuAction::None},
      {AppMenu::Activate, "Itm_Update", MenuStateInput{}, MenuAction::CheckForUpdate},
      {AppMenu::Help, "Itm_Visit", MenuStateInput{}, MenuAction::OpenHome},
      {AppMenu::Help, "Itm_Missing", MenuStateInput{}, MenuAction::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(MenuClickAction(c.menu, MenuItemIndex(c.menu, c.item), c.in), c.action);
  }
}

// The edit screen as the menus see it: a state the test sets and the actions it was asked for.
class FakeFrame : public IMenuFrame {
 public:
  void FillMenuState(MenuStateInput* in) override {
    const bool hasSet = in->hasPhotoSet, hasCurrent = in->hasCurrentPhoto, hasPhotos = in->hasPhotos;
    const int32_t faces = in->faces;
    *in = state;
    in->hasPhotoSet = hasSet;
    in->hasCurrentPhoto = hasCurrent;
    in->hasPhotos = hasPhotos;
    in->faces = faces;
  }
  bool RunMenuAction(MenuAction action) override {
    actions.push_back(action);
    return true;
  }
  MenuStateInput state;
  std::vector<MenuAction> actions;
};

class MenuBarTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    for (const char* name : {"one", "two"})
      photoPaths.push_back(Photo(std::string("menu/") + name + ".jpg", 640, 480));
    OpenMainWindow();
  }
  void TearDown() override {
    if (manager) manager->SetMenuFrame(nullptr);
    MainWndTest::TearDown();
  }
  // A photo of the test's own opened (the import dialog's loop pumps the notifications).
  bool OpenPhoto(int32_t which) {
    const std::wstring photo = photoPaths[static_cast<size_t>(which)];
    host.onIdle = [&] {
      PumpNotifications();
      return true;
    };
    manager->OpenFiles({photo}, 0);
    const bool shown = PumpUntil([&] { return photos->GetCurrentIndex() >= 0 && Shown("Dpn_NormalFrame"); });
    host.onIdle = nullptr;
    return shown;
  }
  Element* Item(AppMenu menu, const char* name) {
    CAppMenu* m = manager->GetAppMenu(menu);
    return m ? m->GetItem(name) : nullptr;
  }
  int32_t Enabled(AppMenu menu, const char* name) {
    Element* e = Item(menu, name);
    return e ? e->GetEnable() : -1;
  }
  // The bar item clicked as a user would (its drop-down opens and the states are updated), then Escape.
  void UseBar(AppMenu menu) {
    int32_t x = 0, y = 0;
    CentreOf(manager.Get(), MenuBarItemName(menu), &x, &y);
    ASSERT_GT(x, 0);
    ClickAt(x, y);
    PumpUntil([] { return true; });
    Key(plat::VK_ESCAPE);
    PumpUntil([] { return true; });
  }
  static void Command(Element* item) {
    ASSERT_NE(item, nullptr);
    auto args = Make<EventArgs>(kEventMenuCommand, item);
    item->RaiseEvent(args.Get());
  }
  // The text of the message box that has the focus, and Enter to close it.
  std::function<void()> ReadBox(std::wstring* text) {
    return [this, text] {
      if (Element* focused = app->GetFocusedElement())
        for (Element* e = focused; e; e = e->GetParentElement())
          if (Element* t = FindElementByName(e, "_TitleStr")) {
            *text = TextOf(t);
            break;
          }
      Key(plat::VK_RETURN);
    };
  }
  std::vector<std::wstring> photoPaths;
};

TEST_F(MenuBarTest, EveryBarItemGetsItsMenuAndTheStatesFollowThePhotoSetAtEachUse) {
  for (int32_t k = 0; k < kAppMenuCount; ++k) {
    const auto kind = static_cast<AppMenu>(k);
    SCOPED_TRACE(MenuBarItemName(kind));
    CAppMenu* menu = manager->GetAppMenu(kind);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetBoundItems().size(), MenuItemNames(kind).size());
    auto* bar = dynamic_cast<QulMenuItem*>(Find(MenuBarItemName(kind)));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->PeekSubMenu(), menu->GetMenu());
  }
  // Nothing open, no export dialog: Save as and Export are off once the File item is used.
  EXPECT_EQ(Enabled(AppMenu::File, "Itm_SaveAs"), 1);  // the markup's state until the bar is used
  UseBar(AppMenu::File);
  EXPECT_EQ(Enabled(AppMenu::File, "Itm_SelectPhotos"), 1);
  EXPECT_EQ(Enabled(AppMenu::File, "Itm_SaveAs"), 0);
  EXPECT_EQ(Enabled(AppMenu::File, "Itm_Export"), 0);
  EXPECT_EQ(Enabled(AppMenu::View, "Itm_ZoomInMenu"), 0);
  EXPECT_EQ(Enabled(AppMenu::Edit, "Itm_Undo"), 0);
  EXPECT_EQ(Enabled(AppMenu::Edit, "Itm_Options"), 1);

  // A photo and the export dialog's entry point: both come on, and the item calls the entry point.
  int exports = 0;
  manager->SetExportEntry([&] { ++exports; });
  ASSERT_TRUE(OpenPhoto(0));
  UseBar(AppMenu::File);
  EXPECT_EQ(Enabled(AppMenu::File, "Itm_SaveAs"), 1);
  EXPECT_EQ(Enabled(AppMenu::File, "Itm_Export"), 1);
  Command(Item(AppMenu::File, "Itm_Export"));
  EXPECT_EQ(exports, 1);
  // Without an edit screen the Edit items stay off.
  EXPECT_EQ(Enabled(AppMenu::Edit, "Itm_RemoveMenu"), 0);

  // Save as opens for the current photo, the settings on their General page.
  std::vector<std::string> seen;
  auto close = [&] {
    CMyQulWindow* dlg = FocusedDialog();
    ASSERT_NE(dlg, nullptr);
    seen.push_back(FindElementByName(dlg->GetContent(), "Edt_RenameName") ? "save as"
                   : FindElementByName(dlg->GetContent(), "Dpl_General")  ? "settings"
                                                                          : "?");
    Key(plat::VK_ESCAPE);
  };
  framework->usage.clear();
  Script({close});
  Command(Item(AppMenu::File, "Itm_SaveAs"));
  Script({close});
  Command(Item(AppMenu::Edit, "Itm_Options"));
  EXPECT_EQ(seen, (std::vector<std::string>{"save as", "settings"}));
  EXPECT_EQ(framework->usage, (std::vector<std::pair<int32_t, int32_t>>{{3601, 1}}));
}

TEST_F(MenuBarTest, TheEditScreenSharesItsStateAndRunsItsOwnActions) {
  FakeFrame frame;
  frame.state.hasMainFrame = frame.state.hasSidePanel = frame.state.hasCustomPanel = true;
  frame.state.spotToolActive = frame.state.spotPanelActive = true;
  frame.state.spotCanUndo = true;
  manager->SetMenuFrame(&frame);
  ASSERT_TRUE(OpenPhoto(1));
  int picks = 0;
  SetPicker([&](const PickerRequest&, std::vector<std::wstring>&) {
    ++picks;
    return false;
  });
  UseBar(AppMenu::File);
  for (const char* name : {"Itm_SelectPhotos", "Itm_SelectFolder", "Itm_SaveAs", "Itm_Export"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Enabled(AppMenu::File, name), 0);
  }
  EXPECT_EQ(Enabled(AppMenu::File, "Itm_Quit"), 1);
  // A disabled item's command runs nothing, and while the spot tool is on the open items do nothing.
  Command(Item(AppMenu::File, "Itm_SelectPhotos"));
  Item(AppMenu::File, "Itm_SelectPhotos")->SetEnable(1);
  Command(Item(AppMenu::File, "Itm_SelectPhotos"));
  EXPECT_EQ(picks, 0);
  // The spot tool's history: the test photo has no faces, so undo stays off; the click still goes to it.
  UseBar(AppMenu::Edit);
  EXPECT_EQ(Enabled(AppMenu::Edit, "Itm_Undo"), 0);
  EXPECT_EQ(Enabled(AppMenu::Edit, "Itm_AdjPoint"), 0);
  Item(AppMenu::Edit, "Itm_Undo")->SetEnable(1);
  Command(Item(AppMenu::Edit, "Itm_Undo"));
  // Off the spot tool: the custom panel's history and the viewer's zoom.
  frame.state.spotToolActive = frame.state.spotPanelActive = false;
  frame.state.hasViewer = frame.state.atFitScale = frame.state.canZoomIn = true;
  UseBar(AppMenu::Edit);
  UseBar(AppMenu::View);
  EXPECT_EQ(Enabled(AppMenu::Edit, "Itm_RemoveMenu"), 1);
  EXPECT_EQ(Enabled(AppMenu::View, "Itm_ActualSize"), 1);
  EXPECT_EQ(Enabled(AppMenu::View, "Itm_ZoomtoFit"), 0);
  EXPECT_EQ(Enabled(AppMenu::View, "IDD_ZoomOutMenu"), 0);
  Item(AppMenu::Edit, "Itm_Redo")->SetEnable(1);
  Command(Item(AppMenu::Edit, "Itm_Redo"));
  Command(Item(AppMenu::Edit, "Itm_RemoveMenu"));
  Command(Item(AppMenu::View, "Itm_ActualSize"));
  Command(Item(AppMenu::View, "Itm_ZoomInMenu"));
  EXPECT_EQ(frame.actions, (std::vector<MenuAction>{MenuAction::SpotUndo, MenuAction::EditRedo,
                                                    MenuAction::DeleteCurrentPhoto,
                                                    MenuAction::ToggleActualSizeFit, MenuAction::ZoomIn}));
}

TEST_F(MenuBarTest, HelpItemsOpenTheirDialogsAndPagesAndReportTheirUse) {
  std::vector<std::string> seen;
  auto close = [&] {
    CMyQulWindow* dlg = FocusedDialog();
    ASSERT_NE(dlg, nullptr);
    seen.push_back(FindElementByName(dlg->GetContent(), "Txt_TDDO")         ? "shortcuts"
                   : FindElementByName(dlg->GetContent(), "Edt_Info")       ? "feedback"
                   : FindElementByName(dlg->GetContent(), "Txt_VersionNum") ? "about"
                                                                            : "?");
    Key(plat::VK_ESCAPE);
  };
  for (const char* name : {"Itm_StartGuide", "Itm_Feedback", "Itm_About"}) {
    Script({close});
    Command(Item(AppMenu::Help, name));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"shortcuts", "feedback", "about"}));
  framework->usage.clear();
  for (const char* name : {"Itm_FAQ", "Itm_OnlineHelp", "Itm_Visit"}) Command(Item(AppMenu::Help, name));
  ASSERT_EQ(framework->opened.size(), 3u);
  for (const std::wstring& page : framework->opened) EXPECT_EQ(page.rfind(L"https://", 0), 0u);
  EXPECT_EQ(framework->usage, (std::vector<std::pair<int32_t, int32_t>>{{3502, 1}, {3501, 1}}));
}

// A package planted in the temporary folder where an update would have been downloaded is neither
// offered nor run: the menu's check says at once that no update can be looked for, and the worker's
// check ends at the store client's refusal.
TEST_F(MenuBarTest, TheUpdateItemSaysTheCheckWasRefusedAndNeverRunsAPlantedPackage) {
  const std::string temp = tmp / "temp";
  const std::string folder = temp + "/LumetrixPlusUpdate641.0.0.0";
  std::filesystem::create_directories(folder);
  const std::string marker = tmp / "ran";
  {
    std::ofstream script(folder + "/UpdatePackage.exe");
    script << "#!/bin/sh\ntouch '" << marker << "'\n";
  }
  std::filesystem::permissions(folder + "/UpdatePackage.exe", std::filesystem::perms::owner_all);
  const char* oldTemp = std::getenv("TMPDIR");
  const std::string savedTemp = oldTemp ? oldTemp : "";
  setenv("TMPDIR", temp.c_str(), 1);

  std::wstring text;
  Script({ReadBox(&text)});
  Command(Item(AppMenu::Activate, "Itm_Update"));
  EXPECT_EQ(text, manager->LoadResString("IDS_UPDATE_REFUSED"));
  EXPECT_FALSE(text.empty());
  CMyThreadCheckUpdate* thread = manager->GetUpdateThread();
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return thread->ChecksRun() == 1; }));
  EXPECT_EQ(thread->LastResult(), UpdateCheckResult::Refused);
  // A second check reuses the thread; the quiet one shows nothing.
  manager->CheckForUpdate(1);
  EXPECT_TRUE(PumpUntil([&] { return thread->ChecksRun() == 2; }));
  EXPECT_EQ(manager->GetUpdateThread(), thread);
  EXPECT_FALSE(std::filesystem::exists(marker));
  if (oldTemp)
    setenv("TMPDIR", savedTemp.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// A second after the window is set up the program looks for an update quietly: the store client
// cannot look here, so the check ends there and nothing is said; the timer runs once.
TEST_F(MenuBarTest, TheQuietCheckASecondAfterTheStartEndsWithoutAWord) {
  EXPECT_EQ(manager->GetUpdateThread(), nullptr);
  auto startup = std::find_if(framework->timers.begin(), framework->timers.end(),
                              [](const auto& t) { return t.second == 1000u; });
  ASSERT_NE(startup, framework->timers.end());
  const MyApp::TimerCallbackInfo timer = startup->first;
  const size_t before = framework->timers.size();
  int32_t result = 0;
  timer.callback(timer.context, timer.id, &result);  // a message box here would wait for an answer
  EXPECT_EQ(framework->timers.size(), before - 1);
  CMyThreadCheckUpdate* thread = manager->GetUpdateThread();
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return thread->ChecksRun() == 1; }));
  EXPECT_EQ(thread->LastResult(), UpdateCheckResult::Refused);
}

// Full screen hides the main panel and puts the window over the whole screen; off, the window is
// where it was, with the panel.
TEST_F(MenuBarTest, FullScreenCoversTheScreenAndGivesTheWindowBack) {
  Element* main = FindElementByName(manager->GetContent(), "Dpn_Main");
  ASSERT_NE(main, nullptr);
  const MyApp::ScreenRect before = manager->GetWindowRect();
  int32_t w = 0, h = 0;
  plat::GetWindowSystem().GetScreenSize(&w, &h);
  manager->SetFullScreen(1);
  EXPECT_EQ(manager->IsFullScreen(), 1);
  EXPECT_FALSE(main->GetVisible());
  const MyApp::ScreenRect full = manager->GetWindowRect();
  EXPECT_EQ(full.Width(), w);
  EXPECT_EQ(full.Height(), h);
  MyApp::ScreenRect area;
  manager->GetWorkArea(&area);
  EXPECT_EQ(area.Width(), w);
  EXPECT_EQ(manager->GetStyleFlags() & MyApp::kStyleResizable, 0u);
  manager->SetFullScreen(0);
  EXPECT_EQ(manager->IsFullScreen(), 0);
  EXPECT_TRUE(main->GetVisible());
  const MyApp::ScreenRect after = manager->GetWindowRect();
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.Width(), before.Width());
  EXPECT_EQ(after.Height(), before.Height());
  EXPECT_NE(manager->GetStyleFlags() & MyApp::kStyleResizable, 0u);
}

// Closing the window stops the update thread after setting its cancel flag; a check posted to a
// cancelled worker ends at once.
TEST(UpdateCheckTest, ACancelledWorkerEndsItsCheckAtOnce) {
  CAppAutoPtr<CMyThreadCheckUpdate> thread(new CMyThreadCheckUpdate);
  int32_t started = 0;
  ASSERT_EQ(thread->Start(&started), S_OK);
  thread->SetCancel();
  thread->PostEvent(kEventRunUpdateCheck, 0, 0, nullptr);
  for (int i = 0; i < 400 && thread->ChecksRun() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(thread->ChecksRun(), 1);
  EXPECT_EQ(thread->LastResult(), UpdateCheckResult::Cancelled);
  thread->Stop();
}

}  // namespace
}  // namespace apptest
