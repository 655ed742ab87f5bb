/*
 * Brings the application up, runs it with a window or as an export without one, and takes it down
 * again. InitInstance builds the parts in order of need, starting with the profile, and fills
 * service slots through factories. The export modes then do their work and shut down, while the
 * windowed modes hand control to the main window service until it returns. ExitInstance is the way
 * out after a normal run and a failed start alike, so it copes with members that were not made.
 * Other methods answer requests from those members and mostly fail while the one they need is
 * absent.
 */
#include "app/framework/Framework.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "app/framework/DebugLog.h"
#include "app/framework/SingleInstance.h"
#include "foundation/FsPath.h"
#include "foundation/MD5.h"
#include "foundation/MyOperationQueueMgr.h"
#include "foundation/VersionUtils.h"
#include "platform/Clock.h"
#include "platform/CursorTable.h"
#include "platform/Debug.h"
#include "platform/Folders.h"
#include "platform/Spawn.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "platform/VersionInfo.h"

namespace MyApp {
namespace {

namespace fs = std::filesystem;

// An empty path stays empty instead of becoming "/", because later code takes an empty folder to
// mean that there is none.
std::wstring WithSlash(std::wstring path) {
  if (!path.empty() && path.back() != L'/') path += L'/';
  return path;
}

// What the user should know about the run (not a diagnostic): always on standard error.
void Say(const std::string& line) {
  std::fprintf(stderr, "LumetrixEdit: %s\n", line.c_str());
}

}  // namespace

FrameworkPaths FrameworkPaths::Default() {
  FrameworkPaths p;
  p.programFolder = WithSlash(plat::Utf8ToWide(plat::ProgramFolder()));
  const plat::VersionRecord v = plat::OwnVersion();
  // The company name is cut at its first comma or space, so "Name, Inc." gives "Name"; without
  // either, find_first_of returns npos and the whole name stays. Version 1.2.3 then makes the
  // folder end in "1.2.3/".
  std::string company = v.company.substr(0, v.company.find_first_of(", "));
  p.userDataFolder = WithSlash(
      plat::Utf8ToWide(plat::UserDataFolder(company + "/" + v.product + "/" + std::to_string(v.major) + "." +
                                            std::to_string(v.minor) + "." + std::to_string(v.build))));
  p.userConfigFile = plat::Utf8ToWide(plat::UserConfigFolder("Lumetrix")) + L"/UserConfig.set";
  p.appDataHome = WithSlash(plat::Utf8ToWide(plat::UserDataHome()));
  return p;
}

// Reads the first line of the file, or of the default file when the path is null. The same line
// gives the same id at every start, while a missing or empty file gives a four-digit number seeded
// from the tick count, which can differ from call to call.
std::string MachineIdFromFile(const char* path) {
  std::ifstream in(path ? path : "/etc/machine-id");
  std::string id;
  std::getline(in, id);
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  if (id.empty()) {
    std::mt19937 random(static_cast<uint32_t>(plat::GetTickCount64()));
    char text[8];
    std::snprintf(text, sizeof text, "%04d", static_cast<int>(random() % 10000));
    return text;
  }
  // Hashed, so the id the store client sees does not reveal the machine's own id.
  CMyMD5 md5;
  uint8_t digest[16];
  md5.Digest(id.data(), id.size(), digest);
  // Six hex pairs and five dashes make 17 characters plus the closing zero, well within the
  // buffer; the other ten digest bytes are not used.
  char text[32];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", digest[0], digest[1], digest[2],
                digest[3], digest[4], digest[5]);
  return text;
}

CAPPFramework::CAPPFramework(FrameworkPaths paths) : m_paths(std::move(paths)) {}

// Drops services without calling Stop on them; the ordered way down is ExitInstance, after which
// the slots it stopped are already empty.
CAPPFramework::~CAPPFramework() {
  for (auto& s : m_services) s.reset();
  m_imageIO.clear();
}

HRESULT CAPPFramework::InternalQueryInterface(REFIID iid, void** out) {
  if (!out) return E_FAIL;
  if (iid == IID_IUnknown || iid == IID_IAPPFramework) {
    IAPPFramework* self = this;
    *out = self;
    AddRef();
    return S_OK;
  }
  return E_FAIL;
}

