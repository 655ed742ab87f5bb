#pragma once
// Diagnostic lines ("---->...") and the console of the export modes.
//
// Three switches, read once at start-up from "AppConfig.set" section "LOG" ("NormalLog", "DetailLog",
// "PerformanceLog"; any non-zero value turns one on), guard the lines of their kind: a caller tests its
// switch before formatting. DebugPrint itself tests none; its lines go to the platform's debug output,
// which shows on standard error only while a switch is on (without one, no diagnostic line of the
// program or its libraries is shown).

#include <cstdint>

namespace MyApp {

class IAPPProfile;

struct LogSwitches {
  bool normal = false;
  bool detail = false;
  bool performance = false;
};
// The switches now in force (all off until ReadLogSwitches ran).
const LogSwitches& Log();
void ReadLogSwitches(IAPPProfile* profile);
// For tests: sets the switches directly.
void SetLogSwitches(const LogSwitches& switches);

// Formats like swprintf into a 1024-character line (a longer message is cut to 1023) and writes it.
void DebugPrint(const wchar_t* format, ...);

// The export modes write to the process's own standard output; the console is that stream. Opening
// switches it to unbuffered output; both calls are safe to repeat.
void OpenConsole(const wchar_t* title, int32_t lines, int32_t columns);
void CloseConsole();
bool ConsoleOpen();

}  // namespace MyApp
