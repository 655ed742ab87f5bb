#pragma once
// The strip of style previews that opens above a thumbnail of the export dialog while the pointer
// rests on it: one preview per result the export makes of that photo. Clicking a written result
// switches the export dialog to its compare page with that result; the strip closes by itself once the
// pointer is over neither it nor the thumbnail that opened it.
//
// The export dialog gives the results and takes the compare request through IStylePreviewHost, so the
// strip needs nothing of the export's own types.

#include <cstdint>
#include <string>
#include <vector>

#include "app/window/MyQulWindow.h"
#include "app/window/TemplateGridCtrl.h"
#include "foundation/AppAutoPtr.h"

namespace MyApp {

class CMainWndMgr;
class IAPPFramework;
class CStyleViewWindow;

// One planned result of a photo: the file it is (or will be) written to, and whether it is written.
struct StylePreviewEntry {
  std::wstring path;
  int32_t written = 0;
};

class IStylePreviewHost {
 public:
  // The results planned for the photo at `photoPath`, in order; false when the export has none.
  virtual bool GetResults(const std::wstring& photoPath, std::vector<StylePreviewEntry>* out) = 0;
  // Shows the compare page with result `index` of that photo current; false when it cannot now.
  virtual bool ShowCompare(const std::wstring& photoPath, int32_t index) = 0;

 protected:
  ~IStylePreviewHost() = default;
};

// A preview's caption: the result file's name without its folder and extension.
std::wstring StylePreviewCaption(const std::wstring& path);

inline constexpr int32_t kStyleStripHeight = 87;
inline constexpr int32_t kStyleStripMostShown = 5;
inline constexpr uint32_t kStyleHoverCheckMs = 1000;

// The strip's width for `count` previews (at most five show at once): each template's width with its
// left margin, the gaps between them and 52 for the ends.
int32_t StyleStripWidth(int32_t count, double templateWidth, double marginLeft, double marginH);

class CStyleItemPreview : public CGridItemBase {
 public:
  CStyleItemPreview(StylePreviewEntry entry, CStyleViewWindow* window);
  void BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) override;
  void UpdateItem(Element* grid, int32_t index, Element* presenter) override;
  void UnbindItem(Element* grid, int32_t index, Element* presenter) override;
  void Detach() override;
  void Select(int32_t selected, int32_t index, int32_t byUser) override;
  const StylePreviewEntry& GetEntry() const { return m_entry; }

 private:
  StylePreviewEntry m_entry;
  CStyleViewWindow* m_window;  // uncounted; null after Detach
  Ref<Element> m_caption, m_image, m_frame, m_delete;
  int32_t m_loaded = 0;
};

class CStyleViewWindow : public CMyQulWindow, public CMyTemplateGridCallBack {
 public:
  CStyleViewWindow(IAPPFramework* framework, CMainWndMgr* manager, IStylePreviewHost* host);

  // Makes the hidden popup under `owner` from "UI/LX_StyleThumbBin.xml"; 1 or 0.
  int32_t CreatePopup(Window* owner);
  // Show: fills the strip with the photo's results and places it centred above (x, y), the point of
  // `anchor` it belongs to; hide: empties it. `anchor` may be null.
  void ShowFor(int32_t show, int32_t x, int32_t y, const std::wstring& photoPath, Element* anchor);
  // 1 while the pointer is over the previews or, failing that, over the anchor.
  int32_t IsHovered() const;
  // The check of the hover timer and of presses anywhere: hides the strip when the pointer left it.
  void CheckHover();
  // A preview was chosen: hides the strip from inside the grid's selection, whose items stay until
  // the next fill or close because the grid is still dispatching to them.
  void HideAfterChoice();

  int32_t IsShown() const { return m_shown; }
  const std::wstring& GetPhotoPath() const { return m_path; }
  CMyTemplateGridCtrl* GetGridControl() const { return m_gridCtrl.Get(); }
  IStylePreviewHost* GetHost() const { return m_host; }

  int32_t CanSelectItem(int32_t) override { return 1; }
  int64_t OnWindowMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam,
                          int32_t* handled) override;
  void OnPreEvent(EventManager* sender, EventArgs* args) override;
  void DidCreate() override;
  void DidClose() override;

 protected:
  void Clear() override;

 private:
  int32_t FillGrid();
  void StartHoverTimer(bool on);

  IAPPFramework* m_framework;  // uncounted
  CMainWndMgr* m_manager;      // uncounted
  IStylePreviewHost* m_host;   // uncounted: the export dialog outlives its strip
  int32_t m_shown = 0;
  std::wstring m_path;
  Ref<CMyTemplateGridCtrl> m_gridCtrl;
  Ref<PubQuillon::TemplateGrid> m_grid;
  Ref<Element> m_anchor;
  int32_t m_anchorX = 0, m_anchorY = 0;
  CAppAutoPtr<IUnknown> m_ticker;  // the timer's context while the strip shows
  bool m_emptyPending = false;     // see HideAfterChoice
};

}  // namespace MyApp
