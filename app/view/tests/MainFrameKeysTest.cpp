// Every shortcut of the main frame's dispatcher against a recording host: the action taken, the
// conditions that switch it off (spot tool, first-run guide, no photo, a spot press), and whether the
// message is consumed.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "app/view/MainFrameKeys.h"
#include "platform/NativeWindow.h"

namespace apptest {
namespace {

using namespace MyApp;

struct State {
  bool active = true, guide = false, ctrl = false, shift = false;
  bool sidePanel = true;
  int32_t panel = kSidePanelCustom;
  bool customPanel = true, spotPanel = true, spotActive = false, spotShown = false;
  bool viewMgr = true, viewer = true, spotPressed = false;
  bool photoSet = true;
  int32_t count = 5, current = 2;
  bool textBox = false, overWheelElement = false, overView = true;
  bool spotUndo = true, spotRedo = true, customUndo = true, customRedo = true;
};

class RecordingHost : public IMainFrameKeyHost {
 public:
  State s;
  std::string log;

  bool IsFrameActive() const override { return s.active; }
  bool IsGuideActive() const override { return s.guide; }
  bool IsCtrlDown() const override { return s.ctrl; }
  bool IsShiftDown() const override { return s.shift; }
  bool HasSidePanel() const override { return s.sidePanel; }
  int32_t CurrentSidePanel() const override { return s.panel; }
  bool HasCustomPanel() const override { return s.customPanel; }
  bool HasSpotSubPanel() const override { return s.spotPanel; }
  bool IsSpotSubPanelActive() const override { return s.spotActive; }
  bool IsSpotToolShown() const override { return s.spotShown; }
  bool HasViewMgr() const override { return s.viewMgr; }
  bool HasViewer() const override { return s.viewer; }
  bool IsSpotPressed() const override { return s.spotPressed; }
  bool HasPhotoSet() const override { return s.photoSet; }
  int32_t PhotoCount() const override { return s.count; }
  int32_t CurrentIndex() const override { return s.current; }
  bool IsFocusInTextBox() const override { return s.textBox; }
  bool IsMouseOverWheelElement() const override { return s.overWheelElement; }
  bool IsMouseOverView() const override { return s.overView; }
  bool CanSpotUndo() const override { return s.spotUndo; }
  bool CanSpotRedo() const override { return s.spotRedo; }
  bool CanEditUndo() const override { return s.customUndo; }
  bool CanEditRedo() const override { return s.customRedo; }

