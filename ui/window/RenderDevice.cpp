/*
 * Keeps the default drawing device, the display size and scale, and the timing of frames.
 * CreateDevice makes the device, reads the monitor and starts listening for device loss, after
 * which each notice runs OnDeviceLostNotify again. In the frame cycle UpdateFrameTimer arms a
 * one-shot timer, WaitForFrame waits for it and then for the GPU, and IssueFrameQuery leaves the
 * mark that the next GPU wait looks for. Both timers set the same event, so each wait resets it
 * when it ends.
 */
#include "ui/window/RenderDevice.h"

#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "platform/MultimediaTimer.h"
#include "platform/NativeWindow.h"

namespace PubQuillon {

RenderThread::RenderThread() = default;

RenderThread::~RenderThread() {
  StopTimers();
  // The listener and use token must go before the device reference, as the service comes from that
  // device.
  StopListening();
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
  UpdateMonitorInfo(forceUnitScale_, monitorEventTarget_);  // the size the device is made for
  OnDeviceLostNotify();
  return device_ ? 1 : 0;
}

void RenderThread::OnDeviceLostNotice(void* self) {
  static_cast<RenderThread*>(self)->OnDeviceLostNotify();
}

void RenderThread::StopListening() {
  if (!listened_) return;
  listened_->RemoveListener(this, &RenderThread::OnDeviceLostNotice);
  if (useToken_) listened_->EndUse(&useToken_);
  listened_ = nullptr;
}

void RenderThread::OnDeviceLostNotify() {
  IDeviceLost* service = device_ ? device_->GetDeviceLost() : nullptr;
  // A notice can find another service than the one registered with; the old listener and token are
  // given back first.
  if (service != listened_) StopListening();
  if (!service) return;
  listened_ = service;
  int32_t lost = 0;
  service->IsLost(&lost);
  service->AddListener(this, &RenderThread::OnDeviceLostNotice);  // once only
  if (lost) {
    // With the flag cleared, WaitForGpuIdle returns at once instead of polling a query of the lost
    // device.
    frameQueryIssued_ = false;
    UpdateMonitorInfo(forceUnitScale_, monitorEventTarget_);
    // Built after the monitor read so that the back buffer takes the new display size; the
    // multisampling settings are carried over from the previous parameters.
    presentParameters_ = BuildPresentParameters(refreshHz_, presentParameters_.multisampleType,
                                                presentParameters_.multisampleQuality);
    if (useToken_) service->EndUse(&useToken_);
    return;
  }
  if (!useToken_) service->BeginUse(&useToken_);
  const int32_t w = displayWidth_, h = displayHeight_;
  UpdateMonitorInfo(forceUnitScale_, monitorEventTarget_);
  if (w != displayWidth_ || h != displayHeight_) service->NotifyLost();
}

int32_t RenderThread::FramePeriodForRefresh(int32_t hz) {
  if (hz <= 1 || hz > 1000) hz = 60;
  // 60 Hz gives 16.67 - 0.6 = 16.07, so 16; 144 Hz gives 6, and 1000 Hz gives 0, which
  // NextFrameDelay raises to at least 1.
  return static_cast<int32_t>(1000.0 / hz - 0.6);
}

void RenderThread::SetRefreshRate(int32_t hz) {
  refreshHz_ = hz;
  framePeriodMs_ = FramePeriodForRefresh(hz);
}

void RenderThread::SetDevice(IRenderDevice* device) {
  if (device != device_) StopListening();  // the old device's service may go with it
  ReplaceRef(device_, device);
}

void RenderThread::UpdateMonitorInfo(bool forceOne, EventManager* raiseOn) {
  forceUnitScale_ = forceOne;
  monitorEventTarget_ = raiseOn;
  MonitorInfo info;
  int32_t w = 0, h = 0;
  plat::GetWindowSystem().GetScreenSize(&w, &h);
  MonitorEdidInfo(w, h, &info);
  if (raiseOn) {
    auto args = Make<QueryMonitorInfoEventArgs>(raiseOn, info);
    raiseOn->RaiseEvent(args.Get());
    info = args->GetInfo();
  }
  ApplyMonitorInfo(info, forceOne);
  // The desktop's own scale of the monitor wins over the one the physical size gives.
  auto nominal = [](double dpi) { return std::fabs(dpi - 96.0) <= 9.6; };
  // One axis more than 9.6 away from 96 is enough: 144 by 144 gives 1.5 on both axes, while 100 by
  // 100 leaves the scale from the physical size.
  if (!forceOne && monitorDpiX_ > 0 && monitorDpiY_ > 0 && !(nominal(monitorDpiX_) && nominal(monitorDpiY_)))
    UpdateScaleFromDpi(monitorDpiX_, monitorDpiY_, false);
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
    // 3840 pixels over 600 mm give 1016 / 600, about 1.69.
    sx = kMmPerUnit * displayWidth_ / wmm;
    sy = kMmPerUnit * displayHeight_ / hmm;
    if ((m.flags & kMonitorTimingValid) == kMonitorTimingValid) {
      // The timing's image size is taken only when close to the physical size: less than 10 mm
      // larger and more than 90% of it, on both axes.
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
        // c / d is the native horizontal pixel density over the vertical one. The factor raises
        // the axis of lower density, so at native resolution both scales become equal: 3840 x 2160
        // on 600 x 340 mm turns 1.693 and 1.681 into 1.693 twice.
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
    // Written as !(dpi > 0) so that NaN gives 1.0 as well as zero and negative values. 100 also
    // gives 1.0, 120 gives 1.25.
    if (forceOne || !(dpi > 0) || std::fabs(dpi - 96.0) <= 9.6) return 1.0;
    return dpi / 96.0;
  };
  scaleX_ = factor(dpiX);
  scaleY_ = factor(dpiY);
}

// ---- Present parameters and frame pacing ----

RenderThread::PresentParameters RenderThread::BuildPresentParameters(int32_t refreshHz,
                                                                     int32_t multisampleType,
                                                                     int32_t multisampleQuality) {
  SetRefreshRate(refreshHz);
  PresentParameters p;
  p.backBufferWidth = displayWidth_;
  p.backBufferHeight = displayHeight_;
  p.multisampleType = multisampleType;
  p.multisampleQuality = multisampleQuality;
  return p;
}

namespace {
uint32_t MinimumPeriod() {
  plat::TIMECAPS caps;
  // 0 stands for a failed query; callers then leave the timer resolution alone.
  return plat::timeGetDevCaps(&caps, sizeof(caps)) == plat::TIMERR_NOERROR ? caps.wPeriodMin : 0;
}
}  // namespace

bool RenderThread::Paced() const {
  return device_ && device_->IsHardware() && device_->GetGraphics();
}

bool RenderThread::Draws() const {
  return device_ && device_->GetGraphics();
}

void RenderThread::KillTimer(uint32_t* id) {
  // The id doubles as the record that the resolution was raised, so a second call must not lower
  // it again.
  if (!*id) return;
  plat::timeKillEvent(*id);
  *id = 0;
  if (const uint32_t period = MinimumPeriod()) plat::timeEndPeriod(period);
}

void RenderThread::StopTimers() {
  KillTimer(&frameTimer_);
  KillTimer(&gpuWaitTimer_);
}

void RenderThread::UpdateFrameTimer() {
  if (frameDelay_ == -1) {
    KillTimer(&frameTimer_);
    return;
  }
  // An armed timer is left running; rearming at every pass would keep pushing the frame back.
  if (frameTimer_ || !Draws()) return;
  const uint32_t period = MinimumPeriod();
  if (period) plat::timeBeginPeriod(period);
  const uint32_t delay = std::max<uint32_t>(1, NextFrameDelay());
  armedFrameDelayMs_ = delay;
  frameTimer_ = plat::timeSetEvent(delay, 0, nullptr, 0, plat::TIME_ONESHOT | plat::TIME_CALLBACK_EVENT_SET,
                                   &frameEvent_);
  if (!frameTimer_ && period) plat::timeEndPeriod(period);
}

uint32_t RenderThread::NextFrameDelay() {
  // Frames keep the refresh's phase: each one falls due whole refresh periods after the one before,
  // whatever the drawing in between took, so that they come every 16.7 ms at 60 Hz and not every
  // period plus the frame's own time. A slow frame skips to the next period; after a pause of more
  // than a second, or for the first frame, the phase starts anew.
  const int32_t hz = refreshHz_ <= 1 || refreshHz_ > 1000 ? 60 : refreshHz_;
  const double frame = frameDelay_ > 0 ? frameDelay_ : 1000.0 / hz;
  const auto now = static_cast<double>(plat::CurrentClock().NowMs());
  // At 60 Hz with the last due time 1000: at 1005 the next is 1016.67, a delay of 11; at 1030 that
  // time has passed, one period is added, and 1033.33 gives 3.
  double due = nextFrameDueMs_ + frame;
  if (nextFrameDueMs_ <= 0 || now - nextFrameDueMs_ > 1000) {
    due = now + (frameDelay_ > 0 ? frameDelay_ : framePeriodMs_);
  } else if (due < now + 1) {
    due += std::ceil((now + 1 - due) / frame) * frame;
  }
  nextFrameDueMs_ = due;
  return static_cast<uint32_t>(std::max(1.0, std::floor(due - now)));
}

void RenderThread::WaitForFrame() {
  if (frameDelay_ == -1 || !frameTimer_) return;
  if (!frameEvent_.IsSignalled()) frameEvent_.Wait(1000);
  frameEvent_.Reset();
  // Also clears the id, without which UpdateFrameTimer would not arm a timer for the next frame.
  KillTimer(&frameTimer_);
  if (!Paced()) return;
  WaitForGpuIdle();
}

void RenderThread::WaitForGpuIdle() {
  plat::GraphicsDevice* g = device_ ? device_->GetGraphics() : nullptr;
  if (!g || !frameQueryIssued_) return;
  for (int round = 0; round < 250; ++round) {
    if (g->IsFrameDone()) break;
    if (!gpuWaitTimer_) {
      const uint32_t period = MinimumPeriod();
      if (period) plat::timeBeginPeriod(period);
      gpuWaitTimer_ = plat::timeSetEvent(1, 0, nullptr, 0,
                                         plat::TIME_PERIODIC | plat::TIME_CALLBACK_EVENT_SET, &frameEvent_);
      // Without ticks each wait could last its full 1000 ms, so polling ends here.
      if (!gpuWaitTimer_) {
        if (period) plat::timeEndPeriod(period);
        break;
      }
    }
    frameEvent_.Wait(1000);
  }
  KillTimer(&gpuWaitTimer_);
  frameEvent_.Reset();  // a tick of the stopped wait timer must not end the next frame's wait early
  frameQueryIssued_ = false;
}

void RenderThread::IssueFrameQuery() {
  plat::GraphicsDevice* g = device_ ? device_->GetGraphics() : nullptr;
  if (!g || !Paced() || g->IsLost()) return;
  g->IssueFrameQuery();
  frameQueryIssued_ = true;
}

}  // namespace PubQuillon
