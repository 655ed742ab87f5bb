#pragma once
// The base of the two side panels (the style panel and the custom panel): the framework, the owning
// side panel manager, the active flag and mode, and the host element, which the panels also make
// their root element.

#include <cstdint>

#include "app/window/AppLogicBase.h"

namespace MyApp {

class IAPPFramework;
class CMainWndMgr;
class CSidePanelMgr;
class CStyleResource;
class ISidePanelHost;

class CSidePanelBase : public CAppLogicBase {
 public:
  CSidePanelBase(IAPPFramework* framework, CMainWndMgr* manager, Element* host, CSidePanelMgr* owner,
                 ISidePanelHost* edit)
      : m_framework(framework), m_manager(manager), m_owner(owner), m_edit(edit), m_host(host) {}

  virtual int32_t Create() { return 0; }
  virtual void Destroy() {}
  // `style` is the current photo's style or null.
  virtual void Activate(int32_t /*active*/, CStyleResource* /*style*/, int32_t /*mode*/) {}
  virtual int32_t IsActive() const { return m_active; }
  virtual int32_t GetMode() const { return m_mode; }
  // Shows a photo's style in the panel.
  virtual void LoadPhotoStyle(CStyleResource* /*style*/) {}

  IAPPFramework* GetFramework() const { return m_framework; }
  CMainWndMgr* GetMainWndMgr() const { return m_manager; }
  CSidePanelMgr* GetSidePanelMgr() const { return m_owner; }
  ISidePanelHost* GetHost() const { return m_edit; }
  Element* GetHostElement() const { return m_host.Get(); }

 protected:
  IAPPFramework* m_framework;  // uncounted
  CMainWndMgr* m_manager;      // uncounted
  CSidePanelMgr* m_owner;      // uncounted: the manager owns its panels
  ISidePanelHost* m_edit;      // uncounted: the edit screen outlives its side panels
  int32_t m_active = 0;
  int32_t m_mode = 0;
  Ref<Element> m_host;
};

}  // namespace MyApp
