#pragma once
// The rules of the edition's window that need no window: where it opens, what the photo set's changes
// and the finished edits make it do, the keys it keeps for itself, and the ending of a run that failed.
// A failing run ends once: the first failure shows one message that says what failed and closes the
// window; what fails after it (another observer of the same failure, a closing window's last
// notifications) shows nothing more.

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/UnknownImp.h"

namespace MyApp {

// The window's place: its saved size centred in the work area.
struct PluginWindowPlacement {
  int32_t left, top, right, bottom;
  int32_t restoreMode;  // 0 maximised, 1 the default size, 2 a saved size
  int32_t showCommand;  // 3 maximised, else the one given
};
struct PluginWorkArea {
  int32_t left, top, right, bottom;
};
// `showWindMax`, `savedL`..`savedB`: "App"/"ShowWindMax", "WindowL", "WindowR", "WindowT", "WindowB".
PluginWindowPlacement PlacePluginWindow(int32_t showWindMax, const PluginWorkArea& work, int32_t savedL,
                                        int32_t savedR, int32_t savedT, int32_t savedB, int32_t showCommand);

// The window (its size from `window`) centred on its owner's rectangle and moved into the work area
// where it would stick out.
PluginWorkArea CentreOnOwner(const PluginWorkArea& window, const PluginWorkArea& owner,
                             const PluginWorkArea& work);

// What failed, for the message of the ending.
enum class PluginFailure { kLoad, kFaceDetection, kEdit, kResult, kSkinArea };

// The message that ends a run: "IDS_NoEnoughMemory" for E_OUTOFMEMORY, else the string of what failed.
const char* PluginFailureStringId(PluginFailure what, HRESULT code);

class CPluginRunEnding {
 public:
  // (caption, text) of the message box; closes the window.
  struct Hooks {
    std::function<std::wstring(const char* id)> loadString;
    std::function<void(const std::wstring& text, const std::wstring& caption)> showMessage;
    std::function<HRESULT()> closeWindow;
  };
  explicit CPluginRunEnding(Hooks hooks) : m_hooks(std::move(hooks)) {}

  // The first report shows its message (when both texts exist) and closes the window: S_OK. Later
  // reports change nothing: S_FALSE.
  HRESULT Report(PluginFailure what, HRESULT code);
  bool Ended() const { return m_ended; }

 private:
  Hooks m_hooks;
  bool m_ended = false;
};

// The photo set's changes as the window handles them.
enum class PluginSetAction { kNone, kShowFrame, kHideFrame, kEndRun, kToFrame };
// `photoAtIndex`: the set has a photo at the change's index (code 1); `loadResult`: the payload's last
// integer (code 12).
PluginSetAction OnPluginMediaSetChange(int32_t code, bool photoAtIndex, HRESULT loadResult);

// A finished edit of the photo shown (`current`) with its result code: a failure ends the run (the
// edit's listeners are not told); E_FAIL then, else S_OK for the listeners to be told.
HRESULT OnPluginEditFinished(bool current, HRESULT result, CPluginRunEnding* ending);

// The window's key filter: Ctrl+Q closes the window (the run ends as a cancel); the program's keys for
// other photos, removing photos and files never reach the frame (kIgnore: the focused element still
// gets them); every other message goes to the frame's dispatcher while the frame is active.
enum class PluginKeyAction { kIgnore, kCloseWindow, kToFrame };
PluginKeyAction PluginFilterKey(bool windowHasFocus, bool keyDown, uint32_t key, bool ctrl, bool frameActive);

// The view's switch to a photo: the host photo's path is its content key, not a file, so the view
// remembers the host document's file (when it has one) as the path it shows and never asks whether a
// file exists before it shows the wait message.
struct PluginPhotoSwitch {
  bool skip;               // the photo is shown already
  std::wstring shownPath;  // the path the view remembers
  bool showWait;           // the wait message over the photo
  const char* waitTextId;  // "IDS_DETETINGFACE" while its faces are being found, else null (no text)
};
PluginPhotoSwitch PluginSwitchPhoto(const std::wstring& photoPath, const wchar_t* hostFilePath,
                                    const std::wstring& shownPath, bool force, int32_t faceStatus,
                                    int32_t sourceStatus);

}  // namespace MyApp
