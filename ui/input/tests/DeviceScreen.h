#pragma once
// Screens of testdata/ui drawn in real windows by the device tests.

#include <cstdint>
#include <vector>

#include "ui/window/Application.h"
#include "ui/window/RenderDevice.h"

namespace uiwin {

using namespace PubQuillon;

// A screen of testdata/ui drawn on one device; empty when no window could be made. `hardware` tells
// whether the window's device was the GL ES one; `prepare` sees the loaded root before drawing.
std::vector<uint8_t> DrawScreen(Application* app, bool* hardware, const char* file, int32_t width,
                                int32_t height, void (*prepare)(Element*) = nullptr);

// The same drawn by an application of its own on the given device.
std::vector<uint8_t> DrawScreenOn(RenderThread::DeviceFactory factory, bool* hardware, const char* file,
                                  int32_t width, int32_t height, void (*prepare)(Element*));

}  // namespace uiwin
