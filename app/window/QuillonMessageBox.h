#pragma once
// The application's message box: a modal dialog with a title, a message, one of four icons, any
// combination of five buttons and an optional details check box. It sizes itself to its text after the
// first layout, shows itself only then, centres over its owner and answers with the code of the button
// that ended it (-1 for Escape, the close button, WM_CLOSE, or a box that could not be shown).

#include <cstdint>
#include <string>

#include "app/window/MyQulDlg.h"

namespace MyApp {

// Button mask bits and the codes the box answers.
inline constexpr uint32_t kMsgBoxOK = 1;
inline constexpr uint32_t kMsgBoxCancel = 2;
inline constexpr uint32_t kMsgBoxYes = 4;
inline constexpr uint32_t kMsgBoxNo = 8;
inline constexpr uint32_t kMsgBoxYesToAll = 16;
inline constexpr int32_t kMsgResultOK = 0;
inline constexpr int32_t kMsgResultCancel = 1;
inline constexpr int32_t kMsgResultYes = 2;
inline constexpr int32_t kMsgResultNo = 3;
inline constexpr int32_t kMsgResultYesToAll = 4;
inline constexpr int32_t kMsgResultNone = -1;
// Icons.
inline constexpr int32_t kMsgIconError = 0;
inline constexpr int32_t kMsgIconQuestion = 1;
inline constexpr int32_t kMsgIconWarning = 2;
inline constexpr int32_t kMsgIconInfo = 3;

class CQuillonMessageBox : public CMyQulDlg {
 public:
  CQuillonMessageBox(std::wstring markupPath, Resources* resourceContext);
  ~CQuillonMessageBox() override;

  // Runs the box over `owner`; the chosen button's code.
  int32_t Show(Application* application, Window* owner, const wchar_t* text, const wchar_t* caption,
               uint32_t buttons, int32_t icon, uint32_t defaultButtons, int32_t fullPath);
  int32_t RunModal(const wchar_t* title, Application* application, Window* owner, int32_t fullPath);
  void SetDetails(std::wstring text, int32_t state) {
    m_details = std::move(text);
    m_detailsState = state;
  }
  int32_t GetDetailsState() const { return m_detailsState; }
  int32_t GetResultCode() const { return m_resultCode; }
  const std::string& GetDefaultButtonName() const { return m_defaultName; }

  void BindElements() override;
  int32_t OnPreviewMessage(const plat::MSG& message) override;
  void DidCreate() override;
  void DidClose() override;

 protected:
  void OnCloseRequest() override;

 private:
  static void OnButtonClick(Object* listener, EventManager* sender, EventArgs* args);
  static void OnIntegrate(Object* listener, EventManager* sender, EventArgs* args);
  // Fits the window to the laid-out text; true when the size changed.
  bool FitToContent();

  std::wstring m_markupPath;
  Ref<Resources> m_resources;
  Ref<Element> m_buttons[5];
  std::wstring m_text, m_caption, m_details;
  uint32_t m_buttonMask = 0;
  int32_t m_icon = -1;
  int32_t m_detailsState = 0;
  double m_minWidth = 360.0, m_minHeight = 140.0;
  int32_t m_resultCode = kMsgResultNone;
  double m_topHeight = 0;
  uint32_t m_defaultMask = 0;
  std::string m_defaultName;
  bool m_shown = false;
  int32_t m_fits = 0;
};

}  // namespace MyApp
