#pragma once
// The save-as dialog: the retouched result of one photo saved to one file the user names, in a folder
// and a format (JPEG or TIFF) that are remembered between runs. The quick alternative to the export.

#include <cstdint>
#include <string>

#include "app/mainwnd/AppDialogs.h"
#include "foundation/AppAutoPtr.h"

namespace MyApp {

class IAPPFramework;
class CMediaInfo;

// Format indices and what they save as; any other index saves as JPEG.
inline constexpr int32_t kSaveAsJpeg = 0;
inline constexpr int32_t kSaveAsTiff = 1;
const wchar_t* SaveAsExtension(int32_t formatIndex);
// The name with every & * / : < > ? \ { | } removed.
std::wstring CleanSaveAsName(const std::wstring& name);
// folder + name + extension, or with "_1", "_2", ... before the extension while that exists; 1 with
// the path, 0 when the free one would reach 260 characters.
int32_t MakeUniquePath(const std::wstring& folder, const std::wstring& name, const std::wstring& extension,
                       std::wstring* path);

class CSaveAsDlg : public CAppQulDlg {
 public:
  CSaveAsDlg(IAPPFramework* framework, CMainWndMgr* manager);
  ~CSaveAsDlg() override;
  // 1 when the dialog ended with a save (a file may still not have been written), 2 otherwise, also
  // without a photo or while it shows already.
  int32_t DoModal(Window* owner, CMediaInfo* photo);
  // The file the last save wrote; empty when nothing was written.
  const std::wstring& SavedPath() const { return m_saved; }
  // The photo DoModal would keep, for a dialog made without its loop (the contact sheet).
  void SetPhotoForTesting(CMediaInfo* photo);
  // How long a save waits for the photo's result to be ready (milliseconds).
  void SetResultWait(int32_t ms) { m_waitMs = ms; }

  void BindElements() override;
  int32_t OnPreviewMessage(const plat::MSG& message) override;
  void DidCreate() override;
  void DidClose() override;

 private:
  void Save();
  void ShowFolder();
  static void OnEvent(Object* listener, EventManager* sender, EventArgs* args);
  IAPPFramework* m_framework;  // uncounted
  std::wstring m_folder, m_proposed, m_saved;
  int32_t m_format = 0;
  int32_t m_showing = 0;
  int32_t m_waitMs = 10000;
  CAppAutoPtr<CMediaInfo> m_photo;
};

}  // namespace MyApp
