#pragma once
// The bases of every application dialog over the main window: they tell the main window manager that a
// dialog is open while their loop runs (drops and a second start's files wait meanwhile), share one
// showing sequence (markup under the program folder's "UI", centred on the owner, modal) and one
// window set-up (caption elements, fixed frame). The message box of the framework's service is one too.

#include <cstdint>
#include <string>

#include "app/window/QuillonMessageBox.h"

namespace MyApp {

class CMainWndMgr;

class CAppQulDlg : public CMyQulDlg {
 public:
  explicit CAppQulDlg(CMainWndMgr* manager) : m_manager(manager) {}
  void OnBeginModal(int32_t flag) override;
  void OnEndModal(int32_t flag) override;
  CMainWndMgr* GetManager() const { return m_manager; }

 protected:
  // The showing sequence: 2 without the UI application, an owner or the skin resources, or when the
  // window cannot be made; else the dialog's result.
  int32_t ShowDialog(Window* owner, const wchar_t* markupFile, int32_t width, int32_t height,
                     uint32_t style = kDialogStyle);
  // The shared set-up of DidCreate: caption and in-caption elements, fixed frame, root, handlers, centred.
  bool SetUpWindow(const char* caption, const char* insideCaption);
  void TearDownWindow(const char* caption);
  // Whether the keyboard focus is on the element of that name.
  bool IsFocused(const char* name) const;
  void Focus(const char* name);
  std::wstring Text(const char* id) const;

  CMainWndMgr* m_manager;  // uncounted: the main window outlives its dialogs
};

class CAppQulShadowDlg : public CAppQulDlg {
 public:
  using CAppQulDlg::CAppQulDlg;
};

class CMessageBoxEx : public CQuillonMessageBox {
 public:
  CMessageBoxEx(CMainWndMgr* manager, std::wstring markupPath);
  void OnBeginModal(int32_t flag) override;
  void OnEndModal(int32_t flag) override;
  // The base's set-up, then the default button alone wears the accent colour.
  void DidCreate() override;

 private:
  CMainWndMgr* m_manager;  // uncounted
};

}  // namespace MyApp
