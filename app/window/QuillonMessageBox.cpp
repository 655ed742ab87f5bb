/*
 * Runs one modal question and hands back the chosen button's code. Show stores the inputs,
 * RunModal creates the window from the markup and enters the modal loop, and DidCreate fills the
 * elements from the stored values. The window stays hidden until the layout handler has fitted it
 * to its content. The handlers that end the box write m_resultCode before they end the loop,
 * because Show returns that field and ignores the loop's own result.
 */
#include "app/window/QuillonMessageBox.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ui/controls/Button.h"
#include "ui/controls/TextBlock.h"
#include "ui/core/Resources.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// Ties a button's element name in the markup to its mask bit and its answer. Bit and code are
// unrelated numbers: Btn_Cancel has bit 2 but answers 1. A row's index is also its index in
// m_buttons, so a new row needs a larger array and larger loop bounds too.
struct ButtonRow {
  const char* name;
  uint32_t bit;
  int32_t code;
};
// The order of every loop over the buttons.
constexpr ButtonRow kButtons[5] = {{"Btn_OK", kMsgBoxOK, kMsgResultOK},
                                   {"Btn_YesAll", kMsgBoxYesToAll, kMsgResultYesToAll},
                                   {"Btn_Yes", kMsgBoxYes, kMsgResultYes},
                                   {"Btn_No", kMsgBoxNo, kMsgResultNo},
                                   {"Btn_Cancel", kMsgBoxCancel, kMsgResultCancel}};
// Indexed by the icon value, so the order must follow the kMsgIcon constants: 2 picks _Warning. A
// value outside 0 to 3, such as the initial -1, matches no entry and hides all four.
constexpr const char* kIcons[4] = {"_Error", "_Question", "_Warning", "_Info"};

// A null element counts as zero margin, so the result of a name lookup can be passed straight in.
double MarginsY(Element* e) {
  DRect m{0, 0, 0, 0};
  if (e) e->GetMargin(&m);
  return m.top + m.bottom;
}
double MarginsX(Element* e) {
  DRect m{0, 0, 0, 0};
  if (e) e->GetMargin(&m);
  return m.left + m.right;
}

// Compares without regard to case. The cast to unsigned char is needed because tolower is
// undefined for negative values. The last line demands that both names end together, which keeps
// Btn_Yes from matching Btn_YesAll. An empty name matches nothing, so a box without a default
// button leaves Enter alone.
bool SameName(const std::string& a, const char* b) {
  if (a.empty() || !b) return false;
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

}  // namespace

CQuillonMessageBox::CQuillonMessageBox(std::wstring markupPath, Resources* resourceContext)
    : m_markupPath(std::move(markupPath)), m_resources(resourceContext) {}

CQuillonMessageBox::~CQuillonMessageBox() = default;

int32_t CQuillonMessageBox::Show(Application* application, Window* owner, const wchar_t* text,
                                 const wchar_t* caption, uint32_t buttons, int32_t icon,
                                 uint32_t defaultButtons, int32_t fullPath) {
  // Reset before anything can fail, so a refused call or a failed creation answers -1 and not the
  // code of an earlier run.
  m_resultCode = kMsgResultNone;
  if (!application || !owner) return kMsgResultNone;
  if (text) m_text = text;
  if (caption) m_caption = caption;
  m_buttonMask = buttons;
  m_icon = icon;
  m_defaultMask = defaultButtons;
  RunModal(L"QulMessageBox", application, owner, fullPath);
  return m_resultCode;
}

int32_t CQuillonMessageBox::RunModal(const wchar_t* title, Application* application, Window* owner,
                                     int32_t fullPath) {
  if (!application || !owner) return kDialogCancelled;
  // Only a provisional size in logical units: the height of 600 gives the first layout room, and
  // FitToContent replaces it later.
  const ScreenRect rect{0, 0, static_cast<int32_t>(m_minWidth), 600};
  if (!Create(kDialogExStyle, kDialogStyle, m_markupPath.c_str(), title, rect, application, owner,
              m_resources.Get(), fullPath))
    return kDialogCancelled;
  // Not shown here: the box shows itself once its first layout has sized it.
  return DoModal(0, 1);
}

