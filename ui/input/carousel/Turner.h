#pragma once
// The carousel (markup "Turner"): the items of a data object side by side around a centre item, the side
// items smaller, further out and dimmer, with mirrored reflections below them. The centre is a
// fractional scroll position that glides towards a whole target index on the frame clock; drags,
// flicks, the wheel, the arrow keys, a click on an item and an attached scroll bar ("TurnerScrCtrl")
// move the target. Its presenter (placed in the template part "TurnerDisplay", or in the carousel)
// realises the items and draws them through its layers.

#include <cstdint>

#include "foundation/AppAutoPtr.h"
#include "foundation/UnknownImp.h"
#include "platform/Guid.h"
#include "ui/core/EventArgs.h"
#include "ui/input/panels/SmallContainers.h"

namespace PubQuillon {

class ScrollBar;
class TurnerPresenter;

inline constexpr TypeId kTypeTurner = 0x7a;
inline constexpr PropertyId kPropTurnerItemTemplate = 0x7a0001;
inline constexpr PropertyId kPropTurnerAspectRatio = 0x7a0002;
inline constexpr PropertyId kPropTurnerDragSpeed = 0x7a0003;
inline constexpr PropertyId kPropTurnerMaxNumVisible = 0x7a0004;
inline constexpr PropertyId kPropTurnerMinNumVisible = 0x7a0005;
inline constexpr PropertyId kPropTurnerPerspective = 0x7a0006;

// Events of the carousel, reached by id only.
inline constexpr EventId kEventTurnerItemActivated = 0x7a0000;
inline constexpr EventId kEventTurnerScrollStarted = 0x7a0001;
inline constexpr EventId kEventTurnerScrollFinished = 0x7a0002;
inline constexpr EventId kEventTurnerPerspectiveCustom = 0x7a0003;
inline constexpr EventId kEventTurnerScrolling = 0x7a0004;
inline constexpr EventId kEventTurnerEffectConfig = 0x7a0005;
inline constexpr EventId kEventElementQualitySet = 0x20035;

const PropertyTableRow* GetTurnerPropertyRows(size_t* count);

// The item source: only its item count is read.
class ITurnerDataSource : public MyApp::IUnknown {
 public:
  virtual int32_t GetCount() = 0;
};

// {1E90FFC1-EBFE-4BF5-99D7-6A30BEFB1E5C}
inline constexpr plat::IID IID_ITurnerItemCustomize{
    0x1E90FFC1, 0xEBFE, 0x4BF5, {0x99, 0xD7, 0x6A, 0x30, 0xBE, 0xFB, 0x1E, 0x5C}};

class Turner;

// What fills an item element: BindItem when a slot's element is given an item, UpdateItem right after,
// UnbindItem before the element is given another item or hidden. The element must not be kept after
// UnbindItem.
class ITurnerItemCustomize : public MyApp::IUnknown {
 public:
  virtual void UpdateItem(Turner* turner, int32_t index, Element* element) = 0;
  virtual void BindItem(Turner* turner, int32_t index, Element* element) = 0;
  virtual void UnbindItem(Turner* turner, int32_t index, Element* element) = 0;
};

class TurnerItemEventArgs : public EventArgs {
 public:
  TurnerItemEventArgs(EventId id, EventManager* sender, Element* element, int32_t index);
  ~TurnerItemEventArgs() override;
  Element* GetElement() const { return element_; }  // no reference added
  int32_t GetIndex() const { return index_; }

 private:
  Element* element_ = nullptr;  // one reference
  int32_t index_ = 0;
};

// The turn of one item in perspective: the angle (degrees), the eye distance and the angle axes that the
// layer will use, the item's distance from the position, and its scale factor and spacing, all of which
// but the offset a handler may change.
struct TurnerPerspective {
  double angle = 0, eyeDistance = 500.0, angleAxes = 90.0;
};

class TurnerPerspectiveCustomArgs : public EventArgs {
 public:
  TurnerPerspectiveCustomArgs(EventId id, EventManager* sender, TurnerPerspective* transform, double offset,
                              double scaleFactor, double spacing)
      : EventArgs(id, sender),
        transform_(transform),
        offset_(offset),
        scale_(scaleFactor),
        spacing_(spacing) {}
  TurnerPerspective* GetTransform() const { return transform_; }
  double GetOffset() const { return offset_; }
  double GetScaleFactor() const { return scale_; }
  void SetScaleFactor(double v) { scale_ = v; }
  double GetSpacing() const { return spacing_; }
  void SetSpacing(double v) { spacing_ = v; }

 private:
  TurnerPerspective* transform_;
  double offset_, scale_, spacing_;
};

inline constexpr uint32_t kTurnerEdgeMask = 1;

class TurnerEffectConfigArgs : public EventArgs {
 public:
  TurnerEffectConfigArgs(EventId id, EventManager* sender) : EventArgs(id, sender) {}
  void AddFlags(uint32_t f) { flags_ |= f; }
  void RemoveFlags(uint32_t f) { flags_ &= ~f; }
  uint32_t TestFlags(uint32_t f) const { return flags_ & f; }
  uint32_t GetFlags() const { return flags_; }

