#include "ui/window/RenderDevice.h"

#include <cmath>

namespace PubQuillon {

RenderThread::RenderThread() = default;

RenderThread::~RenderThread() {
  ReleaseRef(device_);
}

namespace {
RenderThread::DeviceFactory g_deviceFactory = nullptr;
}

void RenderThread::SetDeviceFactory(DeviceFactory factory) {
  g_deviceFactory = factory;
}

int32_t RenderThread::CreateDevice() {
  if (!device_ && g_deviceFactory) device_ = g_deviceFactory();
  if (!device_) device_ = new NullRenderDevice;
  return device_ ? 1 : 0;
}

int32_t RenderThread::FramePeriodForRefresh(int32_t hz) {
  if (hz <= 1 || hz > 1000) hz = 60;
  return static_cast<int32_t>(1000.0 / hz - 0.6);
}

void RenderThread::SetRefreshRate(int32_t hz) {
  framePeriodMs_ = FramePeriodForRefresh(hz);
}

void RenderThread::SetDevice(IRenderDevice* device) {
  ReplaceRef(device_, device);
}

void RenderThread::UpdateScaleFromDpi(double dpiX, double dpiY, bool forceOne) {
  auto factor = [forceOne](double dpi) {
    if (forceOne || !(dpi > 0) || std::fabs(dpi - 96.0) <= 9.6) return 1.0;
    return dpi / 96.0;
  };
  scaleX_ = factor(dpiX);
  scaleY_ = factor(dpiY);
}

}  // namespace PubQuillon
