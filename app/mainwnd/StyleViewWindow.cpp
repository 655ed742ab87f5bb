/*
 * Fills a popup strip with result previews for one photo, places it above a thumbnail and hides it
 * again once the pointer has left. ShowFor drives both directions: showing asks the host for the
 * results, wraps each in a grid item, sizes the window from their number and starts the hover
 * timer, while hiding undoes this. Timer ticks, presses and some window messages all end in
 * CheckHover, which hides through ShowFor. Choosing a written preview goes from the item to the
 * host, and the strip hides only if the host accepts.
 */
#include "app/mainwnd/StyleViewWindow.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/framework/Interfaces.h"
#include "app/mainwnd/AppResources.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/window/MyQulDlg.h"
#include "app/window/TimerTicker.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/UnknownImp.h"
#include "platform/MessageQueue.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/controls/Image.h"
#include "ui/controls/TextBlock.h"
#include "ui/core/EventArgs.h"
#include "ui/items/TemplateGrid.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

constexpr int32_t kHoverTimerId = 20;

}  // namespace

// Counts outside 0 to 5 are clamped, so more previews than that don't widen the strip. With a
// template width of 100, left margin 4 and gap 6, three previews give 312 + 12 + 52 = 376, and
// seven give the width of five, 520 + 24 + 52 = 596. For none, the gap term is negative: 52 - 6 =
// 46.
int32_t StyleStripWidth(int32_t count, double templateWidth, double marginLeft, double marginH) {
  const int32_t m = std::clamp(count, 0, kStyleStripMostShown);
  return static_cast<int32_t>(std::trunc((templateWidth + marginLeft) * m + (m - 1) * marginH + 52));
}

// Only the last extension goes: "out/shot.v2.jpg" gives "shot.v2".
std::wstring StylePreviewCaption(const std::wstring& path) {
  // Through UTF-8 (the path's bytes as the system sees them): a wide path is never handed to
  // std::filesystem, whose conversion depends on the locale and throws outside ASCII.
  return plat::Utf8ToWide(std::filesystem::path(plat::WideToUtf8(path)).stem().string());
}

// ---- One preview -------------------------------------------------------------------------------

CStyleItemPreview::CStyleItemPreview(StylePreviewEntry entry, CStyleViewWindow* window)
    : m_entry(std::move(entry)), m_window(window) {}

void CStyleItemPreview::BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) {
  // Unbinding first drops the elements of an earlier presenter and resets m_loaded, so the picture
  // is set again on the new image element.
  UnbindItem(grid, index, presenter);
  CGridItemBase::BindItem(grid, index, presenter, selected);
  // The caption and picture show; the selection frame waits for a choice and deleting is not offered.
  const struct {
    const char* name;
    Ref<Element>* slot;
    int32_t visible;
  } parts[] = {{"Txt_EftName", &m_caption, 1},
               {"img_display", &m_image, 1},
               {"Item_Select", &m_frame, 0},
               {"Btn_DeleteW", &m_delete, 0}};
  for (const auto& part : parts) {
    *part.slot = FindElementByName(presenter, part.name);
    if (*part.slot) (*part.slot)->SetVisible(part.visible);
  }
}

void CStyleItemPreview::UpdateItem(Element* /*grid*/, int32_t /*index*/, Element* presenter) {
  // A presenter other than the bound one is ignored, since the cached elements belong to the bound
  // one; after Detach m_window is null and nothing updates.
  if (presenter != m_element.Get() || !m_window) return;
  const std::wstring name = StylePreviewCaption(m_entry.path);
  if (auto* caption = dynamic_cast<TextBlock*>(m_caption.Get())) caption->SetText(name.c_str());
  if (m_caption) m_caption->SetTips(name.c_str());
  if (m_frame) m_frame->SetVisible(m_selected ? 1 : 0);
  // A result not written yet has no picture; the image element decodes the file at the size it shows.
  if (!m_loaded && m_entry.written)
    if (auto* image = dynamic_cast<Image*>(m_image.Get())) {
      image->SetFile(m_entry.path.c_str());
      m_loaded = 1;
    }
}

void CStyleItemPreview::UnbindItem(Element* grid, int32_t index, Element* presenter) {
  m_caption = m_image = m_frame = m_delete = nullptr;
  m_loaded = 0;
  CGridItemBase::UnbindItem(grid, index, presenter);
}

void CStyleItemPreview::Detach() {
  UnbindItem(nullptr, -1, nullptr);
  m_window = nullptr;
}

