// The frame time while painting in the skin-area dialog, in a real SDL window (an X server is needed:
// Xvfb with Mesa's llvmpipe here) on the software and on the GL ES device: one pointer move of the mask
// brush over a 2000 x 1500 photo (the stroke step through the dialog's painting view: the dabs, the
// flush, the overlay merge and the overlay view's refresh) and the frame that shows it (layout, drawing,
// layers, present). 200 moves along a wave per brush size; the median and the 95th percentile.
// The peer, measured in the same run: cairo drawing the same frame in software, the stroke segment
// into an A8 mask of the photo and the view's picture composed from the photo scaled to fit and the
// mask in the overlay's blue.
//
// Usage (DISPLAY set): skinselect_frame_bench
#include <cairo.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/skinmask/SkinSelectDlg.h"
#include "app/view/tests/TestImages.h"
#include "platform/Graphics.h"
#include "ui/markup/ElementFactories.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/tests/RenderScene.h"

namespace {

using namespace MyApp;
using namespace apptest;

constexpr int32_t kW = 2000, kH = 1500, kMoves = 200;

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
  double median = 0, p95 = 0;
};

Figures Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

// The photo points of the moves: a wave across the middle of the photo.
std::vector<DPOINT> Wave() {
  std::vector<DPOINT> points;
  for (int32_t i = 0; i <= kMoves; ++i) {
    const double t = static_cast<double>(i) / kMoves;
    points.push_back({kW * (0.15 + 0.7 * t), kH * (0.5 + 0.2 * std::sin(t * 6.2831853))});
  }
  return points;
}

class Bench : public MainWndWorld {
 public:
  bool Start() {
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) return false;
    plat::SetWindowSystem(sdl.get());
    InitMarkupFramework();
    StartWorld();
    return true;
  }
  void Stop() {
    StopWorld();
    plat::SetWindowSystem(nullptr);
    sdl.reset();
  }
  CAppAutoPtr<CMediaInfo> Photo() {
    CAppAutoPtr<CMediaInfo> p(new CMediaInfo(L"/p/frame.jpg", 1234, 99, kSetKindUser, services.get()));
    p->SetFrameInfo(PhotoFrameInfo{kW, kH, 2, 0, 24});
    p->SetOrgImage(MakePackedImage(kW, kH, [](int32_t x, int32_t y, uint8_t* px) {
                     px[0] = static_cast<uint8_t>(60 + y / 8 % 128);
                     px[1] = static_cast<uint8_t>(70 + x / 12 % 128);
                     px[2] = static_cast<uint8_t>(90 + (x + y) / 20 % 128);
                   }).Get());
    p->SetOrgImageStatus(kImageStatusReady);
    CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(p->GetPath(), 0));
    p->SetFaceInfoSet(faces.Get());
    CAppAutoPtr<CImageData> mask = NewMask(kW, kH, 10);
    p->SetSkinMask(mask.Get());
    p->SetSkinMaskStatus(kImageStatusReady);
    p->SetAutoSkinMask(mask.Get());
    p->SetAutoSkinMaskStatus(kImageStatusReady);
    p->SetSkinMaskAuto(0);
    return p;
  }
  // Milliseconds per move and frame with the brush of `radius` on the device; empty when it cannot run.
  std::vector<double> Ours(RenderThread::DeviceFactory factory, int32_t radius, bool* hardware, double* viewW,
                           double* viewH) {
    RenderThread::SetDeviceFactory(factory);
    Application* app = CreateApplication();
    std::vector<double> times;
    if (!app) return times;
    app->SetOption(kOptionUnitScale, 1);
    UserConfig(
        "[App]\nShowWindMax=0\nWindowL=0\nWindowT=0\nWindowR=1200\nWindowB=760\n"
        "[SkinSelectDlg]\nBrushRadius=" +
        std::to_string(radius) + "\nEditMode=0\n");
    MakeManager(app);
    if (manager->CreateMainWnd(SW_SHOWNORMAL, {}) == 1) {
      manager->ShowWindow(SW_SHOWNORMAL);
      DrawFrames(app, 2);
      CAppAutoPtr<CMediaInfo> photo = Photo();
      auto dlg = Make<CSkinSelectDlg>(manager.Get());
      if (dlg->CreateOn(manager->GetWindow(), photo.Get()) == 1 && dlg->GetView()) {
        dlg->ShowWindow(SW_SHOW);
        DrawFrames(app, 6);
        CEditCompareViewer* viewer = dlg->GetView()->Viewer();
        PhotoViewer* view = viewer->RightView();
        *hardware =
            manager->GetWindow()->GetRenderDevice() && manager->GetWindow()->GetRenderDevice()->IsHardware();
        *viewW = view->GetActualWidth();
        *viewH = view->GetActualHeight();
        const std::vector<DPOINT> wave = Wave();
        auto send = [&](int32_t event, const DPOINT& photoPoint) {
          DPOINT p = photoPoint;
          view->PhotoToViewPoints(&p, 1);
          auto args = Make<TouchEventArgs>(event, view, view->LocalToWindow(p), 0, 0);
          viewer->NotifyViewChange(event, view, args.Get());
        };
        send(kEventTouchDown, wave[0]);
        DrawFrames(app, 1);
        for (int32_t i = 1; i <= kMoves; ++i) {
          const auto start = std::chrono::steady_clock::now();
          send(kEventTouchMove, wave[static_cast<size_t>(i)]);
          DrawFrames(app, 1);
          times.push_back(Ms(std::chrono::steady_clock::now() - start));
        }
        send(kEventTouchUp, wave.back());
        if (!dlg->GetSession() || !dlg->GetSession()->CanUndo()) times.clear();  // nothing was painted
      }
      dlg->Close();
      Object::Dispose(dlg.Detach());
    }
    CloseManager();
    Object::Dispose(app);
    RenderThread::SetDeviceFactory(nullptr);
    return times;
  }

  std::unique_ptr<plat::WindowSystem> sdl;
};

