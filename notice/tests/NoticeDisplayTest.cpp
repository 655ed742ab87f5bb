// dravnote in a real window (Xvfb), on both drawing devices, driven as a user would: a notice written
// into a fresh store database slides in at the bottom-right corner of the screen, a click on the page's
// "Later" button closes it, the notice is marked displayed and the program exits with 0. Frames of the
// slide and the shown page are captured (into $LUMETRIX_CAPTURE_DIR when set, for the contact sheet), and
// the two devices' pages are compared. Skips without a display, xdotool, ImageMagick or WebKit.
//
// The slide is followed in the X server's own reports (each map, unmap and change of size or place of a
// top-level window comes as an event, in order): read late on a loaded machine, they still hold every
// step, where a look at the screen now and then can miss all of them.

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "notice/NoticeWindow.h"
#include "notice/tests/NoticeFixture.h"

extern char** environ;

namespace dravnote {
namespace {

using Clock = std::chrono::steady_clock;

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

struct Geometry {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
};

// The notice window among the screen's top-level windows (the SDL window, class "dravnote").
bool FindNotice(Geometry* g) {
  static const std::regex line(
      R"re((0x[0-9a-f]+) "dravnote": \("dravnote" "dravnote"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))re");
  const std::string tree = Shell("xwininfo -root -children 2>/dev/null");
  std::smatch m;
  if (!std::regex_search(tree, m, line)) return false;
  *g = {m[1], std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[2]), std::stoi(m[3])};
  return true;
}

// The screen's top-level windows as the X server reports their changes, from the watch's (re)start on;
// one window's state is followed once the test knows which it is. Its connection, held for the whole
// test, also keeps the X server from starting over (which it does, refusing clients for a moment,
// whenever its last client leaves) between the test's programs and tools.
class TopLevelWatch {
 public:
  TopLevelWatch() {
    // A server that is starting over after the test before drops the first tries.
    for (int i = 0; i < 100 && !display_; ++i) {
      display_ = XOpenDisplay(nullptr);
      if (!display_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!display_) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~TopLevelWatch() {
    if (display_) XCloseDisplay(display_);
  }
  TopLevelWatch(const TopLevelWatch&) = delete;
  TopLevelWatch& operator=(const TopLevelWatch&) = delete;
  bool ok() const { return display_ != nullptr; }
  // Forgets what came so far: the next program's windows are followed from here.
  void Restart() {
    XSync(display_, False);
    Read();
    events_.clear();
    followed_ = 0;
    mapped_ = false;
    geometry_ = {};
    heights_.clear();
    edges_.clear();
  }

  // Follows the window `id` (its state from the events so far, then from those to come); false when the
  // window was not made since the watch began (the window of a program before, not yet gone).
  bool Follow(const std::string& id) {
    const unsigned long window = std::stoul(id, nullptr, 16);
    if (std::none_of(events_.begin(), events_.end(), [&](const XEvent& e) {
          return e.type == CreateNotify && e.xcreatewindow.window == window;
        }))
      return false;
    followed_ = window;
    for (const XEvent& e : events_) Apply(e);
    return true;
  }
  // Takes in the events that came.
  void Read() {
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.xany.send_event) continue;  // a client's copy of an event, not the server's own
      events_.push_back(e);
      if (followed_) Apply(e);
    }
  }
  bool mapped() const { return mapped_; }
  const Geometry& geometry() const { return geometry_; }
  // The followed window's distinct heights while it was on the screen, in order.
  const std::vector<int>& heights() const { return heights_; }
  // Where its top and bottom edges were while it was shown: each place it came to, in order.
  const std::vector<std::pair<int, int>>& edges() const { return edges_; }

