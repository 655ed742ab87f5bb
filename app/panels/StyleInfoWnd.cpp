/*
 * Shows a popup that lists the effects switched on in a style, with their strengths. ShowInfo
 * turns the style's block into text rows, wraps them in grid items, sizes the window to fit and
 * starts a timer and an application-wide event filter. Timer, filter and window messages all lead
 * to CloseIfPointerAway, which hides the popup once the pointer has left both the list and the
 * element that opened it. Both registrations carry a raw pointer to the window, so hiding and
 * closing must remove them.
 */
#include "app/panels/StyleInfoWnd.h"

#include <string>

#include "app/edit/StyleResource.h"
#include "app/panels/PanelHost.h"
#include "platform/NativeWindow.h"
#include "ui/controls/TextBlock.h"
#include "ui/items/TemplateGrid.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace MyApp {

namespace {

using Field = int32_t tagStyleParam::*;

// One row of the list: its group switch, enable field, string id and value (a field, or fixed).
struct InfoRowSpec {
  // Pointers to members, so that one constant table can be read against any block.
  Field group;
  Field enable;
  const char* id;
  Field value;  // null: the fixed value
  int32_t fixed;
};

// Table order is display order. Blemish and dark-circle removal have no intensity field and carry
// a fixed 50 instead; UpdateItem shows them as "on", so that number is not displayed.
constexpr InfoRowSpec kInfoRows[] = {
    {&tagStyleParam::enableSkin, &tagStyleParam::skinCleanEnable, "IDS_CleanSS",
     &tagStyleParam::skinCleanIntensity, 0},
    {&tagStyleParam::enableSkin, &tagStyleParam::skinToneEnable, "IDS_ChangeSkinTone",
     &tagStyleParam::skinToneIntensity, 0},
    {&tagStyleParam::enableSkin, &tagStyleParam::skinBrightEnable, "IDS_BrightenSkin",
     &tagStyleParam::skinBrightIntensity, 0},
    {&tagStyleParam::enableCleanup, &tagStyleParam::deBlemishEnable, "IDS_CleanDE", nullptr, 50},
    {&tagStyleParam::enableCleanup, &tagStyleParam::antiShineEnable, "IDS_CleanRS",
     &tagStyleParam::antiShineIntensity, 0},
    {&tagStyleParam::enableCleanup, &tagStyleParam::slenderFaceEnable, "IDS_CleanSF",
     &tagStyleParam::slenderFaceIntensity, 0},
    {&tagStyleParam::enableCleanup, &tagStyleParam::eyeBrightenEnable, "IDS_CleanBE",
     &tagStyleParam::eyeBrightenIntensity, 0},
    {&tagStyleParam::enableCleanup, &tagStyleParam::eyeEnlargerEnable, "IDS_CleanEE",
     &tagStyleParam::eyeEnlargerIntensity, 0},
    {&tagStyleParam::enableCleanup, &tagStyleParam::depouchEnable, "IDS_CleanRC", nullptr, 50},
    {&tagStyleParam::enableCleanup, &tagStyleParam::noseHighlightEnable, "IDS_CleanEN",
     &tagStyleParam::noseHighlightIntensity, 0},
    {&tagStyleParam::enableCleanup, &tagStyleParam::smileEnable, "IDS_CleanDS",
     &tagStyleParam::smileIntensity, 0},
    {&tagStyleParam::enableCleanup, &tagStyleParam::liftCheekEnable, "IDS_LifeCheekTip",
     &tagStyleParam::liftCheekIntensity, 0},
    {&tagStyleParam::enableCleanup, &tagStyleParam::teethWhitenEnable, "IDS_CleanWT",
     &tagStyleParam::teethWhitenIntensity, 0},
    {&tagStyleParam::enableMakeup, &tagStyleParam::blushEnable, "IDS_BlushTip",
     &tagStyleParam::blushIntensity, 0},
    {&tagStyleParam::enableMakeup, &tagStyleParam::eyeBrowEnable, "IDS_ShapeEyebrowsTip",
     &tagStyleParam::eyeBrowThicknessIntensity, 0},
    {&tagStyleParam::enableMakeup, &tagStyleParam::eyeColorEnable, "IDS_EyeColorTip",
     &tagStyleParam::eyeColorIntensity, 0},
    {&tagStyleParam::enableMakeup, &tagStyleParam::contactLensEnable, "IDS_ColoredContactsTip",
     &tagStyleParam::contactLensIntensity, 0},
    {&tagStyleParam::enableMakeup, &tagStyleParam::eyeLashEnable, "IDS_EyeLashesTip",
     &tagStyleParam::eyeLashIntensity, 0},
    {&tagStyleParam::enableMakeup, &tagStyleParam::eyeLinerEnable, "IDS_EyeLinersTip",
     &tagStyleParam::eyeLinerIntensity, 0},
    {&tagStyleParam::enableMakeup, &tagStyleParam::eyeShadowEnable, "IDS_EyeShadowTip",
     &tagStyleParam::eyeShadowIntensity, 0},
    {&tagStyleParam::enableMakeup, &tagStyleParam::lipstickEnable, "IDS_LipstickTip",
     &tagStyleParam::lipstickIntensity, 0},
};

// The context must have been passed as an ISidePanelHost pointer, because a cast back from void*
// is not checked. A null host gives empty text.
std::wstring HostText(const char* id, void* context) {
  auto* host = static_cast<ISidePanelHost*>(context);
  return host ? host->LoadString(id) : std::wstring();
}

void SetBlockText(Element* e, const std::wstring& text) {
  // The cast yields null for a missing element as well as for one of another type, and both are
  // skipped.
  if (auto* block = dynamic_cast<PubQuillon::TextBlock*>(e)) {
    block->SetText(text.c_str());
    block->SetTips(text.c_str());
  }
}

}  // namespace

