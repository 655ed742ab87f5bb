#pragma once
// One drag of items from one framework element to another inside the application. The element where
// the drag starts creates the session through the registry (one per pointer id); the window layer then
// feeds it the moves and the release of that pointer. The session finds the element under the pointer,
// asks it through routed events whether it takes the items and how the drag image should look, tells
// the accepting element when the drag enters, moves over, leaves and drops on it, and shows the drag
// image in a top-level window of its own that follows the pointer (DragImageWindow.cpp).
//
// On its first move it also offers the drag to the desktop through a drag-out session; nothing leaves
// the process, so the drag carries on in the application.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ui/core/Object.h"
#include "ui/window/InputEventArgs.h"

namespace plat {
class NativeWindow;
}

namespace PubQuillon {

class Element;
class ImageThumb;
class Window;
class SystemDragDropAndClipBoardSession;
class DragDropSession;
struct PackedBitmapHeader;

// The dragged items: counted framework objects supplied by the source, each referenced.
class DDQulArray : public Object {
 public:
  DDQulArray() = default;
  void Clear() override;
  // A null item is ignored.
  void Add(Object* item);
  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  // Null outside [0, count), else the item with a reference added.
  Object* GetAt(int32_t index) const;

 private:
  std::vector<Object*> items_;  // one reference each
};

// A dragged item: an image item answers IsImageItem with 1; what a source kind and index mean is the
// deriving source's.
class DDDItem : public Object {
 public:
  virtual int32_t IsImageItem() = 0;
  virtual int32_t GetSourceKind() = 0;
  virtual int32_t GetSourceIndex() = 0;
  // The item's picture, no reference added (null without one).
  virtual ImageThumb* GetThumb() = 0;
};

// Where an image item's picture comes from: an image at a requested size, a reference added.
class DDImageSource : public Object {
 public:
  virtual ImageThumb* FetchImage(const DPOINT& size) = 0;
};

// The base of image items: the picture fetched once from its source at 100 x 100, and a stacking offset
// drawn once, -15.00 to +14.99 in steps of 0.01.
class DDImageItem : public DDDItem {
 public:
  explicit DDImageItem(DDImageSource* source);
  ~DDImageItem() override;
  void Clear() override;
  int32_t IsImageItem() override { return 1; }
  ImageThumb* GetThumb() override { return GetImage(); }
  ImageThumb* GetImage();  // no reference added
  double GetOffset() const { return offset_; }
  const DPOINT& GetRequestedSize() const { return size_; }

 private:
  DPOINT size_{100, 100};
  Ref<DDImageSource> source_;
  ImageThumb* image_ = nullptr;  // one reference
  bool fetched_ = false;
  double offset_;
};

// Asks the element under the pointer whether it takes the items (handled: it does).
class QueryDragDropStatusEventArgs : public TouchEventArgs {
 public:
  QueryDragDropStatusEventArgs(EventId id, EventManager* sender, const DPOINT& position, int32_t pointerId,
                               int32_t time, int32_t kind, DDQulArray* items)
      : TouchEventArgs(id, sender, position, pointerId, time), kind_(kind), items_(items) {}
  int32_t GetKind() const { return kind_; }
  DDQulArray* GetItems() const { return items_; }  // no reference added

 private:
  int32_t kind_;
  DDQulArray* items_;  // uncounted: the session holds the items while the event runs
};

// Answer bits of the drag-image queries.
inline constexpr uint32_t kDragImageAnswerImage = 1;
inline constexpr uint32_t kDragImageAnswerAnchor = 2;
inline constexpr uint32_t kDragImageAnswerSize = 4;
inline constexpr uint32_t kDragImageAnswerDefaultSize = 8;

class QueryDragImageStatusEventArgs : public TouchEventArgs {
 public:
  using TouchEventArgs::TouchEventArgs;
  ~QueryDragImageStatusEventArgs() override;
  void SetSession(DragDropSession* session);
  DragDropSession* GetSession() const { return session_; }  // no reference added
  // Each setter stores its value and sets its answer bit.
  void SetImage(ImageThumb* image);
  void SetAnchor(const DPOINT& anchor);
  void SetSize(const DPOINT& size);
  void SetDefaultSize(const DPOINT& size);
  ImageThumb* GetImage() const { return image_; }  // no reference added
  const DPOINT& GetAnchor() const { return anchor_; }
  const DPOINT& GetSize() const { return size_; }
  const DPOINT& GetDefaultSize() const { return defaultSize_; }
  uint32_t GetAnswerBits() const { return bits_; }

