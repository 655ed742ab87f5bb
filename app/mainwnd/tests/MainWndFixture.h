#pragma once
// The headless bench of the main window tests: the application window bench (headless screen, manual
// clock, scripted loops) with a stand-in framework (a profile over files of a temporary folder, the
// file-type service, title, skin and language), the photo library's services with a notification
// centre on the test's thread, the user photo set and the sample set over data/SampleFolder, and the
// main window manager over data/UI. Everything made is taken down in TearDown, the file picker reset.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/framework/FileExtService.h"
#include "app/framework/NotificationCenter.h"
#include "app/framework/ProfileHelp.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/ModelFileSetMgr.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/window/tests/WindowFixture.h"
#include "foundation/MyOperationQueueMgr.h"
#include "platform/tests/TempDir.h"

namespace apptest {

// The framework the main window sees in the tests.
class FakeFramework final : public MyApp::CUnknownObject<MyApp::IAPPFramework> {
 public:
  HRESULT InternalQueryInterface(MyApp::REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  void* GetInstanceHandle() override { return nullptr; }
  HRESULT GetUIApplication(MyApp::IUnknown**) override { return MyApp::E_FAIL; }
  HRESULT GetMainWindow(MyApp::IUnknown**) override { return MyApp::E_FAIL; }
  HRESULT GetUIResources(MyApp::IUnknown**) override { return MyApp::E_FAIL; }
  HRESULT GetStringResource(MyApp::IUnknown**) override { return MyApp::E_FAIL; }
  HRESULT GetAppTitle(std::wstring& title) override;
  HRESULT GetSkinName(std::wstring& name) override;
  HRESULT GetLanguageCode(std::wstring& code) override;
  HRESULT GetProfile(MyApp::IAPPProfile** out) override;
  HRESULT GetFileExtService(MyApp::IAPPFileExtServ** out) override;
  void SetFullScreen(int32_t) override {}
  // As the program's: the main window's message box, -1 while there is no main window.
  int32_t ShowMessageBox(MyApp::IUnknown*, const wchar_t* text, const wchar_t* caption, uint32_t buttons,
                         int32_t icon, uint32_t defaultButton) override;
  // Timers are recorded, not run: a test fires them itself.
  HRESULT AddTimerCallback(const MyApp::TimerCallbackInfo* info, uint32_t intervalMs) override;
  HRESULT RemoveTimerCallback(const MyApp::TimerCallbackInfo* info) override;
  HRESULT GetUserDataFolder(std::wstring& folder) override;
  HRESULT OpenHelp(const wchar_t*) override { return MyApp::E_FAIL; }
  std::string GetMachineId() override { return "test"; }
  HRESULT SetCursor(int32_t, int32_t) override { return MyApp::E_FAIL; }
  HRESULT RestoreCursor() override { return MyApp::E_FAIL; }
  HRESULT ReportUsageAction(int32_t action, int32_t value, int64_t) override {
    usage.push_back({action, value});
    return MyApp::E_FAIL;
  }
  HRESULT GetPlugin(int32_t, MyApp::IUnknown**) override { return MyApp::E_FAIL; }
  HRESULT LoadPlugin(int32_t) override { return MyApp::E_FAIL; }
  HRESULT UnloadPlugin(int32_t) override { return MyApp::E_FAIL; }
  int32_t IsExiting() override { return exiting; }

  MyApp::CAppAutoPtr<MyApp::CProfileHelp> profile;
  MyApp::CAppAutoPtr<MyApp::CFileExtService> types;
  std::wstring dataFolder;
  int32_t exiting = 0;
  std::vector<std::pair<int32_t, int32_t>> usage;  // the usage actions reported, with their values
  std::vector<std::wstring> opened;                // the web pages handed to the shell
  MyApp::CMainWndMgr* window = nullptr;            // uncounted: the main window while it is open
  // The timers added and not removed, with their intervals (a reference to each context held).
  std::vector<std::pair<MyApp::TimerCallbackInfo, uint32_t>> timers;
};

// The text of a text block; empty for anything else.
std::wstring TextOf(MyApp::Element* e);

// The stand-in framework, the library's services with a notification centre on the calling thread,
// the two photo sets and the main window manager: what every main window test works with.
class MainWndWorld {
 public:
  // The framework, services and centre.
  void StartWorld();
  // The manager (before it, the user configuration may be written with UserConfig) over `application`.
  void MakeManager(PubQuillon::Application* application);
  void UserConfig(const std::string& text);
  void PumpNotifications();
  // The manager's window closed as the program closes it (what the window shows lets go of the
  // services it observes) and the manager released; the photo sets stay.
  void CloseMainWnd();
  // The manager's window closed and the manager and the photo sets released.
  void CloseManager();
  // Everything made, taken down (the manager closed first).
  void StopWorld();

  plat::test::TempDir tmp;
  MyApp::CAppAutoPtr<FakeFramework> framework;
  std::unique_ptr<MyApp::CLibraryServices> services;
  MyApp::CAppAutoPtr<MyApp::CMainThreadNotificationCenter> centre;
  MyApp::CMyOperationQueueMgr queues;
  MyApp::CAppAutoPtr<MyApp::CMediaFileSetMgr> photos;
  MyApp::CAppAutoPtr<MyApp::CModelFileSetMgr> samples;
  MyApp::Ref<MyApp::CMainWndMgr> manager;
  // While set, PumpNotifications reads a report the import dialog shows (photos not taken) into
  // `importReports` and closes it with its OK, as the user would: the report is modal, and a test's
  // idle loop would otherwise sit in it for ever.
  bool closeImportReports = true;
  std::vector<std::wstring> importReports;
};

// The application of a display test on `factory`'s device, at unit scale with the drag routing, and
// the user settings that place the main window at the top left at `width` x `height` (`more`: further
// lines of the settings). Null when the application cannot start.
PubQuillon::Application* StartDisplayApp(MainWndWorld& world, PubQuillon::RenderThread::DeviceFactory factory,
                                         int32_t width, int32_t height, const std::string& more = {});

// The last drawn frame of a window (rows of premultiplied blue-green-red-alpha, top first; empty when it
// cannot be read), also written as `name`.png to the folder LUMETRIX_CONTACT_SHEET names when it is set.
std::vector<uint8_t> CaptureForSheet(MyApp::Window* window, const std::string& name, int32_t* width = nullptr,
                                     int32_t* height = nullptr);

class MainWndTest : public AppWindowTest, public MainWndWorld {
 protected:
  void SetUp() override;
  void TearDown() override;
  void MakeManager() { MainWndWorld::MakeManager(app); }
  // The manager over a shown, laid-out main window of 1200 x 760 (not maximised); `config` adds to
  // the user configuration. Check HasFatalFailure after it.
  void OpenMainWindow(const std::string& config = "");
  // Delivers the notification centre's messages and settles the layout until `done` holds or about
  // `ms` of real time passed; whether it held.
  bool PumpUntil(const std::function<bool()>& done, int ms = 20000);
  // A photo made by the test in its folder.
  std::wstring Photo(const std::string& name, int32_t width, int32_t height);
  MyApp::Element* Find(const char* name) const;
  // The window of the focused element when it is a window of the application other than the main
  // window (a dialog over it); null otherwise.
  MyApp::CMyQulWindow* FocusedDialog() const;
  bool Shown(const char* name) const;
};

}  // namespace apptest
