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

#include "platform/Graphics.h"
#include "platform/NativeWindow.h"
#include "platform/TextInputPanel.h"
#include "ui/core/ElementUpdateQueues.h"
#include "ui/core/EventArgs.h"
#include "ui/core/Flags32.h"
#include "ui/core/MarkupValue.h"

namespace PubQuillon {

class Element;
class IDeviceLost;
class IRenderDevice;
class RenderLayer;
class SmallBlockPool;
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

// The 40-byte header of a 32-bit bitmap as captures fill it.
struct BitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 32;
  uint32_t biCompression = 0;  // BI_RGB
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 96;
  int32_t biYPelsPerMeter = 96;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// Extended-style bit that asks for a touch child window (never passed to the native window).
inline constexpr uint32_t kExStyleTouchChild = 0x4000;

// The application's view of a window's messages: runs first; a non-zero `handled` ends the handling.
using WindowMessageCallback = int64_t (*)(Window* window, uint32_t message, uint64_t wParam, int64_t lParam,
                                          int32_t* handled);

// The drag services above this library: in-application drag sessions take the moves and the release of
// their pointer while an element holds its capture, and desktop drops reach the window's drop target.
struct DragRouting {
  // 1 when an active session of the pointer took the move (normal move processing is skipped).
  int32_t (*pointerMove)(Window* window, int32_t pointerId, const DPOINT& position, int32_t time,
                         int32_t flags);
  // The release: the session ends its drag and is removed (nothing without a session).
  void (*pointerUp)(Window* window, int32_t pointerId, const DPOINT& position, int32_t time, int32_t flags);
  // Files and text dropped from the desktop.
  void (*systemDrop)(Window* window, const plat::DropPayload& drop);
  // Ends every session (the application is going away); may be null.
  void (*endAll)() = nullptr;
  // A new drop target for a window (one reference), registered when the window gets its handle; null
  // leaves the window without one.
  Object* (*makeDropTarget)(Window* window) = nullptr;
};
// Installs the routing (null removes it); the caller keeps the record alive.
void SetDragRouting(const DragRouting* routing);
const DragRouting* GetDragRouting();

// The text boxes above this library (type id 117) tell whether they keep the keyboard focus when their
// window loses it (a combo box's text box while its list is open): 1 to keep it. Installed by the text
// box class; without it every such text box lets the focus go.
using KeepFocusQuery = int32_t (*)(Element* textBox);
void SetKeepFocusQuery(KeepFocusQuery query);

// The native class of framework windows and of the application's message-only windows: its procedure
// hands the messages of a handle that stands for a framework window to that window's procedure; a
// message-only window replaces it after creation. The class keeps the application's icon and the arrow
// cursor that a window without a cursor of its own shows.
inline constexpr wchar_t kFrameworkWindowClass[] = L"_QUILLON_20090309_1";
inline constexpr uint32_t kClassStyleVRedraw = 0x0001;
inline constexpr uint32_t kClassStyleHRedraw = 0x0002;
struct FrameworkWindowClassInfo {
  uint32_t classStyle = kClassStyleHRedraw | kClassStyleVRedraw;
  void* instance = nullptr;
  void* icon = nullptr;
  int32_t cursor = plat::kSystemCursorArrow;
  bool registered = false;
};
// Registers the class (once; later calls only take the new instance and icon). 1 when the class is
// registered with this framework's procedure, 0 when the name is held by another one.
int32_t RegisterFrameworkWindowClass(void* instance, void* icon);
const FrameworkWindowClassInfo& GetFrameworkWindowClass();

// What RegisterDragDrop answers for a window without a native window.
inline constexpr plat::HRESULT kDragDropInvalidHwnd = static_cast<plat::HRESULT>(0x80040102u);

class Window : public EventManager, public QueuedItem {
 public:
  // Made by Application::CreateWindow and CreateWindowWithNativeParent only. Geometry in device pixels.
  // `owner` is a native window of the desktop that owns this one when it has no framework parent (its
  // X11 id; the plug-in edition's host editor): the desktop keeps this window above it. 0 for none.
  Window(uint32_t exStyle, uint32_t style, const wchar_t* title, int32_t x, int32_t y, int32_t width,
         int32_t height, Window* parent, uint64_t owner = 0);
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
  // The screen rectangle (pixels) of the nearest window of the parent chain, this one first, that has a
  // native window; `out` is left untouched (and 0 returned) when none has. The platform's windows show
  // the program no frame of the desktop's, so the rectangle is the native window's client area.
  int32_t GetWindowRect(plat::PixelBox* out) const;
  uint64_t GetOwnerHandle() const { return owner_; }
  // 1 when the desktop took the owner (it knows the owner's window).
  int32_t IsOwnedByNativeWindow() const { return ownedByNative_; }
  void GetClientRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;
  // The smallest client size the user can size the window to, in logical units (0 for none): the native
  // window gets it in device pixels at the current display scale, again whenever the scale changes.
  void SetMinimumSize(double width, double height);
  DPOINT GetMinimumSize() const { return minimumSize_; }
  // The display scale changed: every element takes the new scale (transforms, text, images), the tree
  // is measured again and the whole window redrawn.
  void OnDisplayScaleChanged();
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

