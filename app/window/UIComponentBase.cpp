/*
 * Shows or hides a component's root element when its activation changes, and hangs a plugin's tree
 * into its host once, taking it out again on teardown.
 */
#include "app/window/UIComponentBase.h"

namespace MyApp {

CUIComponentBase::CUIComponentBase(IAPPFramework* framework, CMainWndMgr* manager, Element* root)
    : m_framework(framework), m_manager(manager) {
  if (root) SetRootElement(root);
}

bool CUIComponentBase::StoreActivation(int32_t active, int32_t mode) {
  // Only `active` is compared, so a new mode with unchanged activation is not stored.
  if (active == m_active) return false;
  m_active = active;
  m_mode = mode;
  if (Element* root = GetRootElement()) root->SetVisible(active ? 1 : 0);
  return true;
}

CUIPluginBase::CUIPluginBase(IAPPFramework* framework, CMainWndMgr* manager, Element* host)
    : m_framework(framework), m_manager(manager), m_host(host) {}

int32_t CUIPluginBase::AttachToParent() {
  Element* root = GetRootElement();
  if (!m_host || !root || m_attached) return 0;
  if (!m_host->InsertChild(-1, root)) return 0;
  m_attached = 1;
  return 1;
}

void CUIPluginBase::DestroyTree() {
  UnbindAllHandlers();
  // Keeps the root alive through its removal, until Detach hands this reference to Dispose.
  Ref<Element> root(GetRootElement());
  if (m_attached && m_host && root) m_host->RemoveChild(root.Get());
  m_attached = 0;
  SetRootElement(nullptr);
  if (root) Object::Dispose(root.Detach());
}

void CUIPluginBase::Clear() {
  // Must precede dropping m_host, through which the root is removed.
  DestroyTree();
  m_host = nullptr;
  CAppLogicBase::Clear();
}

}  // namespace MyApp
