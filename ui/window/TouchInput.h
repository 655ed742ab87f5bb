#pragma once
// Touch input of framework windows: the touch batches a window's WM_TOUCH is read into and forwarded
// with to the application's message window, the process-wide primary contact, and the messages of the
// forwarding. The window's own touch operations (ProcessForwardedTouch, the system gestures) are
// Window's; the touch child windows and the second UI-message thread are the application's.

#include <cstdint>

#include "platform/Touch.h"
#include "ui/window/Application.h"

namespace PubQuillon {

// Messages of the application's message windows.
inline constexpr uint32_t kMessageForwardedTouch = kMessageUser + 8;      // Window*, touch batch
inline constexpr uint32_t kMessageTouchChildPaint = kMessageUser + 50;    // parent handle, RECT copy
inline constexpr uint32_t kMessageEndSecondThread = kMessageUser + 51;    // never dispatched
inline constexpr uint32_t kMessageCreateTouchWindow = kMessageUser + 52;  // parent handle, extended style
inline constexpr uint32_t kMessageForwardedGesture = kMessageUser + 100;  // Window*, touch batch

// A record flag that counts as a move in forwarded gesture batches.
inline constexpr uint32_t kGestureRecordMove = 0x1000;

// A touch batch: one C-heap block (freed with free by whoever consumes it) holding a 32-bit record
// count, padding to 8 bytes, then the records.
struct TouchBatchHeader {
  uint32_t count;
  uint32_t reserved;
};
// A zeroed batch for `count` records; null for 0 or when memory runs out.
void* AllocateTouchBatch(uint32_t count);
uint32_t TouchBatchCount(const void* batch);
plat::TOUCHINPUT* TouchBatchRecords(void* batch);
const plat::TOUCHINPUT* TouchBatchRecords(const void* batch);

// Reads the records of a WM_TOUCH (count in the low word of wParam, the handle in lParam) into a batch:
// null when there are none or none moves, presses or releases. A record flagged primary with another
// contact id makes that contact the primary one; then presses of lower contact ids are dropped, and
// every other contact that holds a capture gets a release at the new primary record's place and time.
void* ReadTouchInput(uint64_t wParam, int64_t lParam);

// The primary touch contact (-1: none), process-wide, UI thread.
int32_t GetPrimaryTouchContact();
// A released pointer that is the primary contact is forgotten.
void ForgetPrimaryTouchContact(int32_t pointerId);
// Back to the start values: no touch seen, no primary contact, no system gesture sequence (a new
// application).
void ResetTouchInputState();

// The handle of the application's UI-thread message window, for other threads (null when the
// application's loop is not the platform's).
plat::HWND GetApplicationMessageHwnd();
void SetApplicationMessageHwnd(plat::HWND hwnd);

// The window class of touch child windows and its procedure (second UI-message thread).
inline constexpr wchar_t kTouchWindowClass[] = L"_QUILLON_TOUCH_20130531";
bool RegisterTouchWindowClass();
plat::LRESULT TouchWindowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);

}  // namespace PubQuillon
