#pragma once
// The drop target of a framework window: turns a drag from the desktop into the window-level event
// WindowSystemDragDropIn and the element-level routed event SystemDragDropIn (enter, over, leave, drop)
// on the element under the cursor; handlers answer with a drop effect. When the drag passes over the
// window of one of the framework's own drag sessions, the session is driven instead.
//
// Desktop drops arrive through the window system's drop events, which carry no position before the
// drop: the enter, over and drop phases are all made at the drop, at the cursor's position then.
// Dropped paths are untrusted: only existing regular files of the kinds the image files read pass on.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/EventArgs.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/Object.h"

namespace plat {
struct DropPayload;
}

namespace PubQuillon {

class Element;
class IDataObject;
class Window;

// Drop phases.
inline constexpr int32_t kSystemDropEnter = 1;
inline constexpr int32_t kSystemDropOver = 2;
inline constexpr int32_t kSystemDropLeave = 3;
inline constexpr int32_t kSystemDropDrop = 4;

class SystemDragDropInEventArgs : public EventArgs {
 public:
  SystemDragDropInEventArgs(EventId id, EventManager* sender, IDataObject* data, const DPOINT& position,
                            int32_t phase, Element* related, Element* dragSource);
  ~SystemDragDropInEventArgs() override;
  IDataObject* GetDataObject() const { return data_; }  // no reference added
  const DPOINT& GetPosition() const { return position_; }
  int32_t GetPhase() const { return phase_; }
  Element* GetRelatedElement() const { return related_; }  // no reference added
  Element* GetTarget() const { return dragSource_; }       // the drag source element; no reference added
  uint32_t GetEffect() const { return effect_; }
  void SetEffect(uint32_t effect) { effect_ = effect; }
  void GetImageOffset(int32_t* x, int32_t* y) const {
    *x = offsetX_;
    *y = offsetY_;
  }
  void SetImageOffset(int32_t x, int32_t y) {
    offsetX_ = x;
    offsetY_ = y;
  }
  // The dropped paths of the data object's file list (empty without one).
  std::vector<std::wstring> GetFiles() const;
  // The dropped text (empty without any).
  std::wstring GetText() const;

 private:
  IDataObject* data_ = nullptr;  // one reference each
  DPOINT position_;
  int32_t phase_;
  Element* related_ = nullptr;
  Element* dragSource_ = nullptr;
  uint32_t effect_ = 0;
  int32_t offsetX_ = 0, offsetY_ = 0;
};

class QulSysDropTarget : public Object {
 public:
  explicit QulSysDropTarget(Window* window);
  ~QulSysDropTarget() override;
  void Clear() override;
  // Screen points in pixels; effect: in the allowed effects, out the accepted one. All return S_OK.
  int32_t DragEnter(IDataObject* data, uint32_t keyState, const DPOINT& screen, uint32_t* effect);
  int32_t DragOver(uint32_t keyState, const DPOINT& screen, uint32_t* effect);
  int32_t DragLeave();
  int32_t Drop(IDataObject* data, uint32_t keyState, const DPOINT& screen, uint32_t* effect);
  uint32_t GetEffect() const { return effect_; }

 private:
  bool IsDisabled() const;
  void ComputeClientPoint(const DPOINT& screen);
  int32_t RaiseWindowEvent(IDataObject* data, int32_t phase, uint32_t allowed, uint32_t* accepted);
  void RaiseElementEvent(Element* to, IDataObject* data, int32_t phase, Element* related, uint32_t allowed,
                         uint32_t* effect);

  Window* window_ = nullptr;  // one reference each
  DPOINT lastPoint_{0, 0};
  Element* under_ = nullptr;
  IDataObject* data_ = nullptr;
  uint32_t effect_ = 0;
};

// The check of one dropped path (UTF-8 as the desktop gives it): 1 when it names an existing regular
// file of a kind the image files read and has no "." or ".." component.
int32_t AcceptDroppedPath(const std::string& path);
// A desktop drop on a window: the accepted files and the texts go through the drop target's phases.
void RouteSystemDrop(Window* window, const plat::DropPayload& drop);

}  // namespace PubQuillon