// The frame follows every change, but only a user's selection of a written result reaches the
// host. The index passed on matches the host's own list because FillGrid adds the items in result
// order.
void CStyleItemPreview::Select(int32_t selected, int32_t index, int32_t byUser) {
  m_selected = selected;
  if (m_frame) m_frame->SetVisible(selected ? 1 : 0);
  if (!selected || !byUser || !m_window || !m_entry.written) return;
  // Both references last until the return, so neither the item nor the window is destroyed under
  // this call if the host or the hiding releases it.
  Ref<Object> hold(this);
  Ref<Object> holdWindow(m_window);
  IStylePreviewHost* host = m_window->GetHost();
  if (host && host->ShowCompare(m_window->GetPhotoPath(), index)) m_window->HideAfterChoice();
}

// ---- The strip ---------------------------------------------------------------------------------

// The hover timer's context, forgotten when the strip hides or closes.
using StripHoverTicker = CTimerTicker<CStyleViewWindow, &CStyleViewWindow::CheckHover, kHoverTimerId>;

CStyleViewWindow::CStyleViewWindow(IAPPFramework* framework, CMainWndMgr* manager, IStylePreviewHost* host)
    : m_framework(framework), m_manager(manager), m_host(host) {}

int32_t CStyleViewWindow::CreatePopup(Window* owner) {
  Application* app = m_manager ? m_manager->GetApplicationObject() : nullptr;
  if (!app || !m_manager->GetSkinResources()) return 0;
  const std::wstring path = JoinPath(m_manager->GetUiFolder(), L"LX_StyleThumbBin.xml");
  // The width of 200 is provisional; ShowFor sets the real size and position before showing the
  // window.
  return CreateFromMarkup(kDialogExStyle, kDialogStyle, path.c_str(), nullptr, {0, 0, 200, kStyleStripHeight},
                          app, owner, m_manager->GetSkinResources(), 1);
}

void CStyleViewWindow::DidCreate() {
  CMyQulWindow::DidCreate();
  Element* root = GetContent();
  if (!root) return;
  SetWindowStyleFlags((GetStyleFlags() & ~(kStyleResizable | kStyleMaximizeBox | kStyleMinimizeBox)) |
                      kStyleFlag2 | kStyleFlag4);
  SetRootElement(root);
  auto* grid = dynamic_cast<TemplateGrid*>(FindElementByName(root, "tgd_photobin"));
  if (!grid) return;
  m_grid = grid;
  m_gridCtrl = Make<CMyTemplateGridCtrl>(grid, 32, 0, nullptr);
  if (m_gridCtrl->AttachItemCustomizer()) m_gridCtrl->SetOwner(this);
}

// The timer stops first because its context points at this window. The items are emptied while the
// grid is still attached, which also settles an emptying that HideAfterChoice had put off.
void CStyleViewWindow::DidClose() {
  StartHoverTimer(false);
  if (m_gridCtrl) {
    m_gridCtrl->SetItemArray(nullptr, -1);
    m_gridCtrl->DetachGrid();
    m_gridCtrl = nullptr;
  }
  m_emptyPending = false;
  m_shown = 0;
  m_path.clear();
  m_grid = nullptr;
  m_anchor = nullptr;
  CMyQulWindow::DidClose();
}

void CStyleViewWindow::Clear() {
  StartHoverTimer(false);
  if (m_gridCtrl) m_gridCtrl->DetachGrid();
  m_gridCtrl = nullptr;
  m_grid = nullptr;
  m_anchor = nullptr;
  CMyQulWindow::Clear();
}

// Returns the full number of results, which may exceed what fits; StyleStripWidth does the
// capping. On 0 the grid's items are left untouched.
int32_t CStyleViewWindow::FillGrid() {
  if (!GetContent() || !m_gridCtrl || !m_host || m_path.empty()) return 0;
  std::vector<StylePreviewEntry> results;
  if (!m_host->GetResults(m_path, &results) || results.empty()) return 0;
  CAppAutoPtr<CMyGridItemArray> items(new CMyGridItemArray());
  for (const StylePreviewEntry& entry : results) items->AddItem(Make<CStyleItemPreview>(entry, this).Get());
  m_gridCtrl->SetItemArray(items.Get(), -1);
  return static_cast<int32_t>(results.size());
}

