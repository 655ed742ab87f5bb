// The side panel manager, the style panel with its grid, the style info popup and the save-style
// dialog on the side panel's markup, with the shipped preset styles and custom styles written to a
// folder of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/edit/EditResLoader.h"
#include "app/edit/StyleFile.h"
#include "app/library/tests/LibraryTestUtil.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/SaveStyleDlg.h"
#include "app/panels/SidePanelMgr.h"
#include "app/panels/StyleCopy.h"
#include "app/panels/StyleInfoWnd.h"
#include "app/panels/StylePanel.h"
#include "app/panels/tests/PanelFixture.h"
#include "app/window/QuillonMessageBox.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "platform/tests/TrashHome.h"
#include "ui/controls/Button.h"
#include "ui/controls/Image.h"
#include "ui/controls/TextBlock.h"
#include "ui/items/MultiTemplateGrid.h"
#include "ui/markup/MarkupFile.h"

namespace paneltest {
namespace {

namespace fs = std::filesystem;
using MyApp::CAppAutoPtr;
using MyApp::CCustomPanel;
using MyApp::CDIYSubPanelBase;
using MyApp::CLumetrixEditResLoader;
using MyApp::CSidePanelMgr;
using MyApp::CStyleMTGDataItem;
using MyApp::CStylePanel;
using MyApp::CStyleResource;
using MyApp::PhotoStyleOf;
using MyApp::StyleInfoRow;

class SideColumnTest : public SidePanelTest {
 protected:
  void SetUp() override {
    SidePanelTest::SetUp();
    folder = plat::test::TrashHome::Root() + "/styles-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    edit.customFolder = folder + "/Customstyle3/";
    loader = new CLumetrixEditResLoader(MyApp::EditResPaths{"", edit.customFolder}, nullptr);
    heldLoader = loader;
    for (const char* name : {"natural", "soft-glow", "evening", "slim"}) {
      CStyleResource* style = nullptr;
      ASSERT_EQ(loader->LoadStyleFile(std::string(LUMETRIX_PRESETS) + "/" + name + ".ini", &style), 1)
          << name;
      style->Release();
    }
    edit.loader = loader;
    edit.AddPhotos(3);
  }
  void TearDown() override {
    if (manager) manager->Destroy();
    manager = nullptr;
    SidePanelTest::TearDown();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  void MakeManager() {
    manager = PubQuillon::Make<CSidePanelMgr>(nullptr, nullptr, root, &edit);
    ASSERT_EQ(manager->Create(), 1);
    manager->Activate(1, 0);
    Settle();
  }
  CStylePanel* Styles() { return manager->GetStylePanel(); }
  // The item of a style by its name (null when the grid has none).
  CStyleMTGDataItem* Item(const std::wstring& name, int32_t* group = nullptr, int32_t* index = nullptr) {
    auto* wrapper = Styles()->GetGridWrapper();
    for (int32_t g = 0; g < wrapper->GetGroupCount(); ++g)
      for (int32_t i = 0; i < wrapper->GetGroup(g)->GetCount(); ++i) {
        auto* item = Styles()->ItemAt(g, i);
        if (item && item->GetStyleName() == name) {
          if (group) *group = g;
          if (index) *index = i;
          return item;
        }
      }
    return nullptr;
  }
  // A click on the name of a style's item, as the user makes it.
  void ClickStyle(const std::wstring& name) {
    CStyleMTGDataItem* item = Item(name);
    ASSERT_NE(item, nullptr) << plat::WideToUtf8(name);
    auto* box = dynamic_cast<PubQuillon::Button*>(item->FindPart("Chk_Style"));
    ASSERT_NE(box, nullptr) << "the item is bound";
    box->PerformClick();
    Settle();
  }
  // Writes a custom style file with the block's skin softening at `level`, and loads it.
  CStyleResource* AddCustom(const std::wstring& name, int level) {
    tagStyleParam block = tagStyleParam::MakeDefault();
    block.enableSkin = block.skinCleanEnable = 1;
    block.skinCleanIntensity = level;
    int32_t n = 0;
    const std::string path = MyApp::NextCustomStylePath(edit.customFolder, &n);
    CStyleResource* style = nullptr;
    EXPECT_EQ(loader->CreateCustomStyle(name.c_str(), path, &block, &style, n), MyApp::S_OK);
    style->Release();
    return style;
  }
  bool Checked(const char* name) { return CDIYSubPanelBase::IsChecked(Named(name)) != 0; }

  std::string folder;
  CLumetrixEditResLoader* loader = nullptr;
  CAppAutoPtr<CLumetrixEditResLoader> heldLoader;
  Ref<CSidePanelMgr> manager;
};

TEST_F(SideColumnTest, TheFirstActivationShowsTheStyleGridWithCustomStylesFirst) {
  AddCustom(L"Mine", 40);
  MakeManager();
  EXPECT_EQ(manager->GetCurrentPanelId(), MyApp::kStylePanelId);
  EXPECT_TRUE(Checked("Chk_Style"));
  EXPECT_FALSE(Checked("Chk_Beautify"));
  EXPECT_TRUE(Named("Dpl_PresetStyle")->GetVisible());
  EXPECT_FALSE(Named("Dpl_Edit")->GetVisible());
  auto* wrapper = Styles()->GetGridWrapper();
  ASSERT_EQ(wrapper->GetGroupCount(), 2);
  EXPECT_EQ(wrapper->GetGroup(0)->GetCount(), 1);
  EXPECT_EQ(wrapper->GetGroup(1)->GetCount(), 4);
  int32_t group = -1;
  ASSERT_NE(Item(L"Mine", &group), nullptr);
  EXPECT_EQ(group, 0);
  ASSERT_NE(Item(L"Natural", &group), nullptr);
  EXPECT_EQ(group, 1);
  EXPECT_NE(MyApp::StyleThumbnailPath(Item(L"Natural")->GetStyle()), L"") << "the shipped render";
  // The tab of the current panel stays checked and changes nothing.
  Named<PubQuillon::Button>("Chk_Style")->PerformClick();
  EXPECT_TRUE(Checked("Chk_Style"));
  EXPECT_EQ(manager->GetCurrentPanelId(), MyApp::kStylePanelId);
  Named<PubQuillon::Button>("Chk_Beautify")->PerformClick();
  EXPECT_EQ(manager->GetCurrentPanelId(), MyApp::kCustomPanelId);
  EXPECT_TRUE(Checked("Chk_Beautify"));
  EXPECT_FALSE(Checked("Chk_Style"));
  EXPECT_TRUE(Named("Dpl_Edit")->GetVisible());
  EXPECT_FALSE(Named("Dpl_PresetStyle")->GetVisible());
}

// A style that reaches the list after the grid was built (the background load ending, a style
// saved elsewhere) shows once the loader tells its listeners.
TEST_F(SideColumnTest, TheGridIsBuiltAgainWhenTheStyleListChanges) {
  MakeManager();
  auto* wrapper = Styles()->GetGridWrapper();
  ASSERT_EQ(wrapper->GetGroup(0)->GetCount(), 0);
  AddCustom(L"Late", 30);
  EXPECT_EQ(Item(L"Late"), nullptr);
  loader->NotifyChanged(MyApp::MSGWND_EVENT_STYLES_CHANGED);
  EXPECT_NE(Item(L"Late"), nullptr);
  EXPECT_EQ(Styles()->GetGridWrapper()->GetGroup(0)->GetCount(), 1);
}

TEST_F(SideColumnTest, AStyleClickRendersItAndASecondClickShowsTheOriginal) {
  MakeManager();
  ClickStyle(L"Natural");
  CStyleResource* natural = Item(L"Natural")->GetStyle();
  EXPECT_EQ(PhotoStyleOf(edit.GetCurrentPhoto()).Get(), natural) << "the list's own style object";
  EXPECT_EQ(edit.Lines("edit"), (std::vector<std::string>{"edit 1 sync 0 force 0"}));
  EXPECT_EQ(Item(L"Natural")->GetPreviewState(), 1);
  EXPECT_TRUE(Styles()->GetApplyButton()->GetEnable());
  ClickStyle(L"Evening makeup");
  EXPECT_EQ(Item(L"Natural")->GetPreviewState(), 0) << "another style unmarks the first";
  EXPECT_EQ(Item(L"Evening makeup")->GetPreviewState(), 1);
  EXPECT_EQ(edit.Lines("edit").size(), 2u);
  ClickStyle(L"Evening makeup");
  EXPECT_EQ(PhotoStyleOf(edit.GetCurrentPhoto()).Get(), nullptr) << "the second click releases the style";
  EXPECT_EQ(edit.Lines("spots"), (std::vector<std::string>{"spots sync 0"}));
  EXPECT_FALSE(Styles()->GetApplyButton()->GetEnable());
  // A photo whose faces are not ready gets the style but no render.
  edit.GetCurrentPhoto()->SetFaceDetectStatus(MyApp::kFaceStatusPlanned);
  ClickStyle(L"Slim");
  EXPECT_NE(PhotoStyleOf(edit.GetCurrentPhoto()).Get(), nullptr);
  EXPECT_EQ(edit.Lines("edit").size(), 2u);
}

TEST_F(SideColumnTest, StylePicksAreUndoneAndRedoneBackToTheStyleThePhotoHadBefore) {
  MakeManager();
  CStylePanel* styles = Styles();
  // The photo shows a hand-made style when the user starts picking.
  tagStyleParam own = tagStyleParam::MakeDefault();
  own.enableSkin = own.skinCleanEnable = 1;
  own.skinCleanIntensity = 33;
  MyApp::CAppAutoPtr<CStyleResource> mine(new CStyleResource(own));
  mine->SetName(MyApp::kCustomStyleMarker);
  edit.GetCurrentPhoto()->SetStyleResource(mine.Get());
  EXPECT_EQ(styles->CanUndo(), 0);
  ClickStyle(L"Natural");
  ClickStyle(L"Evening makeup");
  ClickStyle(L"Evening makeup");  // clicked off: the photo is shown unedited
  ASSERT_EQ(PhotoStyleOf(edit.GetCurrentPhoto()).Get(), nullptr);
  EXPECT_EQ(styles->CanRedo(), 0);
  struct Step {
    bool back;
    const wchar_t* marked;  // the style in force and marked in the grid; null: none
    bool mine;              // the photo's own style is back
    const char* render;     // the edit asked for, at once
  };
  const Step steps[] = {
      {true, L"Evening makeup", false, "edit 1 sync 1 force 0"},
      {true, L"Natural", false, "edit 1 sync 1 force 0"},
      {true, nullptr, true, "edit 1 sync 1 force 0"},
      {false, L"Natural", false, "edit 1 sync 1 force 0"},
      {false, L"Evening makeup", false, "edit 1 sync 1 force 0"},
      {false, nullptr, false, "spots sync 1"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << (s.back ? "undo to " : "redo to ")
                                    << (s.marked ? plat::WideToUtf8(s.marked)
                                        : s.mine ? "mine"
                                                 : "none"));
    edit.log.clear();
    if (s.back) {
      ASSERT_EQ(styles->CanUndo(), 1);
      styles->Undo();
    } else {
      ASSERT_EQ(styles->CanRedo(), 1);
      styles->Redo();
    }
    Settle();
    CStyleResource* now = PhotoStyleOf(edit.GetCurrentPhoto()).Get();
    if (s.marked) {
      EXPECT_EQ(now, Item(s.marked)->GetStyle()) << "the list's own style object";
      EXPECT_EQ(Item(s.marked)->GetPreviewState(), 1);
    } else if (s.mine) {
      ASSERT_EQ(now, mine.Get());
      EXPECT_EQ(now->GetStyleParam()->skinCleanIntensity, 33);
    } else {
      EXPECT_EQ(now, nullptr);
    }
    for (const wchar_t* name : {L"Natural", L"Evening makeup"})
      if (!s.marked || std::wstring(name) != s.marked) {
        EXPECT_EQ(Item(name)->GetPreviewState(), 0);
      }
    ASSERT_FALSE(edit.log.empty());
    EXPECT_EQ(edit.log.back(), s.render);
  }
  EXPECT_EQ(styles->CanRedo(), 0);
  // A new pick drops the redo tail.
  styles->Undo();
  ClickStyle(L"Slim");
  EXPECT_EQ(styles->CanRedo(), 0);
  styles->Undo();
  EXPECT_EQ(PhotoStyleOf(edit.GetCurrentPhoto()).Get(), Item(L"Evening makeup")->GetStyle());
  // Another photo made current: its style is loaded into the panel and the history starts over.
  edit.SetCurrent(1);
  styles->LoadPhotoStyle(nullptr);
  EXPECT_EQ(styles->CanUndo(), 0);
}

// The whole item is the style's button: a click on its picture applies the style as one on its
// caption does, and a second click on the picture shows the original again.
TEST_F(SideColumnTest, AClickOnAStylesPictureAppliesIt) {
  MakeManager();
  CStyleMTGDataItem* item = Item(L"Natural");
  ASSERT_NE(item, nullptr);
  Element* thumb = item->FindPart("img_thumb");
  ASSERT_NE(thumb, nullptr);
  auto clickPicture = [&] {
    const PubQuillon::DPOINT centre =
        thumb->LocalToWindow({thumb->GetActualX() + thumb->GetActualWidth() / 2,
                              thumb->GetActualY() + thumb->GetActualHeight() / 3});
    const MyApp::ScreenRect r{900, 0, 1220, 1000};
    screen.MoveMouse(r.left + static_cast<int32_t>(centre.x), r.top + static_cast<int32_t>(centre.y));
    screen.PumpEvents();
    Settle();
    screen.PressButton(0);
    screen.PumpEvents();
    screen.ReleaseButton(0);
    screen.PumpEvents();
    Settle();
  };
  clickPicture();
  EXPECT_EQ(Item(L"Natural")->GetPreviewState(), 1);
  EXPECT_EQ(PhotoStyleOf(edit.GetCurrentPhoto()).Get(), Item(L"Natural")->GetStyle());
  EXPECT_EQ(edit.Lines("edit").size(), 1u);
  clickPicture();
  EXPECT_EQ(Item(L"Natural")->GetPreviewState(), 0);
  EXPECT_EQ(PhotoStyleOf(edit.GetCurrentPhoto()).Get(), nullptr);
}

TEST_F(SideColumnTest, ThePhotosStyleChoosesThePanel) {
  MakeManager();
  struct Case {
    const wchar_t* name;  // null: no style
    int32_t panel;
    const wchar_t* nameAfter;
  };
  const Case cases[] = {
      {L"natural", MyApp::kStylePanelId, L"natural"},
      {MyApp::kCustomStyleMarker, MyApp::kCustomPanelId, MyApp::kCustomStyleMarker},
      {L"Gone", MyApp::kCustomPanelId, MyApp::kCustomStyleMarker},
      {L"", MyApp::kCustomPanelId, MyApp::kCustomStyleMarker},
      {L"Evening makeup", MyApp::kStylePanelId, L"Evening makeup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.name));
    CAppAutoPtr<CStyleResource> style(new CStyleResource());
    style->SetName(c.name);
    edit.Photo(1)->SetStyleResource(style.Get());
    edit.SetCurrent(1);
    manager->OnCurrentPhotoChanged(edit.Photo(1));
    EXPECT_EQ(manager->GetCurrentPanelId(), c.panel);
    EXPECT_EQ(style->GetName(), c.nameAfter);
    EXPECT_TRUE(Checked(c.panel == MyApp::kStylePanelId ? "Chk_Style" : "Chk_Beautify"));
  }
  // A photo without a face to retouch (none found, or it cannot be read) gets the mask; the next photo
  // takes it away. The mask's words hold for a photo that decodes but shows no face.
  edit.Photo(2)->SetFaceDetectStatus(MyApp::kFaceStatusFailed);
  manager->OnCurrentPhotoChanged(edit.Photo(2));
  EXPECT_TRUE(Named("np_SideMask")->GetVisible());
  auto* cover = dynamic_cast<PubQuillon::TextBlock*>(Named("np_SideMask")->GetChildAt(0)->GetChildAt(0));
  ASSERT_NE(cover, nullptr);
  wchar_t words[64] = {};
  cover->GetText(words, 64);
  EXPECT_EQ(std::wstring(words).find(L"cannot be read"), std::wstring::npos) << "the photo decodes";
  EXPECT_NE(std::wstring(words).find(L"no face"), std::wstring::npos);
  manager->OnCurrentPhotoChanged(edit.Photo(0));
  EXPECT_FALSE(Named("np_SideMask")->GetVisible());
  // While inactive the manager does not follow the photo set.
  manager->Activate(0, 0);
  EXPECT_EQ(manager->OnPhotoSetChange(MyApp::MEDIA_CHANGE_CURRENTFILE_CHANGE, 0), MyApp::E_FAIL);
}

TEST(StyleUsage, LevelsByStartedTens) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 1},   {10, 1},   {11, 2},  {20, 2}, {21, 3},
                                               {91, 10}, {100, 10}, {101, 0}, {-1, 0}};
  for (auto [intensity, level] : cases) EXPECT_EQ(MyApp::UsageLevel(intensity), level) << intensity;
}

TEST_F(SideColumnTest, SavedStylesReportEveryRowInOrder) {
  MakeManager();
  tagStyleParam block = tagStyleParam::MakeDefault();
  block.enableSkin = 1;
  block.skinCleanEnable = 1;
  block.skinCleanIntensity = 11;
  block.skinToneEnable = 1;  // its intensity 0: level 1
  block.enableMakeup = 0;
  block.lipstickEnable = 1;  // its group is off: 0
  manager->ReportStyleUsage(&block);
  const auto usage = edit.Lines("usage");
  ASSERT_EQ(usage.size(), 22u);
  EXPECT_EQ(usage[0], "usage 2801 2");
  EXPECT_EQ(usage[10], "usage 2810 1");
  EXPECT_EQ(usage[20], "usage 2860 0");
  EXPECT_EQ(usage[21], "usage 2861 0");
}

TEST_F(SideColumnTest, DeletingACustomStyleMovesItsFileToTheTrash) {
  AddCustom(L"First", 30);
  CStyleResource* second = AddCustom(L"Second", 60);
  const std::string file = plat::WideToUtf8(second->GetPath());
  ASSERT_TRUE(fs::exists(file));
  MakeManager();
  ClickStyle(L"Second");  // marked: (0, 1)
  // No to the question: nothing happens.
  edit.messageAnswer = MyApp::kMsgResultNo;
  Named<PubQuillon::Button>("Chk_Style");  // keep the layout settled
  auto* firstDelete = dynamic_cast<PubQuillon::Button*>(Item(L"First")->FindPart("Btn_Delete"));
  ASSERT_NE(firstDelete, nullptr);
  firstDelete->PerformClick();
  EXPECT_NE(Item(L"First"), nullptr);
  // Yes: the style above the marked one goes; the mark stays on "Second", one index less.
  edit.messageAnswer = MyApp::kMsgResultYes;
  firstDelete->PerformClick();
  Settle();
  EXPECT_EQ(Item(L"First"), nullptr);
  EXPECT_EQ(loader->StyleNameExists(L"First"), 0);
  int32_t index = -1;
  ASSERT_NE(Item(L"Second", nullptr, &index), nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Styles()->GetSelection(), PubQuillon::MakeMTGRef(0, 0));
  EXPECT_FALSE(Styles()->GetApplyButton()->GetEnable());
  // Deleting the marked style clears the mark; its file is in the trash, not gone.
  auto* secondDelete = dynamic_cast<PubQuillon::Button*>(Item(L"Second")->FindPart("Btn_Delete"));
  ASSERT_NE(secondDelete, nullptr);
  secondDelete->PerformClick();
  Settle();
  EXPECT_EQ(Styles()->GetSelection(), PubQuillon::MakeMTGRef(-1, -1));
  EXPECT_FALSE(fs::exists(file));
  bool trashed = false;
  for (const auto& e : fs::directory_iterator(plat::test::TrashHome::Trash() + "/files"))
    if (e.path().filename().string().rfind(fs::path(file).stem().string(), 0) == 0) trashed = true;
  EXPECT_TRUE(trashed) << "the style file is in the trash";
  EXPECT_EQ(edit.Lines("usage 2703").size(), 2u);
}

TEST_F(SideColumnTest, TheDeleteButtonShowsOnHoverOfCustomStylesOnly) {
  AddCustom(L"Mine", 50);
  MakeManager();
  for (const wchar_t* name : {L"Mine", L"Natural"}) {
    CStyleMTGDataItem* item = Item(name);
    ASSERT_NE(item, nullptr);
    Element* presenter = item->GetBoundPresenter();
    ASSERT_NE(presenter, nullptr);
    int32_t sx = 0, sy = 0;
    const PubQuillon::DPOINT tl =
        presenter->LocalToWindow({presenter->GetActualX(), presenter->GetActualY()});
    const MyApp::ScreenRect r{900, 0, 1220, 1000};
    sx = r.left + static_cast<int32_t>(tl.x + 20);
    sy = r.top + static_cast<int32_t>(tl.y + 40);
    screen.MoveMouse(sx, sy);
    screen.PumpEvents();
    Settle();
    EXPECT_EQ(item->FindPart("Btn_StyleInfo")->GetVisible(), 1) << plat::WideToUtf8(name);
    EXPECT_EQ(item->FindPart("Btn_Delete")->GetVisible(), std::wstring(name) == L"Mine" ? 1 : 0);
    screen.MoveMouse(10, 10);
    screen.PumpEvents();
    Settle();
    EXPECT_EQ(item->FindPart("Btn_StyleInfo")->GetVisible(), 0);
  }
}

TEST_F(SideColumnTest, ApplyToAllGivesThePickedStyleToEveryPhoto) {
  MakeManager();
  ClickStyle(L"Natural");
  Named<PubQuillon::Button>("Btn_StyleApplyToAll")->PerformClick();
  CStyleResource* natural = Item(L"Natural")->GetStyle();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PhotoStyleOf(edit.Photo(i)).Get(), natural) << i;
  EXPECT_EQ(edit.Lines("usage 2601"), (std::vector<std::string>{"usage 2601 0"}));
  EXPECT_TRUE(edit.Lines("warning").empty()) << "no other photo was edited";
}

