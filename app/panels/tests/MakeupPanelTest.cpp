// The makeup sub-panels on the side panel's markup with a folder of makeup templates of the test's own:
// each turns its effect on and off, moves its levels, picks a template and a colour, writes its
// section of the current photo's style and asks for one edit and one undo step per change.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/edit/EditOperation.h"
#include "app/edit/EditResLoader.h"
#include "app/panels/BlushSubPanel.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/EyeBrowsSubPanel.h"
#include "app/panels/EyeColorPanels.h"
#include "app/panels/EyeLineSubPanels.h"
#include "app/panels/LipstickSubPanel.h"
#include "app/panels/StyleCopy.h"
#include "app/panels/tests/PanelFixture.h"
#include "platform/Debug.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/ScrollBar.h"
#include "ui/items/TemplateGrid.h"

namespace paneltest {
namespace {

namespace fs = std::filesystem;
using MyApp::CCustomPanel;
using MyApp::CDIYSubPanelBase;
using MyApp::CMakeupSubPanel;
using MyApp::CStyleResource;
using MyApp::PhotoStyleOf;
using PubQuillon::Edit2;
using PubQuillon::ScrollBar;
using PubQuillon::TemplateGrid;

using Field = int32_t tagStyleParam::*;
using NameField = char (tagStyleParam::*)[32];

const fs::path kShipped = fs::path(LUMETRIX_UI_DIR).parent_path() / "featuremodel";

// One template of the fixture: its kind folder, its stem, the shipped picture it copies, its colours
// ("" for no ini file) and how many layer pictures it has.
struct FixtureTemplate {
  const char* folder;
  const char* stem;
  const char* picture;  // folder/stem of a shipped thumbnail
  const char* colors;
  int layers;
};

const FixtureTemplate kTemplates[] = {
    {"contactlens", "Aqua", "contactlens/Aqua", "", 0},
    {"contactlens", "Grey", "contactlens/Grey", "", 0},
    {"contactlens", "Hazel", "contactlens/Aqua", "", 0},
    {"contactlens", "Violet", "contactlens/Grey", "", 0},
    {"iriscolor", "Green", "iriscolor/Green", "#3A7A4A", 0},
    {"iriscolor", "Hazel", "iriscolor/Hazel", "#8A6A3A", 0},
    {"eyeshadow", "Crease", "eyeshadow/Crease", "#5E3F3A #7A5A50", 2},
    {"eyeshadow", "Wash", "eyeshadow/Wash", "#A07A8A", 1},
    {"blush", "Rose", "blush/Rose", "#C8506A #E1806D #B04050", 3},
    {"blush", "Soft", "blush/Soft", "#E1806D", 1},
    {"eyebrow", "Defined", "eyebrow/Defined", "", 0},
    {"eyebrow", "Natural", "eyebrow/Natural", "", 0},
    {"eyelash_upper", "Full", "eyelash_upper/Full", "", 0},
    {"eyelash_upper", "Wispy.v2", "eyelash_upper/Natural", "", 0},
    {"eyelash_lower", "Full", "eyelash_lower/Full", "", 0},
    {"eyelash_lower", "Natural", "eyelash_lower/Natural", "", 0},
    {"eyeline_upper", "Bold", "eyeline_upper/Bold", "", 0},
    {"eyeline_upper", "Wing.v2", "eyeline_upper/Wing", "", 0},
    {"eyeline_lower", "Fine", "eyeline_lower/Fine", "", 0},
    {"eyeline_lower", "Smoky", "eyeline_lower/Smoky", "", 0},
};

// The shared protocol of one panel: its controls by name, its block fields and the intensity it shows
// while switched off.
struct PanelCase {
  int32_t id;
  const char* expand;
  const char* onOff;
  const char* scroll;
  const char* number;
  Field enable;
  Field intensity;
  int32_t shownWhenOff;
};

const PanelCase kPanels[] = {
    {12, "Chk_Blush", "Chk_Blushtri", "Scr_IntenBlush", "Edt_BlushName", &tagStyleParam::blushEnable,
     &tagStyleParam::blushIntensity, 30},
    {14, "Chk_EyeLiners", "Chk_EyeLinerstRI", "Scrl_EyeLiner", "Edt_ELiName", &tagStyleParam::eyeLinerEnable,
     &tagStyleParam::eyeLinerIntensity, 50},
    {15, "Chk_ColoredContacts", "Chk_ColoredContactstRI", "Scr_CCIntensity", "Edt_CCName",
     &tagStyleParam::contactLensEnable, &tagStyleParam::contactLensIntensity, 50},
    {16, "Chk_EyeColor", "Chk_EyeColortRI", "Scr_EC", "Edt_ECName", &tagStyleParam::eyeColorEnable,
     &tagStyleParam::eyeColorIntensity, 50},
    {17, "Chk_EyeLashes", "Chk_EyeLashestRI", "Scrl_EyeLashes", "Edt_ELName", &tagStyleParam::eyeLashEnable,
     &tagStyleParam::eyeLashIntensity, 50},
    {18, "Chk_ES", "Chk_EStRI", "Scr_EShadow", "Edt_ESName", &tagStyleParam::eyeShadowEnable,
     &tagStyleParam::eyeShadowIntensity, 65},
    {19, "Chk_SE", "Chk_SEtRI", "Scr_SE", "Edt_SEName", &tagStyleParam::eyeBrowEnable,
     &tagStyleParam::eyeBrowThicknessIntensity, 20},
    {20, "Chk_Lipstick", "Chk_LipsticktRI", "Scr_LP", "Edt_LPName", &tagStyleParam::lipstickEnable,
     &tagStyleParam::lipstickIntensity, 30},
};

class MakeupPanelTest : public SidePanelTest {
 protected:
  void SetUp() override {
    SidePanelTest::SetUp();
    programDir = fs::temp_directory_path() / ("makeup-panels-" + std::to_string(::getpid()));
    fs::remove_all(programDir);
    for (const FixtureTemplate& t : kTemplates) WriteTemplate(t);
    // The colour selector's markup comes from the program folder's "UI": the repository's data folder.
    ::setenv("LUMETRIX_PROGRAM_DIR", fs::path(LUMETRIX_UI_DIR).parent_path().c_str(), 1);
    loader = new MyApp::CLumetrixEditResLoader({programDir.string() + "/", ""}, nullptr);
    loader->AddRef();
    loader->LoadFeatureMode();
    edit.loader = loader;
    edit.AddPhotos(2);
    panel = PubQuillon::Make<CCustomPanel>(nullptr, nullptr, Named("Dpl_Edit"), nullptr, &edit);
    ASSERT_EQ(panel->Create(), 1);
    panel->Activate(1, nullptr, 0);  // shown, as the side panel does with its Custom tab
    Settle();
  }
  void TearDown() override {
    panel->Destroy();
    panel = nullptr;
    edit.loader = nullptr;
    loader->Release();
    ::unsetenv("LUMETRIX_PROGRAM_DIR");
    fs::remove_all(programDir);
    SidePanelTest::TearDown();
  }
  void WriteTemplate(const FixtureTemplate& t) {
    const fs::path folder = programDir / "featuremodel" / t.folder;
    fs::create_directories(folder);
    fs::copy_file(kShipped / (std::string(t.picture) + ".jpg"), folder / (std::string(t.stem) + ".jpg"));
    if (*t.colors)
      std::ofstream(folder / (std::string(t.stem) + ".ini")) << "[Template]\nColorList=" << t.colors << "\n";
    const fs::path layer = kShipped / "blush" / "Rose_1.png";
    for (int i = 1; i <= t.layers; ++i)
      fs::copy_file(layer, folder / (std::string(t.stem) + "_" + std::to_string(i) + ".png"));
  }

