#pragma once
// The face rectangles over one photo view of the compare viewer. In key-point mode (0) they lie over
// the unedited photo and only mark the faces; in face-selection mode (1) they lie over the result and
// each carries a check box that takes its face into or out of the edits. Touching a rectangle makes
// its face the current face. The rectangles are clones of "Grd_Sample" of "UI\LX_SelectFaceCtrl.xml",
// placed on its canvas "Can_FaceRect"; the placement and looks follow FaceSelectRules.

#include <cstdint>
#include <string>
#include <vector>

#include "app/view/FaceSelectRules.h"
#include "app/window/UIComponentBase.h"
#include "ui/controls/Button.h"
#include "ui/display/PhotoViewer.h"

namespace MyApp {

class CAdjustKeypointsMgr;
class CFaceInfo;
class CFaceRectMgr;
class CMediaInfo;

inline constexpr const wchar_t* kSelectFaceMarkup = L"LX_SelectFaceCtrl.xml";

// A markup file of the program folder's "UI" loaded with the main window's skin resources; null when
// it cannot be read.
Ref<Element> LoadFaceViewMarkup(CMainWndMgr* manager, const wchar_t* file);

class CUIMainFrame;

// Asked before a face leaves the edits (its check box on the face rectangle or in the face strip is
// cleared): the last face that takes part is refused with the "IDS_UNSELECT_LASTFACE" message; another
// goes only when the delete warning is confirmed (or switched off by "GeneralSetting"/"DeleteFaceDlg").
FaceUncheck AskFaceUncheck(IAPPFramework* framework, CMainWndMgr* manager, CUIMainFrame* frame,
                           CMediaInfo* photo, Element* element);

class CFaceRect : public CUIComponentBase {
 public:
  // root is this face's clone of "Grd_Sample"; owner and face are uncounted.
  CFaceRect(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CFaceRectMgr* owner,
            CFaceInfo* face, int32_t faceIndex, int32_t photoWidth, int32_t photoHeight,
            CAdjustKeypointsMgr* correction);

  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t value) override;
  void BindElements() override;

  // Places the rectangle of a face from its photo rectangle (kept inside the shown photo), or a default
  // one centred on the photo for a face without a rectangle.
  void SetFaceRect(const tagRectI& photoRect);
  // Maps the stored photo rectangle again and shows the face's state.
  void Reposition();
  void RefreshState();
  void ShowSelector(bool show);

  const tagRectI& ViewRect() const { return m_viewRect; }
  const tagRectI& PhotoRect() const { return m_photoRect; }
  int32_t FaceIndex() const { return m_faceIndex; }
  PubQuillon::CheckBox* CheckMark() const;

 private:
  enum { kRoot, kNoFace, kFaceSel, kFaceNor, kSample, kLockFaceNor, kElementCount };
  static void OnSampleClicked(Object* listener, EventManager* sender, EventArgs* args);
  static void OnTouchDown(Object* listener, EventManager* sender, EventArgs* args);
  static void OnQueryTouchStatus(Object* listener, EventManager* sender, EventArgs* args);
  static void OnIgnoredProperty(Object* listener, EventManager* sender, EventArgs* args);
  tagRectI PhotoRectToView(const tagRectI& rect) const;
  tagRectI ViewRectToPhoto(const tagRectI& rect) const;
  tagRectI PhotoBoundsInView() const;
  void Place();
  void Apply(const tagFaceRectLook& look);
  void PutCheckBack();
  // Whether this face is the current face of the current photo.
  bool IsCurrentFace() const;

  Ref<Element> m_elements[kElementCount];
  tagRectI m_viewRect;
  tagRectI m_photoRect;
  CFaceInfo* m_face;                  // uncounted: the photo's face set holds it while shown
  CFaceRectMgr* m_owner;              // uncounted: owns this rectangle
  CAdjustKeypointsMgr* m_correction;  // uncounted: owns the owner
  int32_t m_photoWidth, m_photoHeight;
  int32_t m_faceIndex;
  tagFaceRectLook m_look;
};

class CFaceRectMgr : public CUIPluginBase {
 public:
  // host is the compare viewer's grid "grid_pv"; correction (uncounted) owns this manager.
  CFaceRectMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* host,
               CAdjustKeypointsMgr* correction);

  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t mode) override;
  void BindElements() override;
  void SetViewer(PubQuillon::PhotoViewer* viewer);
  PubQuillon::PhotoViewer* GetViewer() const { return m_viewer.Get(); }
  Element* GetCanvas() const { return m_canvas.Get(); }
  CAdjustKeypointsMgr* GetCorrection() const { return m_correction; }

  void RebuildFaceRects();
  void UpdateLayout();
  void RefreshFaceRects();
  int32_t RectCount() const { return static_cast<int32_t>(m_rects.size()); }
  CFaceRect* RectAt(int32_t i) const { return m_rects[static_cast<size_t>(i)].Get(); }

 private:
  void ClearFaceRects();
  CFaceRect* AddFaceRect(CMediaInfo* photo, CFaceInfo* face, int32_t index, Element* element);
  static void OnCanvasPropertyChanged(Object* listener, EventManager* sender, EventArgs* args);
  static void OnViewChanged(IUnknown* object, Element* view, EventArgs* args, int32_t* handled);
  void RegisterViewCallback(bool on);

  CAdjustKeypointsMgr* m_correction;  // uncounted: owns this manager
  Ref<Element> m_canvas;              // "Can_FaceRect"
  Ref<Element> m_template;            // "Grd_Sample"
  std::vector<Ref<CFaceRect>> m_rects;
  std::vector<Ref<Element>> m_rectElements;
  Ref<PubQuillon::PhotoViewer> m_viewer;
  bool m_viewCallback = false;
};

}  // namespace MyApp
