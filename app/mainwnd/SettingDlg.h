#pragma once
// The settings dialog: a row of tab check boxes over one page at a time. Each page reads its values
// from the user configuration when it is first shown, keeps every control change in its values at once,
// and writes them back only when the user presses OK; Cancel, the close button and Escape drop them.
// Pages: General (warnings, folder loading), Export (destination, sub-folder, quality, size), E-mail
// (picture size) and Other (no page panel, nothing stored).

#include <cstdint>
#include <map>
#include <string>

#include "app/mainwnd/AppDialogs.h"
#include "app/window/UIComponentBase.h"

namespace MyApp {

class IAPPFramework;
class IAPPProfile;
class CSettingDlg;

// Page ids.
inline constexpr int32_t kSettingPageGeneral = 1;
inline constexpr int32_t kSettingPageExport = 2;
inline constexpr int32_t kSettingPageEmail = 3;
inline constexpr int32_t kSettingPageOther = 4;

// The default sub-folder name: day, four-digit year and month of `time`, without leading zeros.
std::wstring DefaultSubFolderName(int64_t time);
// The leading decimal digits of the text as a number; 0 when there are none.
int32_t LeadingNumber(const std::wstring& text);

class CSettingPageBase : public CUIComponentBase {
 public:
  CSettingPageBase(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CSettingDlg* dialog);
  // Needs the dialog and a root: finds and binds the page's elements, reads its values from the
  // profile and shows them; 1, or 0 when something is missing (the page then shows no values).
  int32_t Create() override;
  void Destroy() override { UnbindAllHandlers(); }
  // Values to controls.
  virtual void Refresh() {}
  void Show(int32_t flag);
  // Values to the profile; 1 lets OK go on.
  virtual int32_t Save() { return 1; }
  int32_t IsCreated() const { return m_created; }

 protected:
  virtual bool NeedsManager() const { return false; }
  virtual void ReadValues(IAPPProfile* profile) = 0;
  CSettingDlg* m_dialog;             // uncounted: the dialog owns its pages
  IAPPProfile* m_profile = nullptr;  // uncounted: the framework keeps it
  int32_t m_created = 0;
};

class CSettingGeneralPage : public CSettingPageBase {
 public:
  using CSettingPageBase::CSettingPageBase;
  void BindElements() override;
  void Refresh() override;
  int32_t Save() override;
  // In table order: "ShowWaringOpenDlg", "DeleteFaceDlg", "DeletePicDlg", "ApplyToAllWarning",
  // "LoadFolderRecursion".
  int32_t Value(int32_t i) const { return m_values[i]; }

 protected:
  void ReadValues(IAPPProfile* profile) override;

 private:
  static void OnClick(Object* listener, EventManager* sender, EventArgs* args);
  int32_t m_values[5] = {1, 1, 1, 1, 1};
};

class CSettingExportPage : public CSettingPageBase {
 public:
  using CSettingPageBase::CSettingPageBase;
  void BindElements() override;
  void Refresh() override;
  int32_t Save() override;
  const std::wstring& ExportPath() const { return m_exportPath; }
  int32_t ResizeIndex() const { return m_resizeIndex; }
  int32_t Resize() const { return m_resize; }

 protected:
  void ReadValues(IAPPProfile* profile) override;

 private:
  static void OnEvent(Object* listener, EventManager* sender, EventArgs* args);
  void ShowCustomSize();
  void CheckQuality(int32_t quality);
  void ShowPath();
  int32_t m_createSubFolder = 0;
  int32_t m_quality = 0;
  int32_t m_resize = 0;
  int32_t m_resizeIndex = -1;
  std::wstring m_exportPath, m_subFolder;
};

class CSettingEmailPage : public CSettingPageBase {
 public:
  using CSettingPageBase::CSettingPageBase;
  void BindElements() override;
  void Refresh() override;
  int32_t Save() override;

 protected:
  bool NeedsManager() const override { return true; }
  void ReadValues(IAPPProfile* profile) override;

 private:
  static void OnEvent(Object* listener, EventManager* sender, EventArgs* args);
  int32_t m_needResize = 0;
  int32_t m_resizeIndex = -1;
};

// Nothing stored; the dialog gives it no panel, so it shows nothing.
class CSettingOtherPage : public CSettingPageBase {
 public:
  using CSettingPageBase::CSettingPageBase;

 protected:
  bool NeedsManager() const override { return true; }
  void ReadValues(IAPPProfile*) override {}
};

class CSettingDlg : public CAppQulDlg {
 public:
  CSettingDlg(IAPPFramework* framework, CMainWndMgr* manager, int32_t initialPage);
  // 1 after OK, 2 after Cancel, the close button, Escape, or when the window cannot be made.
  int32_t DoModal(Window* owner);
  // Shows the page of that id (made on first use); the page shown.
  int32_t SelectPage(int32_t id);
  int32_t GetCurrentPage() const { return m_current; }
  CSettingPageBase* GetPage(int32_t id) const;

  void BindElements() override;
  int32_t OnPreviewMessage(const plat::MSG& message) override;
  void DidCreate() override;
  void DidClose() override;
  // Saves the pages made so far and ends with 1 (unless a page refuses).
  void OnOK();

 private:
  static void OnClick(Object* listener, EventManager* sender, EventArgs* args);
  IAPPFramework* m_framework;  // uncounted
  int32_t m_current = 0;
  int32_t m_initial;
  std::map<int32_t, Ref<CSettingPageBase>> m_pages;
  std::map<int32_t, Ref<Element>> m_panels;
  std::map<int32_t, Ref<Element>> m_tabs;
};

}  // namespace MyApp
