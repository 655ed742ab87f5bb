/*
 * Answers two questions for the menu bar from a snapshot of the state: which items are enabled,
 * and which action a click leads to. The name tables fix each item's position, and that position
 * is the shared key: MenuItemIndex turns a name into it, ComputeMenuStates returns its states in
 * that order and MenuClickAction switches on it. Reordering a table therefore means changing the
 * state and click rules of the same menu too. The functions keep no state of their own, so the
 * same snapshot gives the same answer.
 */
#include "app/mainwnd/MenuStateRules.h"

#include <cstring>

namespace MyApp {

namespace {

// Names are compared exactly, so a spelling must match the name looked up. Itm_Export, for
// example, is position 3 here, in the list FileStates builds and in the actions of FileClick.
const std::vector<const char*> kFileItems{"Itm_SelectPhotos", "Itm_SelectFolder", "Itm_SaveAs", "Itm_Export",
                                          "Itm_Quit"};
const std::vector<const char*> kEditItems{"Itm_Undo",           "Itm_Redo",       "Itm_AdjPoint",
                                          "Itm_AdjustSkinArea", "Itm_RemoveMenu", "Itm_RemobeAll",
                                          "Itm_Options"};
const std::vector<const char*> kViewItems{"Itm_ViewBandA", "Itm_ActualSize", "Itm_ZoomtoFit",
                                          "Itm_ZoomInMenu", "IDD_ZoomOutMenu"};
const std::vector<const char*> kActivateItems{"Itm_Update"};
const std::vector<const char*> kHelpItems{"Itm_StartGuide", "Itm_Feedback", "Itm_FAQ",
                                          "Itm_OnlineHelp", "Itm_Visit",    "Itm_About"};

// Gives a definite state; Keep, which leaves an item as it is, has to be written out by the rules.
ItemState On(bool enabled) {
  return enabled ? ItemState::Enabled : ItemState::Disabled;
}

// Without a photo set the result is E_FAIL and the items stay at Keep. Quit is Keep in both cases,
// so these rules do not touch it.
MenuStates FileStates(const MenuStateInput& in) {
  MenuStates s{S_OK, std::vector<ItemState>(kFileItems.size(), ItemState::Keep)};
  if (!in.hasPhotoSet) {
    s.result = E_FAIL;
    return s;
  }
  const bool free = !in.spotToolActive;
  // With photos in the set but none current, the spot tool idle and export available, this gives
  // Enabled, Enabled, Disabled, Enabled, Keep.
  s.items = {On(free), On(free), On(in.hasCurrentPhoto && free),
             On(in.hasPhotos && free && in.exportAvailable), ItemState::Keep};
  return s;
}

MenuStates EditStates(const MenuStateInput& in) {
  MenuStates s{S_OK, std::vector<ItemState>(kEditItems.size(), ItemState::Keep)};
  if (!in.hasPhotoSet || !in.hasCurrentPhoto || !in.hasSidePanel) {
    // Six of the seven items are disabled; the last, Itm_Options, needs no photo and stays at
    // Keep.
    for (size_t i = 0; i < 6; ++i) s.items[i] = ItemState::Disabled;
    s.result = E_FAIL;
    return s;
  }
  const bool faces = in.faces > 0;
  // While the spot panel is active, undo and redo follow its own history and the items that would
  // change the photo or the set are disabled.
  if (in.spotPanelActive) {
    s.items[0] = On(faces && in.spotCanUndo);
    s.items[1] = On(faces && in.spotCanRedo);
    for (size_t i = 2; i < 6; ++i) s.items[i] = ItemState::Disabled;
    return s;
  }
  // For a current photo without faces the first four items are disabled whatever the history
  // holds, while the two remove items stay enabled.
  s.items[0] = On(faces && in.editCanUndo);
  s.items[1] = On(faces && in.editCanRedo);
  s.items[2] = On(faces);
  s.items[3] = On(faces);
  s.items[4] = ItemState::Enabled;
  s.items[5] = ItemState::Enabled;
  return s;
}

// The list starts out Disabled, unlike those of the other menus, so the early failure return
// already carries five disabled items.
MenuStates ViewStates(const MenuStateInput& in) {
  MenuStates s{S_OK, std::vector<ItemState>(kViewItems.size(), ItemState::Disabled)};
  if (!in.hasCurrentPhoto || !in.hasViewer) {
    s.result = E_FAIL;
    return s;
  }
  // Items 1 and 2 exclude each other: at fit scale actual size is enabled and zoom to fit is
  // disabled, otherwise the reverse.
  s.items = {On(in.compareShown), On(in.atFitScale), On(!in.atFitScale), On(in.canZoomIn), On(in.canZoomOut)};
  return s;
}

// The range check comes first because the index goes straight into the array. Quit, at 4, passes
// the remaining checks in any state.
MenuAction FileClick(int32_t index, const MenuStateInput& in) {
  static constexpr MenuAction actions[] = {MenuAction::OpenPhotos, MenuAction::OpenFolder, MenuAction::SaveAs,
                                           MenuAction::Export, MenuAction::Quit};
  if (index < 0 || index > 4) return MenuAction::None;
  if (index < 4 && in.spotPanelActive) return MenuAction::None;
  if (index == 2 && !in.hasCurrentPhoto) return MenuAction::None;
  if (index == 3 && !in.exportAvailable) return MenuAction::None;
  return actions[index];
}

MenuAction EditClick(int32_t index, const MenuStateInput& in) {
  switch (index) {
    case 0:
    case 1:
      // The spot panel is asked before the main frame, so while it is active undo and redo go to
      // its history and not to the edit screen's.
      if (in.spotPanelActive) return index == 0 ? MenuAction::SpotUndo : MenuAction::SpotRedo;
      if (in.hasMainFrame) return index == 0 ? MenuAction::EditUndo : MenuAction::EditRedo;
      return MenuAction::None;
    case 2:
    case 3:
    case 4:
    case 5: {
      if (in.spotPanelActive || !in.hasMainFrame) return MenuAction::None;
      static constexpr MenuAction actions[] = {MenuAction::ToggleKeypoints, MenuAction::SkinAreaDialog,
                                               MenuAction::DeleteCurrentPhoto, MenuAction::RemoveAllPhotos};
      // The array starts at menu position 2, so index 4 reads entry 2, DeleteCurrentPhoto.
      return actions[index - 2];
    }
    case 6:
      return MenuAction::Options;
    default:
      return MenuAction::None;
  }
}

// Actual size and zoom to fit share one toggle action; which of them can be chosen is settled by
// ViewStates.
MenuAction ViewClick(int32_t index, const MenuStateInput& in) {
  if (!in.hasMainFrame) return MenuAction::None;
  static constexpr MenuAction actions[] = {MenuAction::ToggleCompareMode, MenuAction::ToggleActualSizeFit,
                                           MenuAction::ToggleActualSizeFit, MenuAction::ZoomIn,
                                           MenuAction::ZoomOut};
  return index >= 0 && index < 5 ? actions[index] : MenuAction::None;
}

}  // namespace

// The returned reference is to a table that lives as long as the program, so callers may keep it.
// Help leaves the switch for the final return, which gives the function a value on each path.
const std::vector<const char*>& MenuItemNames(AppMenu menu) {
  switch (menu) {
    case AppMenu::File:
      return kFileItems;
    case AppMenu::Edit:
      return kEditItems;
    case AppMenu::View:
      return kViewItems;
    case AppMenu::Activate:
      return kActivateItems;
    case AppMenu::Help:
      break;
  }
  return kHelpItems;
}

// The enum value indexes the array unchecked, so menu must be one of the five enumerators and the
// names must follow their order.
const char* MenuBarItemName(AppMenu menu) {
  static constexpr const char* names[kAppMenuCount] = {"Itm_File", "Itm_Edit", "Itm_View", "Itm_Activate",
                                                       "Itm_Help"};
  return names[static_cast<int32_t>(menu)];
}

const wchar_t* MenuMarkupFile(AppMenu menu) {
  static constexpr const wchar_t* files[kAppMenuCount] = {L"APP_Menu_File.xml", L"APP_Menu_Edit.xml",
                                                          L"APP_Menu_View.xml", L"APP_Menu_Activate.xml",
                                                          L"APP_Menu_Help.xml"};
  return files[static_cast<int32_t>(menu)];
}

// A null name or one from another menu gives -1, and MenuClickAction answers that index with None.
// Itm_SaveAs in the File menu gives 2.
int32_t MenuItemIndex(AppMenu menu, const char* name) {
  if (!name) return -1;
  const auto& names = MenuItemNames(menu);
  for (size_t i = 0; i < names.size(); ++i)
    if (std::strcmp(names[i], name) == 0) return static_cast<int32_t>(i);
  return -1;
}

MenuStates ComputeMenuStates(AppMenu menu, const MenuStateInput& in) {
  switch (menu) {
    case AppMenu::File:
      return FileStates(in);
    case AppMenu::Edit:
      return EditStates(in);
    case AppMenu::View:
      return ViewStates(in);
    case AppMenu::Activate:
    case AppMenu::Help:
      break;
  }
  // These two menus do not depend on the snapshot: Activate gets one Keep and Help six, with S_OK.
  return MenuStates{S_OK, std::vector<ItemState>(MenuItemNames(menu).size(), ItemState::Keep)};
}

// The click rules check the snapshot again and do not rely on the item having been disabled
// beforehand.
MenuAction MenuClickAction(AppMenu menu, int32_t index, const MenuStateInput& in) {
  switch (menu) {
    case AppMenu::File:
      return FileClick(index, in);
    case AppMenu::Edit:
      return EditClick(index, in);
    case AppMenu::View:
      return ViewClick(index, in);
    case AppMenu::Activate:
      return index == 0 ? MenuAction::CheckForUpdate : MenuAction::None;
    case AppMenu::Help:
      break;
  }
  static constexpr MenuAction help[] = {MenuAction::StartGuide,  MenuAction::Feedback, MenuAction::OpenFaq,
                                        MenuAction::OpenSupport, MenuAction::OpenHome, MenuAction::About};
  return index >= 0 && index < 6 ? help[index] : MenuAction::None;
}

}  // namespace MyApp