// ---- the style info popup ----

std::wstring Echo(const char* id, void*) {
  return plat::Utf8ToWide(id);
}

TEST(StyleInfoRows, OnlyEffectsOfSwitchedOnGroupsAreListed) {
  tagStyleParam block = tagStyleParam::MakeDefault();
  EXPECT_EQ(MyApp::BuildStyleInfoRows(block, &Echo, nullptr),
            (std::vector<StyleInfoRow>{{L"IDS_NO_EDIT_PARAM", 0}}));
  block.skinCleanEnable = 1;  // its group is off
  block.skinCleanIntensity = 40;
  EXPECT_EQ(MyApp::BuildStyleInfoRows(block, &Echo, nullptr).front().text, L"IDS_NO_EDIT_PARAM");
  block.enableSkin = 1;
  block.enableCleanup = 1;
  block.deBlemishEnable = 1;  // without its master switch: listed all the same
  block.depouchEnable = 1;
  block.liftCheekEnable = 1;
  block.liftCheekIntensity = 70;
  block.enableMakeup = 1;
  block.lipstickEnable = 1;
  block.lipstickIntensity = 35;
  EXPECT_EQ(MyApp::BuildStyleInfoRows(block, &Echo, nullptr),
            (std::vector<StyleInfoRow>{{L"IDS_CleanSS", 40},
                                       {L"IDS_CleanDE", 50},
                                       {L"IDS_CleanRC", 50},
                                       {L"IDS_LifeCheekTip", 70},
                                       {L"IDS_LipstickTip", 35}}));
  EXPECT_EQ(MyApp::StyleInfoHeight(3, 20, 2, 5, 5), 76);
  EXPECT_EQ(MyApp::StyleInfoHeight(1, 20, 2, 6, 6), 34);
}

