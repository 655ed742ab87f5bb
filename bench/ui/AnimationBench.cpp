// Animation ticks in real time: a fade (a colour animation of an element's background from transparent
// to opaque white over 1 s, auto-reversed, repeated forever) run by a storyboard on the application's
// own frame pump (the multimedia timer thread and the platform message queue) in an SDL window on each
// rendering device, and the loop left with no running storyboard. Beside it GTK4's frame clock drives
// the same fade (a tick callback setting a widget's opacity) and is then left idle, in a child process
// of the same run (GTK's GL and display state and our GL ES device do not share a process; the CPU
// column of those rows is the waiting parent's). Needs a display (Xvfb serves); the GL ES rows are
// left out without a GL ES context.
//
// Per row, over a two-second window after a warm-up: the mean interval between animation ticks, its
// standard deviation (the jitter) and the worst deviation from the mean, in milliseconds; and the loop's
// wake-ups per second: messages taken by our modal loop, returns from poll of GTK's main context; and
// for ours the waits per second: the times the loop found its queue empty and went to wait in the window
// system (the counterpart of GTK's poll; the frame's three steps are three messages but one wait).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/NativeWindow.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/FromToByAnimation.h"
#include "ui/markup/Storyboard.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/Modal.h"
#include "ui/window/PostedCalls.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/Window.h"

#ifdef LUMETRIX_BENCH_GTK4
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace PubQuillon;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUpMs = 300;
constexpr int kWindowMs = 2000;

double Seconds(Clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Tick times (seconds) inside the measuring window, and wake-ups counted in it.
struct Run {
  std::vector<double> ticks;
  double wakeUpsPerSecond = 0;
  double waitsPerSecond = -1;  // ours only
};

void Report(benchmark::State& state, const Run& run) {
  std::vector<double> gaps;
  for (size_t i = 1; i < run.ticks.size(); ++i) gaps.push_back((run.ticks[i] - run.ticks[i - 1]) * 1000);
  double mean = 0, var = 0, worst = 0;
  for (double g : gaps) mean += g;
  if (!gaps.empty()) mean /= static_cast<double>(gaps.size());
  for (double g : gaps) {
    var += (g - mean) * (g - mean);
    worst = std::max(worst, std::fabs(g - mean));
  }
  if (gaps.size() > 1) var /= static_cast<double>(gaps.size() - 1);
  state.counters["ticks"] = static_cast<double>(run.ticks.size());
  state.counters["tick_ms"] = mean;
  state.counters["jitter_ms"] = std::sqrt(var);
  state.counters["worst_ms"] = worst;
  state.counters["wakeups_per_s"] = run.wakeUpsPerSecond;
  if (run.waitsPerSecond >= 0) state.counters["waits_per_s"] = run.waitsPerSecond;
  state.SetIterationTime(kWindowMs / 1000.0);
}

// ---- Ours ----

// Takes the colour animation's interpolation to note when each tick reached it.
class TickProbe : public Object, public IValueInterpolator<uint32_t> {
 public:
  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (iid != IID_IColorInterpolator) return Object::QueryInterface(iid, out);
    *out = static_cast<IValueInterpolator<uint32_t>*>(this);
    AddRef();
    return MyApp::S_OK;
  }
  uint32_t AddRef() override { return Object::AddRef(); }
  uint32_t Release() override { return Object::Release(); }
  uint32_t Interpolate(uint32_t from, uint32_t to, double duration, double time) override {
    const double now = Seconds(Clock::now());
    if (now >= begin && now < end) ticks.push_back(now);
    return ColorAnimationKind::Interpolate(from, to, duration, time);
  }
  double begin = 0, end = 0;
  std::vector<double> ticks;
};

std::atomic<int> g_messages{0};
void CountMessage(Object*, EventManager*, EventArgs*) {
  ++g_messages;
}

// Stands in front of the loop's message source and counts the waits it is asked for.
class CountingSource final : public plat::MessageSource {
 public:
  explicit CountingSource(plat::MessageSource* inner) : inner_(inner) {}
  void Pump(uint32_t waitMs) override {
    if (waitMs != 0) ++waits;
    inner_->Pump(waitMs);
  }
  void Wake() override { inner_->Wake(); }
  std::atomic<int> waits{0};

 private:
  plat::MessageSource* inner_;
};

