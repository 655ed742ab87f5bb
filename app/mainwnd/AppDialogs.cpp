/*
 * Shows the application's dialogs and message boxes and ties their modal loops to the main window
 * manager. ShowDialog creates the window from its markup and runs the loop; the begin and end
 * hooks set the manager's open-dialog flag and give the focus back to the view. SetUpWindow and
 * TearDownWindow form a pair around the life of the window's content. The helpers find elements by
 * name in that content and do nothing, or answer false, when an element is missing.
 */
#include "app/mainwnd/AppDialogs.h"

#include "app/mainwnd/MainWndMgr.h"
#include "ui/window/Application.h"
#include "ui/window/Window.h"

namespace MyApp {

using namespace PubQuillon;

// The manager is told before the base runs. A zero flag or a missing manager skips that step, but
// the base is called in either case.
void CAppQulDlg::OnBeginModal(int32_t flag) {
  if (flag && m_manager) m_manager->SetOpenDialogFlag(1);
  CMyQulDlg::OnBeginModal(flag);
}

void CAppQulDlg::OnEndModal(int32_t flag) {
  if (flag && m_manager) m_manager->RestoreViewFocus();
  CMyQulDlg::OnEndModal(flag);
}

int32_t CAppQulDlg::ShowDialog(Window* owner, const wchar_t* markupFile, int32_t width, int32_t height,
                               uint32_t style) {
  Application* app = m_manager ? m_manager->GetApplicationObject() : nullptr;
  // The order matters: without a manager app is null, so the test ends before m_manager is used
  // for the skin resources.
  if (!app || !owner || !m_manager->GetSkinResources()) return kDialogCancelled;
  const std::wstring path = JoinPath(m_manager->GetUiFolder(), markupFile);
  if (!Create(kDialogExStyle, style, path.c_str(), nullptr, {0, 0, width, height}, app, owner,
              m_manager->GetSkinResources(), 1))
    return kDialogCancelled;
  // Returns when the modal loop has ended, with the dialog's result.
  return DoModal(1, 1);
}

// Without a native window or content it returns false before anything is bound or changed, so
// there is nothing to undo.
bool CAppQulDlg::SetUpWindow(const char* caption, const char* insideCaption) {
  if (!GetNative() || !GetContent()) return false;
  if (caption) BindCaptionButton(caption, kCaptionArea);
  if (insideCaption) BindCaptionButton(insideCaption, kCaptionExclude);
  // Clears just these bits and keeps the window's other style flags.
  SetWindowStyleFlags(GetStyleFlags() &
                      ~(kStyleResizable | kStyleFlag2 | kStyleFlag4 | kStyleMaximizeBox | kStyleMinimizeBox));
  SetRootElement(GetContent());
  return true;
}

// Undoes the set-up: caption binding and handlers go first, while the content is still the root
// element, and the root is cleared last.
void CAppQulDlg::TearDownWindow(const char* caption) {
  if (caption) UnbindCaptionButton(caption, kCaptionArea);
  UnbindAllHandlers();
  SetRootElement(nullptr);
}

// Compares the elements themselves, so focus on a child inside the named element counts as false.
bool CAppQulDlg::IsFocused(const char* name) const {
  Application* app = GetApplicationObject();
  Element* e = FindElementByName(GetContent(), name);
  return app && e && app->GetFocusedElement() == e;
}

void CAppQulDlg::Focus(const char* name) {
  Application* app = GetApplicationObject();
  if (Element* e = FindElementByName(GetContent(), name); app && e) {
    // Comes before the focus is set, so that an element whose markup does not make it focusable
    // can take it too. It stays focusable afterwards.
    e->SetFocusable(1);
    app->SetFocusedElement(e);
  }
}

std::wstring CAppQulDlg::Text(const char* id) const {
  return m_manager ? m_manager->LoadResString(id) : std::wstring();
}

// The base is built before m_manager is set, so the skin resources come from the parameter; a null
// manager gives null resources.
CMessageBoxEx::CMessageBoxEx(CMainWndMgr* manager, std::wstring markupPath)
    : CQuillonMessageBox(std::move(markupPath), manager ? manager->GetSkinResources() : nullptr),
      m_manager(manager) {}

void CMessageBoxEx::OnBeginModal(int32_t flag) {
  if (flag && m_manager) m_manager->SetOpenDialogFlag(1);
  CQuillonMessageBox::OnBeginModal(flag);
}

void CMessageBoxEx::DidCreate() {
  CQuillonMessageBox::DidCreate();
  const std::string& chosen = GetDefaultButtonName();
  if (chosen.empty()) return;  // no default asked for: the buttons keep the markup's look
  constexpr uint32_t kAccent = 0xFF4D8DFF, kControl = 0xFF3A3D44, kOnAccent = 0xFFFFFFFF, kText = 0xFFE8E8EA;
  for (const char* name : {"Btn_OK", "Btn_YesAll", "Btn_Yes", "Btn_No", "Btn_Cancel"}) {
    Element* button = FindElementByName(GetContent(), name);
    if (!button) continue;
    // The names are compared as text. With "Btn_No" chosen, that button gets the accent colours
    // and the others that exist get the plain ones; buttons absent from the markup were skipped
    // above.
    const bool isDefault = chosen == name;
    button->SetBkColor(isDefault ? kAccent : kControl);
    button->SetForeground(isDefault ? kOnAccent : kText);
  }
}

void CMessageBoxEx::OnEndModal(int32_t flag) {
  if (flag && m_manager) m_manager->RestoreViewFocus();
  CQuillonMessageBox::OnEndModal(flag);
}

}  // namespace MyApp