  template <class T = CMakeupSubPanel>
  T* Panel(int32_t id) {
    return dynamic_cast<T*>(panel->FindSubPanel(id));
  }
  // The current photo's block (null without a style).
  tagStyleParam* Block() {
    auto style = PhotoStyleOf(edit.GetCurrentPhoto());
    return style ? style->StyleParam() : nullptr;
  }
  bool Checked(const char* name) { return CDIYSubPanelBase::IsChecked(Named(name)) != 0; }
  int Value(const char* name) { return static_cast<int>(Named<ScrollBar>(name)->GetValue()); }
  std::wstring Text(const char* name) {
    wchar_t buffer[32] = {};
    Named<Edit2>(name)->GetText(buffer, 32);
    return buffer;
  }
  size_t Steps() { return panel->GetHistory()->EntryCount(); }
  // Edit requests: the effects, or (with every effect off) the hand-placed spots only.
  size_t Edits() { return edit.Lines("edit ").size() + edit.Lines("spots ").size(); }
  void TypeNumber(const char* name, const wchar_t* text) {
    auto* box = Named<Edit2>(name);
    box->SetText(text);
    box->SetIsFocused(0);
    auto args = PubQuillon::Make<EventArgs>(PubQuillon::kEventKillFocus, box);
    box->RaiseRoutedEvent(args.Get());
    Settle();
  }
  // The current photo gets a style of its own with `block`, and the panels show it.
  void GiveStyle(const tagStyleParam& block) {
    MyApp::CAppAutoPtr<CStyleResource> style(new CStyleResource(block));
    style->SetName(L"Mine");
    edit.GetCurrentPhoto()->SetStyleResource(style.Get());
    panel->RefreshFromPhoto();
    Settle();
  }
  // The template of item i of a panel's strip s.
  MyApp::CfgTemplate* StripTemplate(int32_t id, size_t s, int32_t i) {
    const CMakeupSubPanel::TemplateStrip* strip = Panel(id)->Strip(s);
    if (!strip || !strip->grid) return nullptr;
    auto* item = dynamic_cast<MyApp::CFeatureGridItem*>(strip->grid->GetItem(i));
    return item ? item->GetTemplate() : nullptr;
  }
  // The user drags the selector's hue strip to `position`.
  void MoveHue(MyApp::CColorSelector* selector, double position) {
    Element* strip = selector->GetControl(MyApp::kSelHueStrip);
    ASSERT_NE(strip, nullptr);
    auto args = PubQuillon::Make<PubQuillon::ScrollEventArgs>(PubQuillon::kEventScroll, strip,
                                                              PubQuillon::kScrollDrag, position);
    strip->RaiseRoutedEvent(args.Get());
  }
  int32_t SelectedIndex(int32_t id, size_t s) { return Panel(id)->Strip(s)->grid->GetSelectedIndex(0); }

