#pragma once
// The export dialog's review page: the current photo of the export on the left and one of its written
// results on the right, both at one scale and offset; below each the file name, the pixel size and the
// position. The user steps through the photos and through each photo's written results, moves the
// shown result to the trash, zooms both views onto a face from the face strip, and goes back to the
// main page. Every move goes through the selection of the export photo set and the result set; the
// page draws what their change notifications tell it and shows the images their loaders deliver (the
// thumbnail with a waiting indicator until the full-size image is in).

#include <cstdint>
#include <string>
#include <vector>

#include "app/export/ExportDlg.h"
#include "app/export/ResultFileSetMgr.h"
#include "app/view/FaceChangeObserver.h"
#include "app/view/NormalViewerRules.h"
#include "app/view/TimedCompareViewer.h"
#include "app/window/TemplateGridCtrl.h"
#include "foundation/AppAutoPtr.h"

namespace MyApp {

// Usage action of deleting a result (value 0 from the button, 1 from the Delete key).
constexpr int32_t kUsageExportDeleteResult = 3402;
// How long a side waits for its full-size image before it shows its waiting indicator.
constexpr uint32_t kReviewWaitingDelayMs = 100;

// The target scale of a zoom onto a face of w x h photo pixels in a view of vw x vh: the face fills 90%
// of the view in its tighter direction, never below the fit scale nor above the largest scale.
double FaceZoomScale(double faceWidth, double faceHeight, double viewWidth, double viewHeight,
                     double fitScale, double maxScale);

// The review's viewer: the compare viewer with a zoom lock (results of another pixel size than their
// photo cannot be compared pixel for pixel), a zoom bar from the fit scale to the largest scale,
// zooms along the easing curve, zooming onto a face rectangle (again after 50 ms while the fit scale
// is not known), and the grab hand over a view zoomed beyond fit.
class CExportCompareViewer : public CTimedCompareViewer {
 public:
  // How long a face zoom waits for the fit scale before it tries again.
  static constexpr int32_t kFaceRetryMs = 50;

  int32_t BindElements(PubQuillon::Element* root) override;
  void UnbindElements() override;
  void SetZoomDisabled(int32_t flag);
  int32_t IsZoomDisabled() const { return m_zoomDisabled; }
  bool CanZoomIn() const override { return !m_zoomDisabled && CComparePhotoViewer::CanZoomIn(); }
  bool CanZoomOut() const override { return !m_zoomDisabled && CComparePhotoViewer::CanZoomOut(); }
  void OnWheelZoom(bool zoomIn, bool aboutPointer) override;
  void ResetFitScale() override;
  void SetCompareMode(int32_t mode) override;
  // One zoom step in or out (the buttons and the keys about the middle, the wheel about the pointer);
  // nothing while locked.
  void ZoomStep(bool in, bool fromWheel = false);
  void ZoomToFitAnimated(bool animated) override;
  void ZoomToActualSizeAnimated(bool animated) override;
  void ZoomToFitNow() { ZoomToFitAnimated(false); }
  void ZoomToActualSize() { ZoomToActualSizeAnimated(false); }
  // Zooms so that the face rectangle (photo pixels of a photo of photoWidth x photoHeight) fills the
  // view and sits at its centre; false when locked or the rectangle is empty or outside the photo.
  // Before the fit scale is known it tries again after kFaceRetryMs (true: the zoom is pending).
  bool DoFitToFace(const FaceRect& face, int32_t photoWidth, int32_t photoHeight, bool animated = false);
  void CancelFitToFace();
  bool IsFaceZoomPending() const { return m_facePending; }
  void UpdateZoomUI();
  // The bar's range: from the fit scale to the largest scale.
  void UpdateZoomRange();

 protected:
  void UpdateZoomControls() override { UpdateZoomUI(); }
  void OnOwnTimer() override;
  void OnViewerPropertyChanged(PubQuillon::PhotoViewer* view, PubQuillon::PropertyId property,
                               PubQuillon::EventArgs* args) override;
  void OnViewerArranged(PubQuillon::PhotoViewer* view, PubQuillon::EventArgs* args) override;

