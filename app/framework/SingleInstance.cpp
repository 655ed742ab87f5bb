#include "app/framework/SingleInstance.h"

#include "app/framework/CommandLine.h"
#include "app/framework/NotificationCenter.h"
#include "foundation/StringUtils.h"
#include "platform/Folders.h"
#include "platform/InstanceChannel.h"
#include "platform/NamedLock.h"
#include "platform/Text.h"

namespace MyApp {

SingleInstanceGuard::SingleInstanceGuard(const wchar_t* baseName) {
  std::wstring base = baseName ? std::wstring(baseName) : plat::Utf8ToWide(plat::ExecutablePath());
  ToLowerCase(base);
  for (auto& c : base) {
    if (c == L':' || c == L'\\') c = L'_';
  }
  m_localName = base + L"local";
  m_globalName = L"Global\\" + base;
  if (m_globalName.size() > 260) m_globalName.resize(259);
}

int32_t SingleInstanceGuard::Acquire() {
  const plat::LockResult global = m_global.TryAcquire(plat::WideToUtf8(m_globalName));
  const plat::LockResult local = m_local.TryAcquire(plat::WideToUtf8(m_localName));
  if (global == plat::LockResult::Acquired && local == plat::LockResult::Acquired) {
    m_result = 0;
  } else if (global == plat::LockResult::HeldByOther || local == plat::LockResult::HeldByOther) {
    m_result = 1;  // what this process holds stays held for its life, as in a first instance
  } else {
    m_result = -1;
  }
  return m_result;
}

void SingleInstanceGuard::Release() {
  m_local.Release();
  m_global.Release();
}

int32_t CCmdlineMapping::Write(const std::wstring& windowClass, const std::wstring& text) {
  const std::u16string utf16 = plat::WideToUtf16(text);
  if (utf16.empty() || (utf16.size() + 1) * 2 > plat::kMaxHandOverBytes) return 0;
  plat::InstanceConnection c;
  if (!c.Connect(plat::WideToUtf8(windowClass))) return 0;
  if (!c.WriteText(utf16) || !c.PostMessage(WM_APP_HANDLE_CMDLINE)) return 0;
  c.Close();
  return 1;
}

std::wstring CCmdlineMapping::Read() {
  return plat::Utf16ToWide(plat::TakeHandedOverText());
}

HandOver HandOverToRunningInstance(SingleInstanceGuard& guard, const std::vector<std::wstring>& args,
                                   bool exportMode, std::wstring& error) {
  // An export runs by itself, beside a window or another export: it neither hands over nor takes the
  // lock, so that a windowed start during it finds no instance to hand its photos to and opens its own
  // window.
  if (exportMode) return HandOver::StartHere;
  const int32_t r = guard.Acquire();
  if (r < 0) {
    // The lock's folder is unusable (another user made it first, or it is open to others): it is
    // refused, and without the lock a second window could run beside the first.
    const std::string why = plat::RuntimeFolderProblem();
    error = L"the single-instance lock cannot be taken: " +
            plat::Utf8ToWide(why.empty() ? "its file cannot be opened" : why) +
            L"; the program cannot start (remove the folder or set XDG_RUNTIME_DIR)";
    return HandOver::Failed;
  }
  if (r != 1) return HandOver::StartHere;
  {
    plat::InstanceConnection c;
    if (!c.Connect(plat::WideToUtf8(kNotifyWindowClass))) {
      error = L"another instance holds the lock but does not answer yet; try again";
      return HandOver::Failed;
    }
    c.PostMessage(WM_APP_ACTIVATE_MAINWINDOW);
  }
  if (args.empty()) return HandOver::HandedOver;
  const std::wstring text = JoinCommandLine(args);
  if ((plat::WideToUtf16(text).size() + 1) * 2 > plat::kMaxHandOverBytes) {
    error = L"the command line is too long to hand over to the running instance (at most " +
            std::to_wstring(plat::kMaxHandOverBytes / 2 - 1) + L" characters)";
    return HandOver::Failed;
  }
  if (!CCmdlineMapping::Write(kNotifyWindowClass, text)) {
    error = L"the command line could not be handed over to the running instance";
    return HandOver::Failed;
  }
  return HandOver::HandedOver;
}

}  // namespace MyApp
