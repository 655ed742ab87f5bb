#pragma once
// The application object: builds every long-lived service in a fixed order, runs the windowed road or
// the export road that the command line chose, and takes everything down again in a fixed order. Every
// component reaches the shared services through it (IAPPFramework).

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/framework/CommandLine.h"
#include "app/framework/FileExtService.h"
#include "app/framework/FrameworkServices.h"
#include "app/framework/IPMMgr.h"
#include "app/framework/Interfaces.h"
#include "app/framework/LanguageParser.h"
#include "app/framework/NotificationCenter.h"
#include "app/framework/PluginsMgr.h"
#include "app/framework/ProfileHelp.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"

namespace MyApp {

// The application's fixed display name and default title.
inline constexpr const wchar_t* kAppDisplayName = L"Velmora Lumetrix+ 64";
inline constexpr const wchar_t* kAppDefaultName = L"Velmora Lumetrix+";
// Temporary files of a run, removed at its end; under the per-user data home.
inline constexpr const wchar_t* kAppTempFolder = L"LumetrixTemp";

// Where the framework finds its files; tests point them elsewhere.
struct FrameworkPaths {
  std::wstring programFolder;   // ends with '/'; "App.set", "AppConfig.set", "UI", "Plugins"
  std::wstring userDataFolder;  // ends with '/'; per-user data (database, custom styles)
  std::wstring userConfigFile;  // "UserConfig.set"
  std::wstring appDataHome;     // ends with '/'; holds the temporary folder
  static FrameworkPaths Default();
};

class CAPPFramework final : public CUnknownObject<IAPPFramework>, public IAppHandle {
 public:
  explicit CAPPFramework(FrameworkPaths paths = FrameworkPaths::Default());

  // Runs the whole program for the parsed command line; 0 when the windowed road ran and ended
  // normally, else E_FAIL. Always leaves the framework shut down.
  HRESULT InitInstance(void* instance, const CmdLineResult& commandLine);
  HRESULT ExitInstance();
  // The process exit code the run earned (0 when its job was done).
  int ExitCode() const { return m_exitCode; }
  // Each start-up and shut-down step as it ran, for the log and for tests.
  const std::vector<std::string>& Trace() const { return m_trace; }
  void SetConsolePauseMs(uint32_t ms) { m_consolePauseMs = ms; }

  // IAppHandle
  HRESULT ActivateMainWindow() override;
  HRESULT HandleCmdLine() override;
  HRESULT CloseMainWindow() override;
  HRESULT GetDataFolder(std::wstring& folder) override;

  // IAPPFramework
  void* GetInstanceHandle() override { return m_instance; }
  HRESULT GetUIApplication(IUnknown** out) override;
  HRESULT GetMainWindow(IUnknown** out) override;
  HRESULT GetUIResources(IUnknown** out) override;
  HRESULT GetStringResource(IUnknown** out) override;
  HRESULT GetAppTitle(std::wstring& title) override;
  HRESULT GetSkinName(std::wstring& name) override;
  HRESULT GetLanguageCode(std::wstring& code) override;
  HRESULT GetProfile(IAPPProfile** out) override;
  HRESULT GetFileExtService(IAPPFileExtServ** out) override;
  void SetFullScreen(int32_t on) override;
  int32_t ShowMessageBox(IUnknown* parent, const wchar_t* text, const wchar_t* caption, uint32_t buttons,
                         int32_t icon, uint32_t defaultButton) override;
  HRESULT AddTimerCallback(const TimerCallbackInfo* info, uint32_t intervalMs) override;
  HRESULT RemoveTimerCallback(const TimerCallbackInfo* info) override;
  HRESULT GetUserDataFolder(std::wstring& folder) override;
  HRESULT OpenHelp(const wchar_t* fileName) override;
  std::string GetMachineId() override;
  HRESULT SetCursor(int32_t cursorId, int32_t option) override;
  HRESULT RestoreCursor() override;
  HRESULT ReportUsageAction(int32_t action, int32_t value, int64_t value64) override;
  HRESULT GetPlugin(int32_t id, IUnknown** out) override;
  HRESULT LoadPlugin(int32_t id) override;
  HRESULT UnloadPlugin(int32_t id) override;
  int32_t IsExiting() override { return m_exiting.load(); }

