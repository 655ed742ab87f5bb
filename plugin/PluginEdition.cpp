// The plug-in edition library: its class factory hands out the entry object, whose Run starts the
// application framework on the exchange record (PluginStartup.h). The library is never unloaded.

#include "plugin/AppInstanceDllMgr.h"
#include "plugin/PluginStartup.h"

namespace {

// Stands for the library's module handle: an address inside the library, by which the start-up finds
// the library's own folder.
char g_moduleAnchor;

}  // namespace

extern "C" __attribute__((visibility("default"))) MyApp::HRESULT MyDllGetClassObject(const plat::CLSID* clsid,
                                                                                     const plat::IID* iid,
                                                                                     void** out) {
  return MyApp::PluginGetClassObject(clsid, iid, out, &g_moduleAnchor, MyApp::PluginEditionStartup);
}

extern "C" __attribute__((visibility("default"))) MyApp::HRESULT MyDllCanUnloadNow() {
  return 0;
}
