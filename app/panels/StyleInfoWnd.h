#pragma once
// The style info popup: a small borderless window to the left of a style item that lists the effects
// the style switches on, one row per effect with its intensity. It closes by itself as soon as the
// pointer is neither over its list nor over the info button that opened it.

#include <cstdint>
#include <string>
#include <vector>

#include "app/edit/StyleParam.h"
#include "app/window/MyQulWindow.h"
#include "app/window/TemplateGridCtrl.h"

namespace PubQuillon {
class TemplateGrid;
}

namespace MyApp {

class CStyleResource;
class ISidePanelHost;

// One row of the list: the effect's text and its intensity.
struct StyleInfoRow {
  std::wstring text;
  int32_t value = 0;
  bool operator==(const StyleInfoRow&) const = default;
};

// The string id and value of every effect the block switches on (its group switch and its enable
// field set), in the list's order; the single "IDS_NO_EDIT_PARAM" row when there is none. `text`
// turns a string id into its text.
std::vector<StyleInfoRow> BuildStyleInfoRows(const tagStyleParam& block,
                                             std::wstring (*text)(const char* id, void* context),
                                             void* context);
// The popup's height for n rows: (n - 1) row gaps, n rows, the list's margins and 2.
int32_t StyleInfoHeight(int32_t rows, double rowHeight, double rowGap, double marginTop, double marginBottom);

inline constexpr int32_t kStyleInfoWidth = 200;
inline constexpr int32_t kStyleInfoTimerId = 20;
inline constexpr uint32_t kStyleInfoCheckMs = 1000;

class CStyleParamItem final : public CGridItemBase {
 public:
  CStyleParamItem(StyleInfoRow row, ISidePanelHost* host) : m_row(std::move(row)), m_host(host) {}
  void BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) override;
  void UpdateItem(Element* grid, int32_t index, Element* presenter) override;
  void UnbindItem(Element* grid, int32_t index, Element* presenter) override;
  const StyleInfoRow& GetRow() const { return m_row; }

 private:
  StyleInfoRow m_row;
  ISidePanelHost* m_host;  // uncounted
  Ref<Element> m_name;
  Ref<Element> m_number;
  Ref<Element> m_unit;
};

class CStyleInfoWnd final : public CMyQulWindow, public CMyTemplateGridCallBack {
 public:
  explicit CStyleInfoWnd(ISidePanelHost* host);
  ~CStyleInfoWnd() override;

  // Makes the popup window from "UI/styleinfofloat.xml"; 1 or 0.
  int32_t CreatePopupWindow();
  // Shows the rows of `style` to the left of (x, y), the anchor's left edge and centre in screen
  // pixels, or hides the popup.
  void ShowInfo(int32_t show, int32_t x, int32_t y, CStyleResource* style, Element* anchor);
  // The pointer is over the list or over the anchor.
  int32_t IsPointerOver() const;
  int32_t IsShown() const { return m_shown; }
  CStyleResource* GetShownStyle() const { return m_style.Get(); }
  const std::vector<StyleInfoRow>& GetRows() const { return m_rows; }
  int32_t IsFilterRegistered() const { return m_filterRegistered; }

  int32_t CanSelectItem(int32_t /*index*/) override { return 0; }
  int64_t OnWindowMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam,
                          int32_t* handled) override;
  void DidCreate() override;
  void DidClose() override;
  // The closing check of the timer and of the filter.
  void CloseIfPointerAway();

 private:
  static HRESULT TimerProc(IUnknown* context, int32_t id, int32_t* result);
  static void PreEventProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);
  void StopTimer();

  ISidePanelHost* m_host;  // uncounted: the edit screen outlives the popup
  int32_t m_shown = 0;
  Ref<CMyTemplateGridCtrl> m_list;
  Ref<PubQuillon::TemplateGrid> m_listElement;
  CAppAutoPtr<CStyleResource> m_style;
  Ref<Element> m_anchor;
  int32_t m_filterRegistered = 0;
  std::vector<StyleInfoRow> m_rows;
};

}  // namespace MyApp
