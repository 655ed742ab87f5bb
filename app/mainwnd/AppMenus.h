#pragma once
// The menu bar's five drop-down menus. Each loads its markup once, binds its items in the order of its
// table (MenuStateRules), enables them from the state the main window gathers each time the menu bar
// is used, and hands a clicked item's action to the main window manager. The edit screen takes part
// through IMenuFrame: it fills its share of the state and runs the actions that are its own.

#include <cstdint>

#include "app/mainwnd/MenuStateRules.h"
#include "app/mainwnd/PopMenuBase.h"

namespace MyApp {

// What the menus ask of the edit screen (main frame, view manager, side panels); the edit screen
// registers one with the main window manager while it exists.
class IMenuFrame {
 public:
  virtual ~IMenuFrame() = default;
  // Fills the edit screen's fields of the state: the main frame, the spot tool, the side panel and
  // its panels' histories, the current compare viewer.
  virtual void FillMenuState(MenuStateInput* in) = 0;
  // Runs an action of the edit screen (undo and redo, key points, skin area, removing photos, the
  // viewer's modes and zoom); false when it has none for it.
  virtual bool RunMenuAction(MenuAction action) = 0;
};

class CAppMenu : public CPopMenuBase {
 public:
  CAppMenu(IAPPFramework* framework, CMainWndMgr* manager, AppMenu kind);
  AppMenu GetKind() const { return m_kind; }

  // The base's load, then the menu leaves the loaded tree: its bar item becomes its parent.
  HRESULT Create(const wchar_t* markupPath, const char* menuName) override;
  HRESULT BindItems() override;
  HRESULT UpdateItemStates() override;
  void OnItemClicked(Element* item, EventArgs* args) override;
  // The item of that name among the bound ones; null when it is not bound.
  Element* GetItem(const char* name) const;

 private:
  AppMenu m_kind;
};

class CMyFileMenu : public CAppMenu {
 public:
  CMyFileMenu(IAPPFramework* framework, CMainWndMgr* manager) : CAppMenu(framework, manager, AppMenu::File) {}
};
class CMyEditMenu : public CAppMenu {
 public:
  CMyEditMenu(IAPPFramework* framework, CMainWndMgr* manager) : CAppMenu(framework, manager, AppMenu::Edit) {}
};
class CMyViewMenu : public CAppMenu {
 public:
  CMyViewMenu(IAPPFramework* framework, CMainWndMgr* manager) : CAppMenu(framework, manager, AppMenu::View) {}
};
class CMyActiveMenu : public CAppMenu {
 public:
  CMyActiveMenu(IAPPFramework* framework, CMainWndMgr* manager)
      : CAppMenu(framework, manager, AppMenu::Activate) {}
};
class CMyHelpMenu : public CAppMenu {
 public:
  CMyHelpMenu(IAPPFramework* framework, CMainWndMgr* manager) : CAppMenu(framework, manager, AppMenu::Help) {}
};

// The menu object of a bar menu.
Ref<CAppMenu> MakeAppMenu(AppMenu kind, IAPPFramework* framework, CMainWndMgr* manager);

}  // namespace MyApp
