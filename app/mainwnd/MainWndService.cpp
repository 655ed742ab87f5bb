#include "app/mainwnd/MainWndService.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/edit/EditServices.h"
#include "app/framework/Framework.h"
#include "app/library/PhotoSetService.h"
#include "app/mainwnd/MainWndMgr.h"
#include "platform/NativeWindow.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/markup/ElementFactories.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/RenderDevice.h"

namespace MyApp {

namespace {

using namespace PubQuillon;

MainWindowSetup& GlobalMainWindowSetup() {
  static MainWindowSetup setup;
  return setup;
}

MainWindowMaker& GlobalMainWindowMaker() {
  static MainWindowMaker maker;
  return maker;
}

IRenderDevice* MakeDevice() {
  return CreateRenderDevice(false);
}

class CMainWindowService final : public IMainWindowService {
 public:
  bool Start(CAPPFramework& framework, bool headless) override {
    if (headless) return true;
    m_framework = &framework;
    return true;
  }

  void Stop() override {
    if (m_manager) m_manager->CloseWindow();
    m_manager = nullptr;
    m_framework = nullptr;
  }

  bool Run(const CmdLineFileList& files) override {
    if (!m_framework) return false;
    // SDL turns SIGTERM and SIGINT into a quit event that the platform's loop does not read (the UI
    // framework's side, issue 79); without its handlers the signals end the program as they normally do.
    ::setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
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
      CAPPFramework* framework = m_framework;
      env.setExiting = [framework] { framework->SetExiting(); };
      env.shellOpen = [framework](const std::wstring& address) {
        return framework->ShellOpen(address.c_str()) == S_OK;
      };
      m_manager = GlobalMainWindowMaker() ? GlobalMainWindowMaker()(*m_framework, std::move(env))
                                          : Make<CMainWndMgr>(std::move(env));
      if (m_manager && GlobalMainWindowSetup()) GlobalMainWindowSetup()(*m_framework, *m_manager);
      std::vector<std::wstring> start = files.paths;
      shown = m_manager && m_manager->Run(SW_SHOWNORMAL, start) != 0;
      m_manager = nullptr;
      Object::Dispose(app);
    }
    RenderThread::SetDeviceFactory(nullptr);
    plat::SetWindowSystem(nullptr);
    return shown;
  }

  HRESULT OpenFiles(const CmdLineFileList& files) override {
    if (!m_manager) return E_FAIL;
    m_manager->ActivateMainWindow();
    return m_manager->OpenFiles(files.paths, 0);
  }
  HRESULT ActivateMainWindow() override {
    return m_manager && m_manager->ActivateMainWindow() ? S_OK : E_FAIL;
  }
  HRESULT CloseMainWindow() override { return m_manager && m_manager->CloseMainWindow(0) ? S_OK : E_FAIL; }
  int32_t ShowMessageBox(const wchar_t* text, const wchar_t* caption, uint32_t buttons, int32_t icon,
                         uint32_t defaultButton) override {
    if (!m_manager) return -1;
    Ref<CMainWndMgr> hold(m_manager);
    return m_manager->ShowMessageBox(text, caption, buttons, icon, defaultButton);
  }

 private:
  CAPPFramework* m_framework = nullptr;
  Ref<CMainWndMgr> m_manager;
};

}  // namespace

void SetMainWindowSetup(MainWindowSetup setup) {
  GlobalMainWindowSetup() = std::move(setup);
}

void SetMainWindowMaker(MainWindowMaker maker) {
  GlobalMainWindowMaker() = std::move(maker);
}

void RegisterMainWindowService() {
  RegisterServiceFactory(ServiceSlot::MainWndMgr, [] { return std::make_unique<CMainWindowService>(); });
}

}  // namespace MyApp
