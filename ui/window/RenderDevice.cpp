#include "ui/window/RenderDevice.h"

#include <cmath>

namespace PubQuillon {

RenderThread::RenderThread() = default;

RenderThread::~RenderThread() {
  ReleaseRef(device_);
}

int32_t RenderThread::CreateDevice() {
  if (!device_) device_ = new NullRenderDevice;
  return device_ ? 1 : 0;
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