  // The drop target of desktop drops (files and text dragged onto the window). Tool windows take none
  // (S_FALSE and nothing done). Otherwise the current target is revoked, then the given target (or,
  // without one, a new one from the drag library) is kept with one reference and the native window takes
  // drops for it: S_OK, kDragDropInvalidHwnd without a native window, E_FAIL when no target could be
  // made. Revoking gives the target up: S_OK, S_FALSE for tool windows, kDragDropInvalidHwnd without a
  // native window. A window without a target ignores drops.
  plat::HRESULT RegisterDropTarget(Object* dropTarget);
  plat::HRESULT RevokeDropTarget();
  Object* GetDropTarget() const { return dropTarget_; }  // no reference added
  // The desktop's text input panel, attached to the native window: it does not show by itself when an
  // edit area takes the focus and opens expanded, with the keyboard. A desktop without a panel leaves
  // the window without one.
  void AttachTextInputPanel();
  void ReleaseTextInputPanel();
  plat::TextInputPanel* GetTextInputPanel() const { return textInputPanel_.get(); }

  // Drawing: requests mark the window and queue its steps; the frame pump runs them (repaint, surface
  // preparation, layer pass, render, present). Rectangles are client pixels.
  void RequestRepaint();
  void AddDirtyRect(double left, double top, double width, double height);
  void ResetDirtyRect();
  const DRect& GetDirtyRect() const { return dirty_; }
  int32_t GetRepaintCount() const { return repaints_; }
  void QueueRender();
  void QueuePresent();
  void QueueLayerUpdate();
  void QueueSurfacePreparation();
  // Runs those steps now for the whole client area, outside the frame pump: a window that changes size
  // a step at a time (a popup sliding in) shows each step drawn whole at once, where a frame the pump
  // presents later was drawn for the size before and leaves the rows the window gained unpainted.
  // Without a device in use it only requests a repaint.
  void PaintNow();
  void QueueDeviceSelection();
  void QueueDeviceChange();
  IRenderDevice* GetChosenDevice() const { return chosenDevice_; }
  const plat::PixelRect& GetRenderRect() const { return renderRect_; }
  void SetRenderRect(const plat::PixelRect& r) { renderRect_ = r; }
  const plat::PixelRect& GetPresentRect() const { return presentRect_; }
  int32_t GetPresentCount() const { return presents_; }
  void SetViewportOrigin(const DPOINT& p) { viewportOrigin_ = p; }
  DPOINT GetViewportOrigin() const { return viewportOrigin_; }
  void SetViewportSize(const DPOINT& s) { viewportSize_ = s; }
  DPOINT GetViewportSize() const { return viewportSize_; }
  DPOINT GetLayerDrawingOffset() const { return layerOffset_; }
  void SetClearBeforeRender(int32_t on) { clearBeforeRender_ = on != 0; }
  // The window's surface on its device (null without one).
  plat::GraphicsSurface* GetSurface() const;
  // The last drawn frame: header for the client size (positive height, rows top row first) and, when
  // pixels is given, width x 4 x height bytes of premultiplied blue-green-red-alpha. 1 when copied.
  int32_t CaptureImage(BitmapInfoHeader* header, uint8_t* pixels);
  // The repaint list of the running repaint step (render-state pass), null outside it.
  void EnterRepaintElement(Element* element);
  void LeaveRepaintElement();
  bool HasRepaintList() const { return repaintList_ != nullptr; }
  void AddToDrawList(Element* element);
  size_t GetLayerQueueSize() const { return layerQueue_.size(); }
  // The drawing pass's clip (window pixels) and target: drawing into a layer moves the target origin to
  // the layer's top-left corner; a clipping element narrows the clip for its children.
  const plat::PixelRect& GetDrawClip() const { return drawClip_; }
  plat::PixelRect PushDrawClip(const plat::PixelRect& clip);  // returns the clip to restore
  void PopDrawClip(const plat::PixelRect& saved);
  void ApplyLayerTarget(RenderLayer* layer, const plat::PixelRect& clip);
  void RestoreLayerTarget();

