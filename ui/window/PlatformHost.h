#pragma once
// The application's message host over the platform's per-thread message queue (platform/MessageQueue.h):
// a message-only window receives the posted messages and window timers, the one-shot frame timer runs
// on the multimedia timer thread and posts the frame message, and the window system's native events
// feed the queue as its message source (the loop blocks in the window system when nothing is queued,
// and a post from another thread wakes it). Made on the UI thread, which it belongs to.

#include <memory>

#include "platform/MessageQueue.h"
#include "ui/window/Application.h"

namespace PubQuillon {

class PlatformMessageHost final : public MessageWindowHost, public plat::MessageSource {
 public:
  PlatformMessageHost();
  ~PlatformMessageHost() override;
  PlatformMessageHost(const PlatformMessageHost&) = delete;
  PlatformMessageHost& operator=(const PlatformMessageHost&) = delete;

  bool GetMessage(LoopMessage* out) override;
  bool PeekMessage(LoopMessage* out) override;
  void DispatchMessage(const LoopMessage& message) override;
  void PostQuitMessage(int32_t code) override;
  void PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
  bool RemoveQueuedMessage(uint32_t message) override;
  bool HasQueuedMessage(uint32_t message) override;
  bool TakeQueuedMessage(uint32_t message, LoopMessage* out) override;
  void SetTimer(uint32_t id, uint32_t ms) override;
  void KillTimer(uint32_t id) override;
  uint32_t ArmFrameTimer(uint32_t ms) override;
  void KillFrameTimer(uint32_t id) override;

  // plat::MessageSource.
  void Pump(uint32_t waitMs) override;
  void Wake() override;

  plat::HWND GetWindow() const { return window_; }
  plat::HWND GetWindowHandle() const override { return window_; }
  // How often the loop found native events waiting (for tests of the idle loop).
  int32_t GetNativePumps() const { return nativePumps_; }
  void CountNativePump() { ++nativePumps_; }

 private:
  plat::HWND window_ = nullptr;
  int32_t nativePumps_ = 0;
};

std::unique_ptr<MessageWindowHost> CreatePlatformMessageHost();

}  // namespace PubQuillon
