#include "ui/window/RenderDevice.h"

#include <cmath>

#include "platform/NativeWindow.h"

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

void RenderThread::UpdateMonitorInfo(bool forceOne) {
  MonitorInfo info;
  int32_t w = 0, h = 0;
  plat::GetWindowSystem().GetScreenSize(&w, &h);
  MonitorEdidInfo(w, h, &info);
  ApplyMonitorInfo(info, forceOne);
}

void RenderThread::ApplyMonitorInfo(const MonitorInfo& m, bool forceOne) {
  if ((m.flags & kMonitorRectValid) == kMonitorRectValid) {
    displayWidth_ = m.monitorWidth;
    displayHeight_ = m.monitorHeight;
  }
  double sx = 1.0, sy = 1.0;
  constexpr double kMmPerUnit = 0.26458333333333334;  // 25.4 / 96
  const uint32_t sizeAndRect = kMonitorSizeValid | kMonitorRectValid;
  if (!forceOne && (m.flags & sizeAndRect) == sizeAndRect) {
    double wmm = m.widthMm, hmm = m.heightMm;
    sx = kMmPerUnit * displayWidth_ / wmm;
    sy = kMmPerUnit * displayHeight_ / hmm;
    if ((m.flags & kMonitorTimingValid) == kMonitorTimingValid) {
      if (m.imageWidthMm < wmm + 10 && m.imageHeightMm < hmm + 10 && m.imageWidthMm > 0.9 * wmm &&
          m.imageHeightMm > 0.9 * hmm) {
        wmm = m.imageWidthMm;
        hmm = m.imageHeightMm;
        sx = kMmPerUnit * displayWidth_ / wmm;
        sy = kMmPerUnit * displayHeight_ / hmm;
      }
      if (displayWidth_ == m.nativeWidth && displayHeight_ == m.nativeHeight && sx >= 0.9 && sx <= 1.1 &&
          sy >= 0.9 && sy <= 1.1) {
        sx = sy = 1.0;
      } else {
        const double c = m.nativeWidth * hmm, d = m.nativeHeight * wmm;
        if (c > d)
          sy *= c / d;
        else if (c > 0)
          sx *= d / c;
      }
    }
  }
  if (sx != scaleX_ || sy != scaleY_) {
    scaleX_ = sx;
    scaleY_ = sy;
  }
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