void CQuillonMessageBox::DidCreate() {
  CMyQulDlg::DidCreate();
  Element* content = GetContent();
  if (!GetWindow() || !content) return;
  for (int i = 0; i < 5; ++i) m_buttons[i] = FindElementByName(content, kButtons[i].name);
  SetRootElement(content);
  BindCaptionButton("Btn_Colse", kCaptionClose);
  BindCaptionButton("_Title", kCaptionArea);
  // Clears all five style bits, so the default value 1 + 8 + 16 = 25 becomes 0 and the box can be
  // neither resized nor maximised.
  SetWindowStyleFlags(GetStyleFlags() &
                      ~(kStyleResizable | kStyleFlag2 | kStyleFlag4 | kStyleMaximizeBox | kStyleMinimizeBox));
  content->AddHandler(kEventIntegrateStage, this, &CQuillonMessageBox::OnIntegrate);
  // Kept for FitToContent, which adds it to the measured rows; it stays 0 when the markup has no
  // dp_top.
  if (Element* top = FindElementByName(content, "dp_top")) m_topHeight = top->GetHeight();
  if (auto* t = dynamic_cast<TextBlock*>(FindElementByName(content, "_TitleCaption")))
    t->SetText(m_caption.c_str());
  if (auto* t = dynamic_cast<TextBlock*>(FindElementByName(content, "_TitleStr"))) t->SetText(m_text.c_str());
  if (!m_details.empty()) {
    if (auto* more = dynamic_cast<CheckBox*>(FindElementByName(content, "Chk_More"))) {
      more->SetVisible(1);
      more->SetContent(m_details.c_str());
      more->SetIsChecked(m_detailsState);
    }
  }
  for (int i = 0; i < 4; ++i)
    if (Element* e = FindElementByName(content, kIcons[i])) e->SetVisible(i == m_icon ? 1 : 0);
  for (int i = 0; i < 5; ++i)
    if (m_buttons[i]) m_buttons[i]->SetVisible((m_buttonMask & kButtons[i].bit) ? 1 : 0);
  // The native window takes device pixels: at scale 1.5 the logical 360 x 600 becomes 540 x 900.
  const double s = GetScale();
  const int32_t w = static_cast<int32_t>(std::lround(m_minWidth * s)),
                h = static_cast<int32_t>(std::lround(600 * s));
  if (GetNative()) GetNative()->SetClientPlacement(nullptr, nullptr, &w, &h);
  BindElementsIfRooted();
  m_defaultName.clear();
  // A box of one button that was given no default (an information box) takes Enter for that button; a
  // box of more buttons answers Enter only with the default it was given.
  uint32_t defaults = m_defaultMask;
  if (!defaults) {
    int shown = 0;
    // Remembers the first visible button but goes on counting, so OK with Cancel ends at 2 and the
    // remembered bit is dropped again below.
    for (int i = 0; i < 5; ++i)
      if (m_buttons[i] && m_buttons[i]->GetVisible() && ++shown == 1) defaults = kButtons[i].bit;
    if (shown != 1) defaults = 0;
  }
  for (int i = 0; i < 5; ++i) {
    // The first match in table order wins: a default mask of Yes and No focuses Btn_Yes.
    // Visibility was set from the button mask above, so a default that is not shown is passed
    // over.
    if (!(defaults & kButtons[i].bit) || !m_buttons[i] || !m_buttons[i]->GetVisible()) continue;
    m_buttons[i]->SetFocusable(1);
    if (Application* app = GetApplicationObject()) app->SetFocusedElement(m_buttons[i].Get());
    m_defaultName = kButtons[i].name;
    break;
  }
  CenterWindow(kCenterOnWindow, GetOwnerWindow());
}

void CQuillonMessageBox::BindElements() {
  for (const auto& b : kButtons) BindNamed(b.name, kEventClicked, &CQuillonMessageBox::OnButtonClick);
}

