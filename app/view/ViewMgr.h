#pragma once
// The edit view in the middle of the main frame: the before/after viewer, the wait overlay, the file
// name over the photo and the warning bar shown instead of the tool bar when a photo has no face. It
// follows the current photo and the loading, face-detection and edit events of that photo, keeps the
// viewer and the overlay in step with the photo's state, and starts the automatic edit as soon as the
// source is decoded and a face is known.

#include <cstdint>
#include <memory>
#include <string>

#include "app/edit/EditProcessorMgr.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/view/EditServices.h"
#include "app/view/FaceChangeObserver.h"
#include "app/view/NormalCompareViewer.h"
#include "app/view/UIAnimationHelp.h"
#include "app/view/ViewStateRules.h"
#include "app/view/ViewToolBar.h"
#include "app/view/ViewToolBarRules.h"
#include "app/view/ViewWaringBar.h"
#include "app/window/UIComponentBase.h"

namespace MyApp {

class CAdjustKeypointsMgr;
class CUIMainFrame;
class CPhotoWarningDlg;
class CMediaInfo;
class CAppEventParam;

// Observer origin of the view manager at the photo sets.
inline constexpr int32_t kObserverViewMgr = 4;

class CViewMgr : public CUIComponentBase,
                 public CPVCompareModeChangeCallBack,
                 public IViewWarningOwner,
                 public IViewToolBarHost,
                 public CFaceChangeObserver {
 public:
  // The name animation's helper (null before Create).
  CUIAnimationHelp* GetAnimationHelp() const { return m_animation.get(); }
  // root is the frame's view area "np_Viewer"; frame (uncounted) owns this manager.
  CViewMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CUIMainFrame* frame,
           const tagEditScreenServices& services);
  ~CViewMgr() override;

  int32_t Create() override;
  void Destroy() override;
  // active; the argument is the compare mode asked for.
  void Activate(int32_t active, int32_t mode) override;

  void ShowWaitMessage(bool show, const std::wstring* text);
  bool IsWaitShown() const;
  void ShowBeforeImage(CMediaInfo* photo, bool placeholder);
  void ShowAfterImage(CMediaInfo* photo, bool placeholder);
  void ShowResultImage(CMediaInfo* photo);
  void ShowPlaceholders(CMediaInfo* photo);
  void ClearView();
  void ShowPhoto(CMediaInfo* photo, bool force);
  void OnSourceLoaded(CMediaInfo* photo);
  void OnFinishDetectFace(CMediaInfo* photo);
  void RedetectFaces() override;
  void ShowPhotoWarning() override;
  void OnCompareModeChanged(int32_t mode) override;
  int32_t GetCompareMode() const;
  bool IsKeypointsShown() const { return m_toolState.IsKeypointsChecked() != 0; }
  CViewToolBarState& ToolState() { return m_toolState; }

  // The tool bar's face checks: the face-correction manager in key-point mode (0) or face selection
  // (1), made on first use.
  void LockFace(int32_t on) override;
  void ShowKeypoints(int32_t on) override;
  void ShowLockTip(bool show);
  void ToggleDemo();
  void CloseDemo();
  CAdjustKeypointsMgr* GetFaceCorrection() const { return m_adjust.Get(); }
  bool HasViewer() const override { return m_viewer != nullptr; }
  void ShowCompareControls(bool show) override;
  void SetCompareMode(int32_t mode) override;
  void ZoomToFit() override;
  void ReportUsage(int32_t action, int32_t value) override;
  int32_t DemoNeedShow() const override;

  // The photo-set, sample-set, face-detection and edit notifications.
  int32_t OnMediaChange(int32_t code, uint32_t index, uint32_t count, CAppEventParam* param);
  int32_t OnSampleSourceLoaded(CAppEventParam* param);
  int32_t OnFaceDetect(int32_t event, const std::wstring& path);
  int32_t OnEditFinished(int32_t event, int32_t result, CPhotoEditTask* task);

