#pragma once
// The painting surface of the skin-area dialog: the photo on the after view of a compare viewer
// (its own copy of "LX_PVCtrl.xml" put first into "Opl_View"), the skin area as a blue overlay on
// the photo view "pv_Mask" kept at the viewer's zoom and pan, the brush outline under the pointer,
// and the pointer turned into strokes of the photo side (SkinMaskSession) in working pixels.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/skinmask/SkinMaskSession.h"
#include "app/view/SinglePhotoViewer.h"
#include "app/view/TimedCompareViewer.h"

namespace MyApp {

// The compare viewer of the dialog: brings its markup into a host element and starts with both
// views hidden. Its wheel and zoom keys step along the easing curve; Ctrl+F zooms to 100 % or to fit
// the same way.
class CEditCompareViewer : public CTimedCompareViewer {
 public:
  // Loads "LX_PVCtrl.xml" of the UI folder as the host's first child; 1 bound, 0 failed.
  int32_t BindHost(PubQuillon::Element* host, const std::wstring& uiFolder);
  void UnbindElements() override;
  // Ctrl+F: to 100 % when the photo fits, else back to fit (animated).
  void ToggleFit();
  // A left drag pans the after view (pan mode).
  void SetDragMode(bool on);

 private:
  CAppAutoPtr<PubQuillon::Element> m_host;
  CAppAutoPtr<PubQuillon::Element> m_markupRoot;
  bool m_inserted = false;
};

class CSkinSelectView : public IViewerFollower {
 public:
  struct Tool {
    int32_t mode;    // the panel's edit mode
    int32_t radius;  // the tool's screen radius, -1 in pan mode
  };
  // container: the dialog's "Dpl_View"; the session paints; tool() asks the panel; strokeEnded()
  // lets the panel update its buttons.
  CSkinSelectView(PubQuillon::Element* container, SkinMaskSession* session, std::function<Tool()> tool,
                  std::function<void()> strokeEnded);
  ~CSkinSelectView() override;
  CSkinSelectView(const CSkinSelectView&) = delete;
  CSkinSelectView& operator=(const CSkinSelectView&) = delete;

  // Binds the viewer and the mask view and shows the photo (the working image when the photo is
  // painted at a reduced size); false when the viewer cannot be bound.
  bool Create(const std::wstring& uiFolder, CImageData* workingImage);
  // The overlay changed as a whole (loaded, reset, the automatic mask arrived) or in a rectangle.
  void RefreshOverlay();
  void RefreshOverlayRect(const CodecRect& rect);
  CEditCompareViewer* Viewer() { return &m_viewer; }
  // Space held in brush or eraser mode: the outline hides and a left drag pans the photo instead of
  // painting; released, the tool paints again. Nothing in pan mode.
  void BeginSpacePan();
  void EndSpacePan();
  bool IsSpacePanning() const { return m_spacePan; }
  // The dialog lets the arrow back when the view goes (the pointer may rest over the photo).
  void RestorePointer() { SetPointer(Pointer::kArrow); }
  // A preview of an outline of `radius` against the photo's right edge at height `y` (window units),
  // unless the pointer is over the photo (its own outline shows there); false hides it.
  void ShowBrushPreview(bool show, double y, int32_t radius);
  CImageData* OverlayImage() const { return m_overlay.Get(); }
  void Destroy();

  // IViewerFollower: the mask view repeats the viewer's scale, fit and offset.
  void SetScale(double scale) override {
    if (m_mask) m_mask->SetZoom(scale);
  }
  void FitToView() override {
    if (m_mask) m_mask->FitToView();
  }
  void SetOffset(double x, double y) override {
    if (m_mask) m_mask->SetOffset(x, y);
  }

 private:
  class Listener;
  void OnPointer(int32_t eventId, PubQuillon::Element* view, PubQuillon::EventArgs* args, int32_t* handled);
  // The working pixel under a window point; false when it is not over the photo.
  bool PhotoPoint(const PubQuillon::DPOINT& windowPoint, int32_t* x, int32_t* y) const;
  void ShowOutline(bool show, const PubQuillon::DPOINT& windowPoint, const Tool& tool);
  // The pointer in window units, from the system; false without a window.
  bool PointerInWindow(PubQuillon::DPOINT* out) const;
  // The system pointer over the dialog: hidden while the outline stands for it, the grab hand while
  // a drag pans, else the arrow.
  enum class Pointer { kArrow, kHidden, kPan };
  void SetPointer(Pointer pointer);
  // The outline and the pointer for a pointer resting at `windowPoint`.
  void ShowPointerAt(const PubQuillon::DPOINT& windowPoint, const Tool& tool);

  CAppAutoPtr<PubQuillon::Element> m_container;
  SkinMaskSession* m_session;  // uncounted: the dialog owns both
  std::function<Tool()> m_tool;
  std::function<void()> m_strokeEnded;
  CEditCompareViewer m_viewer;
  std::unique_ptr<CSinglePhotoViewer> m_mask;
  CAppAutoPtr<CImageData> m_overlay;  // 32-bit, working size: the mask view's image
  CAppAutoPtr<Listener> m_listener;
  bool m_bound = false;
  bool m_spacePan = false;
  // Where the pointer was last seen over the view (window units), for the outline after a pan.
  PubQuillon::DPOINT m_lastPointer{};
  bool m_pointerSeen = false;
  Pointer m_pointer = Pointer::kArrow;
  // The outline stands beside the photo as a size preview (the pointer is away from the photo).
  bool m_previewShown = false;
};

}  // namespace MyApp
