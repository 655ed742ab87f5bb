#pragma once
// The photo bin: the strip of thumbnails under the edit view. CMediaBinMgr fills the template grid
// "tgd_photobin" with one CPhotoBinItem per photo of the set, keeps the grid's selection and the set's
// current photo in step both ways, keeps the selected thumbnail centred, shows the edited and no-face
// marks, deletes photos on request and tells the thumbnail loader which items are visible so that
// those load first.

#include <cstdint>
#include <string>
#include <vector>

#include "app/view/DisplayLayer.h"
#include "app/view/EditServices.h"
#include "app/view/PhotoBinRules.h"
#include "app/window/TemplateGridCtrl.h"
#include "app/window/UIComponentBase.h"
#include "platform/MessageQueue.h"

namespace MyApp {

class CMediaBinMgr;
class CMediaInfo;
class CAppEventParam;
class CUIMainFrame;

// Observer origin of the bin at the photo set: its own selections are not told back to it.
inline constexpr int32_t kObserverPhotoBin = 3;

class CPhotoBinItem : public CGridItemBase {
 public:
  CPhotoBinItem(std::wstring path, CMediaInfo* photo, CMediaBinMgr* bin);
  void BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) override;
  void UpdateItem(Element* grid, int32_t index, Element* presenter) override;
  void UnbindItem(Element* grid, int32_t index, Element* presenter) override;
  void Detach() override;
  void Select(int32_t selected, int32_t index, int32_t byUser) override;
  void Clicked(EventManager* sender, EventArgs* args, int32_t index) override;
  void UpdateSelectMark();
  void UpdateMarks();
  const std::wstring& GetPath() const { return m_path; }
  bool IsThumbLoaded() const { return m_thumbLoaded; }
  const tagBinItemMarks& Marks() const { return m_marks; }

 private:
  void LoadThumbnail();
  void ApplyMarks();
  void RegisterHandlers(bool on);
  static void OnEvent(Object* listener, EventManager* sender, EventArgs* args);

  CMediaBinMgr* m_bin;  // uncounted: the bin detaches its items before it goes
  std::wstring m_path;
  CAppAutoPtr<CMediaInfo> m_photo;
  CAppAutoPtr<CQuillonImageData> m_source;
  bool m_thumbLoaded = false;
  tagBinItemMarks m_marks;
  // "Item_EditInfo", "Pan_noface", "img_display", "Item_Select", "Item_Norm", "Item_Roll", "Btn_DeleteW".
  Ref<Element> m_parts[7];
};

class CBinTemplateGrid : public CMyTemplateGridCtrl {
 public:
  CBinTemplateGrid(PubQuillon::TemplateGrid* grid, CMediaBinMgr* bin);
  int32_t AttachItemCustomizer() override;
  void DetachGrid() override;
  void OnTemplateSelectEnd(EventArgs* args) override;
  void OnVisibleItemsChanged(EventArgs* args) override;
  // Margins that let the first and last template reach the centre line.
  void OnBinResized();

 private:
  static void OnRightButton(Object* listener, EventManager* sender, EventArgs* args);
  // The keys are the main frame's (its keyboard dispatcher sees them first): the grid moves nothing.
  static void OnKey(Object* listener, EventManager* sender, EventArgs* args);
  CMediaBinMgr* m_bin;   // uncounted
  Ref<Element> m_panel;  // "Tgp_Panel" whose right button the grid must not see
};

class CMediaBinMgr : public CUIComponentBase, public CMyTemplateGridCallBack {
 public:
  CMediaBinMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CUIMainFrame* frame,
               const tagEditScreenServices& services);
  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t mode) override;
  void BindElements() override;
  int32_t CanSelectItem(int32_t) override { return 1; }

  int32_t ContainsPath(const std::wstring& path) const;
  void GetVisibleRange(int32_t* first, int32_t* last) const;
  void RefreshVisibleItems();
  void UpdateCurrentItem();
  void UpdateItemByPath(const std::wstring& path);
  void RemoveAll();
  void RemoveItems(const std::vector<std::wstring>& paths, bool* currentRemoved);
  bool RemoveItemByPath(const std::wstring& path, bool* wasSelected);
  bool DeletePhoto(const std::wstring& path, bool ask);
  void ScrollToItem(int32_t index);
  int32_t OnMediaChange(int32_t code, uint32_t index, uint32_t count, CAppEventParam* param);
  // A user selection of an item: the set's current photo follows.
  void OnItemSelected(int32_t index);

  CBinTemplateGrid* GetGridCtrl() const { return m_grid.Get(); }
  CPhotoBinItem* ItemAt(int32_t index) const;
  int32_t ItemCount() const;
  CUIMainFrame* GetFrame() const { return m_frame; }
  const tagEditScreenServices& Services() const { return m_services; }

 private:
  int32_t IndexOfPath(const std::wstring& path) const;
  void RestartScrollRetry();
  void CancelScrollRetry();
  static void ScrollRetry(plat::HWND hwnd, plat::UINT message, plat::UINT_PTR id, uint32_t tick);
  static void OnGridEvent(Object* listener, EventManager* sender, EventArgs* args);
  static int32_t MediaProc(IUnknown* listener, int32_t code, uint32_t first, uint32_t second,
                           CAppEventParam* param, int32_t setKind, int32_t* stop);

  CUIMainFrame* m_frame;  // uncounted: the frame owns the bin
  tagEditScreenServices m_services;
  Ref<CBinTemplateGrid> m_grid;
  bool m_observing = false;
  uintptr_t m_retryTimer = 0;
};

}  // namespace MyApp