// Computes the size from the laid-out elements: the visible buttons side by side give the width,
// while title, message, details and button row stacked give the height. Neither falls below its
// minimum, so buttons needing 200 still give 360.
bool CQuillonMessageBox::FitToContent() {
  Element* content = GetContent();
  if (!content || !GetNative()) return false;
  Element* bottom = FindElementByName(content, "dp_bottom");
  double width = 0;
  for (int i = 0; i < 5; ++i)
    if ((m_buttonMask & kButtons[i].bit) && m_buttons[i])
      width += m_buttons[i]->GetActualWidth() + MarginsX(m_buttons[i].Get());
  width += MarginsX(bottom);
  width = std::max(width, m_minWidth);
  const double row = bottom ? bottom->GetActualHeight() + MarginsY(bottom) : 0;
  double message = 0;
  if (Element* str = FindElementByName(content, "_TitleStr")) {
    message = str->GetActualHeight() + MarginsY(str);
    if (m_icon >= 0 && m_icon < 4)
      if (Element* icon = FindElementByName(content, kIcons[m_icon]))
        message = std::max(message, icon->GetActualHeight());
  } else {
    return false;  // without the message text the box keeps its first size
  }
  double details = 0;
  if (!m_details.empty())
    if (Element* more = FindElementByName(content, "Chk_More"))
      details = more->GetActualHeight() + MarginsY(more);
  const double middle = message + details + MarginsY(FindElementByName(content, "dp_middle"));
  const double height = std::max(row + m_topHeight + middle, m_minHeight);
  const double s = GetScale();
  // The cast drops the fraction, and the comparison below uses the same whole pixels; comparing
  // the unrounded values could report a change on each pass.
  const int32_t pw = static_cast<int32_t>(width * s), ph = static_cast<int32_t>(height * s);
  const ScreenRect now = GetWindowRect();
  if (now.Width() == pw && now.Height() == ph) return false;
  GetNative()->SetClientPlacement(nullptr, nullptr, &pw, &ph);
  GetWindow()->UpdateLayout();
  CenterWindow(kCenterOnWindow, GetOwnerWindow());
  return true;
}

void CQuillonMessageBox::OnIntegrate(Object* listener, EventManager*, EventArgs*) {
  auto* self = static_cast<CQuillonMessageBox*>(listener);
  Ref<Object> hold(self);
  // The text's height follows the width: fit until the size holds (a few passes at most).
  if (self->FitToContent() && ++self->m_fits < 4) {
    // Asks for another layout pass to check the new size. Only size changes are counted: the first
    // three come here, and the fourth falls through to the show, so a layout that never settles
    // cannot keep the box hidden.
    if (Element* content = self->GetContent()) content->QueueArrangedNotification();
    return;
  }
  // Later layout passes may still refit the window but must not show it again.
  if (!self->m_shown) {
    self->m_shown = true;
    self->CMyQulWindow::ShowWindow(SW_SHOW);
  }
}

void CQuillonMessageBox::OnButtonClick(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CQuillonMessageBox*>(listener);
  Ref<Object> hold(self);
  // One handler serves all five buttons, so the sender tells which was clicked. Both sides are
  // compared as EventManager pointers.
  for (int i = 0; i < 5; ++i)
    if (self->m_buttons[i] && static_cast<EventManager*>(self->m_buttons[i].Get()) == sender)
      self->m_resultCode = kButtons[i].code;
  self->EndModal(kDialogConfirmed);
}

int32_t CQuillonMessageBox::OnPreviewMessage(const plat::MSG& msg) {
  if (msg.message != plat::WM_KEYDOWN) return 0;
  if (msg.wParam == plat::VK_ESCAPE) {
    m_resultCode = kMsgResultNone;
    EndModal(kDialogCancelled);
    return 1;
  }
  // Enter is consumed only when a default button was chosen in DidCreate; otherwise the key goes
  // on to the framework's normal routing.
  if (msg.wParam == plat::VK_RETURN) {
    for (const auto& b : kButtons) {
      if (SameName(m_defaultName, b.name)) {
        m_resultCode = b.code;
        EndModal(kDialogConfirmed);
        return 1;
      }
    }
  }
  return 0;
}

void CQuillonMessageBox::OnCloseRequest() {
  m_resultCode = kMsgResultNone;
  CMyQulDlg::OnCloseRequest();
}

// Reads the check box while the content still exists, so GetDetailsState can answer after the box
// has closed. The handlers and element references are let go before the base class finishes the
// close.
void CQuillonMessageBox::DidClose() {
  Element* content = GetContent();
  if (auto* more = dynamic_cast<CheckBox*>(FindElementByName(content, "Chk_More")))
    m_detailsState = more->GetIsChecked();
  if (content) content->RemoveHandler(kEventIntegrateStage, this, &CQuillonMessageBox::OnIntegrate);
  UnbindCaptionButton("Btn_Colse", kCaptionClose);
  UnbindAllHandlers();
  SetRootElement(nullptr);
  for (auto& b : m_buttons) b = nullptr;
  CMyQulDlg::DidClose();
}

}  // namespace MyApp
