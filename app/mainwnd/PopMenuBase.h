#pragma once
// The base of the menu bar's drop-down menus: loads one menu's markup once, keeps the menu element and
// the items a derived menu bound, and routes those items' commands to OnItemClicked. Which items are
// bound, when they are enabled and what they do is the derived menu's business.

#include <cstdint>
#include <string>
#include <vector>

#include "app/window/AppLogicBase.h"
#include "ui/controls/Menu.h"

namespace MyApp {

class IAPPFramework;
class CMainWndMgr;

using PubQuillon::QulMenu;

class CPopMenuBase : public PubQuillon::Object {
 public:
  CPopMenuBase(IAPPFramework* framework, CMainWndMgr* manager);

  // Loads the markup file (full path) and finds the menu by its name under its root, then BindItems.
  // 0, also when created already (nothing is loaded again); E_FAIL without a path, a name or the UI
  // application, when the file does not load, the menu is missing or BindItems fails.
  virtual HRESULT Create(const wchar_t* markupPath, const char* menuName);
  // Unbinds the items and disposes the menu; 0, also when not created. The object stays created: a
  // menu is made once per object.
  virtual HRESULT Destroy();
  // Enables and checks the items for the current state; nothing in the base.
  virtual HRESULT UpdateItemStates() { return 0; }
  // Finds the items and binds them (BindItem); E_FAIL without a root element, else 0 in the base.
  virtual HRESULT BindItems();
  // Removes the command handler from every bound item, in order, and forgets them; 0.
  virtual HRESULT UnbindItems();
  // A bound item's command; nothing in the base.
  virtual void OnItemClicked(Element* /*item*/, EventArgs* /*args*/) {}

  int32_t IsCreated() const { return m_created; }
  QulMenu* GetMenu() const { return m_menu.Get(); }
  Element* GetRoot() const { return m_root.Get(); }
  const std::vector<Ref<Element>>& GetBoundItems() const { return m_items; }
  IAPPFramework* GetFramework() const { return m_framework; }
  CMainWndMgr* GetMainWndMgr() const { return m_manager; }

 protected:
  // Finds the named item of the menu (its sub-menus included) and routes its command to OnItemClicked;
  // the item, or null when the menu has none of that name.
  Element* BindItem(const char* name);
  // Unbinds the items and drops the menu and the root, so that no item calls back a freed menu.
  void Clear() override;
  void DropRoot();

  IAPPFramework* m_framework;  // uncounted
  CMainWndMgr* m_manager;      // uncounted
  int32_t m_created = 0;
  Ref<QulMenu> m_menu;
  Ref<Element> m_root;
  std::vector<Ref<Element>> m_items;

 private:
  static void OnCommand(Object* listener, EventManager* sender, EventArgs* args);
};

}  // namespace MyApp