 private:
  DragDropSession* session_ = nullptr;  // one reference
  ImageThumb* image_ = nullptr;         // one reference
  DPOINT size_{0, 0};
  DPOINT defaultSize_{0, 0};
  DPOINT anchor_{0, 0};
  uint32_t bits_ = 0;
};

// DragDrop phases.
inline constexpr int32_t kDragPhaseEnter = 0;
inline constexpr int32_t kDragPhaseLeave = 1;
inline constexpr int32_t kDragPhaseDrop = 2;
inline constexpr int32_t kDragPhaseOver = 3;

class DragDropEventArgs : public TouchEventArgs {
 public:
  // Builds the pointer part and clears the drag fields.
  DragDropEventArgs(EventId id, Element* target, const DPOINT& position, int32_t pointerId, int32_t time);
  ~DragDropEventArgs() override;
  int32_t GetPhase() const { return phase_; }
  void SetPhase(int32_t phase) { phase_ = phase; }
  int32_t GetDragId() const { return dragId_; }
  void SetDragId(int32_t id) { dragId_ = id; }
  DragDropSession* GetSession() const { return session_; }  // no reference added
  void SetSession(DragDropSession* session);
  Element* GetRelatedElement() const { return related_; }  // no reference added
  void SetRelatedElement(Element* element);
  DDQulArray* GetItems() const { return items_; }  // no reference added
  void SetItems(DDQulArray* items);

 private:
  int32_t phase_ = 0;
  int32_t dragId_ = 0;
  DragDropSession* session_ = nullptr;  // one reference each
  Element* related_ = nullptr;
  DDQulArray* items_ = nullptr;
};

// The cursor the drags ask for (the desktop's arrow, hand and no-entry cursors).
enum class DragCursor { Arrow, Hand, No };
DragCursor GetDragCursor();
void SetDragCursor(DragCursor cursor);

class DragDropSession : public Object {
 public:
  DragDropSession(Element* source, int32_t extraFlags);
  ~DragDropSession() override;
  void Clear() override;

  void SetItems(int32_t kind, DDQulArray* items);
  int32_t GetState() const { return active_; }
  void Activate() { active_ = 1; }
  void Deactivate() { active_ = 0; }
  int32_t IsDropped() const { return dropped_; }
  void SetSystemDragOut(int32_t allowed, Window* captureWindow);
  Element* GetSourceElement() const { return source_; }    // no reference added
  Element* GetAcceptingTarget() const { return target_; }  // no reference added

  // e: pointer-move arguments in client pixels of the source element's window.
  int32_t UpdateDrag(TouchEventArgs* e);
  // 1 when an accepting target existed.
  int32_t EndDrag(TouchEventArgs* e);
  // Disposes now, or at the end of a running size animation.
  void Retire();