// The trace records every step whatever the switches say; the printed line depends on the normal
// log.
void CAPPFramework::Step(const char* what) {
  m_trace.emplace_back(what);
  if (Log().normal) DebugPrint(L"---->CAPPFramework %ls\n", plat::Utf8ToWide(what).c_str());
}

bool CAPPFramework::StartService(ServiceSlot slot, bool headless) {
  Step(ServiceName(slot));
  ServiceFactory factory = GetServiceFactory(slot);
  // A slot without a factory counts as started, so start-up goes on with the slot empty. Whoever
  // uses the service later must therefore test for null, as MainWindow's callers do.
  if (!factory) {
    Say(std::string(ServiceName(slot)) + ": not part of this build yet; running without it");
    return true;
  }
  auto& service = m_services[static_cast<size_t>(slot)];
  service = factory();
  if (!service) return false;
  // A service whose Start fails stays in its slot, so the shutdown that follows still calls Stop
  // on it.
  if (!service->Start(*this, headless)) {
    Say(std::string(ServiceName(slot)) + ": could not start");
    return false;
  }
  return true;
}

void CAPPFramework::StopService(ServiceSlot slot) {
  auto& service = m_services[static_cast<size_t>(slot)];
  Step((std::string("stop ") + ServiceName(slot)).c_str());
  // An empty slot leaves just its trace step, so ExitInstance can name every service without
  // knowing which ones were started.
  if (!service) return;
  service->Stop();
  service.reset();
}

IMainWindowService* CAPPFramework::MainWindow() {
  // The cast gives null for an empty slot as well as for a service of another kind, so one null
  // test covers both.
  return dynamic_cast<IMainWindowService*>(GetService(ServiceSlot::MainWndMgr));
}

// Success is reported only after a main window has run and closed. An export returns E_FAIL even
// when it worked, since no window ran; its outcome is in m_exitCode.
HRESULT CAPPFramework::InitInstance(void* instance, const CmdLineResult& commandLine) {
  m_instance = instance;
  const int32_t mode = commandLine.mode;
  const bool headless = mode == kStartFolderExport || mode == kStartFileExport;
  // Common exit for a start that goes no further: an exit code set earlier is kept, and
  // ExitInstance releases whatever was built so far.
  auto fail = [&](int code) {
    if (m_exitCode == kExitDone) m_exitCode = code;
    ExitInstance();
    return E_FAIL;
  };

  // The configuration profile and the diagnostic switches.
  Step("profile");
  m_profile = new CProfileHelp();
  std::wstring userData;
  // Called for its side effect as well: it creates the user data folder, in which the store
  // client's database is placed below.
  GetUserDataFolder(userData);
  {
    // With an error code the call does not throw; start-up goes on even if the folder cannot be
    // made.
    std::error_code ec;
    fs::create_directories(ToFsPath(m_paths.userConfigFile).parent_path(), ec);
  }
  m_profile->Init(m_paths.programFolder + L"AppConfig.set", m_paths.userConfigFile, headless);
  Step("log switches");
  // Has to follow Init, as the switches are read from the profile; the step lines before it are
  // printed under whatever switches were set earlier.
  ReadLogSwitches(m_profile.Get());

  // The notification centre with its hidden window, and the operation queues.
  Step("notification centre");
  if (!m_centre) {
    m_centre = new CMainThreadNotificationCenter(plat::CurrentThreadId(), this);
    m_centre->CreateNotifyWindow(instance);
    // Only the primary instance listens for later starts, and failing to listen is reported but
    // does not stop the start.
    if (m_primaryInstance && !m_centre->StartHandOverListener()) {
      Say("a second start cannot reach this instance (no runtime folder for its socket); it will start "
          "alone");
    }
  }
  Step("operation queues");
  if (!m_queueMgr) {
    m_queueMgr = std::make_unique<CMyOperationQueueMgr>();
    m_queueMgr->SetPoolLimit(true, 0);
  }

  Step("store client");
  if (!m_ipm) {
    uint32_t high = 0, low = 0;
    GetAppVersion(&high, &low);
    // A hosted product id other than zero takes the place of the program's own.
    m_ipm = std::make_unique<CIPMMgr>(m_hostedProductId ? m_hostedProductId : kStoreProductId,
                                      plat::WideToUtf8(userData) + "AppStore.db3", high, low);
  }

  Step("file types");
  m_fileExt = new CFileExtService(m_profile.Get(), this);

  // Exports do without the sample set and, further down, without the language. m_language then
  // stays null, which makes GetLanguageCode fail and GetAppName return the default name.
  if (!headless && !StartService(ServiceSlot::SampleSet, headless)) return fail(kExitFailed);
  if (!StartService(ServiceSlot::PhotoSet, headless)) return fail(kExitFailed);
  if (!StartService(ServiceSlot::FaceDetector, headless)) return fail(kExitFailed);
  if (!StartService(ServiceSlot::EditProcessor, headless)) return fail(kExitFailed);
  if (!headless) {
    Step("language");
    m_language = std::make_unique<CAppLanguageParser>(m_paths.programFolder);
    m_language->Load();
  }
  if (!StartService(ServiceSlot::EditResLoader, headless)) return fail(kExitFailed);
  Step("plug-ins");
  m_plugins = std::make_unique<CPluginsMgr>(this, m_paths.programFolder);

  if (headless) {
    const bool done = RunExportRoad(commandLine);
    return fail(done ? kExitDone : kExitFailed);
  }

  // The windowed road: the main window runs until it closes and shuts the framework down itself.
  if (!StartService(ServiceSlot::MainWndMgr, headless)) return fail(kExitFailed);
  IMainWindowService* main = MainWindow();
  if (!main) {
    Say("the main window is not part of this build yet: there is nothing to show");
    return fail(kExitFailed);
  }
  Step("run main window");
  CmdLineFileList files;
  // Any other mode that comes this far opens the window with an empty file list.
  if (mode == kStartImages || mode == kStartAssetFile) files = commandLine.files;
  if (!main->Run(files)) return fail(kExitFailed);
  // Harmless if the window has already shut the framework down: members released by the first pass
  // are tested for null and passed over.
  ExitInstance();
  return S_OK;
}

