#pragma once
// Carries data from a framework element to the desktop: a drag out of the application, or a copy to
// the clipboard. The session asks its source element through routed events how the drag image is made
// and what to offer; handlers fill a fresh data object through its IDragDropSetData side.
//
// The drag image comes from the image element's render layer (made for the drag when the element has
// none, and dropped again a frame after the drag), from the window's last frame, or from a bitmap.
// There is no desktop drag loop to hand a drag to: the drag-out finds no receiver outside the process
// and ends at once as cancelled, and the in-application drag that started it carries on. The clipboard
// copy puts the data object on the process's clipboard and its text on the desktop's.

#include <cstdint>
#include <vector>

#include "ui/core/EventArgs.h"
#include "ui/core/Object.h"
#include "ui/input/dragdrop/DataObject.h"

namespace PubQuillon {

class Element;
class Window;
struct PackedBitmapHeader;

inline constexpr EventId kEventSystemDragDropOut = 0x2002F;
inline constexpr EventId kEventSystemClipBoard = 0x20030;
inline constexpr EventId kEventEndGetWindowImage = 0x20031;
inline constexpr EventId kEventSystemDragDropOutConfig = 0x20032;
inline constexpr EventId kEventSystemDragDropFeedback = 0x20036;

// Drop effects.
inline constexpr uint32_t DROPEFFECT_NONE = 0;
inline constexpr uint32_t DROPEFFECT_COPY = 1;
inline constexpr uint32_t DROPEFFECT_MOVE = 2;
inline constexpr uint32_t DROPEFFECT_LINK = 4;
inline constexpr uint32_t DROPEFFECT_SCROLL = 0x80000000u;
// Results of the drop source.
inline constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
inline constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;

class SystemDragDropAndClipBoardSession;

class SystemDragDropOutConfigEventArgs : public EventArgs {
 public:
  SystemDragDropOutConfigEventArgs(EventManager* sender, SystemDragDropAndClipBoardSession* session)
      : EventArgs(kEventSystemDragDropOutConfig, sender), session_(session) {}
  void SetImageElement(Element* element);
  void SetWindow(Window* window);

 private:
  SystemDragDropAndClipBoardSession* session_;  // uncounted: the session raises the event
};

class SystemDragDropOutEventArgs : public EventArgs {
 public:
  explicit SystemDragDropOutEventArgs(EventManager* sender) : EventArgs(kEventSystemDragDropOut, sender) {}
  uint32_t GetAllowedEffects() const { return effects_; }
  void SetAllowedEffects(uint32_t effects) { effects_ = effects; }
  int32_t GetCancel() const { return cancel_; }
  void SetCancel(int32_t cancel) { cancel_ = cancel; }
  void SetDataObject(QulDataObj* object) { data_ = object; }
  // The data object's filling side with a reference added (null before the session stored it).
  IDragDropSetData* GetSetData() const;

 private:
  uint32_t effects_ = DROPEFFECT_SCROLL | DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  int32_t cancel_ = 0;
  QulDataObj* data_ = nullptr;  // uncounted: the session holds it
};

class SystemClipBoardEventArgs : public EventArgs {
 public:
  explicit SystemClipBoardEventArgs(EventManager* sender) : EventArgs(kEventSystemClipBoard, sender) {}
  void SetDataObject(QulDataObj* object) { data_ = object; }
  IDragDropSetData* GetSetData() const;  // reference added

 private:
  QulDataObj* data_ = nullptr;  // uncounted: the session holds it
};

class EndGetWindowImageEventArgs : public EventArgs {
 public:
  EndGetWindowImageEventArgs(EventManager* sender, Window* window);
  ~EndGetWindowImageEventArgs() override;
  Window* GetWindow() const { return window_; }  // no reference added

 private:
  Window* window_ = nullptr;  // one reference
};

class SystemDragDropAndClipBoardSession : public Object {
 public:
  SystemDragDropAndClipBoardSession() = default;
  ~SystemDragDropAndClipBoardSession() override;
  void Clear() override;

  void SetSourceElement(Element* element);
  void SetImageElement(Element* element);
  void SetWindow(Window* window);
  void SetFromInAppDrag(int32_t on) { fromInAppDrag_ = on; }
  // The drag image from a packed 32- or 24-bit bitmap, resampled by `scale` to width x height.
  void SetDragImageFromBitmap(const PackedBitmapHeader* bitmap, int32_t width, int32_t height, double scale);
  const SHDRAGIMAGE& GetDragImage() const { return dragImage_; }

  // 0 without a source element.
  int32_t Start();
  // 1 unless the drag loop failed.
  int32_t DoDragOut();
  int32_t CopyToClipboard();
  // 1 once a handler took up the drag-out (handled SystemDragDropOut, not cancelled), so a drag ran.
  int32_t DidDragOut() const { return dragRan_; }

 private:
  void CaptureWindowImage();
  void ClearDragImage();
  void PrepareLayerImage();
  static void OnImageLayerReady(Object* listener, EventManager* sender, EventArgs* args);
  static void OnAfterDragFrame(Object* listener, EventManager* sender, EventArgs* args);

  Element* source_ = nullptr;  // one reference each
  Element* imageElement_ = nullptr;
  Window* window_ = nullptr;
  int32_t layerWasPresent_ = 0;  // the image element had its render layer before Start asked
  // The drag image record and its 32-bit premultiplied pixels (top row first).
  SHDRAGIMAGE dragImage_;
  std::vector<uint8_t> dragBits_;
  SHDRAGIMAGE pending_;  // the layer image being handed over, and its pixels
  std::vector<uint8_t> pendingBits_;
  int32_t fromInAppDrag_ = 0;
  int32_t dragRan_ = 0;
};

// The drop source of a drag out: when the drag goes on and which cursor it shows.
class QulDropSource final : public MyApp::IUnknown {
 public:
  HRESULT QueryInterface(plat::REFIID iid, void** out) override;
  uint32_t AddRef() override { return static_cast<uint32_t>(++count_); }
  uint32_t Release() override;
  void SetFromInAppDrag(int32_t on) { fromInAppDrag_ = on; }
  void Init(void* sourceHwnd, Window* window, Element* element);
  // keyState: MK_ bits of the mouse buttons.
  HRESULT QueryContinueDrag(int32_t escapePressed, uint32_t keyState);
  HRESULT GiveFeedback(uint32_t effect);

 private:
  ~QulDropSource() override = default;
  std::atomic<int32_t> count_{1};
  int32_t fromInAppDrag_ = 0;
  bool cursorSaved_ = false;
  void* sourceHwnd_ = nullptr;  // uncounted
  Window* window_ = nullptr;    // uncounted
  Element* element_ = nullptr;  // uncounted
};

// {00000121-0000-0000-C000-000000000046}
inline constexpr plat::IID IID_IDropSource{
    0x00000121, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The process's clipboard: the data object of the last copy (one reference), null when none.
QulDataObj* PeekClipboardDataObject();
void ClearProcessClipboard();

}  // namespace PubQuillon
