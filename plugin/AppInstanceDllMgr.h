#pragma once
// The plug-in edition's entry object CAppInstanceDllMgr, which PluginGetClassObject (the work of the
// library's export MyDllGetClassObject, PluginInterface.h) hands out.

#include "plugin/PluginInterface.h"

namespace MyApp {

// The plug-in object: the library's module handle and the start-up it runs.
class CAppInstanceDllMgr final : public CUnknownObject<IAppInstanceDllMgr> {
 public:
  CAppInstanceDllMgr(void* module, PluginStartup startup) : m_module(module), m_startup(startup) {}

  HRESULT InternalQueryInterface(REFIID iid, void** out) override;
  HRESULT Run(PluginExchangeRecord* record) override;
  HRESULT Exit() override { return S_OK; }

 private:
  void* m_module;  // the edition library's handle (no reference: modules are never unloaded)
  PluginStartup m_startup;
};

}  // namespace MyApp