bool CAPPFramework::RunExportRoad(const CmdLineResult& commandLine) {
  Step("export");
  // A hosted run writes no console text and skips the pause; its caller gets the result alone.
  const bool console = m_hostedProductId == 0;
  if (console) {
    OpenConsole(GetAppName().c_str(), 600, 400);
    std::fputs("Start to export photos,Please waiting...\n", stdout);
  }
  bool done = false;
  // A true result does not prove that an exporter exists, because a slot without a factory also
  // counts as started. The cast below finds that case, and the last branch reports it.
  if (!StartService(ServiceSlot::ExportNoUI, true)) {
    done = false;
  } else if (auto* exporter = dynamic_cast<IExportService*>(GetService(ServiceSlot::ExportNoUI))) {
    done = commandLine.mode == kStartFileExport ? exporter->ExportFile(commandLine.exportRequest)
                                                : exporter->ExportFolder(commandLine.exportRequest);
  } else {
    Say("export without a window is not part of this build yet: nothing was exported");
  }
  if (!console) return done;
  // "finished" only when it is true; a failed export says so instead of claiming success.
  std::fputs(done ? "Export finished!\n" : "Export failed!\n", stdout);
  std::fflush(stdout);
  // The pause keeps the lines readable before a console closes; output read by another program
  // (a pipe, a file) has nobody to wait for.
  if (m_consolePauseMs && plat::StandardOutputIsTerminal()) plat::Sleep(m_consolePauseMs);
  CloseConsole();
  return done;
}