  fs::path programDir;
  MyApp::CLumetrixEditResLoader* loader = nullptr;
  Ref<CCustomPanel> panel;
};

TEST_F(MakeupPanelTest, CreateBuildsEveryMakeupPanelWithItsStripsAndSelector) {
  for (const PanelCase& c : kPanels) {
    CMakeupSubPanel* p = Panel(c.id);
    ASSERT_NE(p, nullptr) << c.id;
    EXPECT_FALSE(Checked(c.onOff)) << c.id;
    EXPECT_FALSE(Checked(c.expand)) << c.id;
  }
  // Sized strips: min(count, 3) x (thumbnail + margin) + 58; the lash and liner strips keep their width.
  struct Width {
    const char* strip;
    double width;
  };
  const Width widths[] = {{"tgd_CCFacebin", 3 * 60 + 58},
                          {"tgd_ECFacebin", 2 * 60 + 58},
                          {"tgd_BlushFacebin", 2 * 60 + 58},
                          {"tgd_ELFacebin", 270}};
  for (const Width& w : widths) EXPECT_DOUBLE_EQ(Named(w.strip)->GetWidth(), w.width) << w.strip;
  EXPECT_EQ(Panel(15)->Strip(0)->grid->GetItemCount(), 4);
  // Every template strip turns the wheel; the swatch strips do not.
  for (const char* name :
       {"tgd_CCFacebin", "tgd_ECFacebin", "tgd_ESFacebin", "tgd_BlushFacebin", "tgd_SEFacebin",
        "tgd_ELFacebin", "tgd_ELFacebin_B", "tgd_ELiFacebin", "tgd_ELiFacebin_B"})
    EXPECT_EQ(std::count(edit.wheel.begin(), edit.wheel.end(), Named(name)), 1) << name;
  EXPECT_EQ(std::count(edit.wheel.begin(), edit.wheel.end(), Named("tgd_ESColorS")), 0);
  // The colour panels host a loaded selector; its root sits in their placeholder.
  for (int32_t id : {12, 14, 16, 17, 18, 19, 20}) {
    MyApp::CColorSelector* selector = Panel(id)->GetColorSelector();
    ASSERT_NE(selector, nullptr) << id;
    EXPECT_EQ(selector->IsAttached(), 1) << id;
    EXPECT_NE(selector->GetControl(MyApp::kSelBlue), nullptr) << id;
  }
}

TEST_F(MakeupPanelTest, EachPanelSwitchesOnMovesItsLevelAndSwitchesOffWithOneStepEach) {
  for (const PanelCase& c : kPanels) {
    SCOPED_TRACE(c.id);
    edit.SetCurrent(0);
    edit.GetCurrentPhoto()->ReleaseStyleResource();
    panel->LoadPhotoStyle(nullptr);
    Settle();
    EXPECT_EQ(Value(c.scroll), c.shownWhenOff);
    const size_t steps = Steps(), edits = Edits();
    ClickCheck(c.onOff);
    ASSERT_NE(Block(), nullptr);
    EXPECT_TRUE(Checked(c.onOff));
    EXPECT_EQ(Block()->*c.enable, 1);
    EXPECT_EQ(Block()->enableMakeup, 1);
    EXPECT_EQ(Block()->*c.intensity, c.shownWhenOff);
    EXPECT_TRUE(Checked("Chk_MakeupOnOff")) << "the group box follows the switch";
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(Edits(), edits + 1);
    // A drag records one change when it ends; the tracking before it only moves the number.
    auto* bar = Named<ScrollBar>(c.scroll);
    auto tracking = PubQuillon::Make<PubQuillon::ScrollEventArgs>(PubQuillon::kEventScroll, bar,
                                                                  PubQuillon::kScrollDrag, 41.0);
    bar->RaiseRoutedEvent(tracking.Get());
    EXPECT_EQ(Text(c.number), L"41");
    EXPECT_EQ(Steps(), steps + 1);
    DragSlider(c.scroll, 42);
    EXPECT_EQ(Block()->*c.intensity, 42);
    EXPECT_EQ(Steps(), steps + 2);
    EXPECT_EQ(Edits(), edits + 2);
    TypeNumber(c.number, L"44");
    EXPECT_EQ(Block()->*c.intensity, 44);
    EXPECT_EQ(Value(c.scroll), 44);
    ClickCheck(c.onOff);
    EXPECT_EQ(Block()->*c.enable, 0);
    EXPECT_EQ(Block()->enableMakeup, 1) << "no panel clears the group switch";
    EXPECT_EQ(Steps(), steps + 4);
    // Undo steps back to the switched-on state and the panel shows it again.
    panel->Undo();
    Settle();
    EXPECT_EQ(Block()->*c.enable, 1);
    EXPECT_TRUE(Checked(c.onOff));
    EXPECT_EQ(Value(c.scroll), 44);
    panel->Redo();
    Settle();
    EXPECT_FALSE(Checked(c.onOff));
  }
}

TEST_F(MakeupPanelTest, NumberBoxRefusesBadTextOnceAndWithoutAPhotoNothingIsWritten) {
  ClickCheck("Chk_EyeColortRI");
  const size_t steps = Steps();
  for (const wchar_t* bad : {L"101", L"abc", L"5x", L""}) {
    edit.log.clear();
    TypeNumber("Edt_ECName", bad);
    EXPECT_EQ(edit.Lines("invalid 0-100").size(), 1u);
    EXPECT_EQ(Text("Edt_ECName"), L"50") << "the old value comes back";
  }
  EXPECT_EQ(Steps(), steps);
  TypeNumber("Edt_ECName", L"007");
  EXPECT_EQ(Block()->eyeColorIntensity, 7);
  // Without a current photo a click writes nothing and the box springs back.
  edit.set = new CMediaFileSetMgr(MyApp::kSetKindUser, &edit.services);
  for (const PanelCase& c : kPanels) {
    ClickCheck(c.onOff);
    EXPECT_FALSE(Checked(c.onOff)) << c.id;
  }
}

TEST_F(MakeupPanelTest, SwitchedOffPanelsShowTheirDefaultTemplatesAndAStoredZeroShowsTheDefault) {
  tagStyleParam block = tagStyleParam::MakeDefault();
  block.enableMakeup = 1;
  block.eyeBrowEnable = 1;  // darkness and thickness stored as 0
  std::strcpy(block.eyeBrowTemplate, "Natural");
  block.eyeColorEnable = 1;  // intensity 0
  GiveStyle(block);
  EXPECT_EQ(Value("Scr_SED"), 60);
  EXPECT_EQ(Value("Scr_SE"), 20);
  EXPECT_EQ(Value("Scr_EC"), 50);
  EXPECT_EQ(Panel(19)->Strip(0)->grid->GetItem(SelectedIndex(19, 0)) != nullptr, true);
  EXPECT_EQ(Panel(19)->Strip(0)->name, "Natural");
  // Lashes and liner show their second template; the others their first.
  for (int32_t id : {14, 17}) {
    EXPECT_EQ(SelectedIndex(id, 0), 1) << id;
    EXPECT_EQ(SelectedIndex(id, 1), 1) << id;
  }
  for (int32_t id : {12, 15, 18}) EXPECT_EQ(SelectedIndex(id, 0), 0) << id;
  EXPECT_EQ(Edits(), 0u) << "showing writes nothing";
  // The next change writes the defaults that are shown.
  ClickCheck("Chk_SEtRI");  // switches off: enable 0 with the values shown
  EXPECT_EQ(Block()->eyeBrowDarknessIntensity, 60);
  EXPECT_EQ(Block()->eyeBrowThicknessIntensity, 20);
}

TEST_F(MakeupPanelTest, PickingATemplateWritesItsNameAndSwitchesTheEffectOn) {
  struct Pick {
    int32_t id;
    size_t strip;
    NameField field;
  };
  const Pick picks[] = {
      {15, 0, &tagStyleParam::contactLensTemplate}, {16, 0, &tagStyleParam::eyeColorTemplate},
      {18, 0, &tagStyleParam::eyeShadowTemplate},   {12, 0, &tagStyleParam::blushTemplate},
      {19, 0, &tagStyleParam::eyeBrowTemplate},     {17, 1, &tagStyleParam::eyeLashLowerTemplate}};
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.id);
    MyApp::CfgTemplate* chosen = StripTemplate(p.id, p.strip, 1);
    ASSERT_NE(chosen, nullptr);
    const size_t steps = Steps();
    Panel(p.id)->OnTemplateSelected(chosen);
    ASSERT_NE(Block(), nullptr);
    EXPECT_EQ(std::string(Block()->*p.field), chosen->GetName());
    EXPECT_EQ(Steps(), steps + 1);
    // Clicking a template while the effect is on changes nothing more.
    Panel(p.id)->OnTemplateClicked(chosen);
    EXPECT_EQ(Steps(), steps + 1);
  }
  // The panel's own selection of a template tells it nothing: a refresh writes nothing.
  const size_t steps = Steps();
  panel->RefreshFromPhoto();
  EXPECT_EQ(Steps(), steps);
}

