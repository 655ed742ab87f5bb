#pragma once
// The clipboard tray (markup "ClipBoard"): a free-form tray of thumbnails. Items carried by an
// in-application drag and dropped on the tray stay on it as thumbnails centred at the drop point; the
// user moves them about, pulls one out with the pointer (a new drag) and drops it on another element,
// where it leaves the tray. The tray pans and zooms as a whole, and a kind filter shows only some items.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Graphics.h"
#include "ui/core/EventArgs.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class DDDItem;
class DragDropSession;

inline constexpr TypeId kTypeClipBoard = 11;
inline constexpr EventId kEventClipBoardEndDrop = 0xB0000;
inline constexpr EventId kEventClipBoardEndDropped = 0xB0001;

class cbEndDropEventArgs : public EventArgs {
 public:
  cbEndDropEventArgs(EventId id, EventManager* sender, const DPOINT& point)
      : EventArgs(id, sender), point_(point) {}
  const DPOINT& GetPoint() const { return point_; }

 private:
  DPOINT point_;
};

class cbEndDroppedEventArgs : public EventArgs {
 public:
  cbEndDroppedEventArgs(EventId id, EventManager* sender, DDDItem* item)
      : EventArgs(id, sender), item_(item) {}
  DDDItem* GetItem() const { return item_; }  // no reference added

 private:
  DDDItem* item_;  // uncounted: the tray holds it while the event runs
};

// One thumbnail on the tray, placed by its centre in the tray's content coordinates.
class CBItem : public Element {
 public:
  CBItem(const DPOINT& center, DDDItem* item);
  ~CBItem() override;
  void Clear() override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override;
  void RenderBackground() override;
  void OnDeviceLostCore() override;
  void OnDeviceRestoredCore() override;

  void Refresh();
  void FitSize();
  void SetThumbBox(double width, double height);
  void SetCenter(const DPOINT& center);
  const DPOINT& GetCenter() const { return center_; }
  void MoveBy(double dx, double dy);
  int32_t GetKind() const { return kind_; }
  DDDItem* GetItem() const { return item_; }  // no reference added
  double GetRotation() const;
  int32_t BuildDeviceImage();
  int32_t HasDeviceImage() const { return image_ != nullptr; }
  int32_t GetImageWidth() const { return imageW_; }
  int32_t GetImageHeight() const { return imageH_; }

 private:
  DDDItem* item_ = nullptr;  // one reference
  int32_t kind_ = 0;
  double boxW_ = 100.0, boxH_ = 100.0;
  DPOINT center_{0, 0};
  int32_t built_ = 0;
  int32_t imageW_ = 0, imageH_ = 0;
  std::unique_ptr<plat::GraphicsSurface> image_;
};

class ClipBoard : public Element {
 public:
  static constexpr uint32_t kFlagPressed = 0x1;
  static constexpr uint32_t kFlagDragOver = 0x2;
  static constexpr uint32_t kFlagInclude = 0x4;
  static constexpr uint32_t kFlagViewReset = 0x8;

  ClipBoard();
  ~ClipBoard() override;
  TypeId GetTypeId() const override { return kTypeClipBoard; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  EventId GetEventIdByName(const char* name) override;

  void OnTouchDown(EventArgs* a) override;
  void OnTouchMove(EventArgs* a) override;
  void OnTouchUp(EventArgs* a) override;
  void OnQueryDragDropStatus(EventArgs* a) override;
  void OnDragDrop(EventArgs* a) override;
  void OnQueryStartDragImageStatus(EventArgs* a) override;
  void OnQueryTouchStatus(EventArgs* a) override;

  int32_t CreateItem(const DPOINT* point, DDDItem* item);
  int32_t AddItem(DDDItem* item, const DPOINT* point);
  int32_t RemoveItem(DDDItem* item);
  void RemoveAllItems();
  int32_t GetItemCount() const { return static_cast<int32_t>(items_.size()); }
  DDDItem* GetItem(int32_t index) const;  // reference added
  CBItem* FindItem(DDDItem* item) const;  // no reference added
  int32_t SetItemPosition(DDDItem* item, const DPOINT* point);
  int32_t GetItemPosition(DDDItem* item, DPOINT* out) const;
  void RefreshItem(DDDItem* item);
  int32_t SetFilter(const int32_t* kinds, int32_t count, int32_t include);
  int32_t PassesFilter(int32_t kind) const;
  int32_t RebuildChildren();

  void Pan(double dx, double dy);
  void SetZoom(double zoom);
  double GetZoom() const { return zoom_; }
  const DPOINT& GetPan() const { return pan_; }
  int32_t IsViewReset() const { return (flags_ & kFlagViewReset) ? 1 : 0; }
  void ResetView();
  void UpdateViewTransform();

  double GetThumbWidth() const { return thumbW_; }
  double GetThumbHeight() const { return thumbH_; }
  void SetThumbBox(double width, double height) {
    thumbW_ = width;
    thumbH_ = height;
  }
  uint32_t GetFlags() const { return flags_; }

 private:
  void ReleasePressed();
  void FollowPointer(const DPOINT& position);
  void DisposeItems();

  double thumbW_ = 100.0, thumbH_ = 100.0;
  uint32_t flags_ = kFlagViewReset;
  CBItem* pressed_ = nullptr;     // one reference
  Ref<DragDropSession> session_;  // the drag of the pressed item, until its release
  DPOINT last_{0, 0};
  std::vector<CBItem*> items_;  // one reference each
  std::vector<int32_t> kinds_;
  DPOINT pan_{0, 0};
  double zoom_ = 1.0;
};

}  // namespace PubQuillon
