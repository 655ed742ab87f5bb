#pragma once
// The plug-in edition's window: the program's main window and edit screen over the one picture the
// image editor handed over, without file handling (no File menu, start page, dropped files or photo
// switching), owned by the editor's window and run until OK, Cancel or closing ends it. OK hands the
// retouched picture and the settings back into the exchange record; every other ending (Cancel, the
// close button, Ctrl+Q, a failure) leaves the picture as it was.

#include <string>

#include "app/mainwnd/MainWndMgr.h"
#include "plugin/PluginWindowRules.h"
#include "plugin/ResultHandBack.h"

namespace MyApp {

class CAPPFramework;
class CEditProcessorMgr;
class CMediaInfo;
class CPhotoEditTask;
class CStyleResource;

// Observer source id of the edition's own watch on the photo set.
inline constexpr int32_t kObserverPluginWindow = 24;

class CPluginMainWndMgr final : public CMainWndMgr {
 public:
  // `host` (uncounted) is the photo set service's; `userDataFolder` receives the settings files.
  CPluginMainWndMgr(MainWndEnvironment environment, CHostImageSet* host, std::wstring userDataFolder);
  ~CPluginMainWndMgr() override;

  void DidCreate() override;
  void DidClose() override;
  // The main window is owned by the editor's window.
  uint64_t GetNativeOwner() const override { return HostWindowId(); }
  // The key filter: Ctrl+Q ends the run as a cancel; the program's keys for other photos and files
  // never reach the edit screen.
  int32_t OnPreviewMessage(const plat::MSG& message) override;

  // The two buttons of the edit screen.
  void OnOK();
  void OnCancel();
  // A failure that ends the run (once): its message, then the window closes.
  HRESULT EndRun(PluginFailure what, HRESULT code);
  // The skin-area dialog that ran out of memory ends, and so does the run.
  bool EndsDialogOnOutOfMemory() const override { return true; }
  void OnDialogOutOfMemory() override { EndRun(PluginFailure::kSkinArea, E_OUTOFMEMORY); }

  // What the endings need of the window.
  PluginWindowHooks Hooks();
  // The editor's window as X11 window id, 0 when the editor gave none.
  uint64_t HostWindowId() const;

 private:
  void Observe(bool on);
  static int32_t MediaChangeProc(IUnknown* listener, int32_t code, uint32_t first, uint32_t second,
                                 CAppEventParam* param, int32_t setKind, int32_t* stop);
  static void EditProc(IUnknown* object, int32_t eventId, int32_t success, CPhotoEditTask* task);
  static void OnButton(Object* listener, EventManager* sender, EventArgs* args);
  bool CurrentSettings(tagStyleParam* out) const;
  void ReapplyEdit();

  CHostImageSet* m_host;
  std::wstring m_userDataFolder;
  CPluginRunEnding m_ending;
  bool m_observing = false;
};

// The address F1 opens: "HelpPages"/"PluginHelp" of the program configuration, else this one.
inline constexpr const char* kEditionHelpPage = "https://www.velmora.example/lumetrix/plugin/help";

// The edition's edit screen: the program's, its root kept in the window's names as "np_LXRoot", and
// F1 opening the edition's own help page.
void RegisterPluginEditScreen();

// The edition's window as the framework's windowed road: the program's main window service making a
// CPluginMainWndMgr over the host photo set, with the program's edit screen and side panel.
void RegisterPluginMainWindow(CHostImageSet* (*hostSetOf)(CAPPFramework& framework));

// The photo's style (and its manual spots) applied to its source image on this thread; S_OK also when
// there is nothing to apply (the result is the source). E_FAIL without a processor or photo.
HRESULT ApplyPhotoEditAndWait(CEditProcessorMgr* processor, CMediaInfo* photo, CStyleResource* style);

}  // namespace MyApp