void CStyleViewWindow::ShowFor(int32_t show, int32_t x, int32_t y, const std::wstring& photoPath,
                               Element* anchor) {
  m_shown = show;
  if (!GetApplicationObject()) return;
  if (show) {
    if (!m_grid) return;
    // Items kept by HideAfterChoice go now, so they can't remain if FillGrid finds no results for
    // the new photo.
    if (m_emptyPending && m_gridCtrl) m_gridCtrl->SetItemArray(nullptr, -1);
    m_emptyPending = false;
    m_path = photoPath;
    m_anchorX = x;
    m_anchorY = y;
    const int32_t n = FillGrid();
    const int32_t width = StyleStripWidth(n, m_grid->GetTemplateWidth(), m_grid->TemplateMargin().left,
                                          m_grid->GetTemplateMarginH());
    const double s = GetScale();
    // x and y are unscaled, and y is the strip's bottom edge. The right edge is left plus width,
    // so halving an odd width loses no unit: x 400 and width 377 give 212 to 589. At scale 1.5
    // these become 318 and 884 after rounding.
    const ScreenRect placed{static_cast<int32_t>(std::lround((x - width / 2) * s)),
                            static_cast<int32_t>(std::lround((y - kStyleStripHeight) * s)),
                            static_cast<int32_t>(std::lround((x - width / 2 + width) * s)),
                            static_cast<int32_t>(std::lround(y * s))};
    MoveWindow(placed);
    // A null anchor leaves the one already held, if any.
    if (anchor) m_anchor = anchor;
    StartHoverTimer(true);
  } else {
    m_anchor = nullptr;
    StartHoverTimer(false);
    if (m_gridCtrl && !m_emptyPending) m_gridCtrl->SetItemArray(nullptr, -1);
    m_anchorX = m_anchorY = 0;
    m_path.clear();
  }
  ShowWindow(show ? SW_SHOW : SW_HIDE);
}

int32_t CStyleViewWindow::IsHovered() const {
  if (!GetContent() || !m_grid) return 0;
  if (m_grid->GetBoolProperty(kPropIsMouseOver, 0)) return 1;
  return m_anchor && m_anchor->GetBoolProperty(kPropIsMouseOver, 0) ? 1 : 0;
}

void CStyleViewWindow::HideAfterChoice() {
  // Must be set before ShowFor, whose hiding branch reads it to decide whether the items stay.
  m_emptyPending = true;
  ShowFor(0, 0, 0, std::wstring(), nullptr);
}

void CStyleViewWindow::CheckHover() {
  if (m_shown && !IsHovered()) ShowFor(0, 0, 0, std::wstring(), nullptr);
}

// An earlier timer is removed even when a new one is wanted, so at most one is registered. This
// can run inside a tick, when CheckHover hides the strip.
void CStyleViewWindow::StartHoverTimer(bool on) {
  if (m_ticker) {
    // The cast is valid because m_ticker only ever holds a StripHoverTicker. The info is read
    // before Forget and before the reference is dropped, as removal needs it.
    auto* ticker = static_cast<StripHoverTicker*>(m_ticker.Get());
    const TimerCallbackInfo info = ticker->Info();
    if (m_framework) m_framework->RemoveTimerCallback(&info);
    ticker->Forget();
    m_ticker = nullptr;
  }
  if (!on) return;
  m_ticker = static_cast<IUnknown*>(new StripHoverTicker(this));  // the first reference
  const TimerCallbackInfo info = static_cast<StripHoverTicker*>(m_ticker.Get())->Info();
  if (m_framework) m_framework->AddTimerCallback(&info, kStyleHoverCheckMs);
}

void CStyleViewWindow::OnPreEvent(EventManager* sender, EventArgs* args) {
  CMyQulWindow::OnPreEvent(sender, args);
  // Tested after the base call, so a strip hidden during it is left alone.
  if (!m_shown || !args) return;
  const EventId id = args->GetEventId();
  if (id == kEventTouchDown || id == kEventDoubleClicked) CheckHover();
}

int64_t CStyleViewWindow::OnWindowMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam,
                                          int32_t* handled) {
  plat::NativeWindow* native = GetNative();
  if (!native) return E_FAIL;
  // The check comes before the base handling, so the strip may already be hidden when the base
  // class gets the message.
  if ((message == plat::WM_NULL || message == plat::WM_LBUTTONDOWN || message == plat::WM_LBUTTONDBLCLK) &&
      native->IsVisible())
    CheckHover();
  return CMyQulWindow::OnWindowMessage(window, message, wParam, lParam, handled);
}

}  // namespace MyApp