  // Direct operations.
  CMyOperationQueueMgr* GetOperationQueueMgr() { return m_queueMgr.get(); }
  CMyOperationQueue* GetDefaultOperationQueue();
  HRESULT GetAppVersion(uint32_t* high, uint32_t* low);
  HRESULT ShellOpen(const wchar_t* pathOrAddress);
  std::wstring GetCustomStyleFolder();
  std::wstring GetAppName();
  CImageIOTools* GetImageIOTools();
  CMainThreadNotificationCenter* GetNotificationCenter() { return m_centre.Get(); }
  CFileExtService* GetFileExtServiceObject() { return m_fileExt.Get(); }
  CProfileHelp* GetProfileObject() { return m_profile.Get(); }
  CAppLanguageParser* GetLanguageParser() { return m_language.get(); }
  CPluginsMgr* GetPluginsMgr() { return m_plugins.get(); }
  CIPMMgr* GetIPMMgr() { return m_ipm.get(); }
  IFrameworkService* GetService(ServiceSlot slot) { return m_services[static_cast<size_t>(slot)].get(); }
  const FrameworkPaths& Paths() const { return m_paths; }
  // Set by the main window manager when the main window has closed.
  void SetExiting() {
    m_exiting.store(1);
    m_exitingFlag.store(true);
  }
  // The exiting state as the engine's runs read it (set with SetExiting).
  const std::atomic<bool>* ExitingFlag() const { return &m_exitingFlag; }
  // Whether this process owns the single-instance hand-over (set by the program entry).
  void SetPrimaryInstance(bool primary) { m_primaryInstance = primary; }
  // A framework hosted inside another program (the plug-in edition): its store product id, and no
  // console or console lines on the road without a window.
  void SetHosted(int32_t storeProductId) { m_hostedProductId = storeProductId; }

 protected:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override;

 private:
  ~CAPPFramework() override;
  void Step(const char* what);
  bool StartService(ServiceSlot slot, bool headless);
  void StopService(ServiceSlot slot);
  bool RunExportRoad(const CmdLineResult& commandLine);
  IMainWindowService* MainWindow();

  FrameworkPaths m_paths;
  void* m_instance = nullptr;
  std::unique_ptr<CAppLanguageParser> m_language;
  CAppAutoPtr<CMainThreadNotificationCenter> m_centre;
  std::unique_ptr<CMyOperationQueueMgr> m_queueMgr;
  // Held: the queues shut down before the services stop, and a queue asked for meanwhile refuses
  // its tasks rather than being gone.
  CAppAutoPtr<CMyOperationQueue> m_defaultQueue;
  std::atomic<int32_t> m_exiting{0};
  std::atomic<bool> m_exitingFlag{false};
  std::string m_machineId;
  CAppAutoPtr<CFileExtService> m_fileExt;
  CAppAutoPtr<CProfileHelp> m_profile;
  std::array<std::unique_ptr<IFrameworkService>, static_cast<size_t>(ServiceSlot::kCount)> m_services;
  std::unique_ptr<CIPMMgr> m_ipm;
  std::unique_ptr<CPluginsMgr> m_plugins;
  bool m_userFolderMade = false;
  CAppLock m_frameworkLock;
  std::map<uint32_t, CAppAutoPtr<CImageIOTools>> m_imageIO;
  std::vector<std::string> m_trace;
  int m_exitCode = kExitDone;
  uint32_t m_consolePauseMs = 2000;
  bool m_primaryInstance = false;
  int32_t m_hostedProductId = 0;
};

// The machine id: the MD5 of /etc/machine-id (or of the file given) shown as six "%02X" bytes joined by
// '-'; a random "%04d" when the file cannot be read. Never derived from a network address.
std::string MachineIdFromFile(const char* path);

}  // namespace MyApp
