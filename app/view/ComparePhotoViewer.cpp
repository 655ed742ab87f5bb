/*
 * Scales, pans and switches two photo views together and passes their events to registered
 * listeners. Binding finds the elements and attaches one relay to both views; their events come
 * back through OnViewerEvent, which refreshes the fit scale, aligns the other view or goes
 * straight to the listeners. The compare mode decides which views a scale or offset reaches and
 * which one answers queries. Images take a separate path, through a provider held for each side.
 * Binding must precede a mode change, and unbinding must precede a second binding, because the
 * handler flag blocks a repeated registration.
 */
#include "app/view/ComparePhotoViewer.h"

#include <algorithm>
#include <cmath>

#include "ui/core/EventArgs.h"
#include "ui/core/EventManager.h"
#include "ui/window/ElementIds.h"

namespace MyApp {

using PubQuillon::DPOINT;
using PubQuillon::Element;
using PubQuillon::EventArgs;
using PubQuillon::PhotoViewer;
using PubQuillon::PropertyId;

namespace {

// Gives an empty pointer when root is null, the name is not found or the element is not a T, so
// callers need only one check.
template <class T>
CAppAutoPtr<T> FindNamed(Element* root, const char* name) {
  Element* found = nullptr;
  if (!root || !root->FindName(name, &found) || !found) return {};
  CAppAutoPtr<T> typed(dynamic_cast<T*>(found));
  found->Release();  // FindName's reference; the smart pointer holds its own
  return typed;
}

// The range test relies on the ids from kPropActualX to kPropActualHeight being consecutive and
// covering only the view's laid-out geometry.
bool TracksViewGeometry(PropertyId id) {
  return (id >= PubQuillon::kPropActualX && id <= PubQuillon::kPropActualHeight) ||
         id == PubQuillon::kPropFrameRect || id == PubQuillon::kPropPP2MPFun;
}

// What one view hands to another on a mode switch; when fit is set, scale is not used.
struct ViewState {
  double scale = 0;
  bool fit = false;
  DPOINT offset{0, 0};
};

void ApplyState(PhotoViewer* view, const ViewState& state) {
  view->SetOffset(&state.offset);
  if (state.fit) {
    view->FitToView();
  } else {
    view->SetScale(state.scale);
  }
}

// Adding and removing both walk this one list, so an event added here is also taken off again.
constexpr PubQuillon::EventId kViewerEvents[] = {
    PubQuillon::kEventPropertyChanged, PubQuillon::kEventIntegrateStage, PubQuillon::kEventTouchDown,
    PubQuillon::kEventTouchUp,         PubQuillon::kEventTouchMove,      PubQuillon::kEventPointerHover};

}  // namespace

// A sender that is not a PhotoViewer becomes null here and OnViewerEvent drops it.
void CComparePhotoViewer::OnRelayedEvent(PubQuillon::EventManager* sender, EventArgs* args) {
  OnViewerEvent(dynamic_cast<PhotoViewer*>(sender), args);
}

CComparePhotoViewer::~CComparePhotoViewer() {
  RegisterViewerHandlers(false);
  if (m_events.Get()) m_events->Detach();
  ClearViewChangeCallbacks();
}

void CComparePhotoViewer::RegisterViewerHandlers(bool on) {
  // Makes repeated calls harmless, but also means that views bound while the flag is already set
  // would get no handlers.
  if (on == m_handlersOn) return;
  if (!m_events.Get())
    m_events = PubQuillon::Adopt(new ViewEvents(this, &CComparePhotoViewer::OnRelayedEvent));
  for (PhotoViewer* view : {m_left.Get(), m_right.Get()}) {
    if (!view) continue;
    for (PubQuillon::EventId id : kViewerEvents) {
      if (on) {
        view->AddHandler(id, m_events.Get(), &ViewEvents::OnEvent);
      } else {
        view->RemoveHandler(id, m_events.Get(), &ViewEvents::OnEvent);
      }
    }
  }
  m_handlersOn = on;
}

void CComparePhotoViewer::OnViewerEvent(PhotoViewer* view, EventArgs* args) {
  if (!view) return;
  const PubQuillon::EventId id = args->GetEventId();
  if (id == PubQuillon::kEventPropertyChanged) {
    if (auto* change = dynamic_cast<PubQuillon::PropertyChgArgs*>(args)) {
      OnViewerPropertyChanged(view, change->GetPropertyId(), args);
    }
  } else if (id == PubQuillon::kEventIntegrateStage) {
    OnViewerArranged(view, args);
  } else {
    // Touches and hover need no work here, so they go to the listeners unchanged.
    NotifyViewChange(static_cast<int32_t>(id), view, args);
  }
}

int32_t CComparePhotoViewer::BindElements(Element* root) {
  m_root = root;
  m_grid = FindNamed<PubQuillon::Grid>(root, "grid_pv");
  m_left = FindNamed<PhotoViewer>(root, "pv_Ctrl_left");
  m_right = FindNamed<PhotoViewer>(root, "pv_Ctrl_right");
  // On failure the elements found so far stay stored, but no handler is attached. The divider is
  // looked up afterwards because its absence is allowed.
  if (!m_grid.Get() || !m_left.Get() || !m_right.Get()) return 0;
  m_divider = FindNamed<Element>(root, "Pan_pv");
  RegisterViewerHandlers(true);
  return 1;
}

void CComparePhotoViewer::UnbindElements() {
  ClearViewChangeCallbacks();
  // Must run before the view pointers are cleared, since it reaches the views through them.
  RegisterViewerHandlers(false);
  if (m_left.Get()) m_left->SetProvider(nullptr);
  if (m_right.Get()) m_right->SetProvider(nullptr);
  m_left = nullptr;
  m_right = nullptr;
  m_grid = nullptr;
  m_root = nullptr;
  m_divider = nullptr;
}

PhotoViewer* CComparePhotoViewer::GetActiveViewer(int32_t* mode) const {
  if (mode) *mode = m_mode;
  return m_mode == kCompareRightOnly || m_mode == kCompareBoth ? m_right.Get() : m_left.Get();
}

void CComparePhotoViewer::SetCompareMode(int32_t mode) {
  if (mode == m_mode || !m_left.Get() || !m_right.Get()) return;
  // The state of the view that was active.
  ViewState state;
  // The state is read before columns and visibility change. GetActiveViewer still answers for the
  // old mode, as m_mode is assigned only at the end.
  PhotoViewer* active = GetActiveViewer(nullptr);
  state.scale = active->GetScale();
  state.fit = active->IsFitMode() != 0;
  active->GetOffset(&state.offset);
  // One column, or two equal ones for both views.
  if (PubQuillon::Grid* grid = m_grid.Get()) {
    while (grid->GetDefinitionCount(1) > 1) grid->RemoveDefinition(1, 1);
    // The loop above always leaves at most one column, so going from both views to a single one
    // needs no further step.
    if (mode == kCompareBoth) {
      PubQuillon::GridDefinitionInfo column;
      column.Type = PubQuillon::kGridRatio;
      column.Value = 1.0;
      grid->InsertDefinition(1, 1, &column);
    }
  }
  const bool leftShown = mode == kCompareLeftOnly || mode == kCompareBoth;
  const bool rightShown = mode == kCompareRightOnly || mode == kCompareBoth;
  m_left->SetVisible(leftShown ? 1 : 0);
  m_right->SetVisible(rightShown ? 1 : 0);
  if (m_divider.Get()) m_divider->SetVisible(mode == kCompareBoth ? 1 : 0);
  // Each shown view gets the saved state, so a view that was hidden takes over the zoom and
  // position of the one the user was looking at. With kCompareNone both are hidden and the state
  // is dropped.
  if (leftShown) {
    ApplyState(m_left.Get(), state);
    if (mode == kCompareBoth) m_left->Reload();
  }
  if (rightShown) ApplyState(m_right.Get(), state);
  m_mode = mode;
}

double CComparePhotoViewer::GetScale() const {
  // GetActiveViewer returns the left view even in mode -1, so the mode is tested first to report
  // 0.
  if (m_mode == kCompareNone) return 0;
  PhotoViewer* active = GetActiveViewer(nullptr);
  return active ? active->GetScale() : 0;
}

bool CComparePhotoViewer::GetFitState() const {
  if (m_mode == kCompareNone) return false;
  PhotoViewer* active = GetActiveViewer(nullptr);
  return active && active->IsFitMode();
}

bool CComparePhotoViewer::CanZoomOut() const {
  return !GetFitState();
}

double CComparePhotoViewer::ClampScale(double scale) const {
  return std::clamp(scale, m_fitScale, m_maxScale);
}

// The value is passed on unclamped. The follower receives it in every mode, even when neither view
// does.
void CComparePhotoViewer::SetScale(double scale) {
  if (m_mode == kCompareBoth || m_mode == kCompareLeftOnly) {
    if (m_left.Get()) m_left->SetScale(scale);
  }
  if (m_mode == kCompareBoth || m_mode == kCompareRightOnly) {
    if (m_right.Get()) m_right->SetScale(scale);
  }
  if (m_follower) m_follower->SetScale(scale);
}

void CComparePhotoViewer::ZoomToFit() {
  if (m_mode == kCompareBoth || m_mode == kCompareLeftOnly) {
    if (m_left.Get()) m_left->FitToView();
  }
  if (m_mode == kCompareBoth || m_mode == kCompareRightOnly) {
    if (m_right.Get()) m_right->FitToView();
  }
  if (m_follower) m_follower->FitToView();
}

tagZoomOffset CComparePhotoViewer::GetOffset() const {
  DPOINT p{0, 0};
  if (m_mode != kCompareNone) {
    if (PhotoViewer* active = GetActiveViewer(nullptr)) active->GetOffset(&p);
  }
  return {p.x, p.y};
}

void CComparePhotoViewer::SetOffset(tagZoomOffset offset) {
  const DPOINT p{offset.x, offset.y};
  if (m_mode == kCompareBoth || m_mode == kCompareLeftOnly) {
    if (m_left.Get()) m_left->SetOffset(&p);
  }
  if (m_mode == kCompareBoth || m_mode == kCompareRightOnly) {
    if (m_right.Get()) m_right->SetOffset(&p);
  }
  if (m_follower) m_follower->SetOffset(offset.x, offset.y);
}

void CComparePhotoViewer::CopyViewState(bool fromLeft) {
  PhotoViewer* from = fromLeft ? m_left.Get() : m_right.Get();
  PhotoViewer* to = fromLeft ? m_right.Get() : m_left.Get();
  // The source side must have a provider; without one there is no photo whose state could be
  // copied.
  if (!from || !to || !(fromLeft ? m_leftProvider.Get() : m_rightProvider.Get())) return;
  double s = from->GetScale();
  // Raises the source as well, so both views end equal: with a fit scale of 0.25 and a source at
  // 0.2, both are set to 0.25.
  if (s < m_fitScale) {
    s = m_fitScale;
    from->SetScale(s);
  }
  to->SetScale(s);
  DPOINT a{0, 0};
  DPOINT b{0, 0};
  from->GetOffset(&a);
  to->GetOffset(&b);
  if (a.x != b.x || a.y != b.y) to->SetOffset(&a);
}

// The cast drops the fraction toward zero: at factor 0.5, 101 becomes 50 and -3 becomes -1.
void ScaleRect(tagViewRect* rect, double factor) {
  if (!rect) return;
  rect->left = static_cast<int32_t>(rect->left * factor);
  rect->top = static_cast<int32_t>(rect->top * factor);
  rect->right = static_cast<int32_t>(rect->right * factor);
  rect->bottom = static_cast<int32_t>(rect->bottom * factor);
}

bool CComparePhotoViewer::GetImageState() const {
  if (m_mode == kCompareNone) return true;
  const CImgDataProvider* provider =
      m_mode == kCompareLeftOnly ? m_leftProvider.Get() : m_rightProvider.Get();
  return !provider || provider->IsPlaceholder();
}

bool CComparePhotoViewer::IsZoomedIn() const {
  // The tolerance keeps a scale that differs from the fit scale only by rounding from counting as
  // zoomed.
  return std::fabs(GetScale() - m_fitScale) > kScaleEpsilon && !GetFitState();
}

// The size comes from the right provider in every mode and is 0 by 0 without one. Either output
// may be null.
void CComparePhotoViewer::GetPhotoSize(int32_t* width, int32_t* height) const {
  int32_t w = 0;
  int32_t h = 0;
  if (CImgDataProvider* provider = m_rightProvider.Get()) provider->GetImageSize(&w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

// The provider is kept even when the view is not bound.
void CComparePhotoViewer::HandOver(int32_t side, CImgDataProvider* provider) {
  Provider(side) = provider;
  if (PhotoViewer* view = View(side)) view->SetProvider(provider);
}

void CComparePhotoViewer::SetDisplayImage(int32_t sides, CImageData* image) {
  for (int32_t side : {kSideLeft, kSideRight}) {
    // sides is a bit mask: 3 (1 | 2) serves both sides, each with its own provider.
    if (!(sides & side)) continue;
    CAppAutoPtr<CImgDataProvider> provider(new CImgDataProvider);
    provider->SetImage(image, false, nullptr);
    HandOver(side, provider.Get());
  }
}

void CComparePhotoViewer::SetPlaceholderImage(int32_t sides, CImageData* image, const SIZE& fullSize) {
  for (int32_t side : {kSideLeft, kSideRight}) {
    if (!(sides & side)) continue;
    CAppAutoPtr<CImgDataProvider> provider(new CImgDataProvider);
    provider->SetImage(image, true, &fullSize);
    HandOver(side, provider.Get());
  }
}

void CComparePhotoViewer::UpdateDisplayImage(int32_t sides, CImageData* image) {
  for (int32_t side : {kSideLeft, kSideRight}) {
    if (!(sides & side)) continue;
    // Reusing the provider leaves the view's link to it in place, so only a reload is needed. A
    // side without a provider gets a new one through SetDisplayImage, called for that side alone.
    if (CImgDataProvider* provider = Provider(side).Get()) {
      provider->SetImage(image, false, nullptr);
      if (PhotoViewer* view = View(side)) view->Reload();
    } else {
      SetDisplayImage(side, image);
    }
  }
}

void CComparePhotoViewer::ClearDisplayImage(bool all, bool leftOnly) {
  for (int32_t side : {kSideLeft, kSideRight}) {
    // Without all, exactly one side is cleared: leftOnly true clears the left, false the right.
    // With all set, leftOnly has no effect.
    if (!all && (side == kSideLeft) != leftOnly) continue;
    Provider(side) = nullptr;
    if (PhotoViewer* view = View(side)) view->SetProvider(nullptr);
  }
}

void CComparePhotoViewer::AddViewChangeCallback(const tagViewChangeCallback* record) {
  if (!record || !record->object) return;
  // An equal record is stored once and takes one reference, so a single removal undoes repeated
  // additions.
  if (std::find(m_callbacks.begin(), m_callbacks.end(), *record) != m_callbacks.end()) return;
  record->object->AddRef();
  m_callbacks.push_back(*record);
}

void CComparePhotoViewer::RemoveViewChangeCallback(const tagViewChangeCallback* record) {
  if (!record) return;
  auto it = std::find(m_callbacks.begin(), m_callbacks.end(), *record);
  if (it == m_callbacks.end()) return;
  // The object is copied out because erase invalidates the iterator. The release comes last, so a
  // destructor it triggers finds the record already gone.
  IUnknown* object = it->object;
  m_callbacks.erase(it);
  if (object) object->Release();
}

void CComparePhotoViewer::ClearViewChangeCallbacks() {
  std::vector<tagViewChangeCallback> callbacks;
  // Emptying the member before any release means that code run by a release sees an empty list.
  callbacks.swap(m_callbacks);
  for (const tagViewChangeCallback& c : callbacks) {
    if (c.object) c.object->Release();
  }
}

bool CComparePhotoViewer::NotifyViewChange(int32_t eventId, Element* view, EventArgs* args) {
  // A snapshot, so a listener may add or remove listeners.
  const std::vector<tagViewChangeCallback> callbacks = m_callbacks;
  for (const tagViewChangeCallback& c : callbacks) {
    if (c.eventId != eventId || !c.object || !c.function) continue;
    int32_t handled = 0;
    c.function(c.object, view, args, &handled);
    // Only the value 1 stops the round; any other value lets the next listener run.
    if (handled == 1) return true;
  }
  return false;
}

void CComparePhotoViewer::OnViewerPropertyChanged(PhotoViewer* view, PropertyId property, EventArgs* args) {
  // The fit scale is updated before the listeners are called, so they read the new value. Changes
  // of the inactive view leave it alone.
  if (view && view == GetActiveViewer(nullptr) && TracksViewGeometry(property)) {
    m_fitScale = view->GetFitScale();
  }
  if (property == PubQuillon::kPropFrameRect) SyncOffsets(view);
  NotifyViewChange(static_cast<int32_t>(PubQuillon::kEventPropertyChanged), view, args);
}

void CComparePhotoViewer::OnViewerArranged(PhotoViewer* view, EventArgs* args) {
  if (view && view == GetActiveViewer(nullptr)) m_fitScale = view->GetFitScale();
  NotifyViewChange(static_cast<int32_t>(PubQuillon::kEventIntegrateStage), view, args);
}

void CComparePhotoViewer::SyncOffsets(PhotoViewer* view) {
  if (m_mode != kCompareBoth || !view || !m_left.Get() || !m_right.Get()) return;
  PhotoViewer* other = nullptr;
  if (view == m_left.Get() && m_leftProvider.Get()) other = m_right.Get();
  if (view == m_right.Get() && m_rightProvider.Get()) other = m_left.Get();
  if (!other) return;
  DPOINT from{0, 0};
  DPOINT to{0, 0};
  view->GetOffset(&from);
  other->GetOffset(&to);
  // Setting only a differing offset ends the exchange: if this call raises a frame change in the
  // other view, the offsets match on the way back and nothing more is set.
  if (from.x != to.x || from.y != to.y) other->SetOffset(&from);
}

void CComparePhotoViewer::SetViewsPosInteger(bool on) {
  if (m_mode != kCompareLeftOnly && m_right.Get()) m_right->SetPosInteger(on ? 1 : 0);
  if ((m_mode == kCompareLeftOnly || m_mode == kCompareBoth) && m_left.Get())
    m_left->SetPosInteger(on ? 1 : 0);
}

bool CComparePhotoViewer::GetPhotoViewerRect(int32_t which, tagViewRect* rect) const {
  PhotoViewer* view = which == kViewLeft ? m_left.Get() : which == kViewRight ? m_right.Get() : nullptr;
  if (!view || !rect) return false;
  // In window coordinates, as pointer positions are: the part of the view the photo covers.
  PubQuillon::DRect actual;
  view->GetActualRect(&actual);
  const DPOINT laidFrom = view->LocalToWindow(DPOINT{actual.left, actual.top});
  const DPOINT laidTo = view->LocalToWindow(DPOINT{actual.right, actual.bottom});
  int32_t w = 0;
  int32_t h = 0;
  GetPhotoSize(&w, &h);
  // Without a right provider both corners are the same point, so the result has no positive width
  // or height, yet the function still returns true.
  DPOINT corners[2] = {{0, 0}, {static_cast<double>(w), static_cast<double>(h)}};
  view->PhotoToViewPoints(corners, 2);  // window coordinates already
  const DPOINT photoFrom = corners[0];
  const DPOINT photoTo = corners[1];
  // Intersects view and photo: a view from x 100 to 500 and a photo from 40 to 420 give 100 to
  // 420. If they do not overlap, right can be less than left, so callers must not assume a
  // positive size.
  rect->left = static_cast<int32_t>(std::max(laidFrom.x, photoFrom.x));
  rect->top = static_cast<int32_t>(std::max(laidFrom.y, photoFrom.y));
  rect->right = static_cast<int32_t>(std::min(laidTo.x, photoTo.x));
  rect->bottom = static_cast<int32_t>(std::min(laidTo.y, photoTo.y));
  return true;
}

}  // namespace MyApp
