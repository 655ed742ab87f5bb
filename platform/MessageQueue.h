#pragma once
// Window handles, a message queue per thread, and window timers.
//
// What this offers:
// - Handles (HWND) with a window procedure, a user-data slot and an owning thread. A handle made with
//   parent HWND_MESSAGE is a message-only window; the window layer makes its desktop windows' handles
//   here too and keeps its own state beside them (SetWindowPlatformData).
// - A queue per thread, made on the thread's first use of it: PostMessageW / PostThreadMessageW from any
//   thread, SendMessageW (direct on the owning thread; from another thread it waits for the owner to run
//   the procedure, and handles messages sent to itself meanwhile), GetMessageW / PeekMessageW with the
//   handle and message-range filters, DispatchMessageW, PostQuitMessageW and GetMessageTime.
//   Retrieval order: sent messages first, then posted ones, then WM_QUIT, then due timers.
// - Window timers (SetTimer / KillTimer) on a deadline heap of the owning thread's queue; a due timer
//   comes out as one WM_TIMER when nothing is posted, and its next deadline counts from that moment.
// - A MessageSource hook, so that a thread whose outside events come from elsewhere (SDL) feeds them
//   into its queue and is woken by posts from other threads.
// Every wait and every deadline runs on plat::CurrentClock(), so tests drive timers with a ManualClock.
// Multimedia timers are in MultimediaTimer.h.

#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace plat {

struct HWND__;
using HWND = HWND__*;
using UINT = uint32_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;
using LONG_PTR = int64_t;
using UINT_PTR = uint64_t;

using WNDPROC = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Called by DispatchMessageW for a WM_TIMER of a timer made with a procedure: (hwnd, WM_TIMER, id, tick).
using TIMERPROC = void (*)(HWND hwnd, UINT message, UINT_PTR id, uint32_t tickCount);

struct POINT {
  int32_t x = 0;
  int32_t y = 0;
};

struct MSG {
  HWND hwnd = nullptr;  // null for a thread message
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;  // tick count when the message was posted (or the timer came due)
  POINT pt;           // always (0, 0): the window layer keeps the pointer position itself
};

// What WM_NCCREATE and WM_CREATE carry in lParam.
struct CREATESTRUCTW {
  void* lpCreateParams = nullptr;
  HWND hwndParent = nullptr;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  const wchar_t* lpszName = nullptr;
  const wchar_t* lpszClass = nullptr;
};

// Messages with the system's numbering.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// The parent that makes a message-only window.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));
// The handle filter of GetMessageW / PeekMessageW that takes thread messages only.
inline HWND const HWND_THREAD_ONLY = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// PeekMessageW flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Get/SetWindowLongPtrW slots.
constexpr int32_t GWLP_WNDPROC = -4;
constexpr int32_t GWLP_USERDATA = -21;

// The shortest window-timer period; shorter ones are raised to it.
constexpr UINT USER_TIMER_MINIMUM = 10;

// --- Window classes and handles --------------------------------------------------------------------

// Registers `className` with its default window procedure (process-wide). False when the name is taken
// or empty or the procedure is null.
bool RegisterClassW(const wchar_t* className, WNDPROC proc);
bool UnregisterClassW(const wchar_t* className);

// Makes a handle owned by the calling thread. The procedure is the registered class's, else
// DefWindowProcW. WM_NCCREATE (0 refuses) and WM_CREATE (-1 refuses) are sent with a CREATESTRUCTW;
// null when refused or when the class name is empty.
HWND CreateWindowExW(uint32_t exStyle, const wchar_t* className, const wchar_t* windowName, uint32_t style,
                     int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, void* menu,
                     void* instance, void* param);
// Only on the owning thread: sends WM_DESTROY and WM_NCDESTROY, kills the handle's timers and drops its
// queued messages; the handle is invalid afterwards (handles are never reused).
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
// The owning thread's id (0 for an invalid handle); `processId` gets this process's id.
uint32_t GetWindowThreadProcessId(HWND hwnd, uint32_t* processId = nullptr);
// GWLP_WNDPROC or GWLP_USERDATA; Set returns the previous value, 0 for a bad handle or slot.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int32_t index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int32_t index, LONG_PTR value);
HWND GetParent(HWND hwnd);  // null for top-level and message-only windows
std::wstring GetClassNameW(HWND hwnd);
std::wstring GetWindowTextW(HWND hwnd);
// The first live handle of this process with that class (and title, when given).
HWND FindWindowW(const wchar_t* className, const wchar_t* windowName);
// One pointer the window layer keeps with a handle (its desktop window); not touched here.
bool SetWindowPlatformData(HWND hwnd, void* data);
void* GetWindowPlatformData(HWND hwnd);

// WM_CLOSE destroys the window; everything else yields 0.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// --- Messages --------------------------------------------------------------------------------------

// Queues a message for the handle's thread; a null handle posts a thread message to the caller's own
// queue. False for an invalid handle or a thread that has ended.
bool PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// False when no thread with that id has a queue.
bool PostThreadMessageW(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the handle's procedure and returns its result: directly on the owning thread, else on the owning
// thread while the caller waits. 0 for an invalid handle, or when the window or its thread goes away
// before answering.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Waits for a message that passes the filters (`hwnd`: null takes all, HWND_THREAD_ONLY thread messages
// only, else that handle; `minMessage`..`maxMessage` both 0 takes all; WM_QUIT always passes). Returns 0
// for WM_QUIT, -1 for an invalid handle filter, else 1.
int32_t GetMessageW(MSG* msg, HWND hwnd, UINT minMessage, UINT maxMessage);
// The same without waiting; true when a message was found. PM_NOREMOVE leaves it queued.
bool PeekMessageW(MSG* msg, HWND hwnd, UINT minMessage, UINT maxMessage, UINT removeFlags);
// Runs the procedure of the message's handle (or a WM_TIMER's timer procedure); 0 for thread messages.
LRESULT DispatchMessageW(const MSG* msg);
// Key translation belongs to the window layer's input; here it does nothing and returns false.
bool TranslateMessage(const MSG* msg);
// Makes the calling thread's queue yield WM_QUIT (wParam = exitCode) once no posted message is left.
void PostQuitMessage(int32_t exitCode);
// The time of the message the calling thread retrieved last.
uint32_t GetMessageTime();
// True when a message sent from another thread is being handled (the sender is waiting).
bool InSendMessage();

// --- Window timers ---------------------------------------------------------------------------------

// With a handle: the timer (hwnd, id) is made or restarted and `id` is returned (0 for an invalid
// handle or id 0). Without a handle: a new thread timer of the calling thread; its id is returned.
// `proc` null sends WM_TIMER to the handle's procedure; otherwise DispatchMessageW calls `proc`.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
bool KillTimer(HWND hwnd, UINT_PTR id);

// --- Outside events --------------------------------------------------------------------------------

// A thread whose outside events arrive elsewhere (the window layer's SDL loop) installs a source: when
// its queue has nothing to give, GetMessageW / PeekMessageW call Pump, which moves pending outside events
// into the queue (PostMessageW) and may block up to `waitMs` (0: not at all; INFINITE: until woken). Wake
// is called from any thread when a message arrives, and makes a blocked Pump return soon.
class MessageSource {
 public:
  virtual ~MessageSource() = default;
  virtual void Pump(uint32_t waitMs) = 0;
  virtual void Wake() = 0;
};
// Installs (or with null removes) the calling thread's source; it must outlive its installation.
void SetMessageSource(MessageSource* source);

}  // namespace plat
