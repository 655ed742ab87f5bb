#pragma once
// The before-and-after photo viewer: two photo viewer elements side by side in the grid "grid_pv",
// the unedited photo on the left ("pv_Ctrl_left") and the result on the right ("pv_Ctrl_right"). It
// decides which view shows (the compare mode), keeps both views at one scale and offset when both
// show, tracks the scale at which the photo fits, puts images into the views through providers, and
// tells registered listeners about every change of a view. Zooming is animated by the wheel
// controller it derives from; the derived viewers supply its timers, clock and pointer.

#include <cstdint>
#include <vector>

#include "app/view/DisplayLayer.h"
#include "app/view/ViewEventRelay.h"
#include "app/view/ZoomWheel.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/UnknownImp.h"
#include "ui/controls/Grid.h"
#include "ui/core/EventManager.h"
#include "ui/display/PhotoViewer.h"
#include "ui/window/Element.h"

namespace MyApp {

// Compare modes.
constexpr int32_t kCompareNone = -1;
constexpr int32_t kCompareRightOnly = 0;
constexpr int32_t kCompareLeftOnly = 1;
constexpr int32_t kCompareBoth = 2;
// Which sides an image goes to.
constexpr int32_t kSideLeft = 1;
constexpr int32_t kSideRight = 2;
// GetPhotoViewerRect's views.
constexpr int32_t kViewLeft = 1;
constexpr int32_t kViewRight = 2;

class CComparePhotoViewer;
// A listener of view changes: {object, function, event id}; the object is held while registered.
struct tagViewChangeCallback {
  IUnknown* object = nullptr;
  void (*function)(IUnknown* object, PubQuillon::Element* view, PubQuillon::EventArgs* args,
                   int32_t* handled) = nullptr;
  int32_t eventId = 0;
  bool operator==(const tagViewChangeCallback& o) const {
    return object == o.object && function == o.function && eventId == o.eventId;
  }
};

// A viewer that repeats every scale, fit and offset change of the compare viewer (the skin-area view).
class IViewerFollower {
 public:
  virtual ~IViewerFollower() = default;
  virtual void SetScale(double scale) = 0;
  virtual void FitToView() = 0;
  virtual void SetOffset(double x, double y) = 0;
};

// Told when the user switches the compare mode (the view manager).
class CPVCompareModeChangeCallBack {
 public:
  virtual ~CPVCompareModeChangeCallBack() = default;
  virtual void OnCompareModeChanged(int32_t mode) = 0;
};

// Multiplies the four coordinates by factor, truncating each; a null rectangle is ignored.
void ScaleRect(tagViewRect* rect, double factor);

class CComparePhotoViewer : public CZoomWheelController {
 public:
  CComparePhotoViewer() = default;
  ~CComparePhotoViewer() override;
  CComparePhotoViewer(const CComparePhotoViewer&) = delete;
  CComparePhotoViewer& operator=(const CComparePhotoViewer&) = delete;

  // Finds the grid and the two views under root (required) and the divider "Pan_pv" (optional), and
  // listens to both views.
  virtual int32_t BindElements(PubQuillon::Element* root);
  virtual void UnbindElements();
  virtual void SetCompareMode(int32_t mode);
  int32_t GetCompareMode() const { return m_mode; }
  virtual void ResetFitScale() { m_fitScale = 0; }

  double GetScale() const override;
  void SetScale(double scale) override;
  double GetFitScale() const override { return m_fitScale; }
  bool CanZoomIn() const override { return GetScale() < m_maxScale; }
  bool CanZoomOut() const override;
  bool IsScaleInRange(double scale) const override { return scale >= m_fitScale && scale <= m_maxScale; }
  double ClampScale(double scale) const;
  void ZoomToFit() override;
  tagZoomOffset GetOffset() const override;
  void SetOffset(tagZoomOffset offset) override;
  bool GetFitState() const;
  // The active view: right in modes 0 and 2, left in 1 and -1.
  PubQuillon::PhotoViewer* GetActiveViewer(int32_t* mode) const;
  // Whether the active view's provider shows a placeholder (true without one).
  bool GetImageState() const;
  // The photo can be panned.
  bool IsZoomedIn() const;
  void GetPhotoSize(int32_t* width, int32_t* height) const;
  void SetMaxScale(double scale) { m_maxScale = scale; }
  double GetMaxScale() const { return m_maxScale; }
  void SetFollower(IViewerFollower* follower) { m_follower = follower; }
  void SetCompareModeListener(CPVCompareModeChangeCallBack* listener) { m_modeListener = listener; }
  CPVCompareModeChangeCallBack* GetCompareModeListener() const { return m_modeListener; }
  // The export review: one view takes the other's scale (at least the fit scale) and offset.
  void CopyViewState(bool fromLeft);

