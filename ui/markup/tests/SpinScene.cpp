/*
 * Plays a storyboard from a markup file against a hand-driven clock and joins the captured frames
 * into one wide picture. CaptureSpin makes its own window, starts the storyboard, then ticks,
 * draws, reads the angle and captures once for each frame, and disposes the window on each path
 * that made one.
 */
#include "ui/markup/tests/SpinScene.h"

#include <cstring>

#include "platform/Text.h"
#include "ui/markup/MarkupFile.h"
#include "ui/markup/Storyboard.h"
#include "ui/markup/Transforms.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {

SpinCapture CaptureSpin(Application* app, plat::ManualClock* clock) {
  SpinCapture out;
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix key frames", 80, 80, kSpinWidth, kSpinHeight, nullptr,
                    &w);
  if (!w) return out;
  Ref<Window> window = Adopt(w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (!loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("keyframe-spin.xml")), &root)) {
    Object::Dispose(window.Detach());
    return out;
  }
  window->SetContent(root, 1);
  root->Release();  // the window holds it
  out.hardware = window->GetRenderDevice() && window->GetRenderDevice()->IsHardware();
  // Two separate lookups use the same name: the resource "spin" has to be a storyboard template
  // and the named object "spin" a rotate transform. If either is something else, no frame is run
  // and the strip stays empty.
  Ref<Object> found = Adopt(root->FindResourceObject("spin"));
  auto* tmpl = dynamic_cast<StoryboardTemplate*>(found.Get());
  Ref<DependencyObject> named = Adopt(root->DependencyObject::FindName("spin"));
  auto* rotate = dynamic_cast<QulRotateTransform*>(named.Get());
  if (tmpl && rotate) {
    DrawFrames(app);
    tmpl->Begin(root);
    std::vector<uint8_t> strip(static_cast<size_t>(kSpinFrames) * kSpinWidth * kSpinHeight * 4);
    bool complete = true;
    for (int i = 0; i < kSpinFrames; ++i) {
      // The first three ticks come at 0, 1/60 and 2/60 s however late they are; then real time.
      clock->Advance(i < 3 ? 20 : 3000);
      // The order matters: the tick moves the animation, the draw shows it, and only then do the
      // angle and the capture belong to the same moment.
      app->TickClocks();
      DrawFrames(app);
      out.angles[i] = rotate->GetAngle();
      const std::vector<uint8_t> frame = Capture(window.Get());
      if (frame.size() != static_cast<size_t>(kSpinWidth) * kSpinHeight * 4) {
        complete = false;
        break;
      }
      // A strip row is 4 x 120 = 480 pixels wide. Row 2 of frame 1 therefore starts at pixel 2 *
      // 480 + 120 = 1080.
      for (int32_t y = 0; y < kSpinHeight; ++y)
        std::memcpy(&strip[(static_cast<size_t>(y) * kSpinFrames * kSpinWidth + i * kSpinWidth) * 4],
                    &frame[static_cast<size_t>(y) * kSpinWidth * 4], static_cast<size_t>(kSpinWidth) * 4);
    }
    // A frame of the wrong size leaves the strip empty, while angles read up to then remain in the
    // result.
    if (complete) out.strip = std::move(strip);
    tmpl->ReleaseTarget(root);
  }
  Object::Dispose(window.Detach());
  return out;
}

}  // namespace uiwin
