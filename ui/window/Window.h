#pragma once
// A framework window: hosts one element tree (its content) on a native window of the platform layer. It
// is an EventManager, not an Element: window events (0x6xxxx) go to its own handlers. It converts between
// device pixels and logical units, lays its content out to the client area, and turns the native window's
// messages into routed input events (FrameworkWindowProc). Windows are made only by the application,
// which keeps every window in its list.
//
// Positions of input events are client pixels of this window everywhere (TouchDown, TouchMove, wheel,
// double click, enter and leave); layout values are logical units.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/NativeWindow.h"
#include "ui/core/ElementUpdateQueues.h"
#include "ui/core/EventArgs.h"
#include "ui/core/Flags32.h"
#include "ui/core/MarkupValue.h"

namespace PubQuillon {

class Element;
class IRenderDevice;
class Modal;
class Window;

// Window events, raised on the window's own handlers.
inline constexpr EventId kEventWindowRepaintNotify = 0x60000;
inline constexpr EventId kEventWindowRenderNotify = 0x60001;
inline constexpr EventId kEventWindowPresentNotify = 0x60002;
inline constexpr EventId kEventWindowSystemDragDropIn = 0x60003;
inline constexpr EventId kEventWindowRendered = 0x60004;
inline constexpr EventId kEventWindowLayersBegin = 0x60007;
inline constexpr EventId kEventWindowLayersEnd = 0x60008;

// Extended-style bit that asks for a touch child window (never passed to the native window).
inline constexpr uint32_t kExStyleTouchChild = 0x4000;

// The application's view of a window's messages: runs first; a non-zero `handled` ends the handling.
using WindowMessageCallback = int64_t (*)(Window* window, uint32_t message, uint64_t wParam, int64_t lParam,
                                          int32_t* handled);

class Window : public EventManager, public QueuedItem {
 public:
  // Made by Application::CreateWindow only. Geometry in device pixels.
  Window(uint32_t exStyle, uint32_t style, const wchar_t* title, int32_t x, int32_t y, int32_t width,
         int32_t height, Window* parent);
  ~Window() override;
  TypeId GetTypeId() const override;
  void Clear() override;

  // QueuedItem.
  Flags32& GetQueueMarks() override { return pending_; }
  void RunQueuedStep(int32_t queue) override;
  Object* GetQueuedObject() override { return this; }

  int32_t SetContent(Element* element, int32_t disposeOld);
  Element* GetContent() const;  // reference added
  Element* PeekContent() const { return content_; }
  void UpdateLayout();
  void Show(int32_t show);
  void EnableWindow(int32_t enable);
  int32_t IsEnabled() const { return enabled_; }
  // Logical units.
  void SetPlacement(const DPOINT* position, const DPOINT* size);
  int32_t ClientToScreen(const DPOINT* point, DPOINT* out) const;
  int32_t ScreenToClient(const DPOINT* point, DPOINT* out) const;
  void GetClientRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;
  plat::NativeWindow* GetHwnd() const { return native_.get(); }
  plat::NativeWindow* GetFocusHwnd() const { return native_.get(); }
  IRenderDevice* GetRenderDevice() const { return deviceInUse_; }
  IRenderDevice* GetAssignedDevice() const { return assignedDevice_; }
  void SetAssignedDevice(IRenderDevice* device);
  Window* GetParentWindow() const { return parent_; }
  size_t GetChildWindowCount() const { return children_.size(); }
  void SetMessageCallback(WindowMessageCallback callback) { callback_ = callback; }
  WindowMessageCallback GetMessageCallback() const { return callback_; }
  void SetCursor(void* cursor) { cursor_ = cursor; }
  void* GetCursor() const { return cursor_; }
  uint32_t GetStyle() const { return style_; }
  uint32_t GetExStyle() const { return exStyle_; }
  int32_t WantsTouchChild() const { return touchChildWanted_; }

  // The modal loop this window's screen runs in: closing the window ends that loop only.
  void SetModal(Modal* modal);
  Modal* GetModal() const { return modal_; }

  // Drawing requests (the drawing itself belongs to the rendering library).
  void RequestRepaint();
  void AddDirtyRect(double left, double top, double width, double height);
  void ResetDirtyRect();
  const DRect& GetDirtyRect() const { return dirty_; }
  int32_t GetRepaintCount() const { return repaints_; }

  // Input (client pixels).
  int32_t HitTest(const DPOINT& position, Element** out);
  void UpdateMouseOver(const DPOINT* position);
  void OnPointerDown(int32_t pointerId, const DPOINT& position, int32_t time, int32_t flags);
  void OnPointerMove(int32_t pointerId, const DPOINT& position, int32_t time, int32_t flags);
  void OnPointerUp(int32_t pointerId, const DPOINT& position, int32_t time, int32_t flags);
  void OnCaptureLost();
  void OnRButtonDown(int32_t pointerId, const DPOINT& position, int32_t time);
  void OnRButtonUp(int32_t pointerId, const DPOINT& position, int32_t time);
  void OnMouseWheel(uint64_t wParam, int64_t lParam);

  // The window procedure of every framework window.
  static int64_t FrameworkWindowProc(plat::NativeWindow* hwnd, uint32_t message, uint64_t wParam,
                                     int64_t lParam);
  // The performance-counter time of the last touch input (0 at start), process-wide.
  static void SetLastTouchTime(int64_t counter);

 private:
  void Create();
  void DestroyNative();
  double ScaleX() const;
  double ScaleY() const;
  void ProcessRepaint();
  void RaiseKeyEvent(EventId id, uint64_t wParam, int64_t lParam);
  void RaiseCharEvent(EventId id, uint64_t wParam, int64_t lParam);
  void OnMouseLeaveMessage();
  void OnCloseMessage();
  bool IsLeftPressNearTouch() const;

  IRenderDevice* assignedDevice_ = nullptr;  // one reference
  IRenderDevice* deviceInUse_ = nullptr;     // one reference
  int32_t nativeRendering_ = 1;
  int32_t childHandles_ = 1;
  int32_t enabled_ = 1;
  std::vector<Window*> children_;  // one reference each
  Window* parent_ = nullptr;       // one reference
  Flags32 pending_;
  Element* content_ = nullptr;  // one reference
  std::unique_ptr<plat::NativeWindow> native_;
  bool nativeHoldsReference_ = false;
  int32_t client_[4] = {0, 0, 0, 0};  // left, top, right, bottom in device pixels
  WindowMessageCallback callback_ = nullptr;
  DRect dirty_{0, 0, 0, 0};
  void* cursor_ = nullptr;
  int32_t touchChildWanted_ = 0;
  uint32_t exStyle_ = 0;
  uint32_t style_ = 0;
  std::wstring title_;
  int32_t screenPosition_ = 1;
  double x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  Modal* modal_ = nullptr;  // one reference
  int32_t repaints_ = 0;
};

}  // namespace PubQuillon