 private:
  void Apply(const XEvent& e) {
    switch (e.type) {
      case CreateNotify:
        if (e.xcreatewindow.window == followed_)
          Place(e.xcreatewindow.x, e.xcreatewindow.y, e.xcreatewindow.width, e.xcreatewindow.height);
        break;
      case ConfigureNotify:
        if (e.xconfigure.window == followed_)
          Place(e.xconfigure.x, e.xconfigure.y, e.xconfigure.width, e.xconfigure.height);
        break;
      case MapNotify:
        if (e.xmap.window == followed_) {
          mapped_ = true;
          Seen();
        }
        break;
      case UnmapNotify:
        if (e.xunmap.window == followed_) mapped_ = false;
        break;
      default:
        break;
    }
  }
  void Place(int x, int y, int width, int height) {
    geometry_.x = x, geometry_.y = y, geometry_.width = width, geometry_.height = height;
    if (mapped_) Seen();
  }
  void Seen() {
    if (heights_.empty() || heights_.back() != geometry_.height) heights_.push_back(geometry_.height);
    const std::pair<int, int> edges{geometry_.y, geometry_.y + geometry_.height};
    if (edges_.empty() || edges_.back() != edges) edges_.push_back(edges);
  }

  Display* display_ = nullptr;
  std::vector<XEvent> events_;
  unsigned long followed_ = 0;
  bool mapped_ = false;
  Geometry geometry_;
  std::vector<int> heights_;
  std::vector<std::pair<int, int>> edges_;
};

std::string Pixel(const std::string& png, int x, int y) {
  std::string t = Shell("convert " + png + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                        " -depth 8 txt:- 2>/dev/null");
  const size_t hash = t.find('#', t.find('\n'));  // past the header line
  return hash == std::string::npos ? std::string() : t.substr(hash, 7);
}

struct Outcome {
  bool started = false, shown = false, exited = false;
  int exitCode = -1;
  std::vector<int> heights;                // distinct heights while on the screen, in order
  std::vector<std::pair<int, int>> edges;  // the top and bottom edges while shown, in order
  int bottom = 0;                          // where the window's bottom edge ended
  std::string page;                        // the shown page's capture
  int displayed = -1;
  std::string window;  // what was seen of the window, for a failure's message
};

std::string Describe(const TopLevelWatch& watch, const std::string& id) {
  if (id.empty()) return "no notice window found";
  std::string text = "window " + id + (watch.mapped() ? " shown" : " hidden") + ", heights:";
  for (int h : watch.heights()) text += " " + std::to_string(h);
  return text;
}

// How the shown notice is ended: the page's "Later" button, or SIGTERM (as a session's end or `kill`
// sends it).
enum class Ending { kLater, kTerminate };

Outcome ShowNoticeOn(TopLevelWatch& watch, const std::string& device, const std::string& captures,
                     Ending ending = Ending::kLater) {
  Outcome out;
  test::NoticeDatabase db;
  const std::string home = db.dir() / "home";
  std::filesystem::create_directories(home + "/Velmora/dravent/DB");
  std::filesystem::copy_file(db.path(), home + "/Velmora/dravent/DB/AppStore.db3");
  const std::string storePath = home + "/Velmora/dravent/DB/AppStore.db3";
  {
    NoticeStore store(storePath);
    auto c = store.OpenStoreDatabase();
    c->Execute("INSERT INTO PopMessage VALUES('welcome', 12, 'Notice', 'notice.html', ?, ?, 0)",
               {plat::StoreValue::Text("2000-1-1"), plat::StoreValue::Text("9999-12-31")});
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("LUMETRIX_RENDER_DEVICE=", 0) == 0 ||
        v.rfind("ASAN_OPTIONS=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("XDG_DATA_HOME=" + home);
  // A runtime folder of its own, so that no other copy's lock (another test's, the user's) is in the way.
  const std::string runtime = db.dir() / "run";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  env.push_back("XDG_RUNTIME_DIR=" + runtime);
  // LeakSanitizer cannot stop WebKit's threads at exit; the notice logic's own tests check leaks.
  env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
  if (device == "software") env.push_back("LUMETRIX_RENDER_DEVICE=software");
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  char program[] = DRAVNOTE_PROGRAM;
  char* argv[] = {program, nullptr};
  // Watching from before the program starts, so that its window's first event is in.
  watch.Restart();
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) return out;
  out.started = true;

  // Wait for the page and follow the slide.
  Geometry g;
  const auto deadline = Clock::now() + std::chrono::seconds(90);
  auto fullSince = Clock::time_point::max();  // on the screen at full height since
  size_t heightsSeen = 0;
  int frame = 0;
  while (Clock::now() < deadline) {
    watch.Read();
    if (g.id.empty() && FindNotice(&g) && !watch.Follow(g.id)) g.id.clear();
    if (!g.id.empty()) {
      const std::vector<int>& heights = watch.heights();
      if (heights.size() != heightsSeen) {
        heightsSeen = heights.size();
        const int now = watch.geometry().height;
        if (watch.mapped() && now > 0 && now < kNoticeHeight && frame < 3 && !captures.empty())
          Shell("import -window " + g.id + " " + captures + "/notice-" + device + "-slide" +
                std::to_string(++frame) + ".png 2>/dev/null");
      }
      const bool full = watch.mapped() && watch.geometry().height == kNoticeHeight;
      if (!full) fullSince = Clock::time_point::max();
      if (full && fullSince == Clock::time_point::max()) fullSince = Clock::now();
      // The page is looked for once the slide has reached the top (or, should it never have started,
      // a while after the window came at full height, so that the checks below tell what happened).
      const bool slid = std::find_if(heights.begin(), heights.end(),
                                     [](int h) { return h < kNoticeHeight; }) != heights.end();
      if (full && (slid || Clock::now() - fullSince > std::chrono::seconds(10))) {
        const std::string png = captures + "/notice-" + device + "-shown.png";
        // The page's picture reaches the window a frame or two after the last slide step.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Shell("import -window " + g.id + " " + png + " 2>/dev/null");
        // Shown once the page's accent button is on screen.
        if (Pixel(png, 140, 151) == "#4D8DFF") {
          out.shown = true;
          out.page = png;
          // The last slide step's place follows its size.
          watch.Read();
          const Geometry& settled = watch.geometry();
          g.x = settled.x, g.y = settled.y, g.width = settled.width, g.height = settled.height;
          out.bottom = g.y + g.height;
          break;
        }
      }
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      out.exited = true;
      out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      out.heights = watch.heights();
      out.edges = watch.edges();
      out.window = Describe(watch, g.id);
      return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  out.heights = watch.heights();
  out.edges = watch.edges();
  out.window = Describe(watch, g.id);
  if (out.shown) {
    if (ending == Ending::kTerminate)
      kill(pid, SIGTERM);
    else  // the page's "Later" button, as a user clicks it
      Shell("xdotool mousemove " + std::to_string(g.x + 80) + " " + std::to_string(g.y + 143) +
            " sleep 0.2 click 1");
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        out.exited = true;
        out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (!out.exited) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::unique_ptr<plat::StoreRowSet> rows;
  auto c = NoticeStore(storePath).OpenStoreDatabase();
  if (c && c->Query("SELECT displayed FROM PopMessage WHERE id='welcome'", {}, &rows) >= 0 && rows &&
      !rows->AtEnd())
    rows->GetInteger("displayed", &out.displayed);
  return out;
}

// What the display tests need and this machine lacks; empty when all is there.
std::string Missing() {
  if (!std::getenv("DISPLAY") || !Have("xdotool") || !Have("xwininfo") || !Have("import"))
    return "needs a display, xdotool, xwininfo and ImageMagick";
  const std::filesystem::path module =
      std::filesystem::path(DRAVNOTE_PROGRAM).parent_path() / "lumetrix_webkit.so";
  return std::filesystem::exists(module) ? std::string() : "no WebKit module";
}

TEST(NoticeDisplay, SlidesInAndClosesOnTheDevices) {
  if (const std::string missing = Missing(); !missing.empty()) GTEST_SKIP() << missing;
  std::string captures;
  if (const char* dir = std::getenv("LUMETRIX_CAPTURE_DIR")) captures = dir;
  plat::test::TempDir scratch;
  if (captures.empty()) captures = scratch.path();
  std::filesystem::create_directories(captures);
  TopLevelWatch watch;
  ASSERT_TRUE(watch.ok()) << "no connection to the X server";
  const std::string screen = Shell("xwininfo -root 2>/dev/null");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(screen, m, std::regex(R"(Height: (\d+))")));
  const int screenBottom = std::stoi(m[1]);

  std::string pages[2];
  int i = 0;
  for (const char* device : {"software", "gl"}) {
    SCOPED_TRACE(device);
    const Outcome o = ShowNoticeOn(watch, device, captures);
    ASSERT_TRUE(o.started);
    ASSERT_TRUE(o.shown) << "the notice never showed its page (" << o.window << ")";
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.displayed, 1);
    EXPECT_EQ(o.bottom, screenBottom);  // the work area's bottom edge (Xvfb has no panel)
    // It slid in: on the screen first low at the bottom edge, then only higher (and never at full size
    // before: the program shows no window until its page is in).
    std::string seen;
    for (int h : o.heights) seen += " " + std::to_string(h);
    ASSERT_FALSE(o.heights.empty());
    EXPECT_LT(o.heights.front(), kNoticeHeight) << "heights:" << seen;
    for (size_t k = 1; k < o.heights.size(); ++k)
      EXPECT_GT(o.heights[k], o.heights[k - 1]) << "heights:" << seen;
    // Growing upwards from the bottom edge, which stays where it is once any of the window is on the
    // screen (it starts one pixel high just under it): no step shows the new size at the old place or
    // the old size at the new one.
    std::string places;
    std::vector<int> bottoms;
    for (const auto& [top, bottom] : o.edges) {
      places += " " + std::to_string(top) + "-" + std::to_string(bottom);
      if (top < screenBottom && (bottoms.empty() || bottoms.back() != bottom)) bottoms.push_back(bottom);
    }
    EXPECT_EQ(bottoms, std::vector<int>{screenBottom}) << "top-bottom edges:" << places;
    // The panel colour and the accent button of the page.
    EXPECT_EQ(Pixel(o.page, 6, 100), "#2A2C31");
    EXPECT_EQ(Pixel(o.page, 140, 151), "#4D8DFF");
    pages[i++] = o.page;
  }
  // Both devices draw the same page.
  const std::string differing =
      Shell("compare -metric AE -fuzz 2% " + pages[0] + " " + pages[1] + " null: 2>&1");
  EXPECT_LE(std::atof(differing.c_str()), 40) << differing;
}

// SIGTERM ends the program while its notice is on the screen, and the notice stays pending for the next
// start. (The window library's handler once turned the signal into a quit event that nothing read: the
// program stayed, and a SIGTERM sent to its process group also ended the page's web processes, which
// left a topmost window that no click closed.)
TEST(NoticeDisplay, EndsOnSigtermWithTheNoticeStillPending) {
  if (const std::string missing = Missing(); !missing.empty()) GTEST_SKIP() << missing;
  plat::test::TempDir scratch;
  TopLevelWatch watch;
  ASSERT_TRUE(watch.ok()) << "no connection to the X server";
  const Outcome o = ShowNoticeOn(watch, "software", scratch.path(), Ending::kTerminate);
  ASSERT_TRUE(o.shown) << "the notice never showed its page (" << o.window << ")";
  EXPECT_TRUE(o.exited) << "still running 30 s after SIGTERM";
  EXPECT_EQ(o.displayed, 0);
}

}  // namespace
}  // namespace dravnote
