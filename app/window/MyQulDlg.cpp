/*
 * Runs a modal dialog in a nested message loop over a disabled owner, and a program's main window
 * in the application's loop. Ending and closing are separate steps: a close request marks the loop
 * as ended and posts an empty message to wake it, and the window is torn down after Run returns,
 * in OnEndModal or RunMessageLoop. The dialog keeps its loop and its result, while the main window
 * keeps the application and whether it must dispose of it. The main window can also lay a still
 * copy of its last frame over changing content, and it takes that copy away when animation stops
 * or the window closes.
 */
#include "app/window/MyQulDlg.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ui/controls/Image.h"
#include "ui/display/ImageDsp.h"
#include "ui/window/Application.h"
#include "ui/window/Modal.h"
#include "ui/window/Window.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// A loop blocked in its message wait sees that it was ended at the next message: post an empty one.
void WakeLoops(Application* app) {
  if (MessageWindowHost* host = app ? app->GetMessageWindowHost() : nullptr) host->PostMessage(0, 0, 0);
}

// The cast is unchecked, so it holds just for windows whose user object was set by
// CreateFromMarkup. After DetachAndDispose the user object is null and so is the result.
CMyQulWindow* WindowObjectOf(Window* window) {
  return window ? static_cast<CMyQulWindow*>(window->GetUserObject()) : nullptr;
}

}  // namespace

// ---- Dialog -------------------------------------------------------------------------------------

CMyQulDlg::CMyQulDlg() = default;
CMyQulDlg::~CMyQulDlg() = default;

int32_t CMyQulDlg::Create(uint32_t exStyle, uint32_t style, const wchar_t* markupPath, const wchar_t* title,
                          const ScreenRect& rect, Application* application, Window* owner,
                          Resources* resourceContext, int32_t fullPath) {
  if (!owner || !application) return 0;
  // A loop left from an earlier call is reused, so a second Create makes no second one.
  if (!m_modal) {
    Modal* loop = nullptr;
    application->CreateModal(&loop);
    if (!loop) return 0;
    m_modal.Attach(loop);
  }
  return CreateFromMarkup(exStyle, style, markupPath, title, rect, application, owner, resourceContext,
                          fullPath);
}

int32_t CMyQulDlg::DoModal(int32_t show, int32_t modalFlag) {
  // Nothing has been changed yet at this point, so an early return leaves the owner enabled and
  // the dialog as it was.
  if (!GetWindow() || !GetOwnerWindow() || !m_modal || !GetApplication()) return kDialogCancelled;
  UpdateWindowRegion();
  if (show) CMyQulWindow::ShowWindow(SW_SHOW);
  OnBeginModal(modalFlag);
  // The local reference keeps the loop object in being until this method returns, although
  // OnEndModal disposes of the member's one.
  Ref<Modal> loop = m_modal;
  const int32_t r = loop->Run();
  OnEndModal(modalFlag);
  return r;
}

void CMyQulDlg::OnBeginModal(int32_t) {
  if (GetNative()) plat::GetWindowSystem().SetFocus(GetNative());
  if (Window* owner = GetOwnerWindow()) {
    if (CMyQulWindow* o = WindowObjectOf(owner)) {
      // The owner gives up focus before the dialog takes it: OnKillFocus saves the owner's focused
      // element, which OnSetFocus puts back in OnEndModal.
      o->OnModalOwnerEnable(0);
      o->OnKillFocus();
    }
    owner->EnableWindow(0);
  }
  OnSetFocus();
}

void CMyQulDlg::OnEndModal(int32_t) {
  OnKillFocus();
  if (Window* owner = GetOwnerWindow()) {
    // Closing the dialog hands control back to the owner's code, so the owner window is held until
    // the end of this block.
    Ref<Window> holdOwner(owner);
    CMyQulWindow* o = WindowObjectOf(owner);
    if (o) o->OnModalOwnerEnable(1);
    // Enabling comes before focusing because OnSetFocus returns early for a window that is still
    // disabled.
    owner->EnableWindow(1);
    if (owner->GetHwnd()) plat::GetWindowSystem().SetFocus(owner->GetHwnd());
    if (o) o->OnSetFocus();
  }
  Close();
  // Cleared, the loop leaves its parent's chain, so the next dialog's loop can take its place.
  if (m_modal) Object::Dispose(m_modal.Detach());
}

