#pragma once
// The small modal dialogs over the main window: the delete warning with its "do not show again" keys,
// the about box with the program's version, the feedback form (it says plainly that nothing was sent:
// this copy has no connection to the maker's server), the photo warning and the shortcut list.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/mainwnd/AppDialogs.h"

namespace MyApp {

class IAPPFramework;

// Warning kinds of the delete warning and their user configuration keys (section "GeneralSetting").
inline constexpr int32_t kWarnDeletePhoto = 0;
inline constexpr int32_t kWarnUnselectFace = 1;
inline constexpr int32_t kWarnDeletePreviewStyle = 2;
inline constexpr int32_t kWarnApplyToAll = 3;
const char* DeleteWarningKey(int32_t kind);  // null outside 0..3
const char* DeleteWarningTextId(int32_t kind);

class CDeleteWaringDlg : public CAppQulDlg {
 public:
  CDeleteWaringDlg(IAPPFramework* framework, CMainWndMgr* manager);
  // 1 when the user confirmed, 2 when cancelled or when the dialog cannot be shown (or shows already).
  int32_t DoModal(Window* owner, int32_t kind);
  int32_t IsShowing() const { return m_showing; }

  void BindElements() override;
  int32_t OnPreviewMessage(const plat::MSG& message) override;
  void DidCreate() override;
  void DidClose() override;

 private:
  static void OnClick(Object* listener, EventManager* sender, EventArgs* args);
  IAPPFramework* m_framework;  // uncounted
  int32_t m_kind = 0;
  int32_t m_showing = 0;
  Ref<Element> m_elements[5];  // "Chk_NotShowAgain", "Txt_Str", "Txt_Title", "Btn_SaveAs", "Btn_NotSave"
};

// "%d.%d.%d.%d" of the two version words.
std::wstring FormatVersion(uint32_t high, uint32_t low);

class CAboutDlg : public CAppQulDlg {
 public:
  CAboutDlg(IAPPFramework* framework, CMainWndMgr* manager);
  int32_t DoModal(Window* owner);
  // Where the version comes from (the framework's file version by default); false when unknown.
  void SetVersionSource(std::function<bool(uint32_t*, uint32_t*)> source) { m_version = std::move(source); }

  int32_t OnPreviewMessage(const plat::MSG& message) override;
  void DidCreate() override;
  void DidClose() override;

 private:
  IAPPFramework* m_framework;  // uncounted
  std::function<bool(uint32_t*, uint32_t*)> m_version;
  Ref<Element> m_versionText;
};

// The feedback record: the byte length and UTF-16 text of the message, then of the address, each
// trimmed and cut at 2047 characters, little-endian.
std::vector<uint8_t> BuildFeedbackRecord(const std::wstring& message, const std::wstring& address);
std::wstring TrimSpaces(const std::wstring& text);

inline constexpr int32_t kUsageFeedback = 3503;

class CLXFeedbackDlg : public CAppQulDlg {
 public:
  CLXFeedbackDlg(IAPPFramework* framework, CMainWndMgr* manager);
  // 1 after a send (then a message box says whether anything left the machine), 2 otherwise.
  int32_t DoModal(Window* owner);
  // The last record built by a send (tests read it); empty before.
  const std::vector<uint8_t>& LastRecord() const { return m_record; }
  // Whether the last send reached the store client.
  int32_t WasSent() const { return m_sent; }

  void BindElements() override;
  int32_t OnPreviewMessage(const plat::MSG& message) override;
  void DidCreate() override;
  void DidClose() override;
  void UpdateSendButton();

 private:
  void Send();
  static void OnEvent(Object* listener, EventManager* sender, EventArgs* args);
  IAPPFramework* m_framework;  // uncounted
  Ref<Element> m_elements[3];  // "Edt_Info", "Edt_AddressInfo", "Btn_Save"
  std::vector<uint8_t> m_record;
  int32_t m_sent = 0;
};

class CPhotoWarningDlg : public CAppQulDlg {
 public:
  CPhotoWarningDlg(IAPPFramework* framework, CMainWndMgr* manager);
  int32_t ShowWarning(Window* owner);
  void BindElements() override;
  int32_t OnPreviewMessage(const plat::MSG& message) override;
  void DidCreate() override;
  void DidClose() override;

 private:
  IAPPFramework* m_framework;  // uncounted
};

class CShortCutDlg : public CAppQulDlg {
 public:
  CShortCutDlg(IAPPFramework* framework, CMainWndMgr* manager);
  int32_t DoModal(Window* owner);
  void BindElements() override;
  // Escape and Enter close it, as its OK button does.
  int32_t OnPreviewMessage(const plat::MSG& message) override;
  void DidCreate() override;

 private:
  IAPPFramework* m_framework;  // uncounted
  Ref<Element> m_text;         // "Txt_TDDO"
};

}  // namespace MyApp
