// Repainting a 1920x1080 window of 400 coloured rectangles (a quarter of them at opacity 160): the whole
// window, and one 10x10 element changed, on both rendering devices (cairo and GL ES through SDL2/EGL,
// Mesa's llvmpipe under Xvfb), beside an SDL + cairo loop that draws the same rectangles straight into
// the SDL window's surface (the whole window, or only what meets the 10x10 area) and updates the
// window the same way. Needs a display; the GL ES rows are left out without a GL ES context.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <vector>

#include "platform/NativeWindow.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/Window.h"

namespace {

using namespace PubQuillon;

// 25 x 16 gives the 400 rectangles, in cells of 76.8 x 67.5 pixels.
constexpr int kWidth = 1920, kHeight = 1080, kColumns = 25, kRows = 16;

// Position and size in window pixels. The colour is opaque; fading is kept apart in alpha, which
// becomes the element's alpha in the framework and the source alpha in cairo.
struct Rect {
  double x, y, w, h;
  uint32_t argb;
  uint8_t alpha;
};

// The picture: a grid of rectangles, every fourth faded, and the 10x10 probe at (5, 5).
std::vector<Rect> Rects() {
  std::vector<Rect> r;
  const double cw = double(kWidth) / kColumns, ch = double(kHeight) / kRows;
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kColumns; ++i) {
      // The mask wraps each channel into a byte: column 10, row 5 gives 410, 325 and 550, which
      // become 154, 69 and 38, or 0xFF9A4526.
      const uint32_t c =
          0xFF000000u | ((i * 37 + 40) & 0xFF) << 16 | ((j * 53 + 60) & 0xFF) << 8 | ((i * j * 11) & 0xFF);
      // Being 4 smaller than the cell leaves 4-pixel gaps: the first spans x from 6 to 78.8 and
      // the second starts at 82.8. The last column and row reach 2 pixels past the window, to 1922
      // and 1082.
      r.push_back(
          {i * cw + 6, j * ch + 6, cw - 4, ch - 4, c, static_cast<uint8_t>((i + j) % 4 == 0 ? 160 : 255)});
    }
  return r;
}

// A panel that offers every child its whole area, so a child's place comes from its margin and
// head alignment alone. It serves as the root, the rectangles and the probe.
class Canvas : public Element {
 public:
  DPOINT MeasureOverride(const DPOINT& a) override {
    for (int32_t i = 0; i < GetChildCount(); ++i) GetChildAt(i)->Measure(a.x, a.y);
    return a;
  }
  void ArrangeOverride(const DRect& rect) override {
    // The base call comes first because the children are then arranged in this element's actual
    // rectangle.
    Element::ArrangeOverride(rect);
    for (int32_t i = 0; i < GetChildCount(); ++i)
      GetChildAt(i)->Arrange(GetActualX(), GetActualY(), GetActualX() + GetActualWidth(),
                             GetActualY() + GetActualHeight());
  }
};

// Builds the window and its element tree on the given device. The constructor returns early when a
// step fails and leaves ok false; check ok before calling Frame, which needs the application.
struct Framework {
  std::unique_ptr<plat::WindowSystem> sdl;
  Application* app = nullptr;
  Window* window = nullptr;
  Element* root = nullptr;
  Element* probe = nullptr;
  bool ok = false;

  explicit Framework(RenderThread::DeviceFactory factory) {
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) return;
    plat::SetWindowSystem(sdl.get());
    RenderThread::SetDeviceFactory(factory);
    app = CreateApplication();
    if (!app) return;
    app->SetOption(kOptionUnitScale, 1);
    app->CreateWindow(plat::WS_VISIBLE, 0, L"render bench", 0, 0, kWidth, kHeight, nullptr, &window);
    if (!window) return;
    root = new Canvas;
    root->SetBkColor(0xFF101418);
    window->SetContent(root, 1);
    root->Release();
    for (const Rect& r : Rects()) {
      auto* e = new Canvas;
      e->SetHorizontalAlignment(kAlignHead);
      e->SetVerticalAlignment(kAlignHead);
      e->SetWidth(r.w);
      e->SetHeight(r.h);
      e->SetMargin({r.x, r.y, 0, 0});
      e->SetBkColor(r.argb);
      e->SetAlpha(r.alpha);
      root->InsertChild(-1, e);
      e->Release();
    }
    probe = new Canvas;
    probe->SetHorizontalAlignment(kAlignHead);
    probe->SetVerticalAlignment(kAlignHead);
    probe->SetWidth(10);
    probe->SetHeight(10);
    probe->SetMargin({5, 5, 0, 0});
    probe->SetBkColor(0xFFFFFFFF);
    // Inserted after the rectangles, as the peer also draws it last, because it overlaps the first
    // one, which starts at (6, 6).
    root->InsertChild(-1, probe);
    probe->Release();
    // The first full paint happens here, outside the timing, and the check for a surface depends
    // on it.
    Frame();
    ok = window->GetSurface() != nullptr;
  }
  ~Framework() {
    // Copes with a half-built object; the window goes before the application, and the window
    // system is unset before its owner frees it.
    if (window) Object::Dispose(window);
    if (app) Object::Dispose(app);
    plat::SetWindowSystem(nullptr);
    RenderThread::SetDeviceFactory(nullptr);
  }
  void Frame() {
    ElementUpdateQueues* q = app->GetElementUpdateQueues();
    for (int i = 0; i < 2; ++i) {
      q->RunUpdatePass();
      q->RunRenderPass();
      q->RunLayerPass();
    }
    q->RunRenderPass();
  }
};

