#pragma once
// What the side panels need from the edit screen around them: the current photo and its set, the
// edit-resource loader and the edit requests, the photo bin, the view's wait text, the main frame's
// wheel elements and command states, its dialogs, the profile and the string table. The edit screen
// implements it over its main frame, view manager and photo bin; tests bring their own.

#include <cstdint>
#include <string>

#include "app/edit/StyleParam.h"
#include "app/framework/Interfaces.h"
#include "ui/window/Element.h"

namespace PubQuillon {
class Application;
class Window;
}  // namespace PubQuillon

namespace MyApp {

class CMediaInfo;
class CMediaFileSetMgr;
class CLumetrixEditResLoader;
class IAPPProfile;
class CStyleResource;

class ISidePanelHost {
 public:
  // The current photo of the set (no reference added), or null.
  virtual CMediaInfo* GetCurrentPhoto() = 0;
  virtual CMediaFileSetMgr* GetPhotoSet() = 0;
  // Null while the styles and templates are not loaded (or in a test without them).
  virtual CLumetrixEditResLoader* GetEditResLoader() = 0;
  // False without a main frame: every edit request is then refused.
  virtual bool HasMainFrame() = 0;
  // False without an edit processor.
  virtual bool HasEditProcessor() = 0;

  // Edit requests for the current photo: the block's effects (kind 1) or only its hand-placed
  // spots. The result is the processor's.
  virtual int32_t EditCurrentPhoto(int32_t kind, const tagStyleParam* block, int32_t synchronous,
                                   int32_t force) = 0;
  virtual int32_t EditCurrentPhotoSpotsOnly(int32_t synchronous) = 0;

  // The photo bin's item of one photo, and its visible items' edited marks.
  virtual void UpdateBinItem(const std::wstring& path) = 0;
  virtual void RefreshVisibleBinItems() = 0;
  // The main frame's command states (undo, redo, save, ...).
  virtual void UpdateCommandStates() = 0;
  // The view's wait overlay.
  virtual void ShowWaitMessage(int32_t show, const std::wstring& text) = 0;
  virtual void AddWheelElement(PubQuillon::Element* element) = 0;
  virtual void RemoveWheelElement(PubQuillon::Element* element) = 0;

  // The warning dialog of a kind (3: apply to all) over the main window; 1 when the user goes on.
  virtual int32_t ShowDeleteWarning(int32_t kind) = 0;
  // The first-run guide's steps.
  virtual void ShowStartGuideSteps(int32_t first, int32_t last) = 0;
  virtual void ShowSkinSelectDlg() = 0;
  // A message box over the main window with the application title as caption; the chosen button.
  virtual int32_t ShowMessageBox(const std::wstring& text, uint32_t buttons, int32_t icon) = 0;

  virtual IAPPProfile* GetProfile() = 0;
  // The per-user folder of the custom style files ("Customstyle3/" under the user data folder),
  // UTF-8, ending with '/'.
  virtual std::string GetCustomStyleFolder() = 0;
  // The full path of a markup file of the program folder's "UI".
  virtual std::wstring GetUiFile(const wchar_t* name) = 0;
  virtual std::wstring LoadString(const char* id) = 0;
  virtual void ReportUsage(int32_t action, int32_t value) = 0;
  // The number of `text` when it lies in [minimum, maximum]; else the invalid-number message is
  // shown, *error set and `fallback` returned.
  virtual int32_t ParseNumberInRange(int32_t fallback, const wchar_t* text, int32_t minimum, int32_t maximum,
                                     const wchar_t* suffix, int32_t* error) = 0;
  // The UI application and the main window, for dialogs and for the colour selector's markup; null
  // headless.
  virtual PubQuillon::Application* GetUIApplication() = 0;
  virtual PubQuillon::Window* GetMainWindow() = 0;
  // The main thread's shared timer (the notification centre's): the callback runs on the UI thread.
  virtual HRESULT AddTimerCallback(const TimerCallbackInfo* info, uint32_t intervalMs) = 0;
  virtual HRESULT RemoveTimerCallback(const TimerCallbackInfo* info) = 0;

  // The manual spot tool's reach into the edit screen: the frame's spot layout with the viewer's
  // spot mode (0 when there is no viewer to switch), the viewer's spot radius and its size preview
  // at height y of the main window. Nothing by default.
  virtual int32_t SetSpotMode(int32_t /*on*/) { return 0; }
  virtual void SetViewerSpotSize(int32_t /*radius*/) {}
  virtual void SetSpotCursor(int32_t /*show*/, double /*y*/, int32_t /*radius*/) {}

 protected:
  virtual ~ISidePanelHost() = default;
};

}  // namespace MyApp
