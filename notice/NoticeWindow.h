#pragma once
// The notice window: a small topmost window without caption that shows the pending notice's page and
// slides up from the bottom-right corner of the work area once the page is shown. Its messages (the
// slide timer, the page's time limit, the close) arrive through a message window of its own; whatever
// the page asks for, the notice is then marked displayed and the program's loop ends.

#include <cstdint>
#include <string>

#include "notice/MessagingLibrary.h"
#include "notice/NoticeStore.h"
#include "notice/ProductLauncher.h"
#include "platform/MessageQueue.h"
#include "platform/NativeWindow.h"

namespace dravnote {

inline constexpr int32_t kNoticeWidth = 260;
inline constexpr int32_t kNoticeHeight = 170;
inline constexpr int32_t kSlideStep = 5;
inline constexpr plat::UINT_PTR kSlideTimer = 101;
inline constexpr uint32_t kSlidePeriodMs = 15;
// A page that reports nothing within this time ends the program; the notice stays pending.
inline constexpr plat::UINT_PTR kPageTimeLimitTimer = 102;
inline constexpr uint32_t kPageTimeLimitMs = 60000;
// Sent once the window exists: places it, reads the notice and opens the page.
inline constexpr plat::UINT WM_INITDIALOG = 0x0110;

// The visible window the notice lives in, as the notice window drives it (screen pixels).
class NoticeSurface {
 public:
  virtual ~NoticeSurface() = default;
  // What the page object is opened in.
  virtual void* GetPageWindow() = 0;
  // The work area of the monitor under the pointer.
  virtual plat::PixelBox GetWorkArea() = 0;
  virtual void Place(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void GetPlacement(int32_t* x, int32_t* y, int32_t* width, int32_t* height) = 0;
  virtual void Show(bool visible) = 0;
  virtual void MakeTopmost() = 0;
  // The window that has the keyboard focus, and giving it back.
  virtual void* GetForeground() = 0;
  virtual void SetForeground(void* window) = 0;
};

class NoticeWindow {
 public:
  NoticeWindow(NoticeSurface* surface, const NoticeStore* store, const MessagingLibrary* messaging,
               ProductLauncher* launcher);
  ~NoticeWindow();
  NoticeWindow(const NoticeWindow&) = delete;
  NoticeWindow& operator=(const NoticeWindow&) = delete;

  // Makes the message window, hides the surface and initialises (WM_INITDIALOG). False when the message
  // window could not be made.
  bool ShowNoticeWindow();
  // The page's requests; always 0.
  int32_t OnPageEvent(int32_t code, intptr_t parameter);

  plat::HWND GetHandle() const { return hwnd_; }
  bool IsSetUp() const { return setUp_; }
  bool IsClosing() const { return closing_; }
  const PendingNotice& GetNotice() const { return notice_; }
  // The day the notice's dates are checked against (today unless a test sets it).
  void SetToday(const CivilDate& today) { today_ = today; }

 private:
  static plat::LRESULT NoticeDialogProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                        plat::LPARAM lParam);
  // The messaging library's callback: forwards to the one window of the program.
  static int32_t NoticeCallback(void* unused, int32_t code, intptr_t parameter);
  void OnNoticeInit();
  void OnShown();
  void SlideStep();
  void OnDestroy();
  void Close();

  NoticeSurface* surface_;             // uncounted: outlives the window
  const NoticeStore* store_;           // uncounted
  const MessagingLibrary* messaging_;  // uncounted
  ProductLauncher* launcher_;          // uncounted
  plat::HWND hwnd_ = nullptr;
  void* ui_ = nullptr;                  // the page object, or null
  void* previousForeground_ = nullptr;  // remembered when the page was shown
  PendingNotice notice_;
  CivilDate today_;
  bool setUp_ = false;
  bool shown_ = false;
  bool closing_ = false;
  static NoticeWindow* current_;
};

}  // namespace dravnote
