#pragma once
// The compositing screen of the tests (testdata/ui/compositing-scene.xml): a tiled background, a
// nine-block frame, a cross-fade between a nine-block and a tiled element, and a tiled element masked
// by a round alpha mask, in a 240x160 window; drawn at several fade progress values against one golden
// picture each. Its animated twin (testdata/ui/compositing-animated.xml) runs one storyboard over the
// same elements: the fade from the first source to the second, the mask's opacity from 0.2 to 1 and
// the frame turned to 30 degrees about its centre, all in one second, captured at four storyboard times
// side by side in one strip.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Text.h"
#include "ui/display/FadeInOut.h"
#include "ui/display/MultiplyAlpha.h"
#include "ui/markup/MarkupFile.h"
#include "ui/markup/Storyboard.h"
#include "ui/markup/Transforms.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {

inline constexpr int32_t kCompositingWidth = 240;
inline constexpr int32_t kCompositingHeight = 160;
inline constexpr double kFadeProgress[] = {0.0, 0.25, 0.5, 1.0};

// "compositing-scene-25.png" for 0.25.
inline std::string CompositingGoldenName(double progress) {
  char name[64];
  std::snprintf(name, sizeof(name), "compositing-scene-%d.png", static_cast<int>(progress * 100 + 0.5));
  return name;
}

// Loads a test screen into the window (which holds it) and returns its root; null with the loader's
// error on failure.
inline Element* ShowTestScreen(Window* window, const char* file, std::string* error) {
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (!loader.LoadElementFile(plat::Utf8ToWide(TestDataPath(file)), &root)) {
    *error = loader.GetError();
    return nullptr;
  }
  window->SetContent(root, 1);
  root->Release();  // the window holds it
  return root;
}

// The named element of the root's scope and a reference that keeps it.
inline Element* FindNamed(Element* root, const char* name, Ref<Element>* held) {
  Element* found = nullptr;
  root->FindName(name, &found);
  *held = Adopt(found);
  return found;
}

// Loads the screen into the window and captures it at each progress value (empty on failure).
inline std::vector<std::vector<uint8_t>> CaptureCompositingScene(Application* app, Window* window,
                                                                 std::string* error) {
  std::vector<std::vector<uint8_t>> frames;
  Element* root = ShowTestScreen(window, "compositing-scene.xml", error);
  if (!root) return frames;
  Ref<Element> held;
  auto* fade = dynamic_cast<FadeInOut*>(FindNamed(root, "fade", &held));
  if (!fade) {
    *error = "no fade element";
    return frames;
  }
  for (double progress : kFadeProgress) {
    fade->SetTransparence(progress);
    DrawFrames(app);
    frames.push_back(Capture(window));
  }
  return frames;
}

// The animated screen: the storyboard times of its four frames are 0, 1/60 s and 2/60 s (the first
// ticks come a 60th of a second apart however late they are) and the end.
inline constexpr int kAnimatedFrames = 4;
inline constexpr uint64_t kAnimatedAdvanceMs[kAnimatedFrames] = {20, 20, 20, 3000};  // before each tick

struct AnimatedCapture {
  std::vector<uint8_t> strip;  // kAnimatedFrames x kCompositingWidth by kCompositingHeight, BGRA rows
  double transparence[kAnimatedFrames] = {};
  double opacity[kAnimatedFrames] = {};
  double angle[kAnimatedFrames] = {};  // the frame's turn in degrees
};

// Loads the animated screen into the window, begins its storyboard and captures the frames on `clock`
// (an empty strip on failure).
inline AnimatedCapture CaptureAnimatedCompositing(Application* app, Window* window, plat::ManualClock* clock,
                                                  std::string* error) {
  AnimatedCapture out;
  Element* root = ShowTestScreen(window, "compositing-animated.xml", error);
  if (!root) return out;
  Ref<Object> found = Adopt(root->FindResourceObject("blend"));
  auto* tmpl = dynamic_cast<StoryboardTemplate*>(found.Get());
  Ref<Element> fadeHeld, maskHeld;
  auto* fade = dynamic_cast<FadeInOut*>(FindNamed(root, "fade", &fadeHeld));
  auto* mask = dynamic_cast<MultiplyAlpha*>(FindNamed(root, "mask", &maskHeld));
  Ref<DependencyObject> named = Adopt(root->DependencyObject::FindName("spin"));
  auto* spin = dynamic_cast<QulRotateTransform*>(named.Get());
  if (!tmpl || !fade || !mask || !spin) {
    *error = "no storyboard, fade, mask or turn";
    return out;
  }
  DrawFrames(app);
  tmpl->Begin(root);
  const size_t frameBytes = static_cast<size_t>(kCompositingWidth) * kCompositingHeight * 4;
  std::vector<uint8_t> strip(kAnimatedFrames * frameBytes);
  for (int frame = 0; frame < kAnimatedFrames; ++frame) {
    clock->Advance(kAnimatedAdvanceMs[frame]);
    app->TickClocks();
    DrawFrames(app);
    out.transparence[frame] = fade->GetTransparence();
    out.opacity[frame] = mask->GetOpacity();
    out.angle[frame] = spin->GetAngle();
    const std::vector<uint8_t> pixels = Capture(window);
    if (pixels.size() != frameBytes) {
      *error = "capture failed";
      tmpl->ReleaseTarget(root);
      return out;
    }
    for (int32_t y = 0; y < kCompositingHeight; ++y)
      std::memcpy(&strip[(static_cast<size_t>(y) * kAnimatedFrames * kCompositingWidth +
                          static_cast<size_t>(frame) * kCompositingWidth) *
                         4],
                  &pixels[static_cast<size_t>(y) * kCompositingWidth * 4],
                  static_cast<size_t>(kCompositingWidth) * 4);
  }
  tmpl->ReleaseTarget(root);
  out.strip = std::move(strip);
  return out;
}

}  // namespace uiwin
