// dravnote: shows the store client's first pending, current notice in a small window that slides up
// from the bottom-right corner of the work area, and ends when the page has been dealt with. It takes
// no arguments (the standard --help, -h and --version aside) and shows no failure: without a notice, a
// display or its page it simply ends, and the notice stays pending for the next start. It exits with 0.
//
// Files: the store client's database <data>/Velmora/dravent/DB/AppStore.db3 (XDG_DATA_HOME), the
// messaging library and the notice pages beside the program (libDravMsg3.so, Notice/), the registered
// products in the registry stand-in (LUMETRIX_REGISTRY). LUMETRIX_RENDER_DEVICE=software draws on the
// software device instead of GL ES.

#include <cstdlib>
#include <cstring>
#include <memory>

#include "notice/MessagingLibrary.h"
#include "notice/NoticeStore.h"
#include "notice/NoticeWindow.h"
#include "notice/NoticeWindowSurface.h"
#include "notice/ProductLauncher.h"
#include "platform/NamedLock.h"
#include "platform/NativeWindow.h"
#include "tools/common/ToolCli.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/Window.h"

using namespace PubQuillon;

namespace {

// The single-instance lock's name.
constexpr const char* kInstanceLock = "QN_EXCHANGE_POPMESSAGE_MUTEX_2012_10_25";
constexpr const char* kRootMarkup = "<OverlayPanel BkColor=\"#FF1F2024\"/>";

IRenderDevice* SoftwareDevice() {
  return new SoftwareRenderDevice;
}
// The GL ES device, or the software one where GL ES cannot start.
IRenderDevice* HardwareDevice() {
  return CreateRenderDevice(false);
}

int ShowNotice(const dravnote::NoticeStore& store, const dravnote::MessagingLibrary& messaging) {
  std::unique_ptr<plat::WindowSystem> system = plat::CreateSdlWindowSystem();
  if (!system) return 0;
  plat::SetWindowSystem(system.get());
  const char* device = std::getenv("LUMETRIX_RENDER_DEVICE");
  const bool software = device && std::strcmp(device, "software") == 0;
  RenderThread::SetDeviceFactory(software ? &SoftwareDevice : &HardwareDevice);
  InitMarkupFramework();
  Application* app = CreateApplication();
  if (app) {
    app->SetOption(kOptionUnitScale, 1);
    MarkupFileLoader loader;
    Element* root = nullptr;
    Window* window = nullptr;
    if (loader.LoadElementFile(L"dravnote", &root, kRootMarkup) && root) {
      // Made hidden: the program shows no window until the page is in and the slide starts.
      app->CreateWindow(plat::WS_POPUP, plat::WS_EX_TOPMOST | plat::WS_EX_TOOLWINDOW, L"dravnote", 0, 0,
                        dravnote::kNoticeWidth, dravnote::kNoticeHeight, nullptr, &window);
      if (window) {
        window->SetContent(root, 1);
        dravnote::WindowSurface surface(window);
        dravnote::ProductLauncher launcher;
        dravnote::NoticeWindow notice(&surface, &store, &messaging, &launcher);
        if (notice.ShowNoticeWindow()) {
          window->SetModal(app);
          app->Run();
        }
      }
      root->Release();
    }
    if (window) Object::Dispose(window);
    Object::Dispose(app);
  }
  plat::SetWindowSystem(nullptr);
  RenderThread::SetDeviceFactory(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  static const toolcli::Tool kTool{
      "dravnote",
      "Usage: dravnote",
      "Shows the store client's first pending notice whose dates are current in a small window that "
      "slides up from the corner of the screen, and marks it displayed once its page has been dealt with.",
      {},
      false,
      "Exit code: 0 whether or not a notice was shown (one that could not be shown stays pending); "
      "2 the command line was not understood."};
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc > 1) return toolcli::UsageError(kTool, "dravnote takes no arguments");
  const dravnote::MessagingLibrary messaging =
      dravnote::BindMessagingLibrary(dravnote::MessagingLibraryPath());
  plat::NamedLock instance;
  if (instance.TryAcquire(kInstanceLock) != plat::LockResult::Acquired) return 0;
  const dravnote::NoticeStore store;
  if (!store.HasPendingNotice()) return 0;
  return ShowNotice(store, messaging);
}
