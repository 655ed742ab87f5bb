#include "app/framework/DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "app/framework/Interfaces.h"
#include "platform/Debug.h"
#include "platform/Text.h"

namespace MyApp {
namespace {
LogSwitches g_switches;
bool g_console = false;
constexpr size_t kLineChars = 1024;
}  // namespace

const LogSwitches& Log() {
  return g_switches;
}

void SetLogSwitches(const LogSwitches& switches) {
  g_switches = switches;
  // Every diagnostic line, those of the libraries below too, is shown only when a log asks for them.
  plat::SetDebugOutputEnabled(switches.normal || switches.detail || switches.performance);
}

void ReadLogSwitches(IAPPProfile* profile) {
  if (!profile) return;
  LogSwitches read;
  read.normal = profile->GetAppInt("LOG", "NormalLog", 0) != 0;
  read.detail = profile->GetAppInt("LOG", "DetailLog", 0) != 0;
  read.performance = profile->GetAppInt("LOG", "PerformanceLog", 0) != 0;
  SetLogSwitches(read);
}

void DebugPrint(const wchar_t* format, ...) {
  if (!format) return;
  // vswprintf reports a message that does not fit without saying what it wrote: a larger buffer
  // takes it whole, and the line is then cut to its first 1023 characters.
  std::vector<wchar_t> buffer(kLineChars);
  for (;;) {
    va_list args;
    va_start(args, format);
    const int n = std::vswprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (n >= 0) break;
    if (buffer.size() >= 64 * kLineChars) {
      buffer[0] = L'\0';
      break;
    }
    buffer.resize(buffer.size() * 4);
  }
  std::wstring line(buffer.data());
  if (line.size() > kLineChars - 1) line.resize(kLineChars - 1);
  plat::OutputDebugString(plat::WideToUtf8(line));
}

void OpenConsole(const wchar_t* /*title*/, int32_t /*lines*/, int32_t /*columns*/) {
  if (g_console) return;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  g_console = true;
}

void CloseConsole() {
  if (!g_console) return;
  std::fflush(stdout);
  g_console = false;
}

bool ConsoleOpen() {
  return g_console;
}

}  // namespace MyApp
