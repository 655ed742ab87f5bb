/*
 * Runs the windowed side of the program as a framework service. Start stores the framework, Run
 * builds the window system, UI application and main window, blocks until that window's loop ends
 * and takes them down again, and the other calls forward to the window while it exists. Two
 * replaceable hooks, kept in function-local statics, let the program supply the window or adjust
 * it, and must be set before Run reads them. A watcher that lives as long as the window loop turns
 * SIGTERM into an ordinary close on the UI thread.
 */
#include "app/mainwnd/MainWndService.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "app/edit/EditServices.h"
#include "app/framework/Framework.h"
#include "app/library/PhotoSetService.h"
#include "app/mainwnd/MainWndMgr.h"
#include "foundation/AppEventHandler.h"
#include "platform/NativeWindow.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/markup/ElementFactories.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/RenderDevice.h"

namespace MyApp {

namespace {

using namespace PubQuillon;

// A function-local static is constructed on first use, so the hook can be set even from another
// file's static initialiser.
MainWindowSetup& GlobalMainWindowSetup() {
  static MainWindowSetup setup;
  return setup;
}

MainWindowMaker& GlobalMainWindowMaker() {
  static MainWindowMaker maker;
  return maker;
}

// SetDeviceFactory takes the address of a function without parameters, so the argument is fixed
// here.
IRenderDevice* MakeDevice() {
  return CreateRenderDevice(false);
}

// SIGTERM closes the main window as Quit does, without its question: the placement and settings are
// saved and detection and edits stop as the program ends. The handler only raises a flag (a second
// SIGTERM ends the program at once); a watcher hands it to the UI thread through the notification
// centre.
constexpr int32_t kEventTerminateRequested = 20000300;
// The longest sleep between two looks at the flag, and so roughly the delay before a request is
// seen and the longest wait for the thread when the watch ends.
constexpr auto kTerminateLook = std::chrono::milliseconds(50);
std::atomic<bool> g_terminateRequested{false};

// Storing a flag and resetting the signal is all that happens here, because a signal handler may
// interrupt code that holds a lock or is allocating; posting an event from here could deadlock.
extern "C" void RequestTerminate(int) {
  g_terminateRequested.store(true);
  std::signal(SIGTERM, SIG_DFL);
}

// Ties the SIGTERM handling to a scope: the constructor installs it and starts the thread, the
// destructor undoes both. With a null centre it does nothing at all.
class TerminateWatch {
 public:
  TerminateWatch(CMainThreadNotificationCenter* centre, std::function<void()> close)
      : m_centre(centre), m_close(std::move(close)) {
    if (!m_centre) return;
    m_handler = new CAppEventHandler(&TerminateWatch::OnTerminate, this);
    // The observer is in place before the signal handler and the thread, so the first posted event
    // already finds its receiver.
    m_centre->RegisterObserver(kEventTerminateRequested, m_handler.Get());
    // Clears a request left from an earlier run, which would otherwise close the new window at
    // once. It comes before the handler is installed, so a signal arriving after that is not wiped
    // out.
    g_terminateRequested.store(false);
    std::signal(SIGTERM, RequestTerminate);
    m_thread = std::thread([this] {
      while (!m_stop.load()) {
        // The exchange reads and lowers the flag in one step, so one raised request posts one
        // event and a request raised in between is not lost.
        if (g_terminateRequested.exchange(false))
          m_centre->PostEvent(kEventTerminateRequested, 0, 0, nullptr);
        std::this_thread::sleep_for(kTerminateLook);
      }
    });
  }
  ~TerminateWatch() {
    // Without a centre no thread was started, and joining a thread that does not exist would throw
    // out of the destructor and end the program.
    if (!m_centre) return;
    // The order mirrors the constructor's: no new requests, then no thread that could post, and
    // last the observer, which refers to this object.
    std::signal(SIGTERM, SIG_DFL);
    m_stop.store(true);
    m_thread.join();
    m_centre->UnregisterObserver(kEventTerminateRequested, m_handler.Get());
  }
  // The thread and the event handler hold this object's address, so it can be neither copied nor
  // moved.
  TerminateWatch(const TerminateWatch&) = delete;
  TerminateWatch& operator=(const TerminateWatch&) = delete;

  HRESULT OnTerminate(uint32_t, uint32_t, CAppEventParam*) {
    if (m_close) m_close();
    return S_OK;
  }

 private:
  CMainThreadNotificationCenter* m_centre;  // uncounted
  std::function<void()> m_close;
  CAppAutoPtr<CAppEventHandler> m_handler;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The framework pointer is set from a windowed Start until Stop, the manager from the middle of
// Run until the window is done. Calls that need the window check the manager first and answer with
// a failure value, or do nothing, when there is none.
class CMainWindowService final : public IMainWindowService {
 public:
  bool Start(CAPPFramework& framework, bool headless) override {
    // A headless start succeeds but leaves the framework pointer null, and that makes a later Run
    // return false.
    if (headless) return true;
    m_framework = &framework;
    return true;
  }

  void Stop() override {
    if (m_manager) m_manager->CloseWindow();
    m_manager = nullptr;
    m_framework = nullptr;
  }