TEST_F(SideColumnTest, TheInfoPopupOpensAfterTheRestAndClosesWhenThePointerLeaves) {
  MakeManager();
  CStylePanel* panel = Styles();
  CStyleResource* natural = Item(L"Natural")->GetStyle();
  Element* anchor = Item(L"Natural")->FindPart("Btn_StyleInfo");
  panel->ShowStyleInfo(1, 600, 300, natural, anchor);
  MyApp::CStyleInfoWnd* info = panel->GetInfoWindow();
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->GetWindow(), nullptr);
  EXPECT_EQ(info->IsShown(), 1);
  EXPECT_EQ(info->IsFilterRegistered(), 1);
  const auto rows = info->GetRows();
  ASSERT_FALSE(rows.empty());
  const MyApp::ScreenRect r = info->GetWindowRect();
  EXPECT_EQ(r.right, 600) << "left of the anchor";
  EXPECT_EQ(r.Width(), MyApp::kStyleInfoWidth);
  const int32_t height = MyApp::StyleInfoHeight(static_cast<int32_t>(rows.size()), 20, 2, 6, 6);
  EXPECT_EQ(r.Height(), height);
  EXPECT_EQ(r.top, 300 - height / 2);
  // The same style again: nothing rebuilt or moved.
  panel->ShowStyleInfo(1, 100, 100, natural, anchor);
  EXPECT_EQ(info->GetWindowRect(), r);
  // The pointer is over neither the list nor the anchor: the check timer closes the popup.
  edit.AdvanceTimers(MyApp::kStyleInfoCheckMs);
  EXPECT_EQ(info->IsShown(), 0);
  EXPECT_EQ(info->IsFilterRegistered(), 0);
  EXPECT_EQ(info->GetShownStyle(), nullptr);
}