 private:
  uint32_t flags_ = 0;
};

class ElementQualitySetArgs : public EventArgs {
 public:
  ElementQualitySetArgs(EventId id, EventManager* sender, int32_t quality, int32_t capable)
      : EventArgs(id, sender), quality_(quality), capable_(capable) {}
  int32_t GetQuality() const { return quality_; }
  void SetQuality(int32_t q) { quality_ = q; }
  int32_t GetCapable() const { return capable_; }

 private:
  int32_t quality_, capable_;
};

class Turner : public OverlayPanel {
 public:
  Turner();
  ~Turner() override;
  TypeId GetTypeId() const override { return kTypeTurner; }
  Object* Clone() override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  int32_t ApplyTemplate(Object* templateObject) override;
  void OnTouchDown(EventArgs* a) override;
  void OnTouchMove(EventArgs* a) override;
  void OnTouchUp(EventArgs* a) override;
  void OnMouseWheel(EventArgs* a) override;
  void OnKeyDown(EventArgs* a) override;
  void OnQueryTouchStatus(EventArgs* a) override;

  void SetDataSource(ITurnerDataSource* source);
  ITurnerDataSource* GetDataSource() const { return source_.Get(); }  // no reference added
  void Refresh();
  void SetItemCustomizer(MyApp::IUnknown* customizer);
  MyApp::IUnknown* GetItemCustomizer() const { return customizer_.Get(); }  // no reference added
  void InsertItem(int32_t index);
  void RemoveItem(int32_t index);
  void SetCurrentIndex(uint32_t index);
  uint32_t GetCurrentIndex() const { return target_; }
  void SetPosition(int32_t index);
  double GetPosition() const { return position_; }
  void ScrollTo(double value);
  int32_t GetItemCount() const { return itemCount_; }
  int32_t GetQuality() const { return quality_; }
  void SetFastSkip(bool on) { fastSkip_ = on; }
  bool GetFastSkip() const { return fastSkip_; }
  int32_t IsAnimating() const { return animating_ ? 1 : 0; }
  int32_t IsDragging() const { return dragging_ ? 1 : 0; }
  void UpdateScrollBar();
  TurnerPresenter* GetPresenter() const { return presenter_; }  // no reference added
  ScrollBar* GetScrollBar() const { return scrollBar_; }        // no reference added

  std::string GetItemTemplate() const;
  void SetItemTemplate(const char* key);
  double GetAspectRatio() const { return GetDoubleProperty(kPropTurnerAspectRatio, 1.0); }
  void SetAspectRatio(double v) { SetDoubleProperty(kPropTurnerAspectRatio, v); }
  double GetDragSpeed() const { return GetDoubleProperty(kPropTurnerDragSpeed, 1.0); }
  void SetDragSpeed(double v) { SetDoubleProperty(kPropTurnerDragSpeed, v); }
  uint32_t GetMaxNumVisible() const { return GetDwordProperty(kPropTurnerMaxNumVisible, 11); }
  void SetMaxNumVisible(uint32_t v) { SetDwordProperty(kPropTurnerMaxNumVisible, v); }
  double GetMinNumVisible() const { return GetDoubleProperty(kPropTurnerMinNumVisible, 1.62); }
  void SetMinNumVisible(double v) { SetDoubleProperty(kPropTurnerMinNumVisible, v); }
  int32_t GetPerspectiveTransform() const { return GetBoolProperty(kPropTurnerPerspective, 0); }
  void SetPerspectiveTransform(bool on);

  // What the presenter shifts when the data changes under the visible items.
  void ShiftIndexes(int32_t delta);
  void SetTargetAndPosition(uint32_t target, double position) {
    target_ = target;
    position_ = position;
  }

 private:
  friend class TurnerPresenter;
  void BuildPresenter();
  void ReleasePresenter();
  void StartScrollAnimation();
  void StopScrollAnimation();
  void SetTargetClamped(int64_t target);
  void ShowPosition();
  void RaiseItemEvent(EventId id, Element* element, int32_t index);
  Element* RealisedItem(int32_t index) const;  // no reference added, or null
  double ItemWidth() const;
  static void OnFrameTick(Object* listener, EventManager* sender, EventArgs* args);
  static void OnScrollBarScroll(Object* listener, EventManager* sender, EventArgs* args);

  double position_ = 0;
  uint32_t target_ = 0;
  MyApp::CAppAutoPtr<ITurnerDataSource> source_;
  MyApp::CAppAutoPtr<MyApp::IUnknown> customizer_;
  ScrollBar* scrollBar_ = nullptr;        // one reference
  TurnerPresenter* presenter_ = nullptr;  // one reference
  int32_t itemCount_ = 0;
  int32_t quality_ = 1;
  bool animating_ = false, hasLastTick_ = false, syncScrollBar_ = false, suppressItemEvents_ = false;
  bool fastSkip_ = false, dragging_ = false, pressed_ = false;
  int64_t lastTick_ = 0;
  DPOINT pressPoint_{0, 0}, previousPoint_{0, 0}, currentPoint_{0, 0};
  int64_t pressCounter_ = 0, previousMoveCounter_ = 0, lastMoveCounter_ = 0;
  double pressPosition_ = 0, pressOffset_ = 0;
};

}  // namespace PubQuillon