// Takes the parts down so that users go before what they use: queues, plug-ins, services, then the
// notification centre, profile and store client. Each member is tested first, so a start that
// broke off halfway passes through here too.
HRESULT CAPPFramework::ExitInstance() {
  const uint64_t start = plat::GetTickCount64();
  if (Log().normal) DebugPrint(L"---->CAPPFramework::ExitInstance  Begin\n");
  Step("shutdown: operation queues");
  // Comes first and without a time limit, so that queued work is dealt with before the plug-ins
  // and services it may use are released.
  if (m_queueMgr) m_queueMgr->Shutdown(plat::INFINITE);
  Step("release plug-ins");
  if (m_plugins) {
    m_plugins->UnloadAll();
    m_plugins.reset();
  }
  StopService(ServiceSlot::MainWndMgr);
  StopService(ServiceSlot::ExportNoUI);
  StopService(ServiceSlot::EditProcessor);
  StopService(ServiceSlot::FaceDetector);
  StopService(ServiceSlot::SampleSet);
  StopService(ServiceSlot::PhotoSet);
  StopService(ServiceSlot::EditResLoader);
  Step("release database connection");
  Step("release language");
  m_language.reset();
  Step("release operation queues");
  if (m_queueMgr) {
    // The manager was still there while the services stopped, so it is shut down once more before
    // it is destroyed. The default queue came from it and goes with it; GetDefaultOperationQueue
    // returns null from here on.
    m_queueMgr->Shutdown(plat::INFINITE);
    m_queueMgr.reset();
    m_defaultQueue = nullptr;
  }
  Step("release notification centre");
  if (m_centre) {
    m_centre->DestroyNotifyWindow();
    m_centre = nullptr;
  }
  // Held until the function returns. GetImageIOTools takes the same lock, so another thread cannot
  // add a tool while the map is being cleared.
  CAppAutoLock lock(m_frameworkLock);
  Step("release image io");
  m_imageIO.clear();
  Step("release file types");
  m_fileExt = nullptr;
  Step("save profile");
  if (m_profile) {
    // A failed save is told to the user, but the shutdown carries on.
    if (!m_profile->Save()) Say("the user configuration could not be written back");
    m_profile = nullptr;
  }
  Step("remove temporary folder");
  // With an empty home the path would be relative, and remove_all would delete a folder of that
  // name under the current directory.
  if (!m_paths.appDataHome.empty()) {
    std::error_code ec;
    fs::remove_all(ToFsPath(m_paths.appDataHome + kAppTempFolder), ec);
  }
  Step("stop store client");
  // The store client goes last, so ReportUsageAction can still pass on actions while the other
  // parts shut down.
  if (m_ipm) {
    m_ipm->Exit();
    m_ipm.reset();
  }
  if (Log().normal) {
    DebugPrint(L"---->CAPPFramework::ExitInstance  End Time =  %d\n",
               static_cast<int>(plat::GetTickCount64() - start));
  }
  return S_OK;
}

// --- IAppHandle ------------------------------------------------------------------------------------

HRESULT CAPPFramework::ActivateMainWindow() {
  IMainWindowService* main = MainWindow();
  return main ? main->ActivateMainWindow() : E_FAIL;
}

HRESULT CAPPFramework::CloseMainWindow() {
  IMainWindowService* main = MainWindow();
  return main ? main->CloseMainWindow() : E_FAIL;
}

HRESULT CAPPFramework::HandleCmdLine() {
  // Every hand-over that came since the last message is read: two second starts close together each
  // bring their own photos.
  std::vector<std::wstring> texts;
  for (std::wstring text = CCmdlineMapping::Read(); !text.empty(); text = CCmdlineMapping::Read())
    texts.push_back(std::move(text));
  // The texts are read before the window is looked for, so they are used up even when there is no
  // window to open them.
  if (texts.empty()) return E_FAIL;
  IMainWindowService* main = MainWindow();
  for (const std::wstring& text : texts) {
    if (Log().normal) DebugPrint(L"---->CAPPFramework::HandleCmdLine :%ls \n", text.c_str());
    if (!main) continue;
    CmdLineResult parsed;
    const int32_t mode = ParseCommandLine(
        SplitCommandLine(text), parsed, m_fileExt ? PhotoTypesOf(m_fileExt.Get(), L"") : DefaultPhotoTypes());
    // Only photos and asset files are passed on; an export request from a second start is ignored
    // here. S_OK means that a window was there, not that something was opened.
    if ((mode == kStartImages || mode == kStartAssetFile) && !parsed.files.paths.empty()) {
      main->OpenFiles(parsed.files);
    }
  }
  return main ? S_OK : E_FAIL;
}

// Gives the same folder as GetUserDataFolder but does not create it.
HRESULT CAPPFramework::GetDataFolder(std::wstring& folder) {
  folder = m_paths.userDataFolder;
  return folder.empty() ? E_FAIL : S_OK;
}

// --- IAPPFramework ---------------------------------------------------------------------------------

HRESULT CAPPFramework::GetUIApplication(IUnknown** /*out*/) {
  return E_FAIL;  // the main window manager owns the UI application
}
HRESULT CAPPFramework::GetMainWindow(IUnknown** /*out*/) {
  return E_FAIL;
}
HRESULT CAPPFramework::GetUIResources(IUnknown** /*out*/) {
  return E_FAIL;
}
HRESULT CAPPFramework::GetStringResource(IUnknown** /*out*/) {
  return E_FAIL;
}

HRESULT CAPPFramework::GetAppTitle(std::wstring& title) {
  title = GetAppName();
  return S_OK;
}