TEST_F(SideColumnTest, TheHoverTimerWaitsHalfASecondAndStopsWhenThePointerLeaves) {
  MakeManager();
  CStyleMTGDataItem* item = Item(L"Natural");
  Element* button = item->FindPart("Btn_StyleInfo");
  button->SetVisible(1);
  Settle();
  const PubQuillon::DPOINT tl = button->LocalToWindow({button->GetActualX(), button->GetActualY()});
  const int32_t sx = 900 + static_cast<int32_t>(tl.x + 5), sy = static_cast<int32_t>(tl.y + 5);
  screen.MoveMouse(sx, sy);
  screen.PumpEvents();
  Settle();
  ASSERT_EQ(button->IsMouseOver(), 1);
  EXPECT_EQ(item->IsHoverPending(), 1);
  edit.AdvanceTimers(400);
  EXPECT_EQ(Styles()->GetInfoWindow(), nullptr) << "not before 500 ms";
  screen.MoveMouse(10, 10);  // away before the time is up
  screen.PumpEvents();
  Settle();
  EXPECT_EQ(item->IsHoverPending(), 0);
  edit.AdvanceTimers(1000);
  EXPECT_EQ(Styles()->GetInfoWindow(), nullptr);
  // Back over the item (its info button shows), then onto the button, and rest there.
  for (int32_t dx : {-30, 0}) {
    screen.MoveMouse(sx + dx, sy + 30);
    screen.PumpEvents();
    Settle();
  }
  screen.MoveMouse(sx, sy);
  screen.PumpEvents();
  Settle();
  ASSERT_EQ(item->IsHoverPending(), 1);
  edit.AdvanceTimers(MyApp::kStyleHoverDelayMs);
  ASSERT_NE(Styles()->GetInfoWindow(), nullptr);
  EXPECT_EQ(Styles()->GetInfoWindow()->IsShown(), 1);
  EXPECT_EQ(Styles()->GetInfoWindow()->GetShownStyle(), item->GetStyle());
}