// Takes the text lookup as a function and context, so the rows can be built without a window or
// host.
std::vector<StyleInfoRow> BuildStyleInfoRows(const tagStyleParam& block,
                                             std::wstring (*text)(const char* id, void* context),
                                             void* context) {
  std::vector<StyleInfoRow> rows;
  for (const InfoRowSpec& spec : kInfoRows) {
    // An effect counts only if its group is on too: smileEnable 1 under enableCleanup 0 gives no
    // row.
    if (!(block.*spec.group) || !(block.*spec.enable)) continue;
    rows.push_back({text(spec.id, context), spec.value ? block.*spec.value : spec.fixed});
  }
  // Guarantees at least one row, which the height calculation and the placeholder display in
  // UpdateItem count on.
  if (rows.empty()) rows.push_back({text("IDS_NO_EDIT_PARAM", context), 0});
  return rows;
}

int32_t StyleInfoHeight(int32_t rows, double rowHeight, double rowGap, double marginTop,
                        double marginBottom) {
  // n rows have n - 1 gaps between them. Three rows of 20 with gaps of 4 and margins of 5 give 8 +
  // 60 + 10 + 2 = 80; a fraction is cut off. With 0 rows the gap term would turn negative.
  return static_cast<int32_t>((rows - 1) * rowGap + rows * rowHeight + marginTop + marginBottom + 2.0);
}

// ---- rows ----

void CStyleParamItem::BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) {
  // Drops an earlier binding first, so the item can't keep text elements of a previous presenter.
  UnbindItem(grid, index, presenter);
  CGridItemBase::BindItem(grid, index, presenter, selected);
  m_name = FindElementByName(presenter, "Txt_Stylename");
  m_number = FindElementByName(presenter, "Txt_Num");
  m_unit = FindElementByName(presenter, "Txt_1");
}

void CStyleParamItem::UpdateItem(Element* /*grid*/, int32_t /*index*/, Element* presenter) {
  // Ignores calls for a presenter this item is not bound to; its text elements belong to another
  // one.
  if (!presenter || presenter != m_element.Get()) return;
  SetBlockText(m_name.Get(), m_row.text);
  const std::wstring none = m_host ? m_host->LoadString("IDS_NO_EDIT_PARAM") : std::wstring();
  // The placeholder row is recognised by its text, not by a flag, so it must be loaded from the
  // same string id as in BuildStyleInfoRows. With no host both sides are empty, and the row counts
  // as a placeholder too.
  const bool empty = m_row.text == none;
  for (Element* e : {m_number.Get(), m_unit.Get()})
    if (e) e->SetVisible(empty ? 0 : 1);
  if (empty) return;
  // Also matched by text: these are the two rows with a fixed value in kInfoRows, and an effect
  // added there without an intensity field has to be added here as well.
  const bool onOnly = m_host && (m_row.text == m_host->LoadString("IDS_CleanRC") ||
                                 m_row.text == m_host->LoadString("IDS_CleanDE"));
  SetBlockText(m_number.Get(), onOnly ? m_host->LoadString("IDS_EDIT_ON") : std::to_wstring(m_row.value));
}

