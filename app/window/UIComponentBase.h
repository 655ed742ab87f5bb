#pragma once
// The bases of every panel, page and manager of the main window. A component binds handlers to named
// elements of one element tree and is switched on and off by its owner: CUIComponentBase is given its
// root element (already in a window); CUIPluginBase builds its own tree and hangs it into a host
// element its owner gives it.

#include <cstdint>

#include "app/window/AppLogicBase.h"

namespace MyApp {

class IAPPFramework;
class CMainWndMgr;

class CUIComponentBase : public CAppLogicBase {
 public:
  CUIComponentBase(IAPPFramework* framework, CMainWndMgr* manager, Element* root);
  virtual int32_t Create() { return 0; }
  virtual void Destroy() {}
  virtual void Activate(int32_t /*active*/, int32_t /*mode*/) {}
  virtual void OnActivated() {}
  int32_t IsActive() const { return m_active; }
  int32_t GetMode() const { return m_mode; }
  IAPPFramework* GetFramework() const { return m_framework; }
  CMainWndMgr* GetMainWndMgr() const { return m_manager; }

 protected:
  // The activation pattern: false when nothing changes; else stores both and shows or hides the root.
  bool StoreActivation(int32_t active, int32_t mode);

  IAPPFramework* m_framework;  // uncounted: the framework outlives every component
  CMainWndMgr* m_manager;      // uncounted: the main window owns its components
  int32_t m_active = 0;
  int32_t m_mode = 0;
};

class CUIPluginBase : public CAppLogicBase {
 public:
  CUIPluginBase(IAPPFramework* framework, CMainWndMgr* manager, Element* host);
  virtual int32_t Create() { return 0; }
  virtual void Destroy() {}
  int32_t IsAttached() const { return m_attached; }
  // Appends the root as the host's last child once; 1 when it did.
  int32_t AttachToParent();
  virtual void Activate(int32_t /*active*/, int32_t /*mode*/) {}
  int32_t IsActive() const { return m_active; }
  int32_t GetMode() const { return m_mode; }
  Element* GetHostElement() const { return m_host.Get(); }
  IAPPFramework* GetFramework() const { return m_framework; }
  CMainWndMgr* GetMainWndMgr() const { return m_manager; }

 protected:
  // Unbinds, takes the root out of the host when attached and disposes it.
  void DestroyTree();
  void Clear() override;

  IAPPFramework* m_framework;  // uncounted
  CMainWndMgr* m_manager;      // uncounted
  int32_t m_active = 0;
  int32_t m_mode = 0;
  int32_t m_attached = 0;
  Ref<Element> m_host;
};

}  // namespace MyApp