// The same frames drawn by cairo: the segment into the photo's A8 mask, then the view's picture.
std::vector<double> Cairo(int32_t radius, double viewW, double viewH) {
  const int32_t vw = static_cast<int32_t>(viewW), vh = static_cast<int32_t>(viewH);
  cairo_surface_t* photo = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  {
    cairo_surface_flush(photo);
    unsigned char* data = cairo_image_surface_get_data(photo);
    const int stride = cairo_image_surface_get_stride(photo);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        auto* px = reinterpret_cast<uint32_t*>(data + y * stride) + x;
        *px = (static_cast<uint32_t>(90 + (x + y) / 20 % 128) << 16) |
              (static_cast<uint32_t>(70 + x / 12 % 128) << 8) | static_cast<uint32_t>(60 + y / 8 % 128);
      }
    cairo_surface_mark_dirty(photo);
  }
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, vw, vh);
  cairo_t* brush = cairo_create(mask);
  cairo_set_line_cap(brush, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(brush, 2.0 * radius);
  cairo_t* frame = cairo_create(target);
  const double scale = std::min(viewW / kW, viewH / kH);
  const std::vector<DPOINT> wave = Wave();
  std::vector<double> times;
  for (int32_t i = 1; i <= kMoves; ++i) {
    const auto start = std::chrono::steady_clock::now();
    cairo_move_to(brush, wave[static_cast<size_t>(i - 1)].x, wave[static_cast<size_t>(i - 1)].y);
    cairo_line_to(brush, wave[static_cast<size_t>(i)].x, wave[static_cast<size_t>(i)].y);
    cairo_stroke(brush);
    cairo_surface_flush(mask);
    cairo_save(frame);
    cairo_set_source_rgb(frame, 0.08, 0.08, 0.09);
    cairo_paint(frame);
    cairo_translate(frame, (viewW - kW * scale) / 2, (viewH - kH * scale) / 2);
    cairo_scale(frame, scale, scale);
    cairo_set_source_surface(frame, photo, 0, 0);
    cairo_paint(frame);
    cairo_set_source_rgba(frame, 0.0, 0.45, 0.76, 0.4);
    cairo_mask_surface(frame, mask, 0, 0);
    cairo_restore(frame);
    cairo_surface_flush(target);
    times.push_back(Ms(std::chrono::steady_clock::now() - start));
  }
  cairo_destroy(frame);
  cairo_destroy(brush);
  cairo_surface_destroy(target);
  cairo_surface_destroy(mask);
  cairo_surface_destroy(photo);
  return times;
}

}  // namespace

int main() {
  Bench bench;
  if (!bench.Start()) {
    fprintf(stderr, "skinselect_frame_bench: no display (set DISPLAY to an X server)\n");
    return 1;
  }
  printf("%-8s %6s %22s %22s\n", "device", "radius", "ours ms median / p95", "cairo ms median / p95");
  const struct {
    const char* name;
    RenderThread::DeviceFactory factory;
  } devices[2] = {{"software", &MakeSoftwareDevice}, {"gles", &MakeSharedHardwareDevice}};
  for (const auto& device : devices) {
    for (int32_t radius : {10, 20, 40, 60, 80}) {
      bool hardware = false;
      double vw = 0, vh = 0;
      const std::vector<double> ours = bench.Ours(device.factory, radius, &hardware, &vw, &vh);
      if (ours.empty()) {
        printf("%-8s %6d   (could not paint)\n", device.name, radius);
        continue;
      }
      const Figures o = Of(ours), c = Of(Cairo(radius, vw, vh));
      printf("%-8s %6d %10.2f / %-9.2f %10.2f / %-9.2f%s\n", device.name, radius, o.median, o.p95, c.median,
             c.p95, device.factory == &MakeSharedHardwareDevice && !hardware ? "  (no GL ES context)" : "");
    }
  }
  bench.Stop();
  return 0;
}