TEST_F(MakeupPanelTest, AUsersClickOnAThumbnailReachesThePanelThroughTheStrip) {
  ClickCheck("Chk_MakeupOpen");
  ClickCheck("Chk_ColoredContacts");
  Settle();
  auto* grid = Named<TemplateGrid>("tgd_CCFacebin");
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(grid->IsVisible());
  // The second thumbnail's centre on the screen (the panel window stands at 900, 0).
  Element* item = grid->GetPresenter()->GetItemElement(1);
  ASSERT_NE(item, nullptr);
  const DPOINT at = item->LocalToWindow(
      {item->GetActualX() + item->GetActualWidth() / 2, item->GetActualY() + item->GetActualHeight() / 2});
  ASSERT_LT(at.y, 1000) << "the strip is on the screen";
  Click(at.x + 900 - 100, at.y - 100);  // Click works in client pixels of a window at (100, 100)
  Settle();
  ASSERT_NE(Block(), nullptr);
  EXPECT_EQ(Block()->contactLensEnable, 1);
  EXPECT_EQ(std::string(Block()->contactLensTemplate), StripTemplate(15, 0, 1)->GetName());
  EXPECT_EQ(Edits(), 1u);
}

TEST_F(MakeupPanelTest, ContactLensReprocessesOnlyWhatChanged) {
  ClickCheck("Chk_ColoredContactstRI");
  ClickCheck("Chk_ColoredContactstRI");
  EXPECT_EQ(Edits(), 2u) << "on and off again: two edits";
  TypeNumber("Edt_CCName", L"50");
  EXPECT_EQ(Edits(), 2u) << "the value shown already";
  // A stored name in other letter case counts as the same template.
  tagStyleParam* block = Block();
  std::string name = Panel(15)->Strip(0)->name;
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::strcpy(block->contactLensTemplate, name.c_str());
  block->contactLensEnable = 1;
  panel->RefreshFromPhoto();
  EXPECT_EQ(SelectedIndex(15, 0), -1) << "the strip's lookup is case-sensitive";
  DragSlider("Scr_CCIntensity", 50);
  EXPECT_EQ(Edits(), 2u);
}

