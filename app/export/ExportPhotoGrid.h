#pragma once
// The export main page's grid of the photos to export: one item per photo with its thumbnail, its
// name, a badge with the number of its planned results (from two on), marks for an edited photo and
// for one whose face detection failed, and a cover while not all of its results are written. The
// thumbnails come from the photos' own records when the main window's bin loaded them already, else
// from the export photo set's thumbnail loader, for the photos in view. Resting the pointer on a photo
// whose results are all written opens a popup of them; a double-click opens the review on its first.

#include <memory>
#include <string>

#include "app/window/TemplateGridCtrl.h"
#include "foundation/AppAutoPtr.h"

namespace PubQuillon {
class TemplateGrid;
}

namespace MyApp {

class CExportDlg;
class CMediaInfo;
class CExportFileSetMgr;
class CThumbLoader;
class CExportGridListener;
class CFaceDetetor;
class CStyleViewWindow;

class CExportThumbItem : public CGridItemBase {
 public:
  CExportThumbItem(CMediaInfo* photo, CExportDlg* dialog);
  ~CExportThumbItem() override;
  void BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) override;
  void UpdateItem(Element* grid, int32_t index, Element* presenter) override;
  void UnbindItem(Element* grid, int32_t index, Element* presenter) override;
  void Detach() override;
  // Opens the review on this photo's first result once it is written and the dialog shows results.
  void DoubleClicked(EventManager* sender, EventArgs* args, int32_t index) override;
  void Select(int32_t selected, int32_t index, int32_t byUser) override;
  // Shows the photo's present state (thumbnail, results, marks).
  void Refresh();
  // "Item_Select" follows the selected flag.
  void UpdateSelectMark();
  const std::wstring& GetPath() const { return m_path; }
  // 1 while the hover timer of the result popup runs.
  int32_t IsHoverTimerOn() const { return m_hoverTicker ? 1 : 0; }
  // The hover timer's end: the popup of the photo's results while the pointer still rests on it.
  void OnHoverTimer();

 private:
  void RegisterElementHandlers(int32_t on);
  // The hover frame while the pointer is over the item, the normal one else; a rest on a photo whose
  // results are all written opens their popup.
  static void OnElementEvent(Object* listener, EventManager* sender, EventArgs* args);
  // Every planned result of the photo written, and at least one result planned in the whole export.
  bool HasPopupResults(bool anyInExport) const;
  void StartHoverTimer();
  void CancelHoverTimer();
  void ShowResultPopup();

  std::wstring m_path;
  CAppAutoPtr<CMediaInfo> m_photo;
  CExportDlg* m_dialog;  // uncounted: cleared by Detach
  bool m_imageShown = false;
  CAppAutoPtr<IUnknown> m_hoverTicker;  // the timer's context while the hover timer runs
};

class CExportGridMgr : public CMyTemplateGridCtrl {
 public:
  CExportGridMgr(CExportDlg* dialog, PubQuillon::TemplateGrid* grid);
  ~CExportGridMgr() override;
  int32_t AttachItemCustomizer() override;
  void DetachGrid() override;
  // One item per photo of the export photo set, in its order; none selected.
  void Fill();
  void RefreshItemByPath(const std::wstring& path);
  void RefreshVisibleItems();
  void OnVisibleItemsChanged(EventArgs* args) override;
  void OnThumbLoaded(const std::wstring& path);
  // Takes the photo's item out of the grid and the photo out of both sets.
  void RemoveItemByPath(const std::wstring& path);
  // A photo's detection ended: its marks change, or, when only edited photos are exported and it
  // found no face, it leaves the list.
  void OnFaceDetectFinished(const std::wstring& path);
  // Shows (or hides) the popup of the photo's results centred above the screen point (x, y) of
  // `anchor`; the popup is made over the dialog on first use.
  void ShowResultPopup(int32_t show, int32_t x, int32_t y, CMediaInfo* photo, Element* anchor);
  CStyleViewWindow* GetResultPopup() const { return m_popup.Get(); }

 private:
  CFaceDetetor* Detector() const;
  CExportFileSetMgr* ExportSet() const;
  CThumbLoader* ThumbLoader() const;
  CExportDlg* m_dialog;  // uncounted
  CAppAutoPtr<CExportGridListener> m_listener;
  Ref<CStyleViewWindow> m_popup;
};

}  // namespace MyApp
