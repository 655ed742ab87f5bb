#pragma once
// The render thread's state the window library reads: the default rendering device (made by the
// installed device factory, else a null device that draws nothing), the display scale factors, the
// display size and the frame period. The devices themselves are the rendering library's (ui/render).

#include <cstdint>

#include "platform/Sync.h"

#include "ui/core/EventArgs.h"
#include "ui/core/Object.h"
#include "ui/render/Device.h"
#include "ui/render/MonitorInfo.h"

namespace PubQuillon {

class EventManager;

// Raised on the application (0x70003) before the render thread reads the primary monitor's record;
// handlers may change the record.
inline constexpr EventId kEventQueryMonitorInfo = 0x70003;

class QueryMonitorInfoEventArgs : public EventArgs {
 public:
  QueryMonitorInfoEventArgs(EventManager* sender, const MonitorInfo& info)
      : EventArgs(kEventQueryMonitorInfo, sender), info_(info) {}
  MonitorInfo& GetInfo() { return info_; }

 private:
  MonitorInfo info_;
};

class RenderThread {
 public:
  RenderThread();
  ~RenderThread();
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;

  // Makes the default device with the installed factory (a null device without one); on a hardware
  // device the render thread then listens to its device-lost service and holds a use token.
  int32_t CreateDevice();
  // The listener step (also run once by CreateDevice): lost: the frame query is dropped, the present
  // parameters are rebuilt for the reset and the use token is given up; usable: a token is taken and
  // the monitor read again; a display that changed size loses the device once more, so that it is reset
  // with the new size.
  void OnDeviceLostNotify();
  // The factory CreateDevice uses (one reference for the caller); null restores the null device. The
  // program installs the rendering library's CreateRenderDevice; tests install the device they draw on.
  using DeviceFactory = IRenderDevice* (*)();
  static void SetDeviceFactory(DeviceFactory factory);
  IRenderDevice* GetDevice() const { return device_; }  // no reference added
  // The device's per-frame service (device-lost notices and recovery); 1 while the device is lost.
  int32_t ServiceDevice() { return device_ ? device_->Service() : 0; }
  // Replaces the device (no listening; CreateDevice sets up the application's device).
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
  // The dots per inch of the monitor the application's windows are on, as the window system reports
  // them (its display DPI or the desktop's scale setting); 0 for none. When they are not within 10% of
  // 96, UpdateMonitorInfo takes the scale factors from them instead of the physical size.
  void SetMonitorDpi(double dpiX, double dpiY) {
    monitorDpiX_ = dpiX;
    monitorDpiY_ = dpiY;
  }
  int32_t GetDisplayWidth() const { return displayWidth_; }
  int32_t GetDisplayHeight() const { return displayHeight_; }
  void SetDisplaySize(int32_t w, int32_t h) {
    displayWidth_ = w;
    displayHeight_ = h;
  }
  // Reads the primary monitor (the window system's screen size and the EDID of the first connected DRM
  // output), lets the handlers of `raiseOn` (the application) change the record, and refreshes the
  // display size and the scale factors from it.
  void UpdateMonitorInfo(bool forceOne = false, EventManager* raiseOn = nullptr);
  // The display size from the monitor rectangle; the scale factors from the physical size (device
  // pixels per 1/96 inch), 1.0 when forced, when the size is unknown, or when the monitor runs at its
  // native resolution within 10% of 96 per inch.
  void ApplyMonitorInfo(const MonitorInfo& info, bool forceOne);
  int32_t GetFrameDelay() const { return frameDelay_; }
  int32_t SetFrameDelay(int32_t d) {
    const int32_t old = frameDelay_;
    frameDelay_ = d;
    return old;
  }
  // Milliseconds of one frame: the refresh period minus 0.6 ms, rounded down (16 at 60 Hz).
  int32_t GetFramePeriodMs() const { return framePeriodMs_; }
  uint32_t GetArmedFrameDelayMs() const { return armedFrameDelayMs_; }  // the last frame timer's delay
  // A refresh rate of 0 or 1 (the hardware default) or one that is not plausible counts as 60 Hz.
  void SetRefreshRate(int32_t hz);
  static int32_t FramePeriodForRefresh(int32_t hz);