void CStyleParamItem::UnbindItem(Element* grid, int32_t index, Element* presenter) {
  // Element references go before the base unbinds, so none outlives the binding.
  m_name = m_number = m_unit = nullptr;
  CGridItemBase::UnbindItem(grid, index, presenter);
}

// ---- the popup ----

CStyleInfoWnd::CStyleInfoWnd(ISidePanelHost* host) : m_host(host) {}

CStyleInfoWnd::~CStyleInfoWnd() = default;

int32_t CStyleInfoWnd::CreatePopupWindow() {
  if (!m_host || !m_host->GetUIApplication()) return 0;
  // The height of 30 is provisional; ShowInfo sizes the window to its rows before showing it.
  ScreenRect rect{0, 0, kStyleInfoWidth, 30};
  const std::wstring markup = m_host->GetUiFile(L"styleinfofloat.xml");
  return CreateFromMarkup(plat::WS_EX_LAYERED, plat::WS_POPUP | 0x02000000u, markup.c_str(), L"", rect,
                          m_host->GetUIApplication(), m_host->GetMainWindow(), nullptr, 1);
}

void CStyleInfoWnd::DidCreate() {
  Element* root = GetContent();
  if (!root) return;
  SetWindowStyleFlags((GetStyleFlags() & ~(kStyleResizable | kStyleMaximizeBox | kStyleMinimizeBox)) |
                      kStyleFlag2 | kStyleFlag4);
  // Has to come before FindUnderRoot, which searches from this element.
  SetRootElement(root);
  auto* list = dynamic_cast<PubQuillon::TemplateGrid*>(FindUnderRoot("TMG_StyleInfo"));
  if (!list) return;
  if (m_host) m_host->AddWheelElement(root);
  // Stored before the wrapper is attached, so that DidClose can take the list off the wheel
  // elements, and ShowInfo can measure it, even if attaching fails.
  m_listElement = list;
  Ref<CMyTemplateGridCtrl> wrapper = PubQuillon::Make<CMyTemplateGridCtrl>(list, 32, 0, nullptr);
  if (m_host) m_host->AddWheelElement(list);
  if (!wrapper->AttachItemCustomizer()) return;
  wrapper->SetOwner(this);
  // Set only after the customizer is attached; until then m_list is null and ShowInfo skips
  // filling the grid.
  m_list = wrapper;
}

// Undoes what DidCreate and ShowInfo registered, and does so while the element references needed
// for it are still held; they are cleared last.
void CStyleInfoWnd::DidClose() {
  UnbindAllHandlers();
  StopTimer();
  if (m_host) {
    if (GetContent()) m_host->RemoveWheelElement(GetContent());
    if (m_listElement) m_host->RemoveWheelElement(m_listElement.Get());
  }
  if (m_filterRegistered && m_host && m_host->GetUIApplication()) {
    // The entry is rebuilt from the same listener and function that were used to add it, so the
    // two must stay identical in all places.
    PubQuillon::CallbackEntry entry{this, &CStyleInfoWnd::PreEventProc};
    m_host->GetUIApplication()->RemovePreEventFilter(&entry);
    m_filterRegistered = 0;
  }
  if (m_list) {
    // The wrapper lets go of the grid before its reference is dropped.
    m_list->DetachGrid();
    m_list = nullptr;
  }
  m_shown = 0;
  m_style = nullptr;
  m_listElement = nullptr;
  m_anchor = nullptr;
}

void CStyleInfoWnd::StopTimer() {
  if (!m_host) return;
  // Built from the same context, function and id as in ShowInfo, which identify the timer to
  // remove.
  TimerCallbackInfo info{this, &CStyleInfoWnd::TimerProc, kStyleInfoTimerId};
  m_host->RemoveTimerCallback(&info);
}

