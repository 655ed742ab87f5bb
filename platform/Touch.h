#pragma once
// Touch, system gestures and tablet messages of native windows.
//
// A window registered for touch receives WM_TOUCH for finger input: wParam's low word is the number of
// touch records, lParam a touch-input handle whose records GetTouchInputInfo copies out and
// CloseTouchInputHandle frees. A window that is not registered gets the system's own gesture
// recognition instead: WM_GESTURE with a gesture-info handle (GetGestureInfo, CloseGestureInfoHandle).
// Records carry screen positions in hundredths of a pixel. The window systems (SDL finger and
// multigesture events, the headless system's injected touch) open the handles; any thread may read and
// close them.

#include <cstdint>

#include "platform/MessageQueue.h"

namespace plat {

class NativeWindow;

inline constexpr uint32_t WM_GESTURE = 0x0119;
inline constexpr uint32_t WM_TOUCH = 0x0240;
inline constexpr uint32_t WM_TABLET_FLICK = 0x02CB;
inline constexpr uint32_t WM_TABLET_QUERYSYSTEMGESTURESTATUS = 0x02CC;

// Touch record flags.
inline constexpr uint32_t TOUCHEVENTF_MOVE = 0x0001;
inline constexpr uint32_t TOUCHEVENTF_DOWN = 0x0002;
inline constexpr uint32_t TOUCHEVENTF_UP = 0x0004;
inline constexpr uint32_t TOUCHEVENTF_PRIMARY = 0x0010;

// Gesture ids of WM_GESTURE and the flags of its info.
inline constexpr uint32_t GID_BEGIN = 1;
inline constexpr uint32_t GID_END = 2;
inline constexpr uint32_t GID_ZOOM = 3;
inline constexpr uint32_t GID_PAN = 4;
inline constexpr uint32_t GID_ROTATE = 5;
inline constexpr uint32_t GF_BEGIN = 0x1;
inline constexpr uint32_t GF_END = 0x4;

// The answer of a window that wants neither press-and-hold nor flicks from the system.
inline constexpr int64_t kTabletDisablePressAndHoldAndFlicks = 0x10001;

struct TOUCHINPUT {
  int32_t x = 0;  // hundredths of a screen pixel
  int32_t y = 0;
  void* hSource = nullptr;
  uint32_t dwID = 0;
  uint32_t dwFlags = 0;
  uint32_t dwMask = 0;
  uint32_t dwTime = 0;  // milliseconds
  uint64_t dwExtraInfo = 0;
  uint32_t cxContact = 0;
  uint32_t cyContact = 0;
};
static_assert(sizeof(TOUCHINPUT) == 48);

struct POINTS {
  int16_t x = 0;
  int16_t y = 0;
};

struct GESTUREINFO {
  uint32_t cbSize = sizeof(GESTUREINFO);
  uint32_t dwFlags = 0;
  uint32_t dwID = 0;
  HWND hwndTarget = nullptr;
  POINTS ptsLocation;  // screen pixels
  uint32_t dwInstanceID = 0;
  uint32_t dwSequenceID = 0;
  uint64_t ullArguments = 0;  // zoom: the distance between the fingers; rotate: the encoded angle
  uint32_t cbExtraArgs = 0;
};
static_assert(sizeof(GESTUREINFO) == 56);

// The rotation argument of GID_ROTATE for an angle in radians (and back).
uint64_t RotateAngleToArgument(double radians);
double RotateArgumentToAngle(uint64_t argument);

struct HTOUCHINPUT__;
using HTOUCHINPUT = HTOUCHINPUT__*;
struct HGESTUREINFO__;
using HGESTUREINFO = HGESTUREINFO__*;

// Window systems: a handle over copies of `count` records (null for none) or of one gesture.
HTOUCHINPUT OpenTouchInput(const TOUCHINPUT* records, uint32_t count);
HGESTUREINFO OpenGestureInfo(const GESTUREINFO& info);

// Copies min(count, the handle's records) records of `recordSize` bytes (which must be 48); false for a
// closed or unknown handle, a null array or another size.
bool GetTouchInputInfo(HTOUCHINPUT handle, uint32_t count, TOUCHINPUT* records, int32_t recordSize);
bool CloseTouchInputHandle(HTOUCHINPUT handle);
// False for a closed or unknown handle or an info whose cbSize is not 56.
bool GetGestureInfo(HGESTUREINFO handle, GESTUREINFO* info);
bool CloseGestureInfoHandle(HGESTUREINFO handle);
// Handles opened and not yet closed (tests check that every message's handle was closed).
size_t GetOpenTouchHandleCount();

// Registers a window for WM_TOUCH. A desktop window's handle (NativeWindow::GetHandle) registers the
// window itself. A handle whose parent is a desktop window's handle is a touch child: it covers the
// parent's client area, so the parent's pointer, touch, gesture and paint messages go to the child's
// queue (posted, the child's thread handles them) instead of the parent's procedure, and the parent
// counts as registered. UnregisterTouchWindow undoes either. False for other handles.
bool RegisterTouchWindow(HWND hwnd, uint32_t flags);
bool UnregisterTouchWindow(HWND hwnd);

}  // namespace plat
