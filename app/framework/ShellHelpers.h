#pragma once
// Shell dialogs and small system helpers shared by the windows: the multi-selection open-file dialog and
// the folder picker (both zenity, run with an argument vector; tests install a picker of their own), the
// writable-folder test, and the keep-awake timer.
//
// Keep-awake: this system does not hold a sleep inhibitor; the timer runs as specified (a thread timer
// of interval x 900 ms) and its tick does nothing further.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/MessageQueue.h"

namespace plat {
class PowerManager;
}

namespace MyApp {

struct PickerRequest {
  enum class Kind { OpenFiles, Folder };
  Kind kind = Kind::OpenFiles;
  std::wstring title;
  std::wstring initialFolder;
  std::vector<std::pair<std::wstring, std::wstring>> filters;  // (label, "*.jpg;*.jpeg")
  int32_t filterIndex = 1;                                     // 1-based, as the dialog counts
};
// Fills `chosen` and returns true, or returns false when the user cancelled.
using Picker = std::function<bool(const PickerRequest& request, std::vector<std::wstring>& chosen)>;
// Installs a picker (an empty one restores zenity).
void SetPicker(Picker picker);

// Why a dialog below gave no choice without the user having seen it (the picker program is not
// installed, or it failed); `exitCode` is the program's own exit status for Failed.
struct PickerProblem {
  enum class Kind { None, NotInstalled, Failed };
  Kind kind = Kind::None;
  std::string program;  // "zenity"
  int exitCode = 0;
};

// Appends the chosen files' full paths to `files`; non-zero when files were chosen. `problem`, when
// given, says why the dialog did not show.
int32_t ShowOpenFileDialog(const std::vector<std::pair<std::wstring, std::wstring>>& filters,
                           const std::wstring& initialFolder, int32_t* filterIndex,
                           std::vector<std::wstring>& files, PickerProblem* problem = nullptr);
// 1 with the chosen writable folder (ending with '/') in `folder`; 0 when cancelled or when the folder
// chosen cannot be written to (then `folder` holds the initial folder).
int32_t BrowseForFolder(const std::wstring& initialFolder, std::wstring& folder, const std::wstring& title,
                        PickerProblem* problem = nullptr);
// The main window's folder picker, for a folder to open: 1 with the chosen folder (ending with '/'),
// written to or not; the include-sub-folders flag is left as it is.
int32_t SelectFolderWithHelper(const std::wstring& initialFolder, std::wstring& folder,
                               int32_t* includeSubFolders, const std::wstring& optionLabel,
                               PickerProblem* problem = nullptr);
// 1 when a file can be made (and is removed again) in the folder.
int32_t IsFolderWritable(const std::wstring& folder);

class KeepAwakeTimer {
 public:
  KeepAwakeTimer();
  ~KeepAwakeTimer();
  KeepAwakeTimer(const KeepAwakeTimer&) = delete;
  KeepAwakeTimer& operator=(const KeepAwakeTimer&) = delete;

  int32_t Init() {
    m_intervalSeconds = 60;
    return 1;
  }
  // Non-zero (re)starts the timer; 0 stops it.
  void Start(int32_t on);
  void Stop();
  plat::UINT_PTR TimerId() const { return m_timerId; }
  // The desktop's power manager the tick keeps the sleep lock with (in the name of `who`, for
  // `why`): each tick takes the lock again when it is not held; stopping releases it.
  void SetPowerManager(plat::PowerManager* power, std::string who, std::string why) {
    m_power = power;
    m_who = std::move(who);
    m_why = std::move(why);
  }
  // Ticks served since the process started.
  static int32_t TicksForTesting();

 private:
  static void TimerProc(plat::HWND, plat::UINT, plat::UINT_PTR id, uint32_t);
  void Tick();
  int32_t m_intervalSeconds = 60;
  plat::UINT_PTR m_timerId = 0;
  plat::PowerManager* m_power = nullptr;  // uncounted: the dialog's services outlive the timer
  std::string m_who, m_why;
};

}  // namespace MyApp
