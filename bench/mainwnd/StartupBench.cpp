// The main window's start-up beside a GTK4 window of our own (gtk4_peer_window), both started the same
// way by this program and watched on the same X screen: the time from the process start (just before
// the spawn) to the first frame of the start page on the screen (a point of the window's lower half in
// the background colour #1f2024), and from the start with a 1,000-photo folder to the first frame
// showing its first photo (the centre in the photos' red). The two programs run in turn, each killed
// (SIGTERM) after its frame; the medians and the median of the pairwise ratios are printed. LumetrixEdit
// gets the 1,000 photos on its command line (it takes photos, not folders), the peer the folder.
// Needs DISPLAY (bench/mainwnd/run.sh starts a private Xvfb of 1920x1080); --rounds N (default 5).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/mainwnd/tests/SolidBmp.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct XScreenView {
  Display* display = nullptr;
  Window root = 0;
  int width = 0, height = 0;
  // The colour at a point of the screen (0xRRGGBB).
  uint32_t At(int x, int y) const {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const uint32_t p = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return p;
  }
};

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > tolerance)
      return false;
  return true;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The given variables replace the process's own of the same name (a second HOME would be ignored).
  std::vector<std::string> envText(extraEnv.begin(), extraEnv.end());
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& given : extraEnv) replaced = replaced || given.compare(0, key.size(), key) == 0;
    if (!replaced) envText.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  return rc == 0 ? pid : -1;
}

// Milliseconds from the spawn to the frame `shown` sees; negative when it did not come in 60 s.
double TimeToFrame(const XScreenView& screen, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::function<bool()>& shown) {
  const auto t0 = Clock::now();
  const pid_t pid = Spawn(args, env);
  if (pid < 0) return -1;
  double ms = -1;
  while (Clock::now() - t0 < std::chrono::seconds(60)) {
    if (shown()) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      break;
    }
    usleep(500);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // The screen clears before the next start.
  const auto t1 = Clock::now();
  while (screen.At(screen.width / 2, screen.height * 4 / 5) != 0 &&
         Clock::now() - t1 < std::chrono::seconds(3))
    usleep(2000);
  return ms;
}

double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
  XScreenView screen;
  screen.display = XOpenDisplay(nullptr);
  if (!screen.display) {
    std::fprintf(stderr, "mainwnd_startup_bench: no X display (bench/mainwnd/run.sh starts one)\n");
    return 1;
  }
  screen.root = DefaultRootWindow(screen.display);
  screen.width = DisplayWidth(screen.display, DefaultScreen(screen.display));
  screen.height = DisplayHeight(screen.display, DefaultScreen(screen.display));

  char pattern[] = "/tmp/lmx-startup-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path work = pattern, photos = work / "photos", home = work / "home";
  fs::create_directories(photos);
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  apptest::WriteSolidBmp((work / "red.bmp").string(), 0xD0, 0x20, 0x20);
  std::vector<std::string> photoArgs;
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%04d.bmp", i);
    fs::create_hard_link(work / "red.bmp", photos / name);
    photoArgs.push_back((photos / name).string());
  }
  const std::string ours = std::string(LUMETRIX_PROGRAM_BIN) + "/LumetrixEdit";
  const std::string peer = std::string(LUMETRIX_BENCH_BIN) + "/gtk4_peer_window";
  const std::vector<std::string> ourEnv = {
      "HOME=" + (home).string(), "XDG_RUNTIME_DIR=" + (home / "run").string(), "ASAN_OPTIONS=detect_leaks=0"};
  const std::vector<std::string> peerEnv = {"GDK_BACKEND=x11"};
  const int cx = screen.width / 2, cy = screen.height / 2, ly = screen.height * 4 / 5;
  auto startPage = [&] { return Near(screen.At(cx, ly), 0x1F2024, 3); };
  auto photo = [&] { return Near(screen.At(cx, cy), 0xD02020, 12); };

  std::vector<double> ourStart, peerStart, ourPhoto, peerPhoto, startRatio, photoRatio;
  for (int r = 0; r < rounds; ++r) {
    const double a = TimeToFrame(screen, {ours}, ourEnv, startPage);
    const double b = TimeToFrame(screen, {peer}, peerEnv, startPage);
    std::vector<std::string> withPhotos = {ours};
    withPhotos.insert(withPhotos.end(), photoArgs.begin(), photoArgs.end());
    const double c = TimeToFrame(screen, withPhotos, ourEnv, photo);
    const double d = TimeToFrame(screen, {peer, photos.string()}, peerEnv, photo);
    ourStart.push_back(a);
    peerStart.push_back(b);
    ourPhoto.push_back(c);
    peerPhoto.push_back(d);
    if (a > 0 && b > 0) startRatio.push_back(a / b);
    if (c > 0 && d > 0) photoRatio.push_back(c / d);
  }
  std::printf("screen %dx%d, %d rounds, medians (ms):\n", screen.width, screen.height, rounds);
  std::printf(
      "  first frame of the start page:         LumetrixEdit %8.1f   GTK4 window %8.1f   ratio %.2f\n",
      Median(ourStart), Median(peerStart), Median(startRatio));
  std::printf(
      "  first frame of a 1,000-photo folder:   LumetrixEdit %8.1f   GTK4 window %8.1f   ratio %.2f\n",
      Median(ourPhoto), Median(peerPhoto), Median(photoRatio));
  std::error_code ec;
  fs::remove_all(work, ec);
  XCloseDisplay(screen.display);
  return 0;
}
