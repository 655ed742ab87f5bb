/*
 * Runs the notice from creation to quit as a chain of messages. ShowNoticeWindow sends
 * WM_INITDIALOG, which loads a current notice, opens its page and arms the time limit; the page
 * then reports through NoticeCallback, and its report either starts the slide or ends the notice.
 * The window procedure finds its object in the window's user data, the page callback in current_.
 * Endings go through Close, whose posted WM_DESTROY releases the page and ends the loop.
 */
#include "notice/NoticeWindow.h"

#include "platform/Debug.h"
#include "platform/Text.h"

namespace dravnote {
namespace {

constexpr const wchar_t* kClassName = L"DravNoticeWindow";

bool RegisterNoticeClass(plat::WNDPROC proc) {
  // The static makes registration run once: later calls return the first result, a failure
  // included, and ignore their `proc`.
  static const bool registered = plat::RegisterClassW(kClassName, proc);
  return registered;
}

std::wstring TextParameter(intptr_t parameter) {
  const auto* text = reinterpret_cast<const char16_t*>(parameter);
  // Null gives the empty text, and copying stops after 65536 units, so a longer text is cut.
  if (!text) return {};
  std::u16string units;
  for (size_t i = 0; text[i] && i < 65536; ++i) units.push_back(text[i]);
  return plat::Utf16ToWide(units);
}

}  // namespace

NoticeWindow* NoticeWindow::current_ = nullptr;

NoticeWindow::NoticeWindow(NoticeSurface* surface, const NoticeStore* store,
                           const MessagingLibrary* messaging, ProductLauncher* launcher)
    : surface_(surface), store_(store), messaging_(messaging), launcher_(launcher), today_(LocalToday()) {}

NoticeWindow::~NoticeWindow() {
  if (hwnd_) {
    // Cleared first, so that messages arriving during DestroyWindow find no object and OnDestroy
    // does not run from the destructor.
    plat::SetWindowLongPtrW(hwnd_, plat::GWLP_USERDATA, 0);
    plat::DestroyWindow(hwnd_);
  }
  if (ui_) {
    messaging_->CloseUI(ui_);
    messaging_->ReleasePaymentUI(ui_);
  }
  if (current_ == this) current_ = nullptr;
}

bool NoticeWindow::ShowNoticeWindow() {
  if (!RegisterNoticeClass(&NoticeDialogProc)) return false;
  hwnd_ = plat::CreateWindowExW(0, kClassName, L"", 0, 0, 0, kNoticeWidth, kNoticeHeight, nullptr, nullptr,
                                nullptr, nullptr);
  if (!hwnd_) return false;
  plat::SetWindowLongPtrW(hwnd_, plat::GWLP_USERDATA, reinterpret_cast<plat::LONG_PTR>(this));
  // Set before WM_INITDIALOG opens the page, because NoticeCallback drops events while this is
  // null.
  current_ = this;
  surface_->Show(false);
  plat::SendMessageW(hwnd_, WM_INITDIALOG, 0, 0);
  return true;
}

plat::LRESULT NoticeWindow::NoticeDialogProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                             plat::LPARAM lParam) {
  auto* self = reinterpret_cast<NoticeWindow*>(plat::GetWindowLongPtrW(hwnd, plat::GWLP_USERDATA));
  if (!self) return plat::DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_INITDIALOG:
      self->OnNoticeInit();
      return plat::DefWindowProcW(hwnd, message, wParam, lParam);
    case plat::WM_TIMER:
      if (wParam == kSlideTimer) {
        self->SlideStep();
        return 0;
      }
      if (wParam == kPageTimeLimitTimer) {
        plat::KillTimer(hwnd, kPageTimeLimitTimer);
        if (!self->shown_) {
          plat::OutputDebugString(
              "---->dravnote: the notice page did not answer in time; it stays pending\n");
          self->Close();
        }
        return 0;
      }
      break;
    case plat::WM_DESTROY:
      self->OnDestroy();
      return 0;
    default:
      break;
  }
  return plat::DefWindowProcW(hwnd, message, wParam, lParam);
}

int32_t NoticeWindow::NoticeCallback(void*, int32_t code, intptr_t parameter) {
  if (current_) current_->OnPageEvent(code, parameter);
  return 0;
}

