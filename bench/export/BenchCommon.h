#pragma once
// What the export benches share: the generated photos (1-4 faces side by side from the shipped sample
// portrait and the test faces, scaled to 2, 6, 12 or 24 megapixels, JPEG quality 92), a child program
// run with its user folders under a home of its own (pinned to cores 0 and 1, its peak memory and CPU
// time taken), and the readers of the export's per-photo lines and step times.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codec/facade/ImageIOTools.h"
#include "foundation/AppAutoPtr.h"
#include "platform/Text.h"

namespace benchexport {

using namespace MyApp;
namespace fs = std::filesystem;

struct Run {
  double seconds = -1;
  double cpuSeconds = 0;  // user and system time of the process and its threads
  long peakKiB = 0;
  std::string output;
};

// The two cores the benches pin both programs to: 0 and 1, or EXPORT_BENCH_CORES when those are taken
// by other work.
inline std::string BenchCores() {
  const char* cores = std::getenv("EXPORT_BENCH_CORES");
  return cores && *cores ? cores : "0,1";
}

// Starts the command (argv) on cores 0 and 1 (or EXPORT_BENCH_CORES) with its step times on and the environment's user folders
// under `home`; its standard output (and standard error with `withErrors`) goes into a pipe whose reading
// end is put in *out. The child's pid, or -1.
inline pid_t StartPiped(const std::vector<std::string>& args, const std::string& home, bool withErrors,
                        int* out) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    if (withErrors) ::dup2(pipeFds[1], 2);
    ::close(pipeFds[0]);
    ::setenv("LUMETRIX_STEP_TIMES", "1", 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    std::vector<std::string> full = {"taskset", "-c", BenchCores()};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  if (pid < 0) {
    ::close(pipeFds[0]);
    return -1;
  }
  *out = pipeFds[0];
  return pid;
}

// Runs the command as StartPiped does, output and errors captured.
inline Run Spawn(const std::vector<std::string>& args, const std::string& home) {
  Run run;
  int fd = -1;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = StartPiped(args, home, true, &fd);
  if (pid < 0) return run;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) run.output.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  run.peakKiB = usage.ru_maxrss;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return run;
}

inline CAppAutoPtr<CImageData> Load(CImageIOTools* io, const std::string& path) {
  CImageData* raw = nullptr;
  io->LoadImage(plat::Utf8ToWide(path).c_str(), &raw, 0, CodecPixelBgr24);
  CAppAutoPtr<CImageData> image;
  image.Attach(raw);
  return image;
}

// k faces side by side (the portraits, each scaled to the height of the first).
inline CAppAutoPtr<CImageData> Tile(CImageIOTools* io, const std::vector<CAppAutoPtr<CImageData>>& faces,
                                    int k) {
  SIZE first{};
  faces[0]->GetSize(&first);
  const int32_t h = first.cy, w = first.cx * k;
  const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(w));
  std::vector<uint8_t> block(40 + stride * static_cast<uint64_t>(h));
  InitBitmapInfoHeader(block.data(), w, h, 24);
  for (int i = 0; i < k; ++i) {
    CImageData* scaled = nullptr;
    io->ResizeImage(faces[static_cast<size_t>(i) % faces.size()].Get(), &scaled, SIZE{first.cx, first.cy});
    CAppAutoPtr<CImageData> s;
    s.Attach(scaled);
    if (!s) continue;
    const uint64_t from = CImageData::RowBytes(24, static_cast<uint32_t>(first.cx));
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(
          block.data() + 40 + stride * static_cast<uint64_t>(y) + 3 * static_cast<uint64_t>(first.cx) * i,
          static_cast<uint8_t*>(s->GetData()) + 40 + from * static_cast<uint64_t>(y),
          3 * static_cast<size_t>(first.cx));
  }
  CAppAutoPtr<CImageData> image(new CImageData());
  image->SetData(block.data(), static_cast<uint32_t>(block.size()), w, h);
  return image;
}

inline constexpr const char* kSteps[] = {"decode",  "detect",       "outline", "to engine",
                                         "process", "convert back", "encode",  "write"};
inline constexpr int kStepCount = 8;

// Adds the step times of every "time by step" line of the output (milliseconds).
inline void AddSteps(const std::string& output, double* sums) {
  size_t at = 0;
  while ((at = output.find("time by step", at)) != std::string::npos) {
    const size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
    for (int i = 0; i < kStepCount; ++i) {
      const std::string key = std::string(i ? ", " : ": ") + kSteps[i] + " ";
      const size_t k = line.find(key);
      if (k != std::string::npos) sums[i] += std::atof(line.c_str() + k + key.size());
    }
    at = end == std::string::npos ? output.size() : end;
  }
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// "[i/N] name: ... (123 ms)" lines of the export: milliseconds by file name.
inline std::map<std::string, double> PhotoTimes(const std::string& output) {
  std::map<std::string, double> times;
  size_t at = 0;
  while ((at = output.find('[', at)) != std::string::npos) {
    const size_t colon = output.find(": ", at), open = output.rfind('(', output.find('\n', at));
    const size_t close = output.find(']', at);
    if (colon == std::string::npos || open == std::string::npos || close == std::string::npos) break;
    times[output.substr(close + 2, colon - close - 2)] = std::atof(output.c_str() + open + 1);
    at = output.find('\n', at);
    if (at == std::string::npos) break;
  }
  return times;
}

inline constexpr double kMegapixels[] = {2, 6, 12, 24};

// `count` photos in `work`/src (every second one also in `work`/half): file name -> megapixels.
inline std::map<std::string, int> MakePhotos(const std::string& source, const fs::path& work, int count) {
  fs::create_directories(work / "src");
  fs::create_directories(work / "half");
  CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
  std::vector<CAppAutoPtr<CImageData>> faces;
  for (const char* f : {"/data/samples/grace_hopper.jpg", "/testdata/engine/faces/avatar-smile.jpg",
                        "/testdata/engine/faces/avatar-closed.jpg"})
    faces.push_back(Load(io.Get(), source + f));
  std::map<std::string, int> sizeOf;  // file -> megapixels
  std::printf("making %d photos (1-4 faces, 2/6/12/24 MP) in %s\n", count, work.c_str());
  std::fflush(stdout);
  for (int i = 0; i < count; ++i) {
    const int k = 1 + i % 4;
    const double mp = kMegapixels[(i / 4) % 4];
    CAppAutoPtr<CImageData> tiled = Tile(io.Get(), faces, k);
    SIZE s{};
    tiled->GetSize(&s);
    const double scale = std::sqrt(mp * 1e6 / (static_cast<double>(s.cx) * s.cy));
    const SIZE target{static_cast<int32_t>(s.cx * scale) & ~1, static_cast<int32_t>(s.cy * scale) & ~1};
    CImageData* big = nullptr;
    io->ResizeImage(tiled.Get(), &big, target);
    CAppAutoPtr<CImageData> b;
    b.Attach(big);
    char name[64];
    std::snprintf(name, sizeof(name), "photo-%03d-%dface-%02.0fmp.jpg", i, k, mp);
    const std::string path = (work / "src" / name).string();
    io->SaveImage(b.Get(), target, plat::Utf8ToWide(path).c_str(), 92, CodecPixelBgr24, nullptr, nullptr);
    if (i % 2 == 0) fs::copy_file(path, work / "half" / name, fs::copy_options::overwrite_existing);
    sizeOf[name] = static_cast<int>(mp);
  }
  return sizeOf;
}

}  // namespace benchexport