  // Input (client pixels).
  int32_t HitTest(const DPOINT& position, Element** out);
  void UpdateMouseOver(const DPOINT* position);
  // Runs the pending layout first when the content has not been measured or arranged yet.
  void LayOutBeforePointerInput();
  void OnPointerDown(int32_t pointerId, const DPOINT& position, int32_t time, int32_t flags);
  void OnPointerMove(int32_t pointerId, const DPOINT& position, int32_t time, int32_t flags);
  void OnPointerUp(int32_t pointerId, const DPOINT& position, int32_t time, int32_t flags);
  void OnCaptureLost();
  // Ends the presses held by this window's elements as their releases would (at the last point), and
  // gives the pointer back when this window holds it: called when the window is hidden or disabled,
  // since the release of a press open then goes to another window and never comes back here.
  void EndOwnPresses();
  // The releases of the open presses (only those of this window's elements with `ownOnly`).
  void ReleasePresses(bool ownOnly);
  void OnRButtonDown(int32_t pointerId, const DPOINT& position, int32_t time);
  void OnRButtonUp(int32_t pointerId, const DPOINT& position, int32_t time);
  void OnMouseWheel(uint64_t wParam, int64_t lParam);

  // Touch: forwarded batches (platform/Touch.h's records, ui/window/TouchInput.h's blocks), the
  // system's gestures, pen flicks and its gesture-status query; the touch child covering the client area
  // (null without one).
  void ProcessForwardedTouch(const void* batch);
  void ProcessForwardedGesture(const void* batch);
  int64_t OnGesture(uint64_t wParam, int64_t lParam);
  int64_t OnSysFlick(uint64_t wParam, int64_t lParam, int32_t* handled);
  int64_t OnQuerySysGestureStatus(uint64_t wParam, int64_t lParam);
  plat::HWND GetTouchChild() const { return touchChild_; }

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
  void SelectDevice();
  void ApplyDeviceChange();
  void PrepareSurface();
  void RenderLayers();
  void Render();
  // Draws the area of the client rectangle into the target surface (cleared first); false when the
  // device does not take the target.
  bool DrawArea(plat::GraphicsSurface* target, const plat::PixelRect& area);
  void Present();
  void ListenTo(IDeviceLost* service);
  void ReleaseSurface();
  plat::PixelRect ClientRect() const;
  static void OnDeviceLostNotice(void* window);
  void RaiseKeyEvent(EventId id, uint64_t wParam, int64_t lParam);
  void RaiseCharEvent(EventId id, uint64_t wParam, int64_t lParam);
  void OnMouseLeaveMessage();
  void OnCloseMessage();
  bool IsLeftPressNearTouch() const;
  DPOINT ScreenToClientPixels(double screenX, double screenY) const;
  void ProcessTouchRecords(const void* batch, int32_t flags, uint32_t moveFlags);
  int64_t OnTouchMessage(uint64_t wParam, int64_t lParam);
  void RegisterForTouch();
  void DestroyTouchChild();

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
  DPOINT minimumSize_{0, 0};          // logical units; 0 for none
  void ApplyMinimumSize();
  WindowMessageCallback callback_ = nullptr;
  DRect dirty_{0, 0, 0, 0};
  void* cursor_ = nullptr;
  int32_t touchChildWanted_ = 0;
  plat::HWND touchChild_ = nullptr;
  uint32_t exStyle_ = 0;
  uint32_t style_ = 0;
  std::wstring title_;
  int32_t screenPosition_ = 1;
  double x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  Modal* modal_ = nullptr;  // one reference
  uint64_t owner_ = 0;
  int32_t ownedByNative_ = 0;
  Object* dropTarget_ = nullptr;  // one reference
  std::unique_ptr<plat::TextInputPanel> textInputPanel_;
  int32_t repaints_ = 0;
  // Rendering state: the chosen device (one reference), the device-lost service listened to and the
  // use token held on the device in use; the window's surface; the areas of this frame; the viewport
  // the element code maps to; the layer queue (one reference each) filled by the repaint list.
  IRenderDevice* chosenDevice_ = nullptr;
  IDeviceLost* listenedService_ = nullptr;
  int64_t useToken_ = 0;
  std::unique_ptr<plat::GraphicsSurface> surface_;
  bool windowSurface_ = false;  // surface_ is the native window's own buffer
  plat::PixelRect renderRect_;
  plat::PixelRect presentRect_;
  DPOINT viewportOrigin_{0, 0};
  DPOINT viewportSize_{0, 0};
  DPOINT layerOffset_{0, 0};
  std::vector<Object*> layerQueue_;
  SmallBlockPool* repaintList_ = nullptr;
  bool clearBeforeRender_ = false;
  int32_t presents_ = 0;
  plat::PixelRect drawClip_;
  struct SavedTarget {
    DPOINT offset;
    plat::PixelRect clip;
  };
  std::vector<SavedTarget> targets_;
};

}  // namespace PubQuillon
