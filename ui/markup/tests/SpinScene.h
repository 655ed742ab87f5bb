#pragma once
// The rotation key-frame animation of testdata/ui/keyframe-spin.xml (a bar turned about its centre by a
// RotateTransform that a DoubleAnimationUsingKeyFrame drives: linear to 90 degrees at 1 s,
// eased to 130 at 2 s), begun from its storyboard template and captured at the storyboard times 0,
// 1/60 s, 2/60 s and the end, side by side in one strip.

#include <cstdint>
#include <vector>

#include "platform/Clock.h"
#include "ui/window/Application.h"

namespace uiwin {

inline constexpr int32_t kSpinWidth = 120;
inline constexpr int32_t kSpinHeight = 90;
inline constexpr int kSpinFrames = 4;

struct SpinCapture {
  std::vector<uint8_t> strip;  // kSpinFrames x kSpinWidth by kSpinHeight, premultiplied BGRA rows
  double angles[kSpinFrames] = {};
  bool hardware = false;  // drawn on the GL ES device
};

// Opens a window of `app` (its device from the render thread's factory), loads the screen ("Box" must
// name a panel that lays its children over each other, as the fixture's OverlayPanel), runs the four frames on `clock` and captures each; an empty strip when a
// step failed.
SpinCapture CaptureSpin(PubQuillon::Application* app, plat::ManualClock* clock);

}  // namespace uiwin
