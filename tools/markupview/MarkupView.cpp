// markupview FILE.xml [--size WxH] [--device gl|software] [--png OUT] [--set NAME.PROPERTY=VALUE]...
//
// Loads a markup file through the framework and shows it in a window, or, with --png, draws it
// without a display into a PNG (software device; --device gl draws on the GL ES device in a real
// window and needs a display). Every photo viewer of the screen shows a generated sample photo.
// --set gives a named element's property a value in its markup text form before the first frame
// (a fade's progress, a tile offset), as a program would.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "tools/markupview/SamplePhoto.h"
#include "ui/core/ElementUpdateQueues.h"
#include "ui/display/PhotoViewer.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/Window.h"

using namespace PubQuillon;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: markupview FILE.xml [--size WxH] [--device gl|software] [--png OUT] "
               "[--set NAME.PROPERTY=VALUE]...\n");
  return 2;
}

void GiveSamplePhoto(Element* e, markupview::SampleProvider* provider) {
  if (!e) return;
  if (auto* viewer = dynamic_cast<PhotoViewer*>(e)) viewer->SetProvider(provider);
  for (int32_t i = 0; i < e->GetChildCount(); ++i) GiveSamplePhoto(e->GetChildAt(i), provider);
}

struct Assignment {
  std::string element, property, value;
};

// "NAME.PROPERTY=VALUE"; false when a part is missing.
bool ParseAssignment(const std::string& text, Assignment* out) {
  const size_t dot = text.find('.'), equals = text.find('=');
  if (dot == std::string::npos || equals == std::string::npos || dot == 0 || equals < dot + 2) return false;
  *out = {text.substr(0, dot), text.substr(dot + 1, equals - dot - 1), text.substr(equals + 1)};
  return true;
}

bool Apply(Element* root, const Assignment& a) {
  Element* target = nullptr;
  if (!root->FindName(a.element.c_str(), &target) || !target) {
    std::fprintf(stderr, "markupview: no element named %s\n", a.element.c_str());
    return false;
  }
  Ref<Element> held = Adopt(target);
  const PropertyId id = target->GetPropertyId(a.property.c_str());
  QulValue* parsed = nullptr;
  if (!id || !target->ParseValue(a.property.c_str(), plat::Utf8ToWide(a.value).c_str(), &parsed) || !parsed) {
    std::fprintf(stderr, "markupview: %s has no property %s taking \"%s\"\n", a.element.c_str(),
                 a.property.c_str(), a.value.c_str());
    return false;
  }
  Ref<QulValue> value = Adopt(parsed);
  target->SetValue(id, value->GetKind(), value->PayloadRef());
  return true;
}

void Frames(Application* app, int count) {
  ElementUpdateQueues* q = app->GetElementUpdateQueues();
  for (int i = 0; i < count; ++i) {
    app->GetRenderThread().ServiceDevice();
    q->RunUpdatePass();
    q->RunRenderPass();
    q->RunLayerPass();
  }
  q->RunRenderPass();
}

IRenderDevice* SoftwareDevice() {
  return new SoftwareRenderDevice;
}
IRenderDevice* HardwareDevice() {
  return CreateRenderDevice(false);
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, png, device = "software";
  std::vector<Assignment> assignments;
  int32_t width = 1024, height = 768;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 ||
          width > 16384 || height > 16384) {
        std::fprintf(stderr, "markupview: --size wants WxH between 1x1 and 16384x16384\n");
        return 2;
      }
    } else if (a == "--device" && i + 1 < argc) {
      device = argv[++i];
      if (device != "gl" && device != "software") return Usage();
    } else if (a == "--png" && i + 1 < argc) {
      png = argv[++i];
    } else if (a == "--set" && i + 1 < argc) {
      Assignment as;
      if (!ParseAssignment(argv[++i], &as)) return Usage();
      assignments.push_back(as);
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();

  const bool headless = !png.empty() && device == "software";
  std::unique_ptr<plat::WindowSystem> sdl;
  std::unique_ptr<plat::HeadlessWindowSystem> screen;
  if (headless) {
    screen = std::make_unique<plat::HeadlessWindowSystem>(width, height);
    plat::SetWindowSystem(screen.get());
  } else {
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) {
      std::fprintf(stderr, "markupview: no display (use --png OUT for a software picture)\n");
      return 1;
    }
    plat::SetWindowSystem(sdl.get());
  }
  RenderThread::SetDeviceFactory(device == "gl" ? &HardwareDevice : &SoftwareDevice);
  InitMarkupFramework();
  Application* app = CreateApplication();
  if (!app) {
    std::fprintf(stderr, "markupview: the framework could not start\n");
    return 1;
  }
  app->SetOption(kOptionUnitScale, 1);

  MarkupFileLoader loader;
  Element* root = nullptr;
  if (!loader.LoadElementFile(plat::Utf8ToWide(file), &root)) {
    std::fprintf(stderr, "markupview: %s\n", loader.GetError().c_str());
    Object::Dispose(app);
    return 1;
  }
  markupview::SampleLayer layer(6000, 4000);
  markupview::SampleProvider provider(&layer, 6000, 4000);
  Window* window = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, plat::Utf8ToWide(file).c_str(), 0, 0, width, height, nullptr,
                    &window);
  int rc = 0;
  if (!window) {
    std::fprintf(stderr, "markupview: no window\n");
    rc = 1;
  } else {
    window->SetContent(root, 1);
    root->Release();
    GiveSamplePhoto(root, &provider);
    for (const Assignment& as : assignments)
      if (!Apply(root, as)) rc = 1;
    if (rc != 0) {
      // A --set that did not apply: nothing is drawn.
    } else if (!png.empty()) {
      Frames(app, 4);
      BitmapInfoHeader h;
      window->CaptureImage(&h, nullptr);
      std::vector<uint8_t> pixels(h.biSizeImage);
      if (!window->CaptureImage(&h, pixels.data()) ||
          !plat::WritePng(png, h.biWidth, h.biHeight, pixels.data(), h.biWidth * 4)) {
        std::fprintf(stderr, "markupview: could not capture or write %s\n", png.c_str());
        rc = 1;
      }
    } else {
      window->SetModal(app);
      rc = app->Run();
    }
    Object::Dispose(window);
  }
  Object::Dispose(app);
  plat::SetWindowSystem(nullptr);
  RenderThread::SetDeviceFactory(nullptr);
  return rc;
}