  // What the hardware device is made and reset with: the back buffer of the display size, one buffer,
  // the multisampling options, discarded swaps, windowed, presented at once. Also sets the frame period
  // from the refresh rate.
  struct PresentParameters {
    int32_t backBufferWidth = 0, backBufferHeight = 0;
    int32_t backBufferFormat = 21;  // A8R8G8B8
    int32_t backBufferCount = 1;
    int32_t multisampleType = 0, multisampleQuality = 0;
    int32_t swapEffect = 1;  // discard
    int32_t windowed = 1;
    int32_t autoDepthStencil = 0;
    int32_t depthStencilFormat = 80;  // D16
    uint32_t flags = 0;
    uint32_t presentationInterval = 0x80000000u;  // immediate
  };
  PresentParameters BuildPresentParameters(int32_t refreshHz, int32_t multisampleType,
                                           int32_t multisampleQuality);
  // The parameters the last loss prepared for the reset.
  const PresentParameters& GetPresentParameters() const { return presentParameters_; }

  // Frame pacing, on every device that draws (the null device of headless windows is not paced). The
  // frame pump calls UpdateFrameTimer at every pass: frame delay -1 stops the frame timer; otherwise,
  // when none is armed, a one-shot timer of the delay (of the frame period for 0) is armed that sets the
  // frame event. WaitForFrame, before drawing, waits for that event (at most 1000 ms; not at all when no
  // timer is armed, as nothing would set it) and stops the timer; on the hardware device it then waits
  // until the device finished the previous frame (WaitForGpuIdle: up to 250 rounds, woken every 1 ms).
  // IssueFrameQuery marks the end of a frame's drawing. Timer resolution is raised only while a timer
  // is armed.
  void UpdateFrameTimer();
  void WaitForFrame();
  void WaitForGpuIdle();
  void IssueFrameQuery();
  bool IsFrameQueryIssued() const { return frameQueryIssued_; }
  uint32_t GetFrameTimerId() const { return frameTimer_; }
  uint32_t GetGpuWaitTimerId() const { return gpuWaitTimer_; }
  // Stops both timers (application end).
  void StopTimers();

 private:
  IRenderDevice* device_ = nullptr;  // one reference
  double scaleX_ = 1.0, scaleY_ = 1.0;
  double monitorDpiX_ = 0, monitorDpiY_ = 0;
  int32_t displayWidth_ = 1920, displayHeight_ = 1080;
  int32_t frameDelay_ = 0;
  int32_t framePeriodMs_ = 16;
  bool Paced() const;  // the hardware device: frame queries and the wait for the GPU
  uint32_t NextFrameDelay();
  uint32_t armedFrameDelayMs_ = 0;
  double nextFrameDueMs_ = 0;  // when the frame timer last armed falls due (the injectable clock)
  bool Draws() const;          // a device with drawing: frames are paced by the frame timer
  void KillTimer(uint32_t* id);
  plat::Event frameEvent_{plat::EventReset::Auto};
  uint32_t frameTimer_ = 0;
  uint32_t gpuWaitTimer_ = 0;
  bool frameQueryIssued_ = false;
  // Device-lost listening: the use token on the device's service, and what the last monitor read and
  // the present parameters were made with.
  static void OnDeviceLostNotice(void* self);
  void StopListening();
  IDeviceLost* listened_ = nullptr;
  int64_t useToken_ = 0;
  bool forceUnitScale_ = false;
  EventManager* monitorEventTarget_ = nullptr;
  int32_t refreshHz_ = 60;
  PresentParameters presentParameters_;
};

}  // namespace PubQuillon