IRenderDevice* Software() {
  return new SoftwareRenderDevice;
}
IRenderDevice* Hardware() {
  return CreateRenderDevice(false);
}

// False when there is no display or the device asked for cannot be made.
bool RunOurs(RenderThread::DeviceFactory factory, bool running, Run* out) {
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) return false;
  plat::SetWindowSystem(sdl.get());
  RenderThread::SetDeviceFactory(factory);
  InitMarkupFramework();
  Application* app = CreateApplication();
  app->SetOption(kOptionUnitScale, 1);
  Window* window = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"fade", 100, 100, 400, 300, nullptr, &window);
  if (!window || (factory == &Hardware && !window->GetRenderDevice()->IsHardware())) {
    if (window) Object::Dispose(window);
    Object::Dispose(app);
    plat::SetWindowSystem(nullptr);
    RenderThread::SetDeviceFactory(nullptr);
    return false;
  }
  auto* root = new Element;
  window->SetContent(root, 1);

  auto probe = Make<TickProbe>();
  auto* storyboard = new Storyboard;
  {
    auto fade = Make<ColorAnimation>();
    fade->SetFrom(0x00FFFFFFu);
    fade->SetTo(0xFFFFFFFFu);
    fade->SetTargetProperty("BkColor");
    fade->SetAutoReverse(true);
    fade->SetRepeatBehavior(Make<RepeatBehavior>(kRepeatIterationCount, RepeatBehavior::kForever).Get());
    fade->SetInterpolator(probe.Get());
    storyboard->AddChild(fade.Get());
  }
  Modal* loop = nullptr;
  app->CreateModal(&loop);
  CallbackEntry counter{loop, CountMessage};
  loop->AddMessageFilter(&counter);
  auto* source = dynamic_cast<plat::MessageSource*>(app->GetMessageWindowHost());
  std::unique_ptr<CountingSource> counting;
  if (source) {
    counting = std::make_unique<CountingSource>(source);
    plat::SetMessageSource(counting.get());
  }
  if (running) storyboard->Begin(root);

  const Clock::time_point start = Clock::now() + std::chrono::milliseconds(kWarmUpMs);
  probe->begin = Seconds(start);
  probe->end = Seconds(start + std::chrono::milliseconds(kWindowMs));
  std::atomic<int> counted{0}, waited{0};
  std::thread watcher([&] {
    std::this_thread::sleep_until(start);
    const int first = g_messages.load();
    const int firstWait = counting ? counting->waits.load() : 0;
    std::this_thread::sleep_until(start + std::chrono::milliseconds(kWindowMs));
    counted = g_messages.load() - first;
    if (counting) waited = counting->waits.load() - firstWait;
    while (!app->GetImageLoaderThread().PostCall(
        app, [](Object*, int32_t, const void*) { GetApplication()->GetInnermostModal()->EndModal(0); },
        nullptr, 0)) {
    }
  });
  loop->Run();
  watcher.join();

  out->ticks = probe->ticks;
  out->wakeUpsPerSecond = counted.load() / (kWindowMs / 1000.0);
  if (counting) {
    out->waitsPerSecond = waited.load() / (kWindowMs / 1000.0);
    plat::SetMessageSource(source);
  }
  loop->RemoveMessageFilter(&counter);
  storyboard->Stop(kRemoveOnStop);
  Object::Dispose(storyboard);
  Object::Dispose(loop);
  Object::Dispose(root);
  Object::Dispose(window);
  Object::Dispose(app);
  plat::SetWindowSystem(nullptr);
  RenderThread::SetDeviceFactory(nullptr);
  return true;
}

void Ours(benchmark::State& state, RenderThread::DeviceFactory factory, bool running) {
  for (auto _ : state) {
    Run run;
    if (!RunOurs(factory, running, &run)) {
      state.SkipWithError("no display or no such device");
      return;
    }
    Report(state, run);
  }
}

// ---- GTK4 ----

#ifdef LUMETRIX_BENCH_GTK4

std::atomic<int> g_polls{0};
GPollFunc g_poll = nullptr;
gint CountingPoll(GPollFD* fds, guint count, gint timeout) {
  ++g_polls;
  return g_poll(fds, count, timeout);
}

struct GtkRun {
  bool done = false;
  int firstPoll = 0, polls = 0;
  gint64 fadeStart = -1;
  double begin = 0, end = 0;
  std::vector<double> ticks;
};

void DrawWhite(GtkDrawingArea*, cairo_t* cr, int, int, gpointer) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
}

