#pragma once
// The edit view's two face modes, switched together: key-point correction (mode 0: the 24 key points
// of the current face over the unedited photo, with the face rectangles and a small demonstration)
// and face selection (mode 1: a rectangle with a check box on every face over the result). The view
// manager makes the manager on first use and activates it from the tool bar's "Key points" and
// "Lock face" check boxes; every change is written into the photo record at once, so there is no
// apply or cancel step.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/library/FaceInfo.h"
#include "app/view/KeyPointRules.h"
#include "app/view/SinglePhotoViewer.h"
#include "app/window/UIComponentBase.h"

namespace MyApp {

class CAdjustPointCtrl;
class IAPPProfile;
class CEditProcessorMgr;
class CFaceInfo;
class CFaceRectMgr;
class CMediaInfo;
class CModelFileSetMgr;
class CNormalCompareViewer;
class CViewMgr;

// After a change of the photo's faces (a moved key point, a face taken into or out of the edits): the
// photo is edited again when its style has an enabled effect (the edit processor keeps only the newest
// waiting request); E_FAIL without the edit processor or the photo.
HRESULT EditPhotoAgain(CEditProcessorMgr* editor, CMediaInfo* photo);

// The demonstration: the sample portrait with its 24 key points on "Dpl_Pic"; it zooms to the group
// the user works on and makes those points blink (a 500 ms half-period on the notification centre's
// timer).
class CAdjustDemoCtrl : public CUIComponentBase {
 public:
  static constexpr int32_t kBlinkTimerId = 10;
  static constexpr uint32_t kBlinkIntervalMs = 500;

  CAdjustDemoCtrl(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CModelFileSetMgr* samples);
  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t value) override;
  void BindElements() override;

  void FocusPoint(int32_t index);
  void FocusGroup(int32_t group);
  // What the close button asks for (the view manager closes the demonstration and its tool bar check
  // follows); without one the demonstration closes itself.
  void SetCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }
  // The sample portrait was decoded: show it.
  void OnSampleLoaded();
  void OnBlinkTimer(int32_t id);
  const std::vector<int32_t>& BlinkingPoints() const { return m_blinking; }
  CSinglePhotoViewer* Viewer() const { return m_viewer.get(); }
  Element* PointElement(int32_t i) const;

 private:
  void CreatePointElements();
  void PlacePoints();
  void HighlightPoint(int32_t index);
  void HighlightGroup(int32_t group);
  void ZoomToGroup(int32_t group);
  void UncheckBlinking();
  static void OnViewerPropertyChanged(Object* listener, EventManager* sender, EventArgs* args);
  static void OnClose(Object* listener, EventManager* sender, EventArgs* args);
  static HRESULT BlinkProc(IUnknown* context, int32_t id, int32_t* result);

  CModelFileSetMgr* m_samples;  // uncounted: the framework's sample set outlives the screen
  Ref<Element> m_canvas;        // "Can_SPoint"
  Ref<Element> m_template;      // "Chk_SSample"
  std::unique_ptr<CSinglePhotoViewer> m_viewer;
  Ref<Element> m_view;  // "Pov_Pic"
  std::array<FacePoint, kKeyPointCount> m_points{};
  std::vector<Ref<Element>> m_pointElements;
  std::vector<int32_t> m_blinking{0};
  bool m_timerOn = false;
  std::function<void()> m_onClose;
};

class CAdjustKeypointsMgr : public CUIComponentBase {
 public:
  static constexpr int32_t kModeKeypoints = 0;
  static constexpr int32_t kModeSelectFaces = 1;
  // The views zoom to the current face this long after key-point mode starts.
  static constexpr int32_t kFitToFaceDelayMs = 50;
  // The key-point changes a face's history keeps.
  static constexpr size_t kMaxKeyPointSteps = 1000;

  // root is the edit view's area ("np_Viewer", holding "Dpl_Pic" and "Btn_Pic"); view (uncounted) owns
  // this manager.
  CAdjustKeypointsMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CViewMgr* view);
  ~CAdjustKeypointsMgr() override;

  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t mode) override;
  void BindElements() override;

  CViewMgr* GetViewMgr() const { return m_view; }
  CNormalCompareViewer* GetCompareViewer() const;
  // The photo set's current photo without a reference (the set keeps it), or null.
  CMediaInfo* GetCurrentPhoto() const;
  void RefreshFaceRects();
  void RefreshPoints();
  void ToggleDemo();
  void CloseDemo();
  // After a change of the current photo's faces: the photo is edited again when its style has an
  // enabled effect (the edit processor keeps only the newest waiting request); E_FAIL without the
  // edit processor.
  HRESULT EditAgain(CMediaInfo* photo);
  // Undo and redo over the key-point changes of the current face since key-point mode started (or the
  // face shown changed): each moved point or group is one step.
  bool CanUndo() const;
  bool CanRedo() const;
  void Undo();
  void Redo();

  CAdjustPointCtrl* GetPointCtrl() const { return m_points.Get(); }
  CFaceRectMgr* GetFaceRects() const { return m_rects.Get(); }
  CAdjustDemoCtrl* GetDemo() const { return m_demo.Get(); }

 private:
  void ResetControls();
  IAPPProfile* Profile() const;
  // The current face of the current photo and its index, or null.
  CFaceInfo* CurrentFace(CMediaInfo* photo, int32_t* index) const;
  // The history starts over with the current face's points as its first step.
  void ResetPointHistory();
  // The points of step `index` back on the face, the photo edited again at once and the points shown.
  void RestorePoints(int32_t index);
  // The history belongs to the current face.
  bool HistoryIsCurrent() const;
  static void OnDemoButton(Object* listener, EventManager* sender, EventArgs* args);

  CViewMgr* m_view;  // uncounted: owns this manager
  Ref<CAdjustDemoCtrl> m_demo;
  Ref<CAdjustPointCtrl> m_points;
  Ref<CFaceRectMgr> m_rects;
  Ref<Element> m_demoButton;  // "Btn_Pic"
  Ref<Element> m_demoHost;    // "Dpl_Pic"
  // The face's points after each change, the first entry those before the first one; the step in
  // force; the photo and face they belong to.
  std::vector<CFaceFeaturePointsParam> m_pointSteps;
  int32_t m_pointIndex = -1;
  std::wstring m_pointPhoto;
  int32_t m_pointFace = -1;
};

}  // namespace MyApp
