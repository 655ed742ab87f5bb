#pragma once
// The progress of adding photos to the library and, at the end, the report of the files not taken:
// watches the photo set, opens itself over the main window when parsing begins, and either closes by
// itself (every file taken) or turns into a report listing the rejected files by reason.

#include <cstdint>

#include "app/library/MediaChangeObserver.h"
#include "app/mainwnd/AppDialogs.h"

namespace MyApp {

class IAPPFramework;

// Observer source id of the import dialog.
inline constexpr int32_t kObserverImportDialog = 12;

class CImportDlg : public CAppQulDlg {
 public:
  CImportDlg(IAPPFramework* framework, CMainWndMgr* manager);
  ~CImportDlg() override;
  int32_t WatchPhotoSet(int32_t on);
  HRESULT OnPhotoSetChange(int32_t code, CAppEventParam* param);
  int32_t ShowProgress(Window* owner, const tagMEDIASET_NOTIFY_INFO& record);
  int32_t IsShowing() const { return m_showing; }
  int32_t IsProgressMode() const { return m_progressMode; }

  void BindElements() override;
  int32_t OnPreviewMessage(const plat::MSG& message) override;
  void DidCreate() override;
  void DidClose() override;

 private:
  void UpdateProgress(const tagMEDIASET_NOTIFY_INFO& record);
  void ShowReport(const tagMEDIASET_NOTIFY_INFO& record);
  void FitWindow();
  void StopAndClose();
  static int32_t ChangeProc(IUnknown* listener, int32_t code, uint32_t first, uint32_t second,
                            CAppEventParam* param, int32_t setKind, int32_t* stop);
  static void OnClick(Object* listener, EventManager* sender, EventArgs* args);
  static void OnLayout(Object* listener, EventManager* sender, EventArgs* args);

  IAPPFramework* m_framework;  // uncounted
  int32_t m_progressMode = 1;
  int32_t m_showing = 0;
  int32_t m_autoFit = 1;
  int32_t m_observing = 0;
};

}  // namespace MyApp