TEST_F(MakeupPanelTest, ColourPanelsWriteTheColourTheUserPicks) {
  struct ColourCase {
    int32_t id;
    const char* patch;  // "" without a patch
    Field color;
  };
  const ColourCase cases[] = {{16, "Pan_ECColor", &tagStyleParam::eyeColor},
                              {17, "Pan_ELColor", &tagStyleParam::eyeLashColor},
                              {14, "Pan_ELiColor", &tagStyleParam::eyeLinerColor},
                              {19, "Pan_SEColor", &tagStyleParam::eyeBrowColor},
                              {20, "Pan_LPColor", &tagStyleParam::lipstickColor}};
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.id);
    MyApp::CColorSelector* selector = Panel(c.id)->GetColorSelector();
    MoveHue(selector, 60);  // blue's position
    const size_t steps = Steps();
    selector->PickAt(1e9, -5);  // the top right corner: pure blue
    ASSERT_NE(Block(), nullptr);
    EXPECT_EQ(Block()->*c.color, 0xFF0000);
    EXPECT_EQ(Block()->enableMakeup, 1);
    EXPECT_EQ(Named(c.patch)->GetBkColor(), 0xFF0000FFu);
    EXPECT_EQ(Steps(), steps + 1);
    // The same colour again is no change.
    selector->PickAt(1e9, -5);
    EXPECT_EQ(Steps(), steps + 1);
  }
  EXPECT_EQ(Block()->lipGlossEnable, 1) << "every lipstick write switches the gloss on";
}

