// markupview FILE.xml [--size WxH] [--device gl|software] [--png OUT] [--set NAME.PROPERTY=VALUE]...
//            [--begin KEY [--ticks MS,MS,...]]
//
// Loads a markup file through the framework and shows it in a window (of --size, else of the root's
// Width and Height, else 1024x768), or, with --png, draws it
// without a display into a PNG (software device; --device gl draws on the GL ES device in a real
// window and needs a display). Every photo viewer of the screen shows a generated sample photo.
// --set gives a named element's property a value in its markup text form before the first frame
// (a fade's progress, a tile offset), as a program would. With --png, --begin begins the storyboard of
// the root's resource KEY on a clock of markupview's own and --ticks steps that clock by each number of
// milliseconds and ticks the animations once per step before the picture is taken (the first three
// ticks come 1/60 s apart however long the steps: "20,20,20,400" draws the storyboard at 2/60 + 0.4 s).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "tools/common/ToolCli.h"
#include "tools/markupview/SamplePhoto.h"
#include "ui/core/ElementUpdateQueues.h"
#include "ui/display/PhotoViewer.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/markup/Storyboard.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

using namespace PubQuillon;

namespace {

constexpr int32_t kMaxSide = 16384;

const toolcli::Tool kTool{
    "markupview",
    "Usage: markupview FILE.xml [--size WxH] [--device gl|software] [--png OUT] [--set "
    "NAME.PROPERTY=VALUE]...\n"
    "                  [--begin KEY [--ticks MS,MS,...]]",
    "Loads a UI markup file and shows it in a window, or with --png draws it without a display into a\n"
    "PNG. --set gives a named element's property a value first; --begin begins a storyboard of the\n"
    "root's resources and --ticks steps its clock before the picture is taken.",
    {{"--size", true},
     {"--device", true},
     {"--png", true},
     {"--set", true},
     {"--begin", true},
     {"--ticks", true}}};

int Usage(const std::string& why) {
  return toolcli::UsageError(kTool, why);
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

// "20,20,400": each step in milliseconds; false on anything else.
bool ParseTicks(const char* text, std::vector<uint64_t>* out) {
  out->clear();
  const char* p = text;
  while (*p) {
    char* end = nullptr;
    const unsigned long long ms = std::strtoull(p, &end, 10);
    if (end == p || ms > 3600000) return false;
    out->push_back(ms);
    p = end;
    if (*p == ',')
      ++p;
    else if (*p)
      return false;
  }
  return !out->empty();
}

IRenderDevice* SoftwareDevice() {
  return new SoftwareRenderDevice;
}
IRenderDevice* HardwareDevice() {
  return CreateRenderDevice(false);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  std::string file, png, device = "software", begin;
  std::vector<uint64_t> ticks;
  std::vector<Assignment> assignments;
  int32_t width = 1024, height = 768;
  bool sized = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 ||
          width > kMaxSide || height > kMaxSide) {
        return Usage("--size wants WxH between 1x1 and 16384x16384");
      }
      sized = true;
    } else if (a == "--device" && i + 1 < argc) {
      device = argv[++i];
      if (device != "gl" && device != "software") return Usage("--device is gl or software");
    } else if (a == "--png" && i + 1 < argc) {
      png = argv[++i];
    } else if (a == "--set" && i + 1 < argc) {
      Assignment as;
      if (!ParseAssignment(argv[++i], &as)) return Usage("--set wants NAME.PROPERTY=VALUE");
      assignments.push_back(as);
    } else if (a == "--begin" && i + 1 < argc) {
      begin = argv[++i];
    } else if (a == "--ticks" && i + 1 < argc) {
      if (!ParseTicks(argv[++i], &ticks)) return Usage("--ticks wants milliseconds separated by commas");
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      return Usage(toolcli::LooksLikeOption(a) ? a + " needs a value" : "one markup file only");
    }
  }
  if (file.empty()) return Usage("expected a markup file");
  if (!ticks.empty() && begin.empty()) return Usage("--ticks goes with --begin");
  if (!begin.empty() && png.empty()) return Usage("--begin goes with --png");
  // The storyboard runs on a clock of our own, stepped only by --ticks.
  plat::ManualClock clock(10000);
  std::unique_ptr<plat::ScopedClock> clockScope;
  if (!begin.empty()) clockScope = std::make_unique<plat::ScopedClock>(clock);

  const bool headless = !png.empty() && device == "software";
  std::unique_ptr<plat::WindowSystem> sdl;
  std::unique_ptr<plat::HeadlessWindowSystem> screen;
  if (headless) {
    // Without --size the window takes the root's size, known only once the markup is loaded.
    screen = sized ? std::make_unique<plat::HeadlessWindowSystem>(width, height)
                   : std::make_unique<plat::HeadlessWindowSystem>(kMaxSide, kMaxSide);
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
  if (!sized) {
    // The root's own Width and Height where the markup gives them, else 1024 x 768.
    auto side = [root](PropertyId id, double value, int32_t* out) {
      if (root->IsSet(id) && value >= 1 && value <= kMaxSide) *out = static_cast<int32_t>(std::lround(value));
    };
    side(kPropWidth, root->GetWidth(), &width);
    side(kPropHeight, root->GetHeight(), &height);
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
      Ref<Object> found;
      StoryboardTemplate* storyboard = nullptr;
      if (!begin.empty()) {
        found = Adopt(root->FindResourceObject(begin.c_str()));
        storyboard = dynamic_cast<StoryboardTemplate*>(found.Get());
        if (!storyboard) {
          std::fprintf(stderr, "markupview: no storyboard %s among the root's resources\n", begin.c_str());
          rc = 1;
        } else {
          storyboard->Begin(root);
          for (uint64_t ms : ticks) {
            clock.Advance(ms);
            app->TickClocks();
            Frames(app, 1);
          }
          Frames(app, 4);
        }
      }
      BitmapInfoHeader h;
      window->CaptureImage(&h, nullptr);
      std::vector<uint8_t> pixels(h.biSizeImage);
      if (rc != 0) {
        // No storyboard: no picture.
      } else if (!window->CaptureImage(&h, pixels.data()) ||
                 !plat::WritePng(png, h.biWidth, h.biHeight, pixels.data(), h.biWidth * 4)) {
        std::fprintf(stderr, "markupview: could not capture or write %s\n", png.c_str());
        rc = 1;
      }
      if (storyboard) storyboard->ReleaseTarget(root);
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
