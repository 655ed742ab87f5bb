/*
 * Binds to a named photo view below the root, shows it and passes images, zoom and offset on to
 * it. Attaching also registers for the view's events, which keep the stored fit scale current.
 * Detaching undoes this and drops the root too, so attaching again needs a new root. Without a
 * view, the calls do nothing.
 */
#include "app/view/SinglePhotoViewer.h"

#include "ui/core/EventArgs.h"
#include "ui/window/ElementIds.h"

namespace MyApp {

using PubQuillon::DPOINT;
using PubQuillon::EventArgs;
using PubQuillon::PhotoViewer;

void CSinglePhotoViewer::OnViewEvent(PubQuillon::EventManager* /*sender*/, EventArgs* args) {
  if (!m_view.Get()) return;
  bool refresh = args->GetEventId() == PubQuillon::kEventIntegrateStage;
  if (auto* change = dynamic_cast<PubQuillon::PropertyChgArgs*>(args)) {
    const uint32_t id = change->GetPropertyId();
    // The range test relies on the ids from ActualX to ActualHeight being consecutive.
    refresh = (id >= PubQuillon::kPropActualX && id <= PubQuillon::kPropActualHeight) ||
              id == PubQuillon::kPropFrameRect || id == PubQuillon::kPropPP2MPFun;
  }
  if (refresh) m_fitScale = m_view->GetFitScale();
}

CSinglePhotoViewer::~CSinglePhotoViewer() {
  Detach();
  // The event object was built with a pointer to this viewer, so it is detached before the viewer
  // is gone.
  if (m_events.Get()) m_events->Detach();
}

void CSinglePhotoViewer::RegisterHandlers(bool on) {
  // Repeated calls with the same state return here, so handlers aren't added twice.
  if (on == m_handlersOn || !m_view.Get()) return;
  if (!m_events.Get()) m_events = PubQuillon::Adopt(new ViewEvents(this, &CSinglePhotoViewer::OnViewEvent));
  for (PubQuillon::EventId id : {PubQuillon::kEventPropertyChanged, PubQuillon::kEventIntegrateStage}) {
    if (on) {
      m_view->AddHandler(id, m_events.Get(), &ViewEvents::OnEvent);
    } else {
      // Removal passes the same object and function as adding did, which is why m_events is kept
      // between calls.
      m_view->RemoveHandler(id, m_events.Get(), &ViewEvents::OnEvent);
    }
  }
  m_handlersOn = on;
}

int32_t CSinglePhotoViewer::Attach(const char* name) {
  if (!m_root.Get() || !name || !*name) return 0;
  PubQuillon::Element* found = nullptr;
  if (!m_root->FindName(name, &found) || !found) return 0;
  auto* view = dynamic_cast<PhotoViewer*>(found);
  m_view = view;
  // Released whether or not the cast succeeded, so an element of another type isn't leaked.
  found->Release();  // FindName's reference
  if (!view) return 0;
  m_viewer = PubQuillon::Adopt(view->GetViewer());
  // Shown, with the state it had.
  const double scale = view->GetScale();
  // Mode, scale and offset are read before the view is shown and put back after; in fit mode the
  // fit is computed anew instead.
  const bool fit = view->IsFitMode() != 0;
  DPOINT offset{0, 0};
  view->GetOffset(&offset);
  view->SetVisible(1);
  if (fit) {
    view->FitToView();
  } else {
    view->SetOffset(&offset);
    view->SetScale(scale);
  }
  RegisterHandlers(true);
  return 1;
}

void CSinglePhotoViewer::Detach() {
  // Must come first: unregistering needs m_view, which is cleared below.
  RegisterHandlers(false);
  if (m_view.Get()) m_view->SetProvider(nullptr);
  m_provider = nullptr;
  m_viewer = nullptr;
  m_view = nullptr;
  m_root = nullptr;
}

void CSinglePhotoViewer::SetImage(CImageData* image) {
  if (!m_view.Get()) return;
  CAppAutoPtr<CImgDataProvider> provider(new CImgDataProvider);
  provider->SetImage(image, false, nullptr);
  // The provider is kept here as well as given to the view, and each image gets a new one.
  m_provider = provider;
  m_view->SetProvider(provider.Get());
}

void CSinglePhotoViewer::Refresh() {
  if (m_view.Get()) m_view->Reload();
}

void CSinglePhotoViewer::SetZoom(double scale) {
  if (m_view.Get()) m_view->SetScale(scale);
}

void CSinglePhotoViewer::SetOffset(double x, double y) {
  const DPOINT p{x, y};
  if (m_view.Get()) m_view->SetOffset(&p);
}

void CSinglePhotoViewer::FitToView() {
  if (m_view.Get()) m_view->FitToView();
}

void CSinglePhotoViewer::GetOffset(double* x, double* y) const {
  // Without a view the answer is 0, 0; either pointer may be null.
  DPOINT p{0, 0};
  if (m_view.Get()) m_view->GetOffset(&p);
  if (x) *x = p.x;
  if (y) *y = p.y;
}

}  // namespace MyApp