HRESULT CAPPFramework::GetSkinName(std::wstring& name) {
  name = L"Normal";
  return S_OK;
}

HRESULT CAPPFramework::GetLanguageCode(std::wstring& code) {
  if (!m_language) return E_FAIL;
  code = m_language->GetCurrentLanguage();
  return code.empty() ? E_FAIL : S_OK;
}

// The caller receives a reference of its own and must release it; GetFileExtService follows the
// same rule.
HRESULT CAPPFramework::GetProfile(IAPPProfile** out) {
  if (!out || !m_profile) return E_FAIL;
  *out = m_profile.Get();
  (*out)->AddRef();
  return S_OK;
}

HRESULT CAPPFramework::GetFileExtService(IAPPFileExtServ** out) {
  if (!out || !m_fileExt) return E_FAIL;
  *out = m_fileExt.Get();
  (*out)->AddRef();
  return S_OK;
}

void CAPPFramework::SetFullScreen(int32_t on) {
  if (IMainWindowService* window = MainWindow()) window->SetFullScreen(on);
}

// The box always comes up over the main window, whatever window the caller names.
int32_t CAPPFramework::ShowMessageBox(IUnknown* /*parent*/, const wchar_t* text, const wchar_t* caption,
                                      uint32_t buttons, int32_t icon, uint32_t defaultButton) {
  IMainWindowService* window = MainWindow();
  // -1 tells the caller that no box was shown; a missing caption is replaced by an empty one, but
  // a missing text is refused.
  if (!window || !text) return -1;
  return window->ShowMessageBox(text, caption ? caption : L"", buttons, icon, defaultButton);
}

HRESULT CAPPFramework::AddTimerCallback(const TimerCallbackInfo* info, uint32_t intervalMs) {
  return m_centre ? m_centre->AddTimerCallback(info, intervalMs) : E_FAIL;
}

HRESULT CAPPFramework::RemoveTimerCallback(const TimerCallbackInfo* info) {
  return m_centre ? m_centre->RemoveTimerCallback(info) : E_FAIL;
}

HRESULT CAPPFramework::GetUserDataFolder(std::wstring& folder) {
  folder = m_paths.userDataFolder;
  if (folder.empty()) return E_FAIL;
  // Creation is tried until it succeeds once: an error leaves the flag false for the next call.
  // The folder's name is returned with S_OK either way.
  if (!m_userFolderMade) {
    std::error_code ec;
    fs::create_directories(ToFsPath(folder), ec);
    m_userFolderMade = !ec;
  }
  return S_OK;
}

// A web address opens as it is; a file name names a help file of the program's "help" folder in the
// current language. Either goes to the desktop's opener as one argument (no shell reads it).
HRESULT CAPPFramework::OpenHelp(const wchar_t* fileName) {
  if (!fileName || !*fileName || !MainWindow() || !m_language) return E_FAIL;
  const std::wstring name = fileName;
  if (name.rfind(L"https://", 0) == 0 || name.rfind(L"http://", 0) == 0)
    return plat::ShellOpen(plat::WideToUtf8(name)) ? S_OK : E_FAIL;
  // Only a name inside the help folder: no absolute path, no step out of it.
  const fs::path relative = ToFsPath(name);
  // Appending an absolute path with the / operator would discard the help folder and use that path
  // alone.
  if (relative.is_absolute()) return E_FAIL;
  // Whole path parts are compared, so "../x.html" is refused while "a..b.html" passes.
  for (const fs::path& part : relative)
    if (part == "..") return E_FAIL;
  std::wstring language;
  if (GetLanguageCode(language) != S_OK || language.empty()) language = L"en";
  // With the language "de", "start.html" is looked for in "help/de/" below the program folder;
  // there is no second try in another language.
  const fs::path file = ToFsPath(m_paths.programFolder + L"help/" + language + L"/") / relative;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return E_FAIL;
  return plat::ShellOpen(file.string()) ? S_OK : E_FAIL;
}

std::string CAPPFramework::GetMachineId() {
  // Kept after the first call, so even the random fallback stays the same for the life of this
  // object.
  if (m_machineId.empty()) m_machineId = MachineIdFromFile("/etc/machine-id");
  return m_machineId;
}

