#pragma once
// A plain one-view viewer bound to one photo viewer element of an existing tree (the face-correction
// demonstration and the skin-area painting view use it): an image through a provider, the scale and
// offset passed to the view, and the fit scale kept from the view's layout.

#include <cstdint>

#include "app/view/DisplayLayer.h"
#include "app/view/ViewEventRelay.h"
#include "foundation/AppAutoPtr.h"
#include "ui/core/EventManager.h"
#include "ui/display/PhotoViewer.h"
#include "ui/window/Element.h"

namespace MyApp {

class CSinglePhotoViewer {
 public:
  explicit CSinglePhotoViewer(PubQuillon::Element* root) : m_root(root) {}
  ~CSinglePhotoViewer();
  CSinglePhotoViewer(const CSinglePhotoViewer&) = delete;
  CSinglePhotoViewer& operator=(const CSinglePhotoViewer&) = delete;

  // Binds the photo viewer of that name under the root, shown with its state kept; 0 when missing.
  int32_t Attach(const char* name);
  void Detach();
  void SetImage(CImageData* image);
  void Refresh();
  void SetZoom(double scale);
  void SetOffset(double x, double y);
  void FitToView();
  void GetOffset(double* x, double* y) const;
  double GetFitScale() const { return m_fitScale; }
  PubQuillon::PhotoViewer* View() const { return m_view.Get(); }

 private:
  void OnViewEvent(PubQuillon::EventManager* sender, PubQuillon::EventArgs* args);
  using ViewEvents = CViewEventRelay<CSinglePhotoViewer>;
  void RegisterHandlers(bool on);

  double m_fitScale = 0;
  CAppAutoPtr<PubQuillon::Element> m_root;
  CAppAutoPtr<PubQuillon::PhotoViewer> m_view;
  CAppAutoPtr<PubQuillon::IVIViewer> m_viewer;
  CAppAutoPtr<CImgDataProvider> m_provider;
  CAppAutoPtr<ViewEvents> m_events;
  bool m_handlersOn = false;
};

}  // namespace MyApp