  void Do(const char* what) { log += log.empty() ? what : std::string(" ") + what; }
  void SelectNextFace() override { Do("next-face"); }
  void DeactivateSpotTool() override { Do("spot-off"); }
  void ClearFocus() override { Do("clear-focus"); }
  void SpaceKeyDown() override { Do("pan-on"); }
  void SpaceKeyUp() override { Do("pan-off"); }
  void PreviousPhoto() override { Do("previous"); }
  void NextPhoto() override { Do("next"); }
  void SetCurrentIndex(int32_t index) override { Do(("index=" + std::to_string(index)).c_str()); }
  void RemoveAllPhotos() override { Do("remove-all"); }
  void DeleteCurrentPhoto() override { Do("delete"); }
  void ToggleCompareMode() override { Do("compare"); }
  void OpenSkinAreaDialog() override { Do("skin-area"); }
  void Export() override { Do("export"); }
  void ToggleActualSizeFit() override { Do("actual-fit"); }
  void ToggleKeypoints() override { Do("keypoints"); }
  void ToggleLockFace() override { Do("lock-face"); }
  void ReportUsage(int32_t action, uint8_t value) override {
    Do(("usage" + std::to_string(action) + ":" + std::to_string(value)).c_str());
  }
  void OpenPhotosDialog() override { Do("open"); }
  void ShowSaveAs() override { Do("save-as"); }
  void SpotUndo() override { Do("spot-undo"); }
  void SpotRedo() override { Do("spot-redo"); }
  void EditUndo() override { Do("undo"); }
  void EditRedo() override { Do("redo"); }
  void ZoomIn() override { Do("zoom-in"); }
  void ZoomOut() override { Do("zoom-out"); }
  void OpenHelpPage() override { Do("help"); }
  void ChangeSpotSize(bool up) override { Do(up ? "size-up" : "size-down"); }
  void ViewerLButtonDown() override { Do("lbutton"); }
  void WheelZoom(bool zoomIn) override { Do(zoomIn ? "wheel-in" : "wheel-out"); }
};

using Setup = void (*)(State&);
void Plain(State&) {}
void Ctrl(State& s) {
  s.ctrl = true;
}
void CtrlShift(State& s) {
  s.ctrl = s.shift = true;
}
void Shift(State& s) {
  s.shift = true;
}
void Spot(State& s) {
  s.spotActive = true;
}
void CtrlSpot(State& s) {
  s.ctrl = s.spotActive = true;
}
void CtrlShiftSpot(State& s) {
  s.ctrl = s.shift = s.spotActive = true;
}
void Guide(State& s) {
  s.guide = true;
}
void CtrlGuide(State& s) {
  s.ctrl = s.guide = true;
}
void Inactive(State& s) {
  s.active = false;
}
void OnePhoto(State& s) {
  s.count = 1, s.current = 0;
}
void AtLast(State& s) {
  s.current = 4;
}
void AtFirst(State& s) {
  s.current = 0;
}
void NoPhoto(State& s) {
  s.current = -1;
}
void CtrlNoPhoto(State& s) {
  s.ctrl = true, s.current = -1;
}
void CtrlNoSet(State& s) {
  s.ctrl = true, s.photoSet = false;
}
void TextBox(State& s) {
  s.textBox = true;
}
void SpotPressed(State& s) {
  s.spotActive = s.spotPressed = true;
}
void NoViewer(State& s) {
  s.viewer = false;
}
void NoViewMgrTextBox(State& s) {
  s.viewMgr = false, s.textBox = true;
}
void CtrlStylePanel(State& s) {
  s.ctrl = true, s.panel = 0;
}
void CtrlNoSpotPanel(State& s) {
  s.ctrl = true, s.spotPanel = false;
}
void CtrlShiftNoSpotPanel(State& s) {
  s.ctrl = s.shift = true, s.spotPanel = false;
}
void CtrlNoCustomPanel(State& s) {
  s.ctrl = true, s.customPanel = false;
}
void CtrlNothingToUndo(State& s) {
  s.ctrl = true, s.customUndo = false;
}
void NoSidePanel(State& s) {
  s.sidePanel = false;
}
void SpotNotCustom(State& s) {
  s.spotActive = true, s.panel = 0;
}
void SpotShown(State& s) {
  s.spotActive = s.spotShown = true;
}
void OverList(State& s) {
  s.overWheelElement = true;
}
void OutsideView(State& s) {
  s.overView = false;
}

struct Case {
  const char* name;
  Setup setup;
  uint32_t message;
  uint64_t wParam;
  const char* actions;
  bool consumed;
};

constexpr uint32_t kDown = plat::WM_KEYDOWN;
constexpr uint32_t kUp = plat::WM_KEYUP;
constexpr uint32_t kChar = plat::WM_CHAR;
constexpr uint64_t WheelUp = uint64_t{120} << 16;
constexpr uint64_t WheelDown = uint64_t{static_cast<uint16_t>(-120)} << 16;

const Case kCases[] = {
    {"ctrl+tab next face", Ctrl, kDown, plat::VK_TAB, "next-face", true},
    {"tab alone", Plain, kDown, plat::VK_TAB, "", false},
    {"enter closes spot tool", Spot, kDown, plat::VK_RETURN, "spot-off", true},
    {"enter leaves text box", TextBox, kDown, plat::VK_RETURN, "clear-focus", true},
    {"enter elsewhere", Plain, kDown, plat::VK_RETURN, "", false},
    {"esc closes spot tool", Spot, kDown, plat::VK_ESCAPE, "spot-off", true},
    {"esc without spot tool", Plain, kDown, plat::VK_ESCAPE, "", false},
    {"space pans with spot tool", Spot, kDown, plat::VK_SPACE, "pan-on", true},
    {"space during spot press", SpotPressed, kDown, plat::VK_SPACE, "", false},
    {"space without viewer", NoViewer, kDown, plat::VK_SPACE, "", false},
    {"space leaves text box", TextBox, kDown, plat::VK_SPACE, "clear-focus", true},
    {"space no view manager", NoViewMgrTextBox, kDown, plat::VK_SPACE, "clear-focus", true},
    {"space plain", Plain, kDown, plat::VK_SPACE, "", false},
    {"space up ends pan", Plain, kUp, plat::VK_SPACE, "pan-off", false},
    {"space up with spot tool", Spot, kUp, plat::VK_SPACE, "pan-off", false},
    {"page up", Plain, kDown, plat::VK_PRIOR, "previous", true},
    {"page down", Plain, kDown, plat::VK_NEXT, "next", true},
    {"page up spot tool", Spot, kDown, plat::VK_PRIOR, "", false},
    {"page down spot tool", Spot, kDown, plat::VK_NEXT, "", false},
    {"end", Plain, kDown, plat::VK_END, "index=4", true},
    {"end at last", AtLast, kDown, plat::VK_END, "", true},
    {"end one photo", OnePhoto, kDown, plat::VK_END, "", true},
    {"home", Plain, kDown, plat::VK_HOME, "index=0", true},
    {"home at first", AtFirst, kDown, plat::VK_HOME, "", true},
    {"home spot tool", Spot, kDown, plat::VK_HOME, "", false},
    {"end spot tool", Spot, kDown, plat::VK_END, "", false},
    {"delete", Plain, kDown, plat::VK_DELETE, "delete", true},
    {"shift+delete", Shift, kDown, plat::VK_DELETE, "remove-all", true},
    {"delete no photo", NoPhoto, kDown, plat::VK_DELETE, "", false},
    {"delete spot tool", Spot, kDown, plat::VK_DELETE, "", false},
    {"ctrl+b", Ctrl, kDown, kVkB, "compare", true},
    {"ctrl+b spot tool", CtrlSpot, kDown, kVkB, "compare", true},
    {"ctrl+b no photo", CtrlNoPhoto, kDown, kVkB, "", false},
    {"b alone", Plain, kDown, kVkB, "", false},
    {"ctrl+d", Ctrl, kDown, kVkD, "skin-area", true},
    {"ctrl+d spot tool", CtrlSpot, kDown, kVkD, "", false},
    {"ctrl+e", Ctrl, kDown, kVkE, "export", true},
    {"ctrl+e spot tool", CtrlSpot, kDown, kVkE, "", false},
    {"ctrl+f", Ctrl, kDown, kVkF, "actual-fit", true},
    {"ctrl+f spot tool", CtrlSpot, kDown, kVkF, "actual-fit", true},
    {"ctrl+f no photo", CtrlNoPhoto, kDown, kVkF, "", false},
    {"ctrl+k", Ctrl, kDown, kVkK, "keypoints", true},
    {"ctrl+k spot tool", CtrlSpot, kDown, kVkK, "", false},
    {"ctrl+l", Ctrl, kDown, kVkL, "lock-face", true},
    {"ctrl+l spot tool", CtrlSpot, kDown, kVkL, "", false},
    {"ctrl+o", Ctrl, kDown, kVkO, "usage2301:2 open", true},
    {"ctrl+o spot tool", CtrlSpot, kDown, kVkO, "", false},
    {"ctrl+s", Ctrl, kDown, kVkS, "usage3601:1 save-as", true},
    {"ctrl+s spot tool", CtrlSpot, kDown, kVkS, "", false},
    {"ctrl+s no photo set", CtrlNoSet, kDown, kVkS, "", false},
    {"ctrl+s no current photo", CtrlNoPhoto, kDown, kVkS, "", false},
    {"ctrl+z undo", Ctrl, kDown, kVkZ, "undo", true},
    {"ctrl+shift+z redo", CtrlShift, kDown, kVkZ, "redo", true},
    {"ctrl+z spot undo", CtrlSpot, kDown, kVkZ, "spot-undo", true},
    {"ctrl+shift+z spot redo", CtrlShiftSpot, kDown, kVkZ, "spot-redo", true},
    // The frame's history in force: the style panel's picks.
    {"ctrl+z style panel", CtrlStylePanel, kDown, kVkZ, "undo", true},
    // The spot tool is made when it first opens: until then the custom panel's history is stepped.
    {"ctrl+z no spot panel yet", CtrlNoSpotPanel, kDown, kVkZ, "undo", true},
    {"ctrl+shift+z no spot panel yet", CtrlShiftNoSpotPanel, kDown, kVkZ, "redo", true},
    {"ctrl+z no custom panel", CtrlNoCustomPanel, kDown, kVkZ, "undo", true},
    {"ctrl+y redo", Ctrl, kDown, kVkY, "redo", true},
    {"ctrl+y spot redo", CtrlSpot, kDown, kVkY, "spot-redo", true},
    {"ctrl+y style panel", CtrlStylePanel, kDown, kVkY, "redo", true},
    {"y alone", Plain, kDown, kVkY, "", false},
    {"ctrl+z nothing to undo", CtrlNothingToUndo, kDown, kVkZ, "", true},
    {"z alone", Plain, kDown, kVkZ, "", false},
    {"pad plus", Plain, kDown, kVkAdd, "zoom-in", true},
    {"plus", Plain, kDown, kVkOemPlus, "zoom-in", true},
    {"plus spot tool", Spot, kDown, kVkOemPlus, "zoom-in", true},
    {"pad minus", Plain, kDown, kVkSubtract, "zoom-out", true},
    {"minus", Spot, kDown, kVkOemMinus, "zoom-out", true},
    {"plus no photo", NoPhoto, kDown, kVkOemPlus, "", false},
    {"f1", Plain, kDown, plat::VK_F1, "help", true},
    {"f1 spot tool", Spot, kDown, plat::VK_F1, "help", true},
    {"other key", Plain, kDown, 'Q', "", false},
    {"] spot size up", Spot, kChar, ']', "size-up", true},
    {"[ spot size down", Spot, kChar, '[', "size-down", true},
    {"] without spot tool", Plain, kChar, ']', "", false},
    {"] during spot press", SpotPressed, kChar, ']', "", false},
    {"[ without viewer", NoViewer, kChar, '[', "", false},
    {"] no side panel", NoSidePanel, kChar, ']', "", true},
    {"] spot panel not current", SpotNotCustom, kChar, ']', "size-up", true},
    {"other character", Spot, kChar, 'a', "", false},
    {"left button", Plain, plat::WM_LBUTTONDOWN, 0, "lbutton", false},
    {"wheel up zooms in", Plain, plat::WM_MOUSEWHEEL, WheelUp, "wheel-in", false},
    {"wheel down zooms out", Plain, plat::WM_MOUSEWHEEL, WheelDown, "wheel-out", false},
    {"wheel over a list", OverList, plat::WM_MOUSEWHEEL, WheelUp, "", false},
    {"wheel outside the view", OutsideView, plat::WM_MOUSEWHEEL, WheelUp, "", false},
    {"wheel spot tool shown", SpotShown, plat::WM_MOUSEWHEEL, WheelUp, "", true},
    {"wheel spot tool hidden", Spot, plat::WM_MOUSEWHEEL, WheelUp, "wheel-in", false},
    {"wheel no photo", NoPhoto, plat::WM_MOUSEWHEEL, WheelUp, "", false},
    {"guide blocks keys", CtrlGuide, kDown, kVkB, "", false},
    {"guide blocks f1", Guide, kDown, plat::VK_F1, "", false},
    {"guide blocks the wheel", Guide, plat::WM_MOUSEWHEEL, WheelUp, "", false},
    {"inactive frame", Inactive, kDown, plat::VK_NEXT, "", false},
};

TEST(MainFrameKeys, EveryShortcut) {
  for (const Case& c : kCases) {
    RecordingHost host;
    c.setup(host.s);
    EXPECT_EQ(DispatchMainFrameMessage(host, c.message, c.wParam), c.consumed) << c.name;
    EXPECT_EQ(host.log, c.actions) << c.name;
  }
}

// The shortcut list the Help menu shows names only keys that act: each key of its bold column,
// pressed on the edit screen with a photo shown, is taken by the dispatcher and does something.
// Ctrl+Q is the main window's own (it closes the window before the dispatcher sees a key).
struct ListedKey {
  uint32_t vk = 0;
  bool ctrl = false, shift = false;
};

bool ParseListedKey(const std::string& text, ListedKey* key) {
  static const std::map<std::string, uint32_t> kNamed{
      {"Delete", plat::VK_DELETE}, {"Page Up", plat::VK_PRIOR}, {"Page Down", plat::VK_NEXT},
      {"Home", plat::VK_HOME},     {"End", plat::VK_END},       {"Tab", plat::VK_TAB},
      {"F1", plat::VK_F1},         {"Plus", kVkOemPlus},        {"Minus", kVkOemMinus}};
  std::string rest = text;
  for (;;) {
    if (rest.rfind("Ctrl+", 0) == 0) {
      key->ctrl = true;
      rest = rest.substr(5);
    } else if (rest.rfind("Shift+", 0) == 0) {
      key->shift = true;
      rest = rest.substr(6);
    } else {
      break;
    }
  }
  if (auto it = kNamed.find(rest); it != kNamed.end()) {
    key->vk = it->second;
    return true;
  }
  if (rest.size() == 1 && rest[0] >= 'A' && rest[0] <= 'Z') {
    key->vk = static_cast<uint32_t>(rest[0]);
    return true;
  }
  return false;
}

TEST(MainFrameKeys, EveryKeyOfTheShortcutListActs) {
  std::ifstream file(std::string(LUMETRIX_UI_DIR) + "/LX_ShortCut.xml");
  ASSERT_TRUE(file.good());
  const std::string markup((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::regex keyCell(R"re(Width="200"[^>]*FontWeight="Bold"[^>]*Text="([^"]+)")re");
  int listed = 0;
  for (std::sregex_iterator it(markup.begin(), markup.end(), keyCell), end; it != end; ++it) {
    const std::string cell = (*it)[1];
    size_t from = 0;
    while (from <= cell.size()) {
      const size_t bar = cell.find(" / ", from);
      const std::string one = cell.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
      from = bar == std::string::npos ? cell.size() + 1 : bar + 3;
      ++listed;
      if (one == "Ctrl+Q") continue;
      ListedKey key;
      ASSERT_TRUE(ParseListedKey(one, &key)) << "the list names a key nobody reads: " << one;
      RecordingHost host;
      host.s.panel = kSidePanelCustom;
      host.s.ctrl = key.ctrl;
      host.s.shift = key.shift;
      EXPECT_TRUE(DispatchMainFrameMessage(host, plat::WM_KEYDOWN, key.vk)) << one;
      EXPECT_FALSE(host.log.empty()) << one << " does nothing";
    }
  }
  EXPECT_GT(listed, 0);
}

}  // namespace
}  // namespace apptest
