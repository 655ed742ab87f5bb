#include "app/window/MyQulDlg.h"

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
  if (!GetWindow() || !GetOwnerWindow() || !m_modal || !GetApplication()) return kDialogCancelled;
  UpdateWindowRegion();
  if (show) CMyQulWindow::ShowWindow(SW_SHOW);
  OnBeginModal(modalFlag);
  Ref<Modal> loop = m_modal;
  const int32_t r = loop->Run();
  OnEndModal(modalFlag);
  return r;
}

void CMyQulDlg::OnBeginModal(int32_t) {
  if (GetNative()) plat::GetWindowSystem().SetFocus(GetNative());
  if (Window* owner = GetOwnerWindow()) {
    if (CMyQulWindow* o = WindowObjectOf(owner)) {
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
    Ref<Window> holdOwner(owner);
    CMyQulWindow* o = WindowObjectOf(owner);
    if (o) o->OnModalOwnerEnable(1);
    owner->EnableWindow(1);
    if (owner->GetHwnd()) plat::GetWindowSystem().SetFocus(owner->GetHwnd());
    if (o) o->OnSetFocus();
  }
  Close();
  // Cleared, the loop leaves its parent's chain, so the next dialog's loop can take its place.
  if (m_modal) Object::Dispose(m_modal.Detach());
}

int32_t CMyQulDlg::EndModal(int32_t result) {
  if (!GetWindow() || !GetOwnerWindow() || !CanClose()) return 0;
  m_result = result;
  StopAnimation();
  if (m_modal) {
    m_modal->EndModal(result);
    WakeLoops(GetApplicationObject());
  }
  return 1;
}

void CMyQulDlg::CloseWindow() {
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
  Ref<Application> app = m_uiApplication;
  app->Run();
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

void CMyQulMainWindow::CloseWindow() {
  if (m_uiApplication) {
    m_uiApplication->EndModal(0);
    WakeLoops(m_uiApplication.Get());
  }
}

void CMyQulMainWindow::OnCloseRequest() {
  CloseMainWindow(1);
}

}  // namespace MyApp