void NoticeWindow::OnNoticeInit() {
  surface_->MakeTopmost();
  const plat::PixelBox area = surface_->GetWorkArea();
  surface_->Place(area.right - kNoticeWidth, area.bottom - kNoticeHeight, kNoticeWidth, kNoticeHeight);
  if (auto connection = store_->OpenStoreDatabase()) {
    if (store_->LoadPendingNotice(connection.get(), today_, &notice_)) {
      ui_ = messaging_->CreatePaymentUI();
      // Each call runs only if the one before succeeded. After a failed open or navigation ui_
      // stays set, and OnDestroy releases it.
      if (ui_ && messaging_->OpenUI(ui_, surface_->GetPageWindow(), &NoticeCallback) >= 0 &&
          messaging_->GotoURL(ui_, notice_.url) >= 0) {
        messaging_->PlaceUI(ui_, kNoticeWidth, kNoticeHeight);
        setUp_ = true;
      }
    }
  }
  if (!setUp_) {
    Close();
    return;
  }
  plat::SetTimer(hwnd_, kPageTimeLimitTimer, kPageTimeLimitMs, nullptr);
}

int32_t NoticeWindow::OnPageEvent(int32_t code, intptr_t parameter) {
  // Once an ending is under way further page events are dropped, so nothing is launched or marked
  // twice.
  if (closing_) return 0;
  switch (code) {
    case kNoticeClose:
      surface_->Show(false);
      store_->MarkNoticeDisplayed(notice_);
      Close();
      break;
    case kNoticeShown:
      // -1 ends the notice without marking it, so it stays pending.
      if (parameter == -1)
        Close();
      else
        OnShown();
      break;
    case kNoticeLaunch: {
      surface_->Show(false);
      const std::wstring argument = TextParameter(parameter);
      if (launcher_ && !launcher_->StartProduct(notice_.productId, argument))
        plat::OutputDebugString("---->dravnote: product " + std::to_string(notice_.productId) +
                                " is not registered or could not start\n");
      // Reached after a failed launch too: the failure is only logged.
      store_->MarkNoticeDisplayed(notice_);
      Close();
      break;
    }
    case kNoticeOpenLink: {
      surface_->Show(false);
      const std::wstring address = TextParameter(parameter);
      if (launcher_ && !launcher_->OpenLink(address))
        plat::OutputDebugString("---->dravnote: the page's link was not opened (only web addresses are)\n");
      store_->MarkNoticeDisplayed(notice_);
      Close();
      break;
    }
    default:
      break;
  }
  return 0;
}

void NoticeWindow::OnShown() {
  // A repeated report must not restart the slide from height 0.
  if (shown_) return;
  shown_ = true;
  plat::KillTimer(hwnd_, kPageTimeLimitTimer);
  previousForeground_ = surface_->GetForeground();
  const plat::PixelBox area = surface_->GetWorkArea();
  // The slide starts with height 0 at the bottom edge. With a work area bottom of 1080 the steps
  // give y 1075 and height 5, then 1070 and 10, up to 910 and 170 after 34 steps; the bottom edge
  // stays at 1080 throughout.
  surface_->Place(area.right - kNoticeWidth, area.bottom, kNoticeWidth, 0);
  surface_->Show(true);
  surface_->MakeTopmost();
  plat::SetTimer(hwnd_, kSlideTimer, kSlidePeriodMs, nullptr);
}

void NoticeWindow::SlideStep() {
  int32_t x = 0, y = 0, width = 0, height = 0;
  surface_->GetPlacement(&x, &y, &width, &height);
  if (height < kNoticeHeight) {
    surface_->Place(x, y - kSlideStep, kNoticeWidth, height + kSlideStep);
    return;
  }
  // The first tick that finds the full height ends the slide and returns the focus remembered in
  // OnShown.
  plat::KillTimer(hwnd_, kSlideTimer);
  if (previousForeground_) surface_->SetForeground(previousForeground_);
}

void NoticeWindow::Close() {
  if (closing_) return;
  closing_ = true;
  // Posted, not handled here: Close can run inside the page's own callback, and the page object
  // must not be released until that call has returned to the loop.
  plat::PostMessageW(hwnd_, plat::WM_DESTROY, 0, 0);
}

void NoticeWindow::OnDestroy() {
  closing_ = true;
  plat::KillTimer(hwnd_, kSlideTimer);
  plat::KillTimer(hwnd_, kPageTimeLimitTimer);
  if (ui_) {
    messaging_->CloseUI(ui_);
    messaging_->ReleasePaymentUI(ui_);
    // Nulled so that the destructor does not release the page a second time; hwnd_ is left for it
    // to destroy.
    ui_ = nullptr;
  }
  plat::PostQuitMessage(0);
}

}  // namespace dravnote