// Asks CanClose before anything changes, so a refusal leaves the loop running and the old result
// in place. On success DoModal returns `result` once the loop wakes.
int32_t CMyQulDlg::EndModal(int32_t result) {
  if (!GetWindow() || !GetOwnerWindow() || !CanClose()) return 0;
  m_result = result;
  // Close refuses while an animation is unfinished, so the animation has to end before OnEndModal
  // calls it.
  StopAnimation();
  if (m_modal) {
    m_modal->EndModal(result);
    WakeLoops(GetApplicationObject());
  }
  return 1;
}

void CMyQulDlg::CloseWindow() {
  // For a dialog the base method returns at once. The loop is ended here without asking CanClose,
  // and OnEndModal does the teardown.
  CMyQulWindow::CloseWindow();
  if (m_modal) {
    m_modal->EndModal(m_result);
    WakeLoops(GetApplication());
  }
}

void CMyQulDlg::OnCloseRequest() {
  EndModal(kDialogCancelled);
}

// ---- Main window --------------------------------------------------------------------------------

CMyQulMainWindow::CMyQulMainWindow() = default;
CMyQulMainWindow::~CMyQulMainWindow() = default;

int32_t CMyQulMainWindow::CreateMainWindow(Application* application, int32_t showCommand,
                                           const wchar_t* markupPath, const wchar_t* title,
                                           const ScreenRect& rect, Resources* resourceContext,
                                           int32_t fullPath) {
  if (application) {
    m_uiApplication = application;
    m_ownsApplication = false;
  } else {
    Application* made = CreateApplication();
    if (!made) return 0;
    // Attach takes over the reference that CreateApplication returned, while a given application
    // is assigned above and stays its maker's to dispose of.
    m_uiApplication.Attach(made);
    m_ownsApplication = true;
  }
  // The display scale stays the desktop's: every size of the frame is converted with it.
  m_showCommand = showCommand;
  return CreateFromMarkup(0, kMainWindowStyle, markupPath, title, rect, m_uiApplication.Get(), nullptr,
                          resourceContext, fullPath);
}

int32_t CMyQulMainWindow::RunMessageLoop() {
  if (!m_uiApplication || !GetWindow()) return 0;
  ShowWindow(m_showCommand);
  UpdateWindowRegion();
  // Holds the application through Run and Close, since teardown still needs it to remove the
  // window.
  Ref<Application> app = m_uiApplication;
  app->Run();
  // For a main window Close does not ask CanClose again: CloseMainWindow has already done so.
  Close();
  if (m_ownsApplication) Object::Dispose(m_uiApplication.Detach());
  m_uiApplication = nullptr;
  return 1;
}

int32_t CMyQulMainWindow::CloseMainWindow(int32_t) {
  if (!m_uiApplication || !GetWindow() || !CanClose()) return 0;
  m_uiApplication->EndModal(0);
  WakeLoops(m_uiApplication.Get());
  return 1;
}