// ---- saving a style ----

TEST(SaveStyleName, TheFilterDropsWhatAFileNameCannotHold) {
  EXPECT_EQ(MyApp::FilterStyleName(L"a<b>c"), L"abc");
  EXPECT_EQ(MyApp::FilterStyleName(L"<>&{}/\\:*?|"), L"");
  EXPECT_EQ(MyApp::FilterStyleName(L"Soft day 2"), L"Soft day 2");
}

TEST(SaveStylePath, TheFirstFreeNumberFrom9001) {
  plat::test::TempDir dir;  // removed with the test
  const std::string folder = dir / "Customstyle3";
  int32_t n = 0;
  EXPECT_EQ(MyApp::NextCustomStylePath(folder, &n), folder + "/9001.ini");
  EXPECT_TRUE(fs::is_directory(folder)) << "the folder is made";
  std::ofstream(folder + "/9002.ini") << "[CustomInfo]\n";
  EXPECT_EQ(MyApp::NextCustomStylePath(folder + "/", &n), folder + "/9001.ini") << "only 9002 there";
  std::ofstream(folder + "/9001.ini") << "[CustomInfo]\n";
  EXPECT_EQ(MyApp::NextCustomStylePath(folder, &n), folder + "/9003.ini");
  EXPECT_EQ(n, 9003);
  const std::string deep = dir / std::string(250, 'd');
  EXPECT_EQ(MyApp::NextCustomStylePath(deep, &n), "") << "a path of 260 characters or more";
}

