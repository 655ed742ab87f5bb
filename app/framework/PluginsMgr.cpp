/*
 * Maps a plug-in id to a module file, loads it, and keeps the module handle and the plug-in object
 * together in m_loaded. LoadPlugin does the checks and passes the path to LoadAndInitAPPPlugin,
 * which records an entry only after Initialize succeeded. UnloadPlugin merely uninitialises;
 * UnloadAll lets go of objects and modules.
 */
#include "app/framework/PluginsMgr.h"

#include <filesystem>
#include <system_error>

#include "app/framework/DebugLog.h"
#include "foundation/FsPath.h"
#include "platform/Text.h"

namespace MyApp {

std::wstring CPluginsMgr::GetPluginPath(int32_t id) const {
  switch (id) {
    case 1:
      return m_programFolder + L"Plugins/Nocturo/Nocturo.so";
    case 2:
      return m_programFolder + L"Plugins/Sorvelt/Sorvelt.so";
    default:
      return {};
  }
}

IAPPPlugin* CPluginsMgr::GetLoadedPlugin(int32_t id) const {
  auto it = m_loaded.find(id);
  return it == m_loaded.end() ? nullptr : it->second.plugin;
}

HRESULT CPluginsMgr::LoadPlugin(int32_t id) {
  if (id == 0 || GetLoadedPlugin(id)) return E_FAIL;
  const std::wstring path = GetPluginPath(id);
  std::error_code ec;
  // The error_code overload reports a bad path as false instead of throwing.
  if (path.empty() || !std::filesystem::is_regular_file(ToFsPath(path), ec)) return E_FAIL;
  return LoadAndInitAPPPlugin(id, path) ? S_OK : E_FAIL;
}

IAPPPlugin* CPluginsMgr::LoadAndInitAPPPlugin(int32_t id, const std::wstring& path) {
  if (!m_framework) return nullptr;
  if (Log().normal) DebugPrint(L"---->CPluginsMgr::LoadAndInitAPPPlugin begin %d,%ls \n", id, path.c_str());
  // Here an id already loaded yields the existing object, whereas LoadPlugin answers E_FAIL for
  // it.
  if (IAPPPlugin* loaded = GetLoadedPlugin(id)) return loaded;
  IAPPPlugin* plugin = nullptr;
  plat::ModuleHandle module = path.empty() ? nullptr : plat::ModuleLoad(plat::WideToUtf8(path));
  if (module) {
    auto get = reinterpret_cast<MyDllGetClassObjectProc>(plat::ModuleSymbol(module, "MyDllGetClassObject"));
    void* object = nullptr;
    if (get && Succeeded(get(&CLSID_APPPlugin, &IID_IAPPPlugin, &object)) && object) {
      plugin = static_cast<IAPPPlugin*>(object);
    }
  }
  if (plugin && Failed(plugin->Initialize(m_framework))) {
    // Released while the module is still mapped, since the code of Release lives in it; the unload
    // follows below.
    plugin->Release();
    plugin = nullptr;
  }
  if (plugin) {
    m_loaded[id] = Loaded{module, plugin};
  } else if (module) {
    plat::ModuleUnload(module);
  }
  if (Log().normal) DebugPrint(L"---->CPluginsMgr::LoadAndInitAPPPlugin End %d,%ls \n", id, path.c_str());
  return plugin;
}

HRESULT CPluginsMgr::UnloadPlugin(int32_t id) {
  IAPPPlugin* plugin = id == 0 ? nullptr : GetLoadedPlugin(id);
  // The entry stays in m_loaded, so a later LoadPlugin for this id still returns E_FAIL.
  return plugin ? plugin->Uninitialize() : E_FAIL;
}

HRESULT CPluginsMgr::UnloadAll() {
  for (auto& [id, entry] : m_loaded) {
    // The object goes before its module, for the same reason as in a failed load.
    if (entry.plugin) entry.plugin->Release();
    if (entry.module) plat::ModuleUnload(entry.module);
  }
  m_loaded.clear();
  return S_OK;
}

}  // namespace MyApp