namespace {

// The last drawn frame of the window, cut to `rect` (client pixels; null: all of it), as an image
// source of 24-bit rows, bottom row first; null when nothing has been drawn or the part is empty.
PubQuillon::ImageThumb* CopyOfFrame(Window* window, const ScreenRect* rect) {
  BitmapInfoHeader h;
  // The first call passes no buffer and fills just the header, whose biSizeImage then sizes the
  // buffer for the second call.
  if (!window || !window->CaptureImage(&h, nullptr) || h.biWidth <= 0 || h.biHeight <= 0) return nullptr;
  std::vector<uint8_t> frame(h.biSizeImage);
  if (!window->CaptureImage(&h, frame.data())) return nullptr;
  const int32_t fw = h.biWidth, fh = h.biHeight;  // rows of premultiplied BGRA, top first
  int32_t left = 0, top = 0, right = fw, bottom = fh;
  if (rect) {
    // The part is clipped to the frame: left -20 becomes 0, and right 900 in a frame 800 wide
    // becomes 800. A part wholly outside ends with a width or height of zero or less and gives
    // null.
    left = std::max(0, rect->left);
    top = std::max(0, rect->top);
    right = std::min(fw, rect->right);
    bottom = std::min(fh, rect->bottom);
  }
  const int32_t w = right - left, hgt = bottom - top;
  if (w <= 0 || hgt <= 0) return nullptr;
  const int32_t stride = PubQuillon::PackedStride(w, 24);
  const size_t bytes = sizeof(PubQuillon::PackedBitmapHeader) + static_cast<size_t>(stride) * hgt;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[bytes]);
  if (!block) return nullptr;
  // Zeroes the block so that padding bytes at the row ends have a defined value.
  std::memset(block.get(), 0, bytes);
  auto* header = reinterpret_cast<PubQuillon::PackedBitmapHeader*>(block.get());
  PubQuillon::FillPacked24Header(header, w, hgt);
  uint8_t* rows = block.get() + sizeof(PubQuillon::PackedBitmapHeader);
  for (int32_t y = 0; y < hgt; ++y) {
    // Turns the rows over: with hgt 3, source row 0 is written to row 2 of the block.
    uint8_t* out = rows + static_cast<size_t>(hgt - 1 - y) * stride;
    // Skips to the part's first pixel: for fw 800, top 10, left 20 and y 0 that is (8000 + 20) * 4
    // = 32080 bytes. The alpha byte is dropped below.
    const uint8_t* in = frame.data() + (static_cast<size_t>(top + y) * fw + left) * 4;
    for (int32_t x = 0; x < w; ++x) {
      out[x * 3 + 0] = in[x * 4 + 0];
      out[x * 3 + 1] = in[x * 4 + 1];
      out[x * 3 + 2] = in[x * 4 + 2];
    }
  }
  auto* image = new PubQuillon::ImagePri;
  image->SetKind(1);
  image->SetImageSize(w, hgt);
  image->SetParam(static_cast<uint32_t>(bytes));
  image->SetBitmap(std::move(block));
  return image;
}

}  // namespace

int32_t CMyQulMainWindow::CoverWithScreenCopy(const ScreenRect* rect, const char* imageName,
                                              const char* overlayName) {
  m_copyImageName.clear();
  m_copyOverlayName.clear();
  Element* content = GetContent();
  if (!content) return 0;
  int32_t copied = 0;
  if (imageName && *imageName) {
    Element* found = FindElementByName(content, imageName);
    auto* image = dynamic_cast<PubQuillon::Image*>(found);
    // The type id must match as well, so an element derived from Image that reports another id is
    // turned away.
    if (image && image->GetTypeId() == PubQuillon::kTypeImage) {
      if (PubQuillon::ImageThumb* copy = CopyOfFrame(GetWindow(), rect)) {
        // The name is kept once a copy exists, so RemoveScreenCopy hides just what was covered
        // here.
        m_copyImageName = imageName;
        image->SetImageThumb(copy);  // the element holds its own reference
        copy->Release();
        image->SetVisible(1);
        copied = 1;
      }
    }
  }
  // The overlay is shown even when no copy could be taken; the return value speaks for the copy
  // alone.
  if (overlayName && *overlayName) {
    if (Element* overlay = FindElementByName(content, overlayName)) {
      m_copyOverlayName = overlayName;
      overlay->SetVisible(1);
    }
  }
  return copied;
}

void CMyQulMainWindow::RemoveScreenCopy() {
  Element* content = GetContent();
  if (m_uiApplication && GetWindow() && content) {
    if (!m_copyImageName.empty()) {
      if (auto* image =
              dynamic_cast<PubQuillon::Image*>(FindElementByName(content, m_copyImageName.c_str()))) {
        image->SetVisible(0);
        // Drops the element's reference to the frame copy, so a full window of pixels is not kept
        // while hidden.
        image->SetImageThumb(nullptr);
      }
    }
    if (!m_copyOverlayName.empty())
      if (Element* overlay = FindElementByName(content, m_copyOverlayName.c_str())) overlay->SetVisible(0);
  }
  m_copyImageName.clear();
  m_copyOverlayName.clear();
}

// DetachAndDispose calls this first, while the content still exists, so the cover elements can
// still be found by name.
void CMyQulMainWindow::StopAnimation() {
  RemoveScreenCopy();
  CMyQulWindow::StopAnimation();
}

// Ends the loop without asking CanClose and leaves the window in place; RunMessageLoop closes it
// after Run returns.
void CMyQulMainWindow::CloseWindow() {
  RemoveScreenCopy();
  if (m_uiApplication) {
    m_uiApplication->EndModal(0);
    WakeLoops(m_uiApplication.Get());
  }
}

void CMyQulMainWindow::OnCloseRequest() {
  CloseMainWindow(1);
}

}  // namespace MyApp
