#pragma once
// The least of the rendering devices that windows and elements need before the rendering library
// exists: the device interface windows hold (assigned, chosen and in-use device), a null device that
// draws nothing, and the render thread's display data (the default device, the display scale factors
// and the display size). The rendering library implements the interface with its GL ES and software
// devices and fills the render thread.

#include <cstdint>

#include "ui/core/Object.h"

namespace PubQuillon {

class IRenderDevice : public Object {
 public:
  // Whether the device is a hardware device (swap chains, device loss) or the software one.
  virtual int32_t IsHardware() const = 0;
  virtual int32_t IsLost() const = 0;
};

// Draws nothing and is never lost: the device of headless windows and of the tests.
class NullRenderDevice : public IRenderDevice {
 public:
  int32_t IsHardware() const override { return 0; }
  int32_t IsLost() const override { return 0; }
};

class RenderThread {
 public:
  RenderThread();
  ~RenderThread();
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;

  // Makes the default device (a null device until the rendering library provides one).
  int32_t CreateDevice();
  IRenderDevice* GetDevice() const { return device_; }  // no reference added
  void SetDevice(IRenderDevice* device);
  // Device pixels per logical unit; 1.0 when forced or the monitor is within 10% of 96 per inch.
  double GetScaleX() const { return scaleX_; }
  double GetScaleY() const { return scaleY_; }
  void SetScale(double sx, double sy) {
    scaleX_ = sx;
    scaleY_ = sy;
  }
  // Refreshes the scale factors from a monitor's dots per inch (option 2 forces 1.0).
  void UpdateScaleFromDpi(double dpiX, double dpiY, bool forceOne);
  int32_t GetDisplayWidth() const { return displayWidth_; }
  int32_t GetDisplayHeight() const { return displayHeight_; }
  void SetDisplaySize(int32_t w, int32_t h) {
    displayWidth_ = w;
    displayHeight_ = h;
  }
  void UpdateMonitorInfo() {}
  int32_t GetFrameDelay() const { return frameDelay_; }
  int32_t SetFrameDelay(int32_t d) {
    const int32_t old = frameDelay_;
    frameDelay_ = d;
    return old;
  }
  // Milliseconds of one display refresh.
  int32_t GetFramePeriodMs() const { return 16; }

 private:
  IRenderDevice* device_ = nullptr;  // one reference
  double scaleX_ = 1.0, scaleY_ = 1.0;
  int32_t displayWidth_ = 1920, displayHeight_ = 1080;
  int32_t frameDelay_ = 0;
};

}  // namespace PubQuillon
