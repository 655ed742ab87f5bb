#pragma once
// When each item of the menu bar's five drop-down menus is enabled, and what a click on it does, as
// plain rules over a snapshot of the state (photo set, edit screen, viewer): the menus gather the
// snapshot each time the menu bar is used and apply what these rules answer. No window needed.

#include <cstdint>
#include <vector>

#include "foundation/UnknownImp.h"

namespace MyApp {

// The five menus, in the menu bar's order.
enum class AppMenu : int32_t { File = 0, Edit = 1, View = 2, Activate = 3, Help = 4 };
inline constexpr int32_t kAppMenuCount = 5;

// The item names of a menu in binding order; the position identifies the item in the rules.
const std::vector<const char*>& MenuItemNames(AppMenu menu);
// The menu-bar item and the markup file (under the program folder's "UI") of a menu.
const char* MenuBarItemName(AppMenu menu);
const wchar_t* MenuMarkupFile(AppMenu menu);
// The position of `name` in the menu's table, -1 when it is not one of its items.
int32_t MenuItemIndex(AppMenu menu, const char* name);

// What the enabling depends on. The photo-set fields come from the photo set; the rest from the edit
// screen (main frame, side panels, viewer), all false when there is none.
struct MenuStateInput {
  // Photo set.
  bool hasPhotoSet = false;
  bool hasCurrentPhoto = false;
  bool hasPhotos = false;  // at least one photo in the set
  int32_t faces = 0;       // of the current photo
  // Edit screen: the main frame, the manual spot tool and the side panel.
  bool hasMainFrame = false;
  bool spotToolActive = false;  // the main window's view of the spot tool
  bool hasSidePanel = false;
  bool spotPanelActive = false;  // the custom panel's spot sub-panel exists and is active
  bool spotCanUndo = false, spotCanRedo = false;
  bool customPanelCurrent = false;  // the side panel shows the custom panel
  bool hasCustomPanel = false;
  // Outside the spot tool, the edit screen's history in force has a step to undo or redo (the key
  // points' while they are shown, else the current side panel's: its changes or its style picks).
  bool editCanUndo = false, editCanRedo = false;
  // The current compare viewer.
  bool hasViewer = false;
  bool compareShown = false;
  bool atFitScale = false;
  bool canZoomIn = false, canZoomOut = false;
  // The export dialog can be opened (its entry point is installed).
  bool exportAvailable = false;
};

enum class ItemState : int8_t { Keep = -1, Disabled = 0, Enabled = 1 };

// The states of one menu's items in table order, and the menu's result: 0, or E_FAIL when there was
// nothing to base the states on (the affected items are then disabled).
struct MenuStates {
  HRESULT result = S_OK;
  std::vector<ItemState> items;
};
MenuStates ComputeMenuStates(AppMenu menu, const MenuStateInput& in);

// What a click on an item does.
enum class MenuAction : int32_t {
  None,
  OpenPhotos,
  OpenFolder,
  SaveAs,
  Export,
  Quit,
  SpotUndo,
  SpotRedo,
  EditUndo,
  EditRedo,
  ToggleKeypoints,
  SkinAreaDialog,
  DeleteCurrentPhoto,
  RemoveAllPhotos,
  Options,
  ToggleCompareMode,
  ToggleActualSizeFit,
  ZoomIn,
  ZoomOut,
  CheckForUpdate,
  StartGuide,
  Feedback,
  OpenFaq,
  OpenSupport,
  OpenHome,
  About,
};
// The action of a click on the item at `index`; None when nothing is to happen in this state.
MenuAction MenuClickAction(AppMenu menu, int32_t index, const MenuStateInput& in);

}  // namespace MyApp