void CStyleInfoWnd::ShowInfo(int32_t show, int32_t x, int32_t y, CStyleResource* style, Element* anchor) {
  m_shown = show;
  PubQuillon::Application* application = m_host ? m_host->GetUIApplication() : nullptr;
  if (!application || !m_host->GetMainWindow()) return;
  if (show) {
    // A repeated request for the style already on display leaves the popup where it is, without
    // rebuilding rows or restarting the timer. Hiding clears m_style, so the same style can be
    // opened again afterwards.
    if (style && style == m_style.Get()) return;
    m_style = style;
    m_anchor = anchor;
    if (!style) return;
    // The rows are copies, so later changes to the style don't appear until the popup is opened
    // anew.
    m_rows = BuildStyleInfoRows(*style->GetStyleParam(), &HostText, m_host);
    if (m_list) {
      CAppAutoPtr<CMyGridItemArray> items(new CMyGridItemArray());  // count 0: the pointer takes the first
      for (const StyleInfoRow& row : m_rows)
        items->AddItem(PubQuillon::Make<CStyleParamItem>(row, m_host).Get());
      m_list->SetItemArray(items.Get(), -1);
    }
    PubQuillon::DRect margin{};
    // Fallback measures for a window whose list was not found.
    double rowHeight = 20, rowGap = 0;
    if (m_listElement) {
      m_listElement->GetMargin(&margin);
      rowHeight = m_listElement->GetTemplateHeight();
      rowGap = m_listElement->GetTemplateMarginV();
    }
    const int32_t height =
        StyleInfoHeight(static_cast<int32_t>(m_rows.size()), rowHeight, rowGap, margin.top, margin.bottom);
    // x is the right edge and y the vertical middle. Height 63 at y = 200 gives top 169 and bottom
    // 232: adding the full height to the top keeps the odd pixel that halving drops.
    MoveWindow({x - kStyleInfoWidth, y - height / 2, x, y - height / 2 + height});
    // The popup may already be up for another style; removing the old timer first avoids a second
    // registration.
    StopTimer();
    TimerCallbackInfo info{this, &CStyleInfoWnd::TimerProc, kStyleInfoTimerId};
    m_host->AddTimerCallback(&info, kStyleInfoCheckMs);
    // The flag keeps the filter registered once while the popup moves from style to style.
    if (!m_filterRegistered) {
      PubQuillon::CallbackEntry entry{this, &CStyleInfoWnd::PreEventProc};
      application->AddPreEventFilter(&entry);
      m_filterRegistered = 1;
    }
  } else {
    StopTimer();
    if (m_filterRegistered) {
      PubQuillon::CallbackEntry entry{this, &CStyleInfoWnd::PreEventProc};
      application->RemovePreEventFilter(&entry);
      m_filterRegistered = 0;
    }
    m_style = nullptr;
  }
  ShowWindow(show ? SW_SHOW : SW_HIDE);
}

int32_t CStyleInfoWnd::IsPointerOver() const {
  // Over the list or still over the info button that opened it.
  if (m_listElement && m_listElement->IsMouseOver()) return 1;
  // Without the anchor test the next timer check would hide the popup while the pointer still
  // rests on the element that opened it.
  return m_anchor && m_anchor->IsMouseOver() ? 1 : 0;
}

void CStyleInfoWnd::CloseIfPointerAway() {
  if (!m_shown) return;
  if (IsPointerOver()) return;
  // Keeps the window alive while ShowInfo removes the callbacks that may be running this very
  // call.
  Ref<CStyleInfoWnd> self(this);
  ShowInfo(0, 0, 0, nullptr, nullptr);
}

int64_t CStyleInfoWnd::OnWindowMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam,
                                       int32_t* handled) {
  if (!GetNative()) return E_FAIL;
  // The check only hides the popup; the message still goes on to the base class.
  if (m_shown && (message == 0 || message == 513 || message == 515)) CloseIfPointerAway();
  return CMyQulWindow::OnWindowMessage(window, message, wParam, lParam, handled);
}

HRESULT CStyleInfoWnd::TimerProc(IUnknown* context, int32_t id, int32_t* /*result*/) {
  // The context arrives as IUnknown, so it is first cast to Object; the dynamic cast then confirms
  // the type, and the id test ignores other timers.
  auto* self = dynamic_cast<CStyleInfoWnd*>(static_cast<Object*>(context));
  if (self && id == kStyleInfoTimerId) self->CloseIfPointerAway();
  return S_OK;
}

void CStyleInfoWnd::PreEventProc(Object* listener, PubQuillon::EventManager* /*sender*/, EventArgs* args) {
  auto* self = dynamic_cast<CStyleInfoWnd*>(listener);
  // Events without arguments can't be identified and are ignored.
  if (!self || !args) return;
  const uint32_t id = args->GetEventId();
  if (id == 0x20000 || id == 0x2001b) self->CloseIfPointerAway();
}

}  // namespace MyApp
