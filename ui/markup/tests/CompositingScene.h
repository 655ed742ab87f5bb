#pragma once
// The compositing screen of the tests (testdata/ui/compositing-scene.xml): a tiled background, a
// nine-block frame, a cross-fade between a nine-block and a tiled element, and a tiled element masked
// by a round alpha mask, in a 240x160 window; drawn at several fade progress values against one golden
// picture each.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "ui/display/FadeInOut.h"
#include "ui/markup/MarkupFile.h"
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

// Loads the screen into the window and captures it at each progress value (empty on failure).
inline std::vector<std::vector<uint8_t>> CaptureCompositingScene(Application* app, Window* window,
                                                                 std::string* error) {
  std::vector<std::vector<uint8_t>> frames;
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (!loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("compositing-scene.xml")), &root)) {
    *error = loader.GetError();
    return frames;
  }
  window->SetContent(root, 1);
  root->Release();  // the window holds it
  Element* found = nullptr;
  root->FindName("fade", &found);
  Ref<Element> held = Adopt(found);
  auto* fade = dynamic_cast<FadeInOut*>(found);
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

}  // namespace uiwin
