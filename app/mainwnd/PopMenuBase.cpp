/*
 * Loads a pop-up menu from a markup file, connects its items to one click handler and takes it all
 * down again. Create loads the tree, finds the menu in it and calls BindItems; BindItem then adds
 * the handler to single items and records them in m_items, from which UnbindItems removes it.
 * Clicks arrive in the static OnCommand, which passes them to OnItemClicked.
 */
#include "app/mainwnd/PopMenuBase.h"

#include "app/mainwnd/MainWndMgr.h"
#include "app/window/AppLogicBase.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/Application.h"

namespace MyApp {

using namespace PubQuillon;

CPopMenuBase::CPopMenuBase(IAPPFramework* framework, CMainWndMgr* manager)
    : m_framework(framework), m_manager(manager) {}

// Handlers come off while the items still exist, and the popup closes before its tree is disposed.
void CPopMenuBase::Clear() {
  UnbindItems();
  if (m_menu) m_menu->ClosePopup();
  m_menu = nullptr;
  DropRoot();
  Object::Clear();
}

void CPopMenuBase::DropRoot() {
  // A loaded tree holds itself together (parents and children); only disposing it frees it.
  if (m_root) Object::Dispose(m_root.Detach());
}

HRESULT CPopMenuBase::Create(const wchar_t* markupPath, const char* menuName) {
  if (m_created) return S_OK;
  if (!markupPath || !*markupPath || !menuName || !*menuName || !GetApplication()) return E_FAIL;
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (!loader.LoadElementFile(markupPath, &root, nullptr,
                              m_manager ? m_manager->GetSkinResources() : nullptr) ||
      !root)
    return E_FAIL;
  m_root.Attach(root);
  // The menu is looked up before BindItems runs, because BindItem finds nothing without it.
  m_menu = dynamic_cast<QulMenu*>(FindElementByName(root, menuName));
  if (!m_menu || Failed(BindItems())) {
    // Nothing half-bound stays behind: a later Create starts afresh.
    UnbindItems();
    m_menu = nullptr;
    DropRoot();
    return E_FAIL;
  }
  m_created = 1;
  return S_OK;
}

HRESULT CPopMenuBase::Destroy() {
  if (!m_created) return S_OK;
  if (Failed(UnbindItems())) return E_FAIL;
  if (m_menu) {
    // An open popup closes first, so no window shows a disposed menu.
    m_menu->ClosePopup();
    Ref<QulMenu> menu = m_menu;
    m_menu = nullptr;
    Object::Dispose(menu.Detach());
  }
  return S_OK;
}

HRESULT CPopMenuBase::BindItems() {
  return m_root ? S_OK : E_FAIL;
}

Element* CPopMenuBase::BindItem(const char* name) {
  if (!m_menu || !name) return nullptr;
  Element* found = nullptr;
  if (!m_menu->FindItemByName(name, &found) || !found) return nullptr;
  // Takes over the reference from the lookup, so it is released even when the element is rejected
  // below.
  Ref<Element> item = Adopt(found);
  if (!dynamic_cast<QulMenuItem*>(item.Get())) return nullptr;  // the menu itself or a separator
  item->AddHandler(kEventMenuCommand, this, &CPopMenuBase::OnCommand);
  m_items.push_back(item);
  return item.Get();
}

HRESULT CPopMenuBase::UnbindItems() {
  // The handlers refer to this object, so they are removed before the item references are let go.
  for (Ref<Element>& item : m_items) item->RemoveHandler(kEventMenuCommand, this, &CPopMenuBase::OnCommand);
  m_items.clear();
  return S_OK;
}

void CPopMenuBase::OnCommand(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CPopMenuBase*>(listener);
  // A click may lead to this menu being released; the extra reference keeps it alive until the
  // handler returns.
  Ref<Object> hold(self);
  self->OnItemClicked(dynamic_cast<Element*>(sender), args);
}

}  // namespace MyApp
