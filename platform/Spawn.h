#pragma once
// Running helper programs (zenity, xdg-open) with an argument vector, never through a shell, as the
// current user.

#include <string>
#include <vector>

namespace plat {

struct SpawnResult {
  bool started = false;  // false when the program could not be run at all
  int exitCode = -1;     // the exit status when it ended normally, else -1
  std::string output;    // what it wrote to standard output (only when asked to wait and capture)
};

// Runs argv[0] (looked up on PATH) with the given arguments. With `wait` the call returns when the
// program ends, with its standard output when `captureOutput`; without it, at once after the start.
SpawnResult SpawnProgram(const std::vector<std::string>& argv, bool wait, bool captureOutput);

// True when the process's standard output is a terminal (a person may be reading it).
bool StandardOutputIsTerminal();

// Opens a file or address with the desktop's default program (xdg-open); false when it could not start.
bool ShellOpen(const std::string& pathOrAddress);

}  // namespace plat
