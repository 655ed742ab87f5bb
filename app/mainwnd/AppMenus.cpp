/*
 * Builds the bar menus and links their items to the rule tables through the item names. Create
 * loads a menu and detaches it from its file's tree, and BindItems collects the items named in the
 * table. Updating and clicking both turn an item's name into its table index and gather the state
 * afresh from the main window manager. The rules choose the states and the action, and the manager
 * runs the action.
 */
#include "app/mainwnd/AppMenus.h"

#include <cstring>

#include "app/mainwnd/MainWndMgr.h"
#include "ui/controls/Menu.h"

namespace MyApp {

using namespace PubQuillon;

CAppMenu::CAppMenu(IAPPFramework* framework, CMainWndMgr* manager, AppMenu kind)
    : CPopMenuBase(framework, manager), m_kind(kind) {}

HRESULT CAppMenu::Create(const wchar_t* markupPath, const char* menuName) {
  // Remembered because a repeated call must not do the steps below again: the dictionary would be
  // merged a second time.
  const int32_t before = IsCreated();
  const HRESULT hr = CPopMenuBase::Create(markupPath, menuName);
  if (Failed(hr) || before || !m_menu) return hr;
  // The menu now belongs under its bar item alone; it takes its file's dictionary along, where its
  // items find their template each time they are built.
  Ref<Resources> own = Adopt(m_menu->GetOrCreateResources());
  Ref<Resources> file = m_root ? Adopt(m_root->GetOrCreateResources()) : Ref<Resources>();
  if (own && file) own->InsertMerged(own->GetMergedCount(), file.Get());
  // m_menu holds its own reference, so the menu survives leaving its parent.
  if (Element* parent = m_menu->GetParentElement()) parent->RemoveChild(m_menu.Get());
  return hr;
}

HRESULT CAppMenu::BindItems() {
  if (Failed(CPopMenuBase::BindItems())) return E_FAIL;
  for (const char* name : MenuItemNames(m_kind)) BindItem(name);
  return S_OK;
}

// Unnamed items and a null name match nothing; strcmp is reached with two valid strings.
Element* CAppMenu::GetItem(const char* name) const {
  for (const Ref<Element>& item : m_items)
    if (item->GetName() && name && std::strcmp(item->GetName(), name) == 0) return item.Get();
  return nullptr;
}

HRESULT CAppMenu::UpdateItemStates() {
  // The Help menu's items do not depend on the state, so nothing is gathered for it.
  if (m_kind == AppMenu::Help || !m_manager) return S_OK;
  const MenuStates states = ComputeMenuStates(m_kind, m_manager->GatherMenuState());
  for (const Ref<Element>& item : m_items) {
    const int32_t index = MenuItemIndex(m_kind, item->GetName());
    // An item outside the table has a negative index; it keeps its present state, as does one
    // beyond the end of the computed list. The sign is tested before the cast, which would turn -1
    // into a huge number.
    if (index < 0 || static_cast<size_t>(index) >= states.items.size()) continue;
    const ItemState state = states.items[static_cast<size_t>(index)];
    if (state != ItemState::Keep) item->SetEnable(state == ItemState::Enabled ? 1 : 0);
  }
  return states.result;
}

void CAppMenu::OnItemClicked(Element* item, EventArgs*) {
  if (!item || !m_manager) return;
  // A disabled item runs nothing, whichever way its command came.
  if (!item->GetEnable()) return;
  // The state is gathered again at the click instead of being kept from the last update, so the
  // action fits the present situation.
  const MenuAction action =
      MenuClickAction(m_kind, MenuItemIndex(m_kind, item->GetName()), m_manager->GatherMenuState());
  if (action != MenuAction::None) m_manager->RunMenuAction(action);
}

// Each returned Ref takes its own count while the temporary from Make is still alive. Help, like a
// value outside the enumeration, ends at the last line, so the result is a menu for any kind.
Ref<CAppMenu> MakeAppMenu(AppMenu kind, IAPPFramework* framework, CMainWndMgr* manager) {
  switch (kind) {
    case AppMenu::File:
      return Ref<CAppMenu>(Make<CMyFileMenu>(framework, manager).Get());
    case AppMenu::Edit:
      return Ref<CAppMenu>(Make<CMyEditMenu>(framework, manager).Get());
    case AppMenu::View:
      return Ref<CAppMenu>(Make<CMyViewMenu>(framework, manager).Get());
    case AppMenu::Activate:
      return Ref<CAppMenu>(Make<CMyActiveMenu>(framework, manager).Get());
    case AppMenu::Help:
      break;
  }
  return Ref<CAppMenu>(Make<CMyHelpMenu>(framework, manager).Get());
}

}  // namespace MyApp
