#include "ui/window/ToolTipTimers.h"

#include "ui/window/ToolTips.h"

namespace PubQuillon {
namespace {
ToolTips* g_current = nullptr;  // one reference
plat::UINT_PTR g_showTimer = 0;
plat::UINT_PTR g_autoHideTimer = 0;
}  // namespace

void SetCurrentToolTips(ToolTips* manager) {
  ReplaceRef(g_current, manager);
}

ToolTips* GetCurrentToolTips() {
  return g_current;
}

plat::UINT_PTR GetToolTipShowTimer() {
  return g_showTimer;
}

plat::UINT_PTR GetToolTipAutoHideTimer() {
  return g_autoHideTimer;
}

void StartToolTipShowTimer(uint32_t delayMs) {
  if (g_showTimer) plat::KillTimer(nullptr, g_showTimer);
  g_showTimer = 0;
  if (delayMs == 0) {
    ToolTipShowTimerProc(nullptr, 0, 0, 0);
    return;
  }
  g_showTimer = plat::SetTimer(nullptr, 0, delayMs, ToolTipShowTimerProc);
}

void StartToolTipAutoHideTimer() {
  if (g_autoHideTimer) plat::KillTimer(nullptr, g_autoHideTimer);
  g_autoHideTimer = plat::SetTimer(nullptr, 0, kToolTipAutoHideMs, ToolTipAutoHideTimerProc);
}

void KillToolTipTimers() {
  if (g_showTimer) plat::KillTimer(nullptr, g_showTimer);
  if (g_autoHideTimer) plat::KillTimer(nullptr, g_autoHideTimer);
  g_showTimer = 0;
  g_autoHideTimer = 0;
}

void ToolTipShowTimerProc(plat::HWND, plat::UINT, plat::UINT_PTR, uint32_t) {
  if (g_showTimer) plat::KillTimer(nullptr, g_showTimer);
  g_showTimer = 0;
  if (!g_current) return;
  // Showing may replace the current manager: hold this one through the call.
  Ref<ToolTips> hold(g_current);
  hold->ShowNow();
}

void ToolTipAutoHideTimerProc(plat::HWND, plat::UINT, plat::UINT_PTR, uint32_t) {
  if (!g_current) return;
  Ref<ToolTips> hold(g_current);
  hold->HideTip();
}

void ToolTipHideTimerProc(plat::HWND, plat::UINT, plat::UINT_PTR, uint32_t) {
  if (!g_current) return;
  Ref<ToolTips> hold(g_current);
  hold->HideNow();
}

}  // namespace PubQuillon