  // A face item or the correction view changed the current face (20000015) or whether a face takes
  // part in edits (20000018).
  int32_t NotifyChange(int32_t event, CMediaInfo* photo, int32_t faceIndex);
  // The face items' way in: b is the face now current.
  int32_t NotifyFaceChange(int32_t event, CMediaInfo* photo, int32_t /*a*/, int32_t b) override {
    return NotifyChange(event, photo, b);
  }
  void SelectNextFace();
  void ToggleKeypoints();
  void ToggleLockFace();
  CUIMainFrame* GetFrame() const { return m_frame; }
  const tagEditScreenServices& Services() const { return m_services; }
  CViewToolBar* GetToolBar() const { return m_toolBar.Get(); }
  CNormalCompareViewer* GetViewer() const { return m_viewer.get(); }
  CViewWaringBar* GetWarningBar() const { return m_warningBar.Get(); }
  const std::wstring& GetCurrentPath() const { return m_currentPath; }
  // The time the automatic edit was asked for last (for the benchmark): the count of requests.
  int32_t EditRequests() const { return m_editRequests; }

 private:
  // The photo's state words as the view's rules read them.
  tagPhotoState StateOf(CMediaInfo* photo) const;
  // A photo that will not change any more: its file is gone, or its faces and source are known.
  bool IsSettled(CMediaInfo* photo) const;
  // The environment's switch rule, else the program's: the plan's wait message, the photo's own path.
  ViewPhotoSwitch PhotoSwitch(CMediaInfo* photo, const tagShowPhotoPlan& plan, bool force) const;
  void AutoEditStart(CMediaInfo* photo, bool fromEvent, bool fromDetection);
  void ShowFileName(CMediaInfo* photo);
  // The photo's name over the view while the storyboard "Ani_Drop" runs on "Txt_NameAni".
  void ShowNameAnimation(bool show);
  void PlayNameAnimation(CMediaInfo* photo);
  static int32_t OnAnimationBegin(void* context, int64_t, void*, void*);
  static int32_t OnAnimationStop(void* context, int64_t, void*, void*);
  void ClearFaceControls();
  void DeactivateFaceCorrection();
  CAdjustKeypointsMgr* FaceCorrection();
  void SyncToolBar();
  void RequestSource(CMediaInfo* photo);
  void ShowNoFaceBar(bool noFace);
  CMediaInfo* CurrentPhoto();  // with a reference
  bool IsCurrent(CMediaInfo* photo);
  std::wstring Text(const char* id) const;
  void RegisterObservers(bool on);
  static int32_t MediaProc(IUnknown* listener, int32_t code, uint32_t first, uint32_t second,
                           CAppEventParam* param, int32_t setKind, int32_t* stop);
  static int32_t SampleProc(IUnknown* listener, int32_t code, uint32_t first, uint32_t second,
                            CAppEventParam* param, int32_t setKind, int32_t* stop);
  static void FaceProc(IUnknown* listener, int32_t event, const std::wstring& path);
  static void EditProc(IUnknown* listener, int32_t event, int32_t result, CPhotoEditTask* task);
  static bool CurrentFaceRect(void* context, tagFaceRect* face);

  CUIMainFrame* m_frame;  // uncounted: the frame owns this manager
  tagEditScreenServices m_services;
  bool m_observing = false;
  // "np_Waiting", "Chk_wait", "txt_message", "Dpl_LockTip" under the view area.
  Ref<Element> m_overlay[4];
  Ref<Element> m_viewBar;   // "Dpl_ViewBar"
  Ref<Element> m_tips;      // "Dpl_Tips"
  Ref<Element> m_fileName;  // "Txt_FileName" on the view bar
  std::unique_ptr<CNormalCompareViewer> m_viewer;
  std::unique_ptr<CUIAnimationHelp> m_animation;
  std::wstring m_currentPath;
  CViewToolBarState m_toolState;
  Ref<CViewWaringBar> m_warningBar;
  Ref<CViewToolBar> m_toolBar;
  int32_t m_editRequests = 0;
  // An automatic edit was asked for and its result has not come back: the overlay stays up.
  bool m_editInFlight = false;
  Ref<CPhotoWarningDlg> m_warningDlg;
  Ref<CAdjustKeypointsMgr> m_adjust;
};

}  // namespace MyApp