// A drag of the hue strip's thumb recolours the effect at each of its moves and is undone in one step.
TEST_F(MakeupPanelTest, ColourPanelsUndoADraggedHueInOneStep) {
  const struct {
    int32_t id;
    Field color;
  } cases[] = {{16, &tagStyleParam::eyeColor},
               {17, &tagStyleParam::eyeLashColor},
               {14, &tagStyleParam::eyeLinerColor},
               {19, &tagStyleParam::eyeBrowColor},
               {20, &tagStyleParam::lipstickColor}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    MyApp::CColorSelector* selector = Panel(c.id)->GetColorSelector();
    Element* strip = selector->GetControl(MyApp::kSelHueStrip);
    ASSERT_NE(strip, nullptr);
    auto hue = [&](int32_t kind, double position) {
      auto args =
          PubQuillon::Make<PubQuillon::ScrollEventArgs>(PubQuillon::kEventScroll, strip, kind, position);
      strip->RaiseRoutedEvent(args.Get());
    };
    selector->PickAt(1e9, -5);  // the top right corner: the purest colour of the hue shown
    const int32_t before = Block()->*c.color;
    const size_t steps = Steps(), edits = Edits();
    for (double position : {30.0, 50.0, 70.0}) hue(PubQuillon::kScrollDrag, position);
    hue(PubQuillon::kScrollDragEnd, 70);
    const int32_t dragged = Block()->*c.color;
    ASSERT_NE(dragged, before);
    EXPECT_EQ(Edits(), edits + 3) << "the photo follows the drag";
    EXPECT_EQ(Steps(), steps + 1);
    panel->Undo();
    EXPECT_EQ(Block()->*c.color, before);
    panel->Redo();
    EXPECT_EQ(Block()->*c.color, dragged);
  }
}