  // The drag image and its window.
  void SetDragImage(ImageThumb* image);
  void SetAnchor(const DPOINT& anchor);
  void SetBaseSize(const DPOINT& size);
  void SetDefaultSize(const DPOINT& size);
  void SetDisplaySize(const DPOINT& size);
  DPOINT GetBaseSize(int32_t fit) const;
  DPOINT GetDefaultSize() const;
  DPOINT GetDisplaySize(const DPOINT& natural, int32_t raw, double* scale) const;
  DPOINT GetHotSpot(const DPOINT& windowSize) const;
  void RebuildDragWindow();
  void MoveDragWindow();
  void ShowDragWindow();
  void HideDragWindow();
  int32_t HasDragWindow() const { return dragWindow_ != nullptr; }
  int32_t AnimateToSize(const DPOINT& size);
  void StopSizeAnimation();
  int32_t IsAnimating() const { return animating_; }
  int32_t IsParked() const { return parked_; }
  plat::NativeWindow* GetDragWindow() const { return dragWindow_.get(); }
  // The pixels last uploaded to the window (premultiplied blue-green-red-alpha, top row first) and
  // their size: what the window shows before its constant alpha.
  const std::vector<uint8_t>& GetUploadedPixels() const { return uploaded_; }
  DPOINT GetUploadedSize() const { return uploadedSize_; }
  const DPOINT& GetPointerPosition() const { return pointer_; }

 private:
  DPOINT NaturalSize() const;
  DPOINT FitToImage(const DPOINT& size) const;
  void ApplyImageAnswer(QueryDragImageStatusEventArgs* a, bool withSize, bool* sizeAnimated);
  void NotifyLeave(TouchEventArgs* e, Element* next);
  void NotifyEnter(TouchEventArgs* e, Element* previous);
  void NotifyOver(TouchEventArgs* e);
  void NotifyDrop(TouchEventArgs* e);
  void QueryEndImage(TouchEventArgs* e);
  void RaiseDragDrop(Element* to, TouchEventArgs* e, int32_t phase, Element* other, DDQulArray* items);
  int32_t HandOverToSystem();
  void PlaceDragWindow(int32_t x, int32_t y);
  static void OnSizeAnimationTick(Object* listener, EventManager* sender, EventArgs* args);

  // Drag state: set by the source and the moves.
  int32_t active_ = 1;
  int32_t dropped_ = 0;
  Element* source_ = nullptr;  // one reference each
  Element* target_ = nullptr;
  Element* hit_ = nullptr;
  int32_t kind_ = 0;
  DDQulArray* items_ = nullptr;  // one reference
  int32_t disposePending_ = 0;
  Ref<TouchEventArgs> pendingDrop_;  // the release, held until the size animation ends
  Ref<SystemDragDropAndClipBoardSession> systemSession_;
  int32_t systemDragOutAllowed_ = 1;
  Ref<Window> captureWindow_;

  // Drag image: the image (one reference), the packed DIB shown (borrowed, or the converted block),
  // the sizes in the image's base coordinates, and the window.
  std::unique_ptr<plat::NativeWindow> dragWindow_;
  ImageThumb* image_ = nullptr;
  const PackedBitmapHeader* dib_ = nullptr;
  PackedBitmapHeader* converted_ = nullptr;
  std::optional<DPOINT> anchor_, baseSize_, displaySize_, defaultSize_, lastTarget_;
  int32_t visible_ = 1;
  int32_t parked_ = 0;
  DPOINT pointer_{0, 0};  // screen pixels
  std::vector<uint8_t> uploaded_;
  DPOINT uploadedSize_{0, 0};
  // Size animation.
  int64_t animationStart_ = 0;
  DPOINT startSize_{0, 0}, endSize_{0, 0};
  int32_t animating_ = 0;
};

// The process-wide map from pointer id to the drag session of that pointer (one reference per entry).
class DragSessionRegistry {
 public:
  // Removes the id's session first; the caller receives the new session's first reference.
  static DragDropSession* Create(int32_t pointerId, Element* source, int32_t extraFlags);
  static DragDropSession* Find(int32_t pointerId);  // no reference added
  // Retires the session and erases the entry.
  static void Remove(int32_t pointerId);
  // Removes every session (the application's end, through the drag routing; test teardown).
  static void RemoveAll();
};

// The window layer's drag routing: moves and releases of a pointer with a session, and desktop drops.
void InstallDragRouting();

}  // namespace PubQuillon
