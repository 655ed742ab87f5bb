#pragma once
// The compare viewer of the edit view: loads its own markup into the view area, owns the zoom
// controls of the view tool bar (compare check box, fit check box, zoom buttons), zooms onto a face on
// request, and runs its zoom timers and animation frames on the UI thread's window timers. The manual
// spot tool's cursor and clicks are its CViewerSpotTool's.

#include <cstdint>
#include <string>

#include "app/view/NormalViewerRules.h"
#include "app/view/TimedCompareViewer.h"
#include "app/view/ViewerSpotTool.h"
#include "ui/core/Resources.h"

namespace MyApp {

// The markup file of the viewer under the program folder's "UI".
inline constexpr const wchar_t* kPVCtrlMarkup = L"LX_PVCtrl.xml";

class CNormalCompareViewer : public CTimedCompareViewer {
 public:
  // root is the view area ("np_Viewer"), tools the element holding the tool controls.
  CNormalCompareViewer(std::wstring uiFolder, PubQuillon::Resources* resources, PubQuillon::Element* root,
                       PubQuillon::Element* tools);
  ~CNormalCompareViewer() override;

  // Loads the markup as the first child of the view area (root, or the one given at construction when
  // null) and binds the views and the controls; 0 on failure.
  int32_t BindElements(PubQuillon::Element* root) override;
  void UnbindElements() override;
  void SetCompareMode(int32_t mode) override;
  void ResetFitScale() override;

  void ZoomToActualSize(bool animated) { ZoomToActualSizeAnimated(animated); }
  void ZoomToActualSizeAnimated(bool animated) override;
  void ZoomToFitAnimated(bool animated) override;
  // Zooms so that the face fills the view (photo pixels); before the fit scale is known it retries.
  void DoFitToFace(const tagFaceRect& face, bool animated);
  // The retry asks the owner for the current face again.
  void SetFaceSource(bool (*source)(void* context, tagFaceRect* face), void* context) {
    m_faceSource = source;
    m_faceContext = context;
  }
  void ScheduleFitToFace(int32_t ms);
  void CancelFitToFace();
  void StopAllZoom();

  void ShowCompareControls(bool visible);
  bool IsCompareControlShown() const;
  bool IsCompareChecked() const;
  void SetSpotMode(int32_t on) { m_spotTool.SetSpotMode(on); }
  int32_t GetSpotMode() const { return m_spotTool.GetSpotMode(); }
  void SetSpotSize(int32_t size) { m_spotTool.SetSpotSize(size); }
  int32_t GetSpotSize() const { return m_spotTool.GetSpotSize(); }
  CViewerSpotTool& SpotTool() { return m_spotTool; }
  PubQuillon::Element* GetTreeRoot() const { return m_tree.Get(); }

  void UpdateZoomControls() override;

 protected:
  // The face retry.
  void OnOwnTimer() override;

 private:
  void OnControl(PubQuillon::EventManager* sender, PubQuillon::EventArgs* args);
  void RegisterControlHandlers(bool on);

  std::wstring m_uiFolder;
  PubQuillon::Resources* m_resources;  // uncounted: the main window's resources outlive the viewer
  CAppAutoPtr<PubQuillon::Element> m_viewRoot;
  CAppAutoPtr<PubQuillon::Element> m_toolRoot;
  CAppAutoPtr<PubQuillon::Element> m_tree;
  bool m_inserted = false;
  // "Chk_Compare", "Pan_LineV", "Chk_FitIn", "Btn_ZoomIn", "Btn_ZoomOut" under the tool element.
  CAppAutoPtr<PubQuillon::Element> m_tools[5];
  // "Pan_Before", "Pan_After" under the view area.
  CAppAutoPtr<PubQuillon::Element> m_labels[2];
  using ControlEvents = CViewEventRelay<CNormalCompareViewer>;
  CAppAutoPtr<ControlEvents> m_controlEvents;
  bool m_controlsOn = false;
  CViewerSpotTool m_spotTool;
  bool (*m_faceSource)(void* context, tagFaceRect* face) = nullptr;
  void* m_faceContext = nullptr;  // uncounted: the view manager clears it before it goes
};

}  // namespace MyApp
