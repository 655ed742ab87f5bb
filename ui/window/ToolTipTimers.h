#pragma once
// The process-wide tool-tip manager and its three thread timers: the show delay, the auto-hide after
// the tip has been up for a while, and the hide itself. The callbacks run on the UI thread.

#include <cstdint>

#include "platform/MessageQueue.h"

namespace PubQuillon {

class ToolTips;

inline constexpr uint32_t kToolTipAutoHideMs = 5000;

// The manager whose tip is shown or about to be (one reference held; null clears it).
void SetCurrentToolTips(ToolTips* manager);
ToolTips* GetCurrentToolTips();

// Timer ids, 0 when the timer is not running.
plat::UINT_PTR GetToolTipShowTimer();
plat::UINT_PTR GetToolTipAutoHideTimer();
// Starts the show delay (a delay of 0 shows at once) and the auto-hide timer; kills both.
void StartToolTipShowTimer(uint32_t delayMs);
void StartToolTipAutoHideTimer();
void KillToolTipTimers();

// The show delay has passed (also called directly when there is no delay).
void ToolTipShowTimerProc(plat::HWND hwnd, plat::UINT message, plat::UINT_PTR id, uint32_t tickCount);
// The tip has been up long enough.
void ToolTipAutoHideTimerProc(plat::HWND hwnd, plat::UINT message, plat::UINT_PTR id, uint32_t tickCount);
// Called by the manager's HideTip: hides and lets go of the popup.
void ToolTipHideTimerProc(plat::HWND hwnd, plat::UINT message, plat::UINT_PTR id, uint32_t tickCount);

}  // namespace PubQuillon