TEST_F(SideColumnTest, SaveAsStyleWritesACustomStyleThatSurvivesARestart) {
  MakeManager();
  Named<PubQuillon::Button>("Chk_Beautify")->PerformClick();
  CCustomPanel* custom = manager->GetCustomPanel();
  ASSERT_NE(custom, nullptr);
  tagStyleParam* block = nullptr;
  ASSERT_EQ(custom->GetCurrentEditParam(&block, 1), 1);
  block->enableSkin = block->skinCleanEnable = 1;
  block->skinCleanIntensity = 65;
  Ref<MyApp::CSaveStyleDlg> dialog = PubQuillon::Make<MyApp::CSaveStyleDlg>(&edit, custom);
  MyApp::CStyleResource* saved = nullptr;
  // Refused: an empty name, and a preset's name in another letter case.
  EXPECT_EQ(dialog->SaveNamed(L"", &saved), MyApp::SaveStyleResult::kNoName);
  EXPECT_EQ(dialog->SaveNamed(L"NATURAL", &saved), MyApp::SaveStyleResult::kSameName);
  EXPECT_EQ(edit.Lines("message"), (std::vector<std::string>{"message IDS_STYLE_SAMENAME buttons 1 icon 2"}));
  const std::wstring longName(70, L'n');
  ASSERT_EQ(dialog->SaveNamed(longName, &saved), MyApp::SaveStyleResult::kSaved);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->GetName(), longName.substr(0, MyApp::kStyleNameMax));
  EXPECT_EQ(plat::WideToUtf8(saved->GetPath()), edit.customFolder + "9001.ini");
  // It is in the grid's custom group, marked, and the photo's style.
  int32_t group = -1;
  CStyleMTGDataItem* item = Item(saved->GetName(), &group);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(group, 0);
  EXPECT_EQ(item->GetPreviewState(), 1);
  EXPECT_EQ(PhotoStyleOf(edit.GetCurrentPhoto()).Get(), saved);
  EXPECT_EQ(edit.Lines("usage 2702").size(), 1u);
  // A restart reads it back from its file.
  Ref<CLumetrixEditResLoader> again;
  CAppAutoPtr<CLumetrixEditResLoader> next(
      new CLumetrixEditResLoader(MyApp::EditResPaths{"", edit.customFolder}, nullptr));
  CStyleResource* reread = nullptr;
  ASSERT_EQ(next->LoadStyleFile(edit.customFolder + "9001.ini", &reread), 1);
  CAppAutoPtr<CStyleResource> held;
  held.Attach(reread);
  EXPECT_EQ(reread->GetName(), saved->GetName());
  EXPECT_EQ(reread->GetStyleType(), 0);
  EXPECT_EQ(reread->GetStyleParam()->skinCleanIntensity, 65);
  // Nothing but the style file is left in the folder (it was replaced whole, through a rename).
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(edit.customFolder)) {
    ++files;
    EXPECT_EQ(e.path().filename(), "9001.ini");
  }
  EXPECT_EQ(files, 1u);
}

