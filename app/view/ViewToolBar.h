#pragma once
// The bar over the photo: the file name (a click opens the photo's folder), the face strip with one
// thumbnail per detected face, and the face-correction check boxes. The view manager keeps the bar's
// state (CViewToolBarState); this class binds the named elements of "Dpl_ViewBar", shows that state
// on them and turns the clicks into the state's operations.

#include <cstdint>
#include <string>

#include "app/view/ViewToolBarRules.h"
#include "app/window/TemplateGridCtrl.h"
#include "app/window/UIComponentBase.h"

namespace MyApp {

class CViewMgr;
class CMediaInfo;
class CQuillonImageData;

// Events a face item sends to the view manager.
inline constexpr int32_t kFaceEventChosen = 20000015;
inline constexpr int32_t kFaceEventChecked = 20000018;

// One face of the strip: its thumbnail, whether it takes part in edits (a check box) and the
// selection frame; picking it makes it the photo's current face.
class CFaceBinItem : public CGridItemBase {
 public:
  CFaceBinItem(CMediaInfo* photo, int32_t faceIndex, CViewMgr* view);
  void BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) override;
  void UnbindItem(Element* grid, int32_t index, Element* presenter) override;
  void UpdateItem(Element* grid, int32_t index, Element* presenter) override;
  void Detach() override;
  void Select(int32_t selected, int32_t index, int32_t byUser) override;
  void Refresh();
  int32_t FaceIndex() const { return m_face; }

 private:
  static void OnCheck(Object* listener, EventManager* sender, EventArgs* args);
  CAppAutoPtr<CMediaInfo> m_photo;
  int32_t m_face;
  CViewMgr* m_view;  // uncounted: the strip is emptied before the view manager goes
  Ref<Element> m_image, m_select, m_check;
  CAppAutoPtr<CQuillonImageData> m_thumb;
};

class CViewToolBar : public CUIComponentBase {
 public:
  // root is "Dpl_ViewBar"; state is the view manager's.
  CViewToolBar(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CViewMgr* view,
               CViewToolBarState* state);
  int32_t Create() override;
  void Destroy() override;
  void BindElements() override;
  // Shows the state on the elements.
  void Apply();
  // The strip for the photo's faces (none: emptied); returns the number of faces shown.
  int32_t RebuildFaceStrip(CMediaInfo* photo);
  void ClearFaceStrip();
  void RefreshFaceItems();
  void SelectNextFace();
  int32_t FaceItemCount() const { return m_strip ? m_strip->GetItemCount() : 0; }
  CMyTemplateGridCtrl* GetStrip() const { return m_strip.Get(); }
  // The folder opened by a click on the file name (empty when nothing was opened).
  const std::wstring& LastOpenedFolder() const { return m_opened; }

 private:
  static void OnClick(Object* listener, EventManager* sender, EventArgs* args);
  void OpenPhotoFolder();

  CViewMgr* m_view;            // uncounted: owns the bar
  CViewToolBarState* m_state;  // uncounted: the view manager's
  Ref<Element> m_elements[kBarControlCount];
  Ref<Element> m_stripGrid;  // "TMG_portrait"
  Ref<CMyTemplateGridCtrl> m_strip;
  std::wstring m_opened;
};

}  // namespace MyApp
