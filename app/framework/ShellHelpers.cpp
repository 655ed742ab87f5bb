#include "app/framework/ShellHelpers.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "foundation/FsPath.h"
#include "platform/Debug.h"
#include "platform/Logind.h"
#include "platform/NativeWindow.h"
#include "platform/Spawn.h"
#include "platform/Text.h"
#include "platform/X11Desktop.h"

namespace MyApp {
namespace {

Picker g_picker;
KeepAwakeTimer* g_keepAwake = nullptr;
std::atomic<int32_t> g_keepAwakeTicks{0};

std::vector<std::wstring> Lines(const std::string& output) {
  std::vector<std::wstring> out;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    if (end > start) out.push_back(plat::Utf8ToWide(output.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

bool ZenityPicker(const PickerRequest& request, std::vector<std::wstring>& chosen, PickerProblem* problem) {
  std::vector<std::string> argv = {"zenity", "--file-selection"};
  // The chooser belongs to the window the user asked from: the desktop keeps it above that window.
  plat::NativeWindow* focus = plat::GetWindowSystem().GetFocus();
  const uint64_t owner = focus ? focus->GetX11WindowId() : 0;
  if (owner) argv.push_back("--attach=" + std::to_string(owner));
  if (!request.title.empty()) argv.push_back("--title=" + plat::WideToUtf8(request.title));
  if (!request.initialFolder.empty()) {
    std::string start = plat::WideToUtf8(request.initialFolder);
    if (start.back() != '/') start += '/';
    argv.push_back("--filename=" + start);
  }
  if (request.kind == PickerRequest::Kind::Folder) {
    argv.push_back("--directory");
  } else {
    argv.push_back("--multiple");
    argv.push_back("--separator=\n");
    for (const auto& [label, patterns] : request.filters) {
      std::string globs = plat::WideToUtf8(patterns);
      for (char& c : globs) {
        if (c == ';') c = ' ';
      }
      argv.push_back("--file-filter=" + plat::WideToUtf8(label) + " | " + globs);
    }
  }
  plat::SpawnResult r;
  {
    // Its file chooser does not always take the parent given above: its window is made transient for
    // the owner as it appears.
    const plat::ChildWindowsTransient owned(owner);
    r = plat::SpawnProgram(argv, true, true);
  }
  // The keyboard goes back to the window the chooser was opened from (without a window manager nobody
  // else gives it back).
  if (focus) {
    // The chooser, another program, had the keyboard: the window takes it back from the server.
    plat::GetWindowSystem().SetFocus(nullptr);
    plat::GetWindowSystem().SetFocus(focus);
  }
  // zenity ends with 1 when the user cancels or closes it, with 0 after a choice; anything else (or no
  // start at all) means the user never had a chooser.
  if (problem && (!r.started || (r.exitCode != 0 && r.exitCode != 1))) {
    problem->kind = r.started ? PickerProblem::Kind::Failed : PickerProblem::Kind::NotInstalled;
    problem->program = argv.front();
    problem->exitCode = r.exitCode;
  }
  if (!r.started || r.exitCode != 0) return false;
  chosen = Lines(r.output);
  return !chosen.empty();
}

bool RunPicker(const PickerRequest& request, std::vector<std::wstring>& chosen, PickerProblem* problem) {
  if (problem) *problem = PickerProblem{};
  return g_picker ? g_picker(request, chosen) : ZenityPicker(request, chosen, problem);
}

}  // namespace

void SetPicker(Picker picker) {
  g_picker = std::move(picker);
}

int32_t ShowOpenFileDialog(const std::vector<std::pair<std::wstring, std::wstring>>& filters,
                           const std::wstring& initialFolder, int32_t* filterIndex,
                           std::vector<std::wstring>& files, PickerProblem* problem) {
  PickerRequest request;
  request.kind = PickerRequest::Kind::OpenFiles;
  request.initialFolder = initialFolder;
  request.filters = filters;
  if (filterIndex) request.filterIndex = *filterIndex;
  std::vector<std::wstring> chosen;
  if (!RunPicker(request, chosen, problem)) return 0;
  for (auto& path : chosen) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(ToFsPath(path), ec);
    files.push_back(ec ? path : FromFsPath(p));
  }
  return 1;
}

namespace {

// The folder picker; `writable`: only a folder that a file can be made in is taken.
int32_t PickFolder(const std::wstring& initialFolder, std::wstring& folder, const std::wstring& title,
                   bool writable, PickerProblem* problem) {
  folder = initialFolder;
  PickerRequest request;
  request.kind = PickerRequest::Kind::Folder;
  request.title = title;
  request.initialFolder = initialFolder;
  std::vector<std::wstring> chosen;
  if (!RunPicker(request, chosen, problem) || chosen.empty()) return 0;
  std::wstring picked = chosen.front();
  std::error_code ec;
  if (picked.empty() || !std::filesystem::is_directory(ToFsPath(picked), ec)) return 0;
  if (writable && !IsFolderWritable(picked)) return 0;
  if (picked.back() != L'/') picked += L'/';
  folder = picked;
  return 1;
}

}  // namespace

int32_t BrowseForFolder(const std::wstring& initialFolder, std::wstring& folder, const std::wstring& title,
                        PickerProblem* problem) {
  return PickFolder(initialFolder, folder, title, true, problem);
}

int32_t SelectFolderWithHelper(const std::wstring& initialFolder, std::wstring& folder,
                               int32_t* /*includeSubFolders*/, const std::wstring& optionLabel,
                               PickerProblem* problem) {
  // The photos of the folder are only read: a folder the user may not write to opens as well.
  return PickFolder(initialFolder, folder, optionLabel, false, problem);
}

int32_t IsFolderWritable(const std::wstring& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(ToFsPath(folder), ec)) return 0;
  std::string path = plat::WideToUtf8(folder);
  if (path.back() != '/') path += '/';
  path += "fnXXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return 0;
  std::FILE* f = fdopen(fd, "w");
  if (f) std::fclose(f);
  std::remove(path.c_str());
  return 1;
}

KeepAwakeTimer::KeepAwakeTimer() {
  g_keepAwake = this;
}

KeepAwakeTimer::~KeepAwakeTimer() {
  Stop();
  if (g_keepAwake == this) g_keepAwake = nullptr;
}

void KeepAwakeTimer::Start(int32_t on) {
  if (!on) {
    Stop();
    return;
  }
  Stop();
  m_timerId = plat::SetTimer(nullptr, 0, static_cast<plat::UINT>(m_intervalSeconds) * 900, &TimerProc);
}

void KeepAwakeTimer::Stop() {
  if (!m_timerId) return;
  plat::KillTimer(nullptr, m_timerId);
  m_timerId = 0;
  // The normal state again: the system may sleep.
  if (m_power) m_power->ReleaseInhibit();
}

void KeepAwakeTimer::Tick() {
  ++g_keepAwakeTicks;
  // A lock refused at first (no bus yet, a policy that changed) or let go is asked for again.
  if (m_power && !m_power->Inhibiting()) {
    std::string why;
    if (!m_power->Inhibit(m_who, m_why, &why))
      plat::OutputDebugString("keep awake: the sleep lock is refused: " + why);
  }
}

void KeepAwakeTimer::TimerProc(plat::HWND, plat::UINT, plat::UINT_PTR id, uint32_t) {
  if (g_keepAwake && g_keepAwake->m_timerId == id) g_keepAwake->Tick();
}

int32_t KeepAwakeTimer::TicksForTesting() {
  return g_keepAwakeTicks.load();
}

}  // namespace MyApp