 private:
  void OnZoomBar(PubQuillon::EventManager* sender, PubQuillon::EventArgs* args);
  int32_t m_zoomDisabled = 0;
  CAppAutoPtr<PubQuillon::Element> m_zoomIn, m_zoomOut, m_fit, m_zoomBar;
  // The bar's range is set again after the next layout (a new photo), or when the view's size changes.
  bool m_rerange = true;
  double m_lastWidth = 0, m_lastHeight = 0;
  // The face zoom waiting for the fit scale.
  bool m_facePending = false;
  FaceRect m_pendingFace{};
  int32_t m_pendingWidth = 0, m_pendingHeight = 0;
  bool m_pendingAnimated = false;
  using BarEvents = CViewEventRelay<CExportCompareViewer>;
  CAppAutoPtr<BarEvents> m_barEvents;
};

class CExportReviewListener;

class CExportComparePage : public CWindowPageBase, public CFaceChangeObserver {
 public:
  CExportComparePage(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CExportDlg* dialog);
  ~CExportComparePage() override;

  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t arg) override;
  void BindElements() override;
  int32_t OnPreviewKey(const plat::MSG& message) override;

  // Makes a photo of the export photo set current in both sets (its group's remembered result, or
  // with `firstResult` its first), which draws the page.
  void ShowPhoto(int32_t photoIndex, bool firstResult = false);
  // Opens the page on the result of that path (a photo's result chosen in the grid).
  bool ShowResultPath(const std::wstring& resultPath);
  void PrevPhoto();
  void NextPhoto();
  void PrevResult();
  void NextResult();
  void DoResultDelete();
  // Zooms both views onto the photo's face of that index (-1: back to fit).
  void ZoomToFace(int32_t faceIndex);
  // A face of the strip picked (item -1: none, back to fit): both views zoom onto it.
  int32_t NotifyFaceChange(int32_t event, CMediaInfo* photo, int32_t previous, int32_t item) override;
  // Ctrl+Tab: the strip's next face.
  void SelectNextFace();
  void EmptyFaceStrip();
  CMyTemplateGridCtrl* GetFaceStrip() const { return m_strip.Get(); }
  // A result was written while the page shows: the counts and, when none showed, the result.
  void OnResultWritten(const std::wstring& sourcePath);

  // A change told by the export photo set (kind 2) or the result set (kind 3): codes 1, 6 and 7.
  HRESULT OnMediaChange(int32_t setKind, int32_t code, const std::wstring& path);
  void OnWaitingTimer(int32_t side);

  int32_t GetPhotoIndex() const;
  int32_t GetResultIndex() const;
  const std::wstring& GetShownResultPath() const { return m_shownResult; }
  // Whether a side (kSideLeft or kSideRight) shows its full-size image, and its waiting indicator.
  bool IsFullShown(int32_t side) const { return side == kSideLeft ? m_leftFull : m_rightFull; }
  CExportCompareViewer* GetViewer() const { return m_viewer.get(); }

 private:
  static void OnClicked(Object* listener, EventManager* sender, EventArgs* args);
  std::vector<CAppAutoPtr<CMediaInfo>> Photos() const;
  void Observe(bool on);
  // The current photo and (when its group is the current one) the current result.
  CAppAutoPtr<CMediaInfo> CurrentPhoto(int32_t* index) const;
  CAppAutoPtr<CResultMediaInfo> CurrentResult(int32_t* index) const;
  void ShowCurrent();
  // Puts into the side (kSideLeft: the photo, kSideRight: the result) the full-size image the set's
  // loader delivered, or the thumbnail at the full size with the waiting indicator until then; true
  // when it put an image in.
  bool ShowImage(int32_t side, CMediaInfo* record);
  // On: the side's waiting indicator shows once the delay runs out (unless its image came first).
  void SetWaiting(int32_t side, bool on);
  void ShowWaiting(int32_t side, bool on);
  // Both views, or the photo alone with its own row only.
  void SetCompareMode(int32_t mode);
  void FillFaceStrip(CMediaInfo* photo);
  void SetText(const char* name, const std::wstring& text);
  void SetShown(const char* name, int32_t on);
  void SetEnabled(const char* name, int32_t on);

  CExportDlg* m_dialog;  // uncounted: the dialog owns its pages
  std::unique_ptr<CExportCompareViewer> m_viewer;
  CAppAutoPtr<CExportReviewListener> m_listener;
  std::wstring m_shownPhoto;
  std::wstring m_shownResult;
  bool m_leftFull = false, m_rightFull = false;
  bool m_leftLoading = false, m_rightLoading = false;  // the delay runs or the indicator shows
  int32_t m_photoWidth = 0, m_photoHeight = 0;
  int32_t m_resultWidth = 0, m_resultHeight = 0;
  Ref<CMyTemplateGridCtrl> m_strip;  // over "TMG_portrait", made on first use
};

}  // namespace MyApp