// The pointer's cursor by the program's cursor id (platform/CursorTable.h), at the size `option` asks
// for (0: the desktop's own); E_FAIL, the cursor left as it was, for an id that gives none.
HRESULT CAPPFramework::SetCursor(int32_t cursorId, int32_t option) {
  return plat::SetCursorById(cursorId, option) ? S_OK : E_FAIL;
}

// The default cursor (the arrow) on the main window.
HRESULT CAPPFramework::RestoreCursor() {
  return SetCursor(plat::kCursorIdArrow, 0);
}

HRESULT CAPPFramework::ReportUsageAction(int32_t action, int32_t value, int64_t /*value64*/) {
  if (m_ipm) {
    // A single byte is passed on, so only the low eight bits of the value count: 300 goes out as
    // 44.
    const uint8_t byte = static_cast<uint8_t>(value);
    m_ipm->ReportAction(action, 1, &byte);
  }
  return E_FAIL;
}

HRESULT CAPPFramework::GetPlugin(int32_t id, IUnknown** out) {
  if (!out || !m_plugins) return E_FAIL;
  // Finds a plug-in that is already loaded and does not load one; the added reference belongs to
  // the caller.
  IAPPPlugin* plugin = m_plugins->GetLoadedPlugin(id);
  if (!plugin) return E_FAIL;
  plugin->AddRef();
  *out = plugin;
  return S_OK;
}

HRESULT CAPPFramework::LoadPlugin(int32_t id) {
  // Only id 1 is accepted. The returned result is that of the load, whatever the unload after it
  // gives.
  if (id == 0 || !m_plugins || id != 1) return E_FAIL;
  const HRESULT hr = m_plugins->LoadPlugin(1);
  m_plugins->UnloadPlugin(1);
  return hr;
}

HRESULT CAPPFramework::UnloadPlugin(int32_t id) {
  return m_plugins ? m_plugins->UnloadPlugin(id) : S_OK;
}

// --- Direct operations -----------------------------------------------------------------------------

CMyOperationQueue* CAPPFramework::GetDefaultOperationQueue() {
  // The queue is made at the first request and then shared by all callers. The returned pointer
  // carries no added reference, and it is null before InitInstance has made the manager.
  if (!m_queueMgr) return nullptr;
  if (!m_defaultQueue) m_defaultQueue = m_queueMgr->CreateOperationQueue(nullptr, 0, true);
  return m_defaultQueue.Get();
}

HRESULT CAPPFramework::GetAppVersion(uint32_t* high, uint32_t* low) {
  if (!high && !low) return E_FAIL;
  const plat::VersionRecord v = plat::OwnVersion();
  if (high) *high = (uint32_t{v.major} << 16) | v.minor;
  if (low) *low = (uint32_t{v.build} << 16) | v.revision;
  return S_OK;
}

HRESULT CAPPFramework::ShellOpen(const wchar_t* pathOrAddress) {
  // Needs a main window, so an export run opens nothing on the desktop.
  if (!pathOrAddress || !*pathOrAddress || !MainWindow()) return E_FAIL;
  return plat::ShellOpen(plat::WideToUtf8(pathOrAddress)) ? S_OK : E_FAIL;
}

std::wstring CAPPFramework::GetCustomStyleFolder() {
  return m_paths.userDataFolder + L"Customstyle3/";
}

std::wstring CAPPFramework::GetAppName() {
  std::wstring name = kAppDefaultName;
  const std::wstring appSet = m_paths.programFolder + L"App.set";
  std::error_code ec;
  // The language object is only tested for presence; the code that selects the name comes from
  // App.set itself, with "en" when none is set there.
  if (!m_language || !fs::is_regular_file(ToFsPath(appSet), ec)) return name;
  CMyIniParser ini(true);
  ini.Load(appSet);
  std::string code, localized;
  ini.GetString("USER", "LangCode", "en", code);
  ini.GetString("APPNAME", code.c_str(), "Velmora Lumetrix+", localized);
  return plat::Utf8ToWide(localized);
}

CImageIOTools* CAPPFramework::GetImageIOTools() {
  // Each thread gets its own tool, made at its first call. The lock guards the map, not the use of
  // the tool, and the returned pointer has no added reference: it must not be used after
  // ExitInstance clears the map.
  CAppAutoLock lock(m_frameworkLock);
  auto& slot = m_imageIO[plat::CurrentThreadId()];
  if (!slot) slot = new CImageIOTools();
  return slot.Get();
}

}  // namespace MyApp