TEST_F(MakeupPanelTest, SwatchPanelsEditTheirColoursOneByOne) {
  // Blush: the first template is shown while off; choose the three-colour template.
  CMakeupSubPanel* blush = Panel(12);
  MyApp::CfgTemplate* rose = nullptr;
  for (int32_t i = 0; i < 2; ++i)
    if (StripTemplate(12, 0, i)->GetName() == "Rose") rose = StripTemplate(12, 0, i);
  ASSERT_NE(rose, nullptr);
  blush->OnTemplateSelected(rose);
  EXPECT_EQ(blush->GetColorCount(), 3);
  EXPECT_EQ(blush->GetColorGrid()->GetItemCount(), 3) << "one swatch per colour with a layer";
  ASSERT_NE(Block(), nullptr);
  EXPECT_EQ(Block()->blushColorCount, 3);
  EXPECT_EQ(Block()->blushColors[3], 0);
  // Selecting a swatch writes nothing; the selector then edits that colour only.
  const size_t steps = Steps();
  blush->OnColorSelected(1, blush->GetColorAt(1));
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(blush->GetColorSelector()->GetColor(), 0x6D80E1);
  MoveHue(blush->GetColorSelector(), 120);  // green's position
  blush->GetColorSelector()->PickAt(1e9, -5);
  EXPECT_EQ(Block()->blushColors[0], 0x6A50C8);
  EXPECT_EQ(Block()->blushColors[1], 0x00FF00);
  EXPECT_EQ(Block()->blushColors[2], 0x5040B0);
  EXPECT_EQ(blush->GetColorIndex(), 1) << "the edited swatch stays selected";
  EXPECT_EQ(blush->GetColorGrid()->GetSelectedIndex(0), 1);
  EXPECT_EQ(Steps(), steps + 2) << "the hue follows the strip live: the drag and the pick";
  // Eye shadow: a stored count above the four slots is cut to four and written back as four.
  tagStyleParam block = *Block();
  block.eyeShadowEnable = 1;
  block.eyeShadowColorCount = 6;
  std::strcpy(block.eyeShadowTemplate, "crease");  // another letter case: no strip item, the swatches found
  block.eyeShadowSparkleIntensity = 33;
  GiveStyle(block);
  CMakeupSubPanel* shadow = Panel(18);
  EXPECT_EQ(shadow->GetColorCount(), 4);
  EXPECT_EQ(SelectedIndex(18, 0), -1);
  EXPECT_EQ(shadow->GetColorGrid()->GetItemCount(), 2) << "Crease has two layer pictures";
  DragSlider("Scr_ESGlitter", 12);
  EXPECT_EQ(Block()->eyeShadowColorCount, 4);
  EXPECT_EQ(Block()->eyeShadowGlitterIntensity, 12);
  EXPECT_EQ(Block()->eyeShadowSparkleIntensity, 33) << "never touched by the panel";
}

