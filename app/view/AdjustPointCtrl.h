#pragma once
// The 24 key points of the current face as small check boxes over the unedited photo view, and the
// translucent brow, eye and lip outlines the engine makes of them. A point is dragged or moved with
// the arrow keys, an eye or the mouth is dragged whole from inside its area (or moved with the arrows
// while the view has the focus); every finished move goes into the face's points in use, the photo is
// marked for the database, the control's own engine learns the new points, and the photo is edited
// again when its style has an enabled effect. The markup is "UI\LX_KeyPointCtrl.xml", hung into the
// compare viewer's grid "grid_pv"; the rules live in KeyPointRules.

#include <array>
#include <cstdint>
#include <vector>

#include "app/view/KeyPointRules.h"
#include "app/view/OrganOverlays.h"
#include "app/window/UIComponentBase.h"
#include "ui/controls/Button.h"
#include "ui/display/PhotoViewer.h"

namespace MyApp {

class CAdjustDemoCtrl;
class CAdjustKeypointsMgr;
class CKarvexEngine;
class CMediaInfo;

inline constexpr const wchar_t* kKeyPointMarkup = L"LX_KeyPointCtrl.xml";
// The control's own engine works with the large pool.
constexpr int32_t kOverlayEngineLargePool = 0;

class CAdjustPointCtrl : public CUIPluginBase {
 public:
  // host is "grid_pv"; owner (uncounted) owns this control.
  CAdjustPointCtrl(IAPPFramework* framework, CMainWndMgr* manager, Element* host, CAdjustKeypointsMgr* owner);
  ~CAdjustPointCtrl() override;

  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t value) override;
  void BindElements() override;
  void SetViewer(PubQuillon::PhotoViewer* viewer);
  void SetDemo(CAdjustDemoCtrl* demo) { m_demo = demo; }

  // Shows the current face's points over the viewer; 0 when shown, else E_FAIL.
  HRESULT Refresh();
  void SelectPoint(int32_t index);
  HRESULT SelectGroup(int32_t group);
  // Rebuilds the overlays the flags name and places all of them; E_FAIL without engine, viewer or a
  // decoded current photo.
  HRESULT UpdateOverlays(int32_t flags);

  // Writes one point or a group back into the current face (photo pixels).
  HRESULT SetKeyPoint(int32_t index, FacePoint point);
  HRESULT CommitGroup(int32_t group);

  PubQuillon::CheckBox* PointElement(int32_t i) const;
  Element* GetCanvas() const { return m_named[kCanvas].Get(); }
  Element* OrganImage(int32_t i) const { return m_named[kOrgan1 + i].Get(); }
  PubQuillon::PhotoViewer* GetViewer() const { return m_viewer.Get(); }
  const CKeyPointSelection& Selection() const { return m_selection; }
  bool OverlaysShown() const { return m_overlaysShown; }
  const std::vector<tagOrganOverlay>& BrowOverlays() const { return m_brows; }
  const std::vector<tagOrganOverlay>& EyeOverlays() const { return m_eyes; }
  const tagOrganOverlay& LipOverlay() const { return m_lips; }
  bool HasEngine() const { return m_engine.Get() != nullptr; }
  // The drag bounds: the shown photo in canvas positions.
  tagBoundsD DragBounds() const;

 private:
  enum { kCanvas, kTemplate, kOrgan1, kNamedCount = kOrgan1 + kOrganImageCount };
  void CreatePointElements();
  void DestroyPointElements();
  void ShowOverlayImages(bool show);
  int32_t IndexOfPoint(Element* e) const;
  void SelectPointElement(Element* e);
  void ApplyChecks();
  void FocusDemoPoint(int32_t index);
  tagPointD CanvasPosition(int32_t i) const;
  void MoveElement(int32_t i, tagPointD position);
  void MoveGroup(int32_t group, double dx, double dy);
  // The photo point an element stands for, rounded.
  bool ElementToPhoto(int32_t i, FacePoint* out) const;
  bool CurrentFace(CMediaInfo** photo, class CFaceInfo** face);
  HRESULT AfterFaceChange(CMediaInfo* photo);

  HRESULT BuildBrowOverlays();
  HRESULT BuildEyeOverlays();
  HRESULT BuildLipOverlay();
  void PlaceOverlays();

  static void OnCanvasLayout(Object* listener, EventManager* sender, EventArgs* args);
  static void OnViewChanged(IUnknown* object, Element* view, EventArgs* args, int32_t* handled);
  static void OnIgnored(Object* listener, EventManager* sender, EventArgs* args);
  static void OnViewerTouchDown(Object* listener, EventManager* sender, EventArgs* args);
  static void OnViewerTouchMove(Object* listener, EventManager* sender, EventArgs* args);
  static void OnViewerTouchUp(Object* listener, EventManager* sender, EventArgs* args);
  static void OnViewerKeyDown(Object* listener, EventManager* sender, EventArgs* args);
  static void OnViewerKeyUp(Object* listener, EventManager* sender, EventArgs* args);
  static void OnPointPropertyChanged(Object* listener, EventManager* sender, EventArgs* args);
  static void OnPointTouchDown(Object* listener, EventManager* sender, EventArgs* args);
  static void OnPointTouchMove(Object* listener, EventManager* sender, EventArgs* args);
  static void OnPointTouchUp(Object* listener, EventManager* sender, EventArgs* args);
  static void OnPointKeyDown(Object* listener, EventManager* sender, EventArgs* args);
  static void OnPointKeyUp(Object* listener, EventManager* sender, EventArgs* args);
  void ViewerHandlers(PubQuillon::PhotoViewer* viewer, bool on);
  void PointHandlers(Element* point, bool on);
  void EndGroupDrag();

  CAdjustKeypointsMgr* m_owner;       // uncounted: owns this control
  CAdjustDemoCtrl* m_demo = nullptr;  // uncounted: the owner's demonstration
  Ref<Element> m_named[kNamedCount];
  Ref<PubQuillon::PhotoViewer> m_viewer;
  std::vector<Ref<PubQuillon::CheckBox>> m_pointElements;
  CKeyPointSelection m_selection;
  CPointDrag m_pointDrag;
  tagPointD m_lastGroupPointer;
  bool m_groupArmed = false;
  bool m_groupMoved = false;
  bool m_layoutPending = true;
  bool m_overlaysShown = true;
  bool m_viewCallback = false;
  int32_t m_faceIndex = -1;
  CAppAutoPtr<CKarvexEngine> m_engine;
  uint32_t m_lipColour = 0;
  uint32_t m_eyeColour = 0;
  std::vector<tagOrganOverlay> m_brows;
  std::vector<tagOrganOverlay> m_eyes;
  tagOrganOverlay m_lips;
};

}  // namespace MyApp
