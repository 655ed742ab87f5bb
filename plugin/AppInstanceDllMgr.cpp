/*
 * Creates the plug-in object on request and passes the record given to its Run on to the start-up
 * function it was built with.
 */
#include "plugin/AppInstanceDllMgr.h"

#include <new>

namespace MyApp {

HRESULT CAppInstanceDllMgr::InternalQueryInterface(REFIID iid, void** out) {
  if (!out || (iid != IID_IAppInstanceDllMgr && iid != IID_IUnknown)) return E_FAIL;
  IAppInstanceDllMgr* self = this;
  *out = self;
  AddRef();
  return S_OK;
}

HRESULT CAppInstanceDllMgr::Run(PluginExchangeRecord* record) {
  if (!record) return E_FAIL;
  if (m_startup) m_startup(m_module, record);
  // The outcome is in the record; the filter module does not look at this code.
  return E_FAIL;
}

HRESULT PluginGetClassObject(const plat::CLSID* clsid, const plat::IID* iid, void** out, void* module,
                             PluginStartup startup) {
  if (!clsid || !iid || *clsid != CLSID_AppInstanceDllMgr) return E_FAIL;
  auto* object = new (std::nothrow) CAppInstanceDllMgr(module, startup);
  if (!object) return E_FAIL;
  // The factory's own reference keeps the object alive across QueryInterface. After Release only a
  // reference given to the caller remains, so a refused interface id destroys the object here.
  object->AddRef();
  const HRESULT hr = object->QueryInterface(*iid, out);
  object->Release();
  return hr;
}

}  // namespace MyApp