// A style saved from a photo gets its grid picture as the presets have theirs: the photo's retouched
// result around its face, in the grid picture's shape; a photo without a result leaves no picture,
// and never the old one of a number used before.
TEST_F(SideColumnTest, ASavedStyleIsPicturedByItsPhotosFace) {
  MakeManager();
  Named<PubQuillon::Button>("Chk_Beautify")->PerformClick();
  CCustomPanel* custom = manager->GetCustomPanel();
  ASSERT_NE(custom, nullptr);
  // A dark 400 x 300 result with a white face of 80 x 80 right of the middle.
  CMediaInfo* photo = edit.GetCurrentPhoto();
  CAppAutoPtr<MyApp::CImageData> result = libtest::MakeImage(400, 300, 24, 40);
  const uint64_t stride = MyApp::CImageData::RowBytes(24, 400);
  auto* pixels = static_cast<uint8_t*>(result->GetData()) + 40;
  for (int y = 110; y < 190; ++y) std::memset(pixels + y * stride + 200 * 3, 255, 80 * 3);
  CAppAutoPtr<MyApp::CFaceInfoSet> faces(new MyApp::CFaceInfoSet(photo->GetPath(), 0));
  faces->AddFace(libtest::MakeFace(photo, {200, 110, 280, 190}).Get());
  photo->SetFaceInfoSet(faces.Get());
  photo->SetResultImage(result.Get());
  photo->SetResultImageStatus(MyApp::kImageStatusReady);
  Ref<MyApp::CSaveStyleDlg> dialog = PubQuillon::Make<MyApp::CSaveStyleDlg>(&edit, custom);
  MyApp::CStyleResource* saved = nullptr;
  ASSERT_EQ(dialog->SaveNamed(L"Bright face", &saved), MyApp::SaveStyleResult::kSaved);
  const std::wstring picture = MyApp::StyleThumbnailPath(saved);
  ASSERT_EQ(plat::WideToUtf8(picture), edit.customFolder + "9001.png");
  CAppAutoPtr<MyApp::CImageIOTools> io(new MyApp::CImageIOTools());
  MyApp::CImageData* raw = nullptr;
  ASSERT_TRUE(io->LoadImage(picture.c_str(), &raw, 0, CodecPixelBgr24) && raw);
  CAppAutoPtr<MyApp::CImageData> thumb;
  thumb.Attach(raw);
  MyApp::SIZE size{};
  thumb->GetSize(&size);
  ASSERT_EQ(size.cx, MyApp::kStyleThumbWidth);
  ASSERT_EQ(size.cy, MyApp::kStyleThumbHeight);
  const uint64_t row = MyApp::CImageData::RowBytes(24, static_cast<uint32_t>(size.cx));
  auto at = [&](int x, int y) { return static_cast<const uint8_t*>(thumb->GetData())[40 + y * row + x * 3]; };
  EXPECT_GT(at(size.cx / 2, size.cy / 2), 200) << "the face in the middle";
  EXPECT_LT(at(3, size.cy / 2), 80) << "with some of what is around it";
  Named<PubQuillon::Button>("Chk_Style")->PerformClick();
  Settle();
  auto* image = dynamic_cast<PubQuillon::Image*>(Item(L"Bright face")->FindPart("img_thumb"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetFile(), picture) << "the grid shows it";
  // The next number's old picture goes, and a photo without a result leaves none.
  std::ofstream(edit.customFolder + "9002.png") << "old";
  edit.SetCurrent(1);
  ASSERT_EQ(dialog->SaveNamed(L"No result", &saved), MyApp::SaveStyleResult::kSaved);
  EXPECT_EQ(MyApp::StyleThumbnailPath(saved), L"");
  EXPECT_FALSE(fs::exists(edit.customFolder + "9002.png"));
}

// The dialog asks for the name only: its markup holds the name box, Save and Cancel, and no
// check box (a "Do not ask again" belongs to the warnings, not to a dialog the user opened).
TEST_F(SideColumnTest, TheSaveStyleDialogAsksForTheNameOnly) {
  PubQuillon::MarkupFileLoader markup;
  Element* dialog = nullptr;
  ASSERT_EQ(markup.LoadElementFile(UiFile("LX_SaveStyle.xml"), &dialog), 1) << markup.GetError();
  for (const char* name : {"Edt_SaveName", "Btn_OK", "Btn_Cancel", "Btn_Colse"})
    EXPECT_NE(MyApp::FindElementByName(dialog, name), nullptr) << name;
  std::vector<Element*> pending{dialog};
  while (!pending.empty()) {
    Element* e = pending.back();
    pending.pop_back();
    EXPECT_EQ(dynamic_cast<PubQuillon::CheckBox*>(e), nullptr) << e->GetName();
    for (int32_t i = 0; i < e->GetChildCount(); ++i) pending.push_back(e->GetChildAt(i));
  }
  PubQuillon::Object::Dispose(dialog);
}

TEST_F(SideColumnTest, ThirtyCustomStylesOpenNoDialog) {
  for (int i = 0; i < 30; ++i) AddCustom(L"Style " + std::to_wstring(i), 40);
  MakeManager();
  Named<PubQuillon::Button>("Chk_Beautify")->PerformClick();
  MyApp::CStyleResource* saved = nullptr;
  EXPECT_EQ(manager->GetCustomPanel()->SaveAsStyle(0, &saved), 2);
  EXPECT_EQ(edit.Lines("message"),
            (std::vector<std::string>{"message IDS_CUSTOMNUM_WARNING buttons 1 icon 2"}));
}

}  // namespace
}  // namespace paneltest
