#pragma once
// The display-scale screen of the scale tests: a nine-block button skin (a 1x picture and its 2x
// stand-in, made by rule) with a label on it and a line of text below in the default face, on a dark
// ground, kScaleScreenWidth x kScaleScreenHeight logical units. At a display scale of 2 the window has
// twice the pixels each way and shows the 2x skin and text laid out at twice the pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/window/Application.h"

namespace uiwin {

using namespace PubQuillon;

inline constexpr int32_t kScaleScreenWidth = 160;
inline constexpr int32_t kScaleScreenHeight = 90;

// The skin at 1x: 12 x 12, a 4-pixel dark blue border round a mid blue centre. At 2x: 24 x 24 with an
// 8-pixel border and a one-pixel pale line on the border's second row, a detail the 1x picture cannot
// hold. Premultiplied BGRA rows.
std::vector<uint8_t> ScaleSkinPixels(int32_t scale);
// Writes "skin-button.png" and "skin-button@2x.png" into `folder`.
bool WriteScaleSkins(const std::string& folder);

// Loads the screen (its markup file in `folder`, beside the skins) into a new window of `app` sized to
// the screen's logical size at the application's display scale, draws it and captures it. Empty when
// no window could be made; `width` and `height` get the capture's size in pixels.
std::vector<uint8_t> DrawScaleScreen(Application* app, const std::string& folder, int32_t* width,
                                     int32_t* height, bool* hardware = nullptr);

}  // namespace uiwin