gboolean OnTick(GtkWidget* widget, GdkFrameClock* frameClock, gpointer data) {
  auto* run = static_cast<GtkRun*>(data);
  const double now = Seconds(Clock::now());
  if (now >= run->begin && now < run->end) run->ticks.push_back(now);
  const gint64 frame = gdk_frame_clock_get_frame_time(frameClock);
  if (run->fadeStart < 0) run->fadeStart = frame;
  const double phase = std::fmod(static_cast<double>(frame - run->fadeStart) / 1e6, 2.0);
  gtk_widget_set_opacity(widget, phase < 1 ? phase : 2 - phase);
  return G_SOURCE_CONTINUE;
}

gboolean OnWindowBegins(gpointer data) {
  static_cast<GtkRun*>(data)->firstPoll = g_polls.load();
  return G_SOURCE_REMOVE;
}

gboolean OnWindowEnds(gpointer data) {
  auto* run = static_cast<GtkRun*>(data);
  run->polls = g_polls.load() - run->firstPoll;
  run->done = true;
  return G_SOURCE_REMOVE;
}

bool MeasureGtk(bool running, Run* out) {
  if (!gtk_init_check()) return false;
  GMainContext* context = g_main_context_default();
  g_poll = g_main_context_get_poll_func(context);
  g_main_context_set_poll_func(context, CountingPoll);
  GtkRun run;
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), DrawWhite, nullptr, nullptr);
  gtk_window_set_child(GTK_WINDOW(window), area);
  gtk_window_present(GTK_WINDOW(window));
  const Clock::time_point start = Clock::now() + std::chrono::milliseconds(kWarmUpMs);
  run.begin = Seconds(start);
  run.end = Seconds(start + std::chrono::milliseconds(kWindowMs));
  const guint tick = running ? gtk_widget_add_tick_callback(area, OnTick, &run, nullptr) : 0;
  // The loop blocks in poll until a source is due; two timers bound the measuring window.
  g_timeout_add(kWarmUpMs, OnWindowBegins, &run);
  g_timeout_add(kWarmUpMs + kWindowMs, OnWindowEnds, &run);
  while (!run.done) g_main_context_iteration(context, TRUE);
  if (tick) gtk_widget_remove_tick_callback(area, tick);
  gtk_window_destroy(GTK_WINDOW(window));
  while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
  out->ticks = run.ticks;
  out->wakeUpsPerSecond = run.polls / (kWindowMs / 1000.0);
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The child measures and sends: ok, the tick count, the ticks, the wake-ups per second.
bool MeasureGtkInChild(bool running, Run* out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    Run run;
    const int32_t ok = MeasureGtk(running, &run) ? 1 : 0;
    const uint64_t count = run.ticks.size();
    const bool sent = WriteAll(fds[1], &ok, sizeof ok) && WriteAll(fds[1], &count, sizeof count) &&
                      WriteAll(fds[1], run.ticks.data(), count * sizeof(double)) &&
                      WriteAll(fds[1], &run.wakeUpsPerSecond, sizeof run.wakeUpsPerSecond);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  int32_t ok = 0;
  uint64_t count = 0;
  bool got =
      ReadAll(fds[0], &ok, sizeof ok) && ok && ReadAll(fds[0], &count, sizeof count) && count < (1u << 20);
  if (got) {
    out->ticks.resize(count);
    got = ReadAll(fds[0], out->ticks.data(), count * sizeof(double)) &&
          ReadAll(fds[0], &out->wakeUpsPerSecond, sizeof out->wakeUpsPerSecond);
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return got;
}

void GtkPeer(benchmark::State& state, bool running) {
  for (auto _ : state) {
    Run run;
    if (!MeasureGtkInChild(running, &run)) {
      state.SkipWithError("GTK4 finds no display");
      return;
    }
    Report(state, run);
  }
}

#endif

}  // namespace

BENCHMARK_CAPTURE(Ours, gles_running_storyboard, &Hardware, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, gles_no_storyboard, &Hardware, false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, software_running_storyboard, &Software, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, software_no_storyboard, &Software, false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// In a child process of its own: GTK's GL and display state and our GL ES device do not share one.
#ifdef LUMETRIX_BENCH_GTK4
BENCHMARK_CAPTURE(GtkPeer, gtk4_frame_clock_fade, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GtkPeer, gtk4_idle, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
