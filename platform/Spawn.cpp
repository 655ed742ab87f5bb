#include "platform/Spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace plat {

SpawnResult SpawnProgram(const std::vector<std::string>& argv, bool wait, bool captureOutput) {
  SpawnResult result;
  if (argv.empty() || argv[0].empty()) return result;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int pipeFd[2] = {-1, -1};
  const bool capture = wait && captureOutput;
  if (capture && pipe2(pipeFd, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture) posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (capture) close(pipeFd[1]);
  if (rc != 0) {
    if (capture) close(pipeFd[0]);
    return result;
  }
  result.started = true;
  if (capture) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(pipeFd[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      result.output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFd[0]);
  }
  if (wait) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  } else {
    // A program left running is reaped by a thread of its own when it ends, so no zombie stays.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return result;
}

bool StandardOutputIsTerminal() {
  return isatty(1) == 1;
}

bool ShellOpen(const std::string& pathOrAddress) {
  if (pathOrAddress.empty()) return false;
  return SpawnProgram({"xdg-open", pathOrAddress}, false, false).started;
}

}  // namespace plat