IRenderDevice* Software() {
  return new SoftwareRenderDevice;
}
// A named function, so that Repaint can recognise this factory by its address.
IRenderDevice* Hardware() {
  return CreateRenderDevice(false);
}

void Repaint(benchmark::State& state, RenderThread::DeviceFactory factory, bool whole) {
  Framework f(factory);
  // Asking for the hardware factory does not prove that a hardware device came back, so the device
  // itself is asked; otherwise the row would time the wrong renderer.
  if (!f.ok || (factory == &Hardware && !f.window->GetRenderDevice()->IsHardware())) {
    state.SkipWithError("no display or no such device");
    return;
  }
  uint32_t colour = 0xFF101418;
  for (auto _ : state) {
    // Flips between 0xFF101418 and 0xFF111519, so every frame has a real change to draw.
    colour ^= 0x00010101;
    if (whole)
      f.root->SetBkColor(colour);
    else
      f.probe->SetBkColor(colour);
    f.Frame();
  }
  // Area of the last present, which shows how far the repaint was confined: 2,073,600 would be the
  // whole window, 100 just the probe.
  state.counters["presented_px"] = f.window->GetPresentRect().Width() * f.window->GetPresentRect().Height();
}

// The peer: the same rectangles with cairo straight into the SDL window's surface.
void SdlCairo(benchmark::State& state, bool whole) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display");
    return;
  }
  SDL_Window* w = SDL_CreateWindow("peer", 0, 0, kWidth, kHeight, SDL_WINDOW_SHOWN);
  SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
  // Cairo's RGB24 format stores each pixel in 32 bits, so a surface of another depth cannot be
  // wrapped below.
  if (!s || s->format->BytesPerPixel != 4) {
    state.SkipWithError("no window surface");
    return;
  }
  // No copy is made: cairo draws into SDL's own pixels, using SDL's pitch as the stride. The
  // wrapper is therefore destroyed before the window.
  cairo_surface_t* target = cairo_image_surface_create_for_data(static_cast<unsigned char*>(s->pixels),
                                                                CAIRO_FORMAT_RGB24, s->w, s->h, s->pitch);
  const std::vector<Rect> rects = Rects();
  uint32_t colour = 0xFF101418;
  for (auto _ : state) {
    colour ^= 0x00010101;
    cairo_t* cr = cairo_create(target);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (!whole) {
      cairo_rectangle(cr, 5, 5, 10, 10);
      cairo_clip(cr);
    }
    auto fill = [&](double x, double y, double wd, double ht, uint32_t c, uint8_t a) {
      // Skips what cannot meet the area from (5, 5) to (15, 15). Of the 402 fills only the
      // background, the first rectangle and the probe remain.
      if (!whole && (x > 15 || y > 15 || x + wd < 5 || y + ht < 5)) return;
      cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                            a / 255.0);
      cairo_rectangle(cr, x, y, wd, ht);
      cairo_fill(cr);
    };
    // The changing colour goes to the background or to the probe, the same choice Repaint makes.
    fill(0, 0, kWidth, kHeight, whole ? colour : 0xFF101418, 255);
    for (const Rect& r : rects) fill(r.x, r.y, r.w, r.h, r.argb, r.alpha);
    fill(5, 5, 10, 10, whole ? 0xFFFFFFFF : colour, 255);
    cairo_destroy(cr);
    // Pending cairo drawing must reach the pixels before SDL reads them.
    cairo_surface_flush(target);
    if (whole) {
      SDL_UpdateWindowSurface(w);
    } else {
      SDL_Rect area{5, 5, 10, 10};
      SDL_UpdateWindowSurfaceRects(w, &area, 1);
    }
  }
  cairo_surface_destroy(target);
  SDL_DestroyWindow(w);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Full repaints are reported in milliseconds and the 10x10 ones in microseconds, so convert before
// comparing the two.
BENCHMARK_CAPTURE(Repaint, software_full, &Software, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, software_10x10, &Software, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Repaint, gles_full, &Hardware, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, gles_10x10, &Hardware, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SdlCairo, sdl_cairo_full, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SdlCairo, sdl_cairo_10x10, false)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
