#pragma once
// The two kinds of window built on the window base: the modal dialog, which runs its own nested
// message loop over a disabled owner until EndModal gives its result, and the main window, which makes
// the UI application itself and runs the program's main loop.
//
// Dialog results: whatever the dialog passed to EndModal; 2 when WM_CLOSE, Escape or the close button
// ended it, and when DoModal could not run the loop at all.

#include <cstdint>
#include <string>

#include "app/window/MyQulWindow.h"

namespace MyApp {

inline constexpr int32_t kDialogConfirmed = 1;
inline constexpr int32_t kDialogCancelled = 2;

// Window styles of the application's dialogs and main window.
inline constexpr uint32_t kDialogExStyle = 0x80000;        // layered
inline constexpr uint32_t kDialogStyle = 0x82000000u;      // popup, clip children
inline constexpr uint32_t kMainWindowStyle = 0x82080000u;  // popup, clip children, system menu

class CMyQulDlg : public CMyQulWindow {
 public:
  CMyQulDlg();
  ~CMyQulDlg() override;

  // Makes the dialog's loop (a child of the innermost running loop) and the window; 1 or 0 (always 0
  // without an owner).
  int32_t Create(uint32_t exStyle, uint32_t style, const wchar_t* markupPath, const wchar_t* title,
                 const ScreenRect& rect, Application* application, Window* owner, Resources* resourceContext,
                 int32_t fullPath);
  // Shows the dialog (show flag), runs its loop and closes it; the result.
  int32_t DoModal(int32_t show, int32_t modalFlag);
  // Ends the loop with `result`; 0 when refused (no window or owner, or CanClose says no).
  int32_t EndModal(int32_t result);
  Window* GetOwnerWindow() const { return GetOwnerWindowObject(); }
  Modal* GetModal() const { return m_modal.Get(); }
  int32_t GetResult() const { return m_result; }

  virtual void OnBeginModal(int32_t modalFlag);
  virtual void OnEndModal(int32_t modalFlag);
  void CloseWindow() override;
  bool IsDialogWindow() const override { return true; }

 protected:
  void OnCloseRequest() override;

 private:
  Ref<Modal> m_modal;
  int32_t m_result = kDialogCancelled;
};

class CMyQulMainWindow : public CMyQulWindow {
 public:
  CMyQulMainWindow();
  ~CMyQulMainWindow() override;

  // Makes the UI application (or takes the given one: tests and the plug-in host bring theirs) and the
  // window from the markup; 1 or 0.
  int32_t CreateMainWindow(Application* application, int32_t showCommand, const wchar_t* markupPath,
                           const wchar_t* title, const ScreenRect& rect, Resources* resourceContext,
                           int32_t fullPath);
  // Shows the window with the stored command, runs the main loop, closes the window; 1 or 0.
  int32_t RunMessageLoop();
  // Ends the main loop unless CanClose refuses; 1 when it ended.
  int32_t CloseMainWindow(int32_t flag);
  void CloseWindow() override;
  bool IsMainWindowKind() const override { return true; }
  Application* GetUIApplication() const { return m_uiApplication.Get(); }
  int32_t GetShowCommand() const { return m_showCommand; }
  void SetShowCommand(int32_t command) { m_showCommand = command; }

  // Covers the window with a still copy of what it shows while its content changes underneath: the
  // last frame drawn (the part in `rect`, client pixels; null: all of it) goes into the Image element
  // named `imageName`, which is shown, and the element named `overlayName` is shown too. 1 when the
  // copy was taken. RemoveScreenCopy hides both again; closing or stopping the window's animation
  // does it as well.
  int32_t CoverWithScreenCopy(const ScreenRect* rect, const char* imageName, const char* overlayName);
  void RemoveScreenCopy();
  void StopAnimation() override;

 protected:
  void OnCloseRequest() override;

 private:
  Ref<Application> m_uiApplication;
  bool m_ownsApplication = false;
  int32_t m_showCommand = SW_SHOWMAXIMIZED;
  std::string m_copyImageName;
  std::string m_copyOverlayName;
};

}  // namespace MyApp