  // Images: a new provider per side, a placeholder provider with the photo's full size, the update of
  // an existing provider (the viewer reloads), and clearing.
  void SetDisplayImage(int32_t sides, CImageData* image);
  void SetPlaceholderImage(int32_t sides, CImageData* image, const SIZE& fullSize);
  void UpdateDisplayImage(int32_t sides, CImageData* image);
  void ClearDisplayImage(bool all, bool leftOnly);

  void AddViewChangeCallback(const tagViewChangeCallback* record);
  void RemoveViewChangeCallback(const tagViewChangeCallback* record);
  void ClearViewChangeCallbacks();
  // Calls the listeners of the event in order until one reports handled.
  bool NotifyViewChange(int32_t eventId, PubQuillon::Element* view, PubQuillon::EventArgs* args);
  // Adds or removes the handlers of both views: property changes, layout, touches and hover.
  void RegisterViewerHandlers(bool on);

  // A view's property changed or it was laid out: the fit scale follows the active view, and in mode 2
  // the other view follows a pan.
  virtual void OnViewerPropertyChanged(PubQuillon::PhotoViewer* view, PubQuillon::PropertyId property,
                                       PubQuillon::EventArgs* args);
  virtual void OnViewerArranged(PubQuillon::PhotoViewer* view, PubQuillon::EventArgs* args);
  void SyncOffsets(PubQuillon::PhotoViewer* view);

  bool GetPhotoViewerRect(int32_t which, tagViewRect* rect) const override;
  PubQuillon::PhotoViewer* LeftView() const { return m_left.Get(); }
  PubQuillon::PhotoViewer* RightView() const { return m_right.Get(); }

 protected:
  void SetViewsOffset(tagZoomOffset offset) override { SetOffset(offset); }
  // Whole-pixel placement of the active view or views: off while a zoom animates, so the photo moves
  // smoothly.
  void SetViewsPosInteger(bool on) override;
  void UpdateZoomControls() override {}

 private:
  CAppAutoPtr<CImgDataProvider>& Provider(int32_t side) {
    return side == kSideLeft ? m_leftProvider : m_rightProvider;
  }
  PubQuillon::PhotoViewer* View(int32_t side) const {
    return side == kSideLeft ? m_left.Get() : m_right.Get();
  }
  void HandOver(int32_t side, CImgDataProvider* provider);
  void OnViewerEvent(PubQuillon::PhotoViewer* view, PubQuillon::EventArgs* args);

  // The views' handlers reach the viewer through this object (the elements' listener).
  void OnRelayedEvent(PubQuillon::EventManager* sender, PubQuillon::EventArgs* args);
  using ViewEvents = CViewEventRelay<CComparePhotoViewer>;
  CAppAutoPtr<ViewEvents> m_events;
  bool m_handlersOn = false;

  // -1 none, 0 right only, 1 left only, 2 both in step.
  int32_t m_mode = kCompareNone;
  // The active view's fit scale; 0 until known.
  double m_fitScale = 0;
  double m_maxScale = kZoomMaxScale;
  // The elements found by BindElements.
  CAppAutoPtr<PubQuillon::Element> m_root;
  CAppAutoPtr<PubQuillon::Grid> m_grid;
  CAppAutoPtr<PubQuillon::PhotoViewer> m_left;
  CAppAutoPtr<PubQuillon::PhotoViewer> m_right;
  CAppAutoPtr<PubQuillon::Element> m_divider;
  // What each side shows.
  CAppAutoPtr<CImgDataProvider> m_leftProvider;
  CAppAutoPtr<CImgDataProvider> m_rightProvider;
  std::vector<tagViewChangeCallback> m_callbacks;
  IViewerFollower* m_follower = nullptr;                   // uncounted: its owner removes it first
  CPVCompareModeChangeCallBack* m_modeListener = nullptr;  // uncounted: the view manager outlives it
};

}  // namespace MyApp
