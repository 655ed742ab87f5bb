// A plug-in module for the plug-in manager's tests. APP_TEST_PLUGIN_MODE=1 in the environment makes
// Initialize fail; the counters tell the test what the manager called.

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "app/framework/Interfaces.h"

namespace {

// Shared by every plug-in object this module makes and not reset here, so a test has to compare
// values before and after its step; created minus destroyed is the number of objects still alive.
std::atomic<int> g_created{0}, g_initialized{0}, g_uninitialized{0}, g_destroyed{0};

class TestPlugin final : public MyApp::CUnknownObject<MyApp::IAPPPlugin> {
 public:
  // The call is counted before its outcome is decided, so a refused Initialize shows in the
  // counter too. A null framework fails whatever the mode says; an unset variable gives a null
  // mode, which must not reach strcmp.
  MyApp::HRESULT Initialize(MyApp::IAPPFramework* framework) override {
    ++g_initialized;
    const char* mode = std::getenv("APP_TEST_PLUGIN_MODE");
    if (!framework || (mode && std::strcmp(mode, "1") == 0)) return MyApp::E_FAIL;
    return MyApp::S_OK;
  }
  MyApp::HRESULT Reserved1() override { return MyApp::S_OK; }
  MyApp::HRESULT Reserved2() override { return MyApp::S_OK; }
  MyApp::HRESULT Uninitialize() override {
    ++g_uninitialized;
    return 7;  // a distinct success value, so the test sees it passed through
  }

 private:
  ~TestPlugin() override { ++g_destroyed; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) MyApp::HRESULT MyDllGetClassObject(const plat::CLSID* clsid,
                                                                                     const plat::IID* iid,
                                                                                     void** out) {
  // Null pointers are ruled out before the ids are compared, and a refusal leaves *out and the
  // counters as they were.
  if (!clsid || !iid || !out || *clsid != MyApp::CLSID_APPPlugin || *iid != MyApp::IID_IAPPPlugin) {
    return MyApp::E_FAIL;
  }
  auto* plugin = new TestPlugin();
  // This reference is the caller's, to be ended with Release.
  plugin->AddRef();
  ++g_created;
  *out = static_cast<MyApp::IAPPPlugin*>(plugin);
  return MyApp::S_OK;
}

extern "C" __attribute__((visibility("default"))) void TestPluginCounters(int* created, int* initialized,
                                                                          int* uninitialized,
                                                                          int* destroyed) {
  *created = g_created;
  *initialized = g_initialized;
  *uninitialized = g_uninitialized;
  *destroyed = g_destroyed;
}