  // Returns true when the window's own Run gave a nonzero result; a missing display, application
  // or window gives false. The window system is a local declared first, so it outlives everything
  // built on it here.
  bool Run(const CmdLineFileList& files) override {
    if (!m_framework) return false;
    std::unique_ptr<plat::WindowSystem> system = plat::CreateSdlWindowSystem();
    if (!system) {
      std::fputs(
          "LumetrixEdit: no display to show the main window on (set DISPLAY, or export without a "
          "window with --FolderExport or --FileExport)\n",
          stderr);
      return false;
    }
    plat::SetWindowSystem(system.get());
    RenderThread::SetDeviceFactory(&MakeDevice);
    InitMarkupFramework();
    Application* app = CreateApplication();
    bool shown = false;
    if (app) {
      InstallDragRouting();
      MainWndEnvironment env;
      env.framework = m_framework;
      if (auto* photos = dynamic_cast<IPhotoSetService*>(m_framework->GetService(ServiceSlot::PhotoSet)))
        env.photoSet = photos->GetPhotoSet();
      if (auto* samples = dynamic_cast<ISampleSetService*>(m_framework->GetService(ServiceSlot::SampleSet)))
        env.sampleSet = samples->GetSampleSet();
      if (auto* faces =
              dynamic_cast<IFaceDetectorService*>(m_framework->GetService(ServiceSlot::FaceDetector)))
        env.faceDetector = faces->GetFaceDetector();
      if (auto* edits =
              dynamic_cast<IEditProcessorService*>(m_framework->GetService(ServiceSlot::EditProcessor)))
        env.editProcessor = edits->GetEditProcessor();
      env.uiFolder = m_framework->Paths().programFolder + L"UI/";
      env.application = app;
      // The callbacks capture this local pointer and not the service, so they keep working on the
      // framework even after Stop has cleared m_framework.
      CAPPFramework* framework = m_framework;
      env.setExiting = [framework] { framework->SetExiting(); };
      env.notifications = m_framework->GetNotificationCenter();
      env.shellOpen = [framework](const std::wstring& address) {
        return framework->ShellOpen(address.c_str()) == S_OK;
      };
      // An empty maker tests false and the standard window is made. Just one of the two branches
      // is evaluated, so env is moved from once.
      m_manager = GlobalMainWindowMaker() ? GlobalMainWindowMaker()(*m_framework, std::move(env))
                                          : Make<CMainWndMgr>(std::move(env));
      if (m_manager && GlobalMainWindowSetup()) GlobalMainWindowSetup()(*m_framework, *m_manager);
      std::vector<std::wstring> start = files.paths;
      {
        // The inner block ends the watch before the manager is released and the application
        // disposed, so no close request can be posted during the teardown.
        const TerminateWatch terminate(m_framework->GetNotificationCenter(), [this] {
          if (m_manager) m_manager->CloseWindow();
        });
        shown = m_manager && m_manager->Run(SW_SHOWNORMAL, start) != 0;
      }
      // The window reference goes before the application it was made with.
      m_manager = nullptr;
      Object::Dispose(app);
    }
    // Both globals are cleared before returning, since the window system they lead to is destroyed
    // when this method ends.
    RenderThread::SetDeviceFactory(nullptr);
    plat::SetWindowSystem(nullptr);
    return shown;
  }

  // Brings the window to the front first, then passes the paths on. S_OK can also mean that the
  // files were queued behind an open dialog.
  HRESULT OpenFiles(const CmdLineFileList& files) override {
    if (!m_manager) return E_FAIL;
    m_manager->ActivateMainWindow();
    return m_manager->OpenHandedOverFiles(files.paths);
  }
  void SetFullScreen(int32_t on) override {
    if (m_manager) m_manager->SetFullScreen(on);
  }
  HRESULT ActivateMainWindow() override {
    return m_manager && m_manager->ActivateMainWindow() ? S_OK : E_FAIL;
  }
  HRESULT CloseMainWindow() override { return m_manager && m_manager->CloseMainWindow(0) ? S_OK : E_FAIL; }
  int32_t ShowMessageBox(const wchar_t* text, const wchar_t* caption, uint32_t buttons, int32_t icon,
                         uint32_t defaultButton) override {
    if (!m_manager) return -1;
    // A message box runs its own message loop, in which Stop may clear m_manager; this second
    // reference keeps the window alive until the call returns.
    Ref<CMainWndMgr> hold(m_manager);
    return m_manager->ShowMessageBox(text, caption, buttons, icon, defaultButton);
  }

 private:
  CAPPFramework* m_framework = nullptr;
  Ref<CMainWndMgr> m_manager;
};

}  // namespace

// Replaces the earlier hook. Run calls it once for the window it makes, so a change made later
// does not reach a window already running.
void SetMainWindowSetup(MainWindowSetup setup) {
  GlobalMainWindowSetup() = std::move(setup);
}

void SetMainWindowMaker(MainWindowMaker maker) {
  GlobalMainWindowMaker() = std::move(maker);
}

// Hands over a factory and not an object, so no service exists until that factory is called.
void RegisterMainWindowService() {
  RegisterServiceFactory(ServiceSlot::MainWndMgr, [] { return std::make_unique<CMainWindowService>(); });
}

}  // namespace MyApp
