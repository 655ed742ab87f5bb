#pragma once
// Whole-process timing for the benchmarks: a command of ours and the peer's command run in turn
// (ours, peer, ours, peer, ...), each from its start to its exit, output thrown away; printed as
// the medians of both and the median of the pairwise ratios, in wall time and in CPU time (user and
// system of the process and its children), which a loaded machine disturbs less.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace wholeprocess {

// Wall milliseconds of one run; negative when it could not run or failed. *cpuMs, when given,
// receives the CPU milliseconds of the process and the children it waited for.
inline double RunMs(const std::vector<std::string>& args, double* cpuMs = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return -1;
  int status = 0;
  rusage use{};
  if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  if (cpuMs)
    *cpuMs = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
             (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Runs both commands `runs` times interleaved after one unmeasured run each.
inline void Compare(const char* label, const std::vector<std::string>& ours, const char* peerName,
                    const std::vector<std::string>& peer, int runs) {
  if (RunMs(ours) < 0 || RunMs(peer) < 0) {
    std::printf("%s: a command failed (%s / %s)\n", label, ours[0].c_str(), peer[0].c_str());
    return;
  }
  std::vector<double> a, b, ratio, ca, cb, cratio;
  for (int i = 0; i < runs; ++i) {
    double cx = 0, cy = 0;
    const double x = RunMs(ours, &cx), y = RunMs(peer, &cy);
    if (x < 0 || y < 0) continue;
    a.push_back(x), b.push_back(y), ratio.push_back(x / y);
    ca.push_back(cx), cb.push_back(cy), cratio.push_back(cy > 0 ? cx / cy : 0);
  }
  std::printf("%s, whole process: ours %.1f ms, %s %.1f ms, ratio %.2f (medians of %zu interleaved runs)\n",
              label, Median(a), peerName, Median(b), Median(ratio), ratio.size());
  std::printf("%s, CPU time: ours %.1f ms, %s %.1f ms, ratio %.2f\n", label, Median(ca), peerName, Median(cb),
              Median(cratio));
}

}  // namespace wholeprocess
