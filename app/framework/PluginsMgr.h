#pragma once
// Optional feature modules ("Plugins/<name>/<name>.so" in the program folder), loaded by id on request
// by absolute path, each asked through its "MyDllGetClassObject" export for one IAPPPlugin object that is
// initialised with the framework and kept until UnloadAll.

#include <cstdint>
#include <map>
#include <string>

#include "app/framework/Interfaces.h"
#include "platform/Module.h"

namespace MyApp {

class CPluginsMgr {
 public:
  // `framework` is held without a reference; `programFolder` ends with '/'.
  CPluginsMgr(IAPPFramework* framework, std::wstring programFolder)
      : m_framework(framework), m_programFolder(std::move(programFolder)) {}
  virtual ~CPluginsMgr() { UnloadAll(); }
  CPluginsMgr(const CPluginsMgr&) = delete;
  CPluginsMgr& operator=(const CPluginsMgr&) = delete;

  // The module's absolute path for a known id (1, 2); empty for any other.
  std::wstring GetPluginPath(int32_t id) const;
  IAPPPlugin* GetLoadedPlugin(int32_t id) const;
  // 0 when this call loaded and initialised it; E_FAIL for id 0, an id loaded already, a missing file,
  // or a module that failed.
  HRESULT LoadPlugin(int32_t id);
  IAPPPlugin* LoadAndInitAPPPlugin(int32_t id, const std::wstring& path);
  // The plug-in's Uninitialize result (it stays loaded); E_FAIL for id 0 or one not loaded.
  HRESULT UnloadPlugin(int32_t id);
  HRESULT UnloadAll();

 private:
  struct Loaded {
    plat::ModuleHandle module{};
    IAPPPlugin* plugin = nullptr;  // one reference
  };
  IAPPFramework* m_framework;  // no reference: the framework owns the manager
  std::wstring m_programFolder;
  std::map<int32_t, Loaded> m_loaded;
};

}  // namespace MyApp
