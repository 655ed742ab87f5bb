/*
 * Loads a markup screen into a real window, draws it and returns the captured pixels; DrawScreenOn
 * wraps DrawScreen in a device factory and an application that last for that one call.
 */
#include "ui/input/tests/DeviceScreen.h"

#include "platform/Text.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/Window.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {

std::vector<uint8_t> DrawScreen(Application* app, bool* hardware, const char* file, int32_t width,
                                int32_t height, void (*prepare)(Element*)) {
  std::vector<uint8_t> pixels;
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix screen", 60, 60, width, height, nullptr, &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  // If the window or the file fails, the result is empty and *hardware keeps the caller's value.
  if (w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath(file)), &root)) {
    *hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    w->SetContent(root, 1);
    root->Release();
    DrawFrames(app);
    // prepare runs after a first round of frames, so its changes need a second round to reach the
    // capture.
    if (prepare) {
      prepare(root);
      DrawFrames(app);
    }
    pixels = Capture(w);
  }
  if (w) Object::Dispose(w);
  return pixels;
}

std::vector<uint8_t> DrawScreenOn(RenderThread::DeviceFactory factory, bool* hardware, const char* file,
                                  int32_t width, int32_t height, void (*prepare)(Element*)) {
  std::vector<uint8_t> pixels;
  RenderThread::SetDeviceFactory(factory);
  if (Application* app = CreateApplication()) {
    app->SetOption(kOptionUnitScale, 1);
    pixels = DrawScreen(app, hardware, file, width, height, prepare);
    Object::Dispose(app);
  }
  // Cleared even when no application was made, so the factory does not carry over to later
  // callers.
  RenderThread::SetDeviceFactory(nullptr);
  return pixels;
}

}  // namespace uiwin