TEST_F(MakeupPanelTest, LashesKeepWholeNamesLinerCutsTheExtensionAndNoColourRefusesSwitchingOn) {
  auto* lashes = Panel<MyApp::CEyeLineSubPanel>(17);
  auto* liner = Panel<MyApp::CEyeLineSubPanel>(14);
  for (int32_t i = 0; i < 2; ++i) {
    MyApp::CfgTemplate* lash = StripTemplate(17, 0, i);
    if (lash->GetName() == "Wispy.v2") lashes->OnTemplateSelected(lash);
    MyApp::CfgTemplate* line = StripTemplate(14, 0, i);
    if (line->GetName() == "Wing.v2") liner->OnTemplateSelected(line);
  }
  EXPECT_EQ(std::string(Block()->eyeLashUpperTemplate), "Wispy.v2");
  EXPECT_EQ(std::string(Block()->eyeLinerUpperTemplate), "Wing");
  EXPECT_EQ(std::string(Block()->eyeLinerLowerTemplate), liner->GetLowerName())
      << "the lower name goes along";
  // Both strips find their names again.
  panel->RefreshFromPhoto();
  EXPECT_EQ(StripTemplate(17, 0, SelectedIndex(17, 0))->GetName(), "Wispy.v2");
  EXPECT_EQ(StripTemplate(14, 0, SelectedIndex(14, 0))->GetName(), "Wing.v2");
  // A style colour of -1: the liner cannot be switched on until a colour is chosen.
  tagStyleParam block = *Block();
  block.eyeLinerEnable = 0;
  block.eyeLinerColor = -1;
  GiveStyle(block);
  const size_t steps = Steps();
  ClickCheck("Chk_EyeLinerstRI");
  EXPECT_FALSE(Checked("Chk_EyeLinerstRI"));
  EXPECT_EQ(Steps(), steps);
  liner->GetColorSelector()->PickAt(1e9, -5);
  EXPECT_EQ(Block()->eyeLinerEnable, 1);
  EXPECT_NE(Block()->eyeLinerColor, -1);
}

TEST_F(MakeupPanelTest, LipstickShowsNoGlossWhileItsGlossIsOffAndWritesItOn) {
  tagStyleParam block = tagStyleParam::MakeDefault();
  block.enableMakeup = 1;
  block.lipstickEnable = 1;
  block.lipstickIntensity = 0;
  block.lipGlossEnable = 0;
  block.lipGlossIntensity = 70;
  GiveStyle(block);
  EXPECT_EQ(Value("Scr_LPG"), 0);
  EXPECT_EQ(Value("Scr_LP"), 0) << "a stored 0 shows as 0 here";
  ClickCheck("Chk_LipsticktRI");
  EXPECT_EQ(Block()->lipstickEnable, 0);
  EXPECT_EQ(Block()->lipGlossEnable, 1);
  EXPECT_EQ(Block()->lipGlossIntensity, 0);
  // Off: 30 and 20 whatever the block holds, the patch the block's colour.
  Block()->lipstickColor = 0x123456;
  panel->RefreshFromPhoto();
  EXPECT_EQ(Value("Scr_LP"), 30);
  EXPECT_EQ(Value("Scr_LPG"), 20);
  EXPECT_EQ(Named("Pan_LPColor")->GetBkColor(), 0xFF563412u);
}

// A colour count above the slots is capped, and the diagnostic line names where it came from whole.
TEST(MakeupColorCount, CapsAndNamesTheSourceWhole) {
  std::vector<std::string> lines;
  plat::SetDebugOutputSink([&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(MyApp::BoundColorCount(MyApp::kMakeupColorSlots + 3, "Blush/ColorNum"), MyApp::kMakeupColorSlots);
  EXPECT_EQ(MyApp::BoundColorCount(-2, "Blush/ColorNum"), 0);
  plat::SetDebugOutputSink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Blush/ColorNum: colour count"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace paneltest
