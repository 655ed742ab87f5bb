#pragma once
// The bar over the photo: the file name (a click opens the photo's folder), the face strip with one
// thumbnail per detected face, and the face-correction check boxes. The view manager keeps the bar's
// state (CViewToolBarState); this class binds the named elements of "Dpl_ViewBar", shows that state
// on them and turns the clicks into the state's operations.

#include <cstdint>
#include <string>

#include "app/view/FaceChangeObserver.h"
#include "app/view/ViewToolBarRules.h"
#include "app/window/TemplateGridCtrl.h"
#include "app/window/UIComponentBase.h"

namespace PubQuillon {
class Window;
}

namespace MyApp {

using PubQuillon::Window;

class CViewMgr;
class CMediaInfo;
class CQuillonImageData;

// Events a face item sends to the view manager.
inline constexpr int32_t kFaceEventChosen = 20000015;
inline constexpr int32_t kFaceEventChecked = 20000018;
// Usage action of a face picked in the strip.
inline constexpr int32_t kUsageFaceItemClicked = 2401;

// One face of the strip: its thumbnail, a mark and a veil while the face is left out of the edits,
// the selection frame and a hover frame; clicking or selecting it makes it the photo's current face,
// which the observer is told.
class CFaceBinItem : public CGridItemBase {
 public:
  CFaceBinItem(IAPPFramework* framework, CMainWndMgr* manager, CFaceChangeObserver* observer,
               CMediaInfo* photo, int32_t faceIndex, CMyTemplateGridCtrl* grid, Window* mainWindow);
  void BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) override;
  void UnbindItem(Element* grid, int32_t index, Element* presenter) override;
  void UpdateItem(Element* grid, int32_t index, Element* presenter) override;
  void Detach() override;
  // Selected by the grid; force: tell the observer even when the face was current already.
  void Select(int32_t selected, int32_t index, int32_t force) override;
  void Clicked(EventManager* sender, EventArgs* args, int32_t index) override;
  void Refresh();
  void EnableHoverTracking(int32_t on);
  int32_t FaceIndex() const { return m_face; }

 private:
  void ReleaseElements();
  void LoadThumb();
  void SetSelectedLook(int32_t on);
  static void OnPropertyChanged(Object* listener, EventManager* sender, EventArgs* args);

  IAPPFramework* m_framework;
  CMainWndMgr* m_manager;
  CFaceChangeObserver* m_observer;  // uncounted: the strip is emptied before its owner goes
  CAppAutoPtr<CMediaInfo> m_photo;
  int32_t m_face;
  CMyTemplateGridCtrl* m_grid;  // uncounted: holds the item
  Window* m_mainWindow;         // uncounted
  Ref<Element> m_check, m_mask, m_image;
  CAppAutoPtr<CQuillonImageData> m_thumb;
  int32_t m_thumbLoaded = 0;
  bool m_hoverTracking = false;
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
