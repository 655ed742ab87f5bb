// The template grid over 10,000 and 100,000 items in a 480x320 window: the first frame (window,
// markup, data source, layout, realisation and drawing), one frame after scrolling one line and one
// page (offset set in code, then layout, recycling and drawing), one frame after selecting all the
// items (or clearing the selection, in turn) and one after inserting an item at the top; bind calls
// per step are counted. Our rows run on both devices: the software device in a headless window
// ("software") and the GL ES device in a real SDL window ("gles", Mesa's llvmpipe under Xvfb; the rows
// are skipped without GL ES); the Time column is the wall time per frame, the CPU column the process's
// CPU time (every thread, llvmpipe's included), and presents/step counts the frames that reached the
// window (the cells do not show selection, so select-all redraws nothing of ours).
// Beside them GTK4's GtkGridView over a GListStore of the same number of items (4 fixed columns of
// 96x44 labels; a GtkMultiSelection for select-all and insert) in a window on the display: with the
// cairo renderer in this process (BM_GtkGridView*), and with the GL renderer (BM_GtkGridViewGL*) in a
// child process, because GTK's GL state and ours cannot share one: the bench runs itself again with
// "--gtk-gl-peer" and GSK_RENDERER=gl, the child runs the same GTK rows and hands them back as JSON on
// a pipe, and each GL row reports the child's figure per frame (one iteration of manual time; the
// child's iteration count and renderer are in the counters and label). A GTK scroll step sets the
// view's vertical adjustment and runs the main loop until the frame clock has painted. The GTK first
// frame starts with the store filled (our grid's items are only a count). GTK's frame clock paces
// frames, so its rows report the process CPU time per frame (the manual-time column), not the wall
// time spent waiting for a frame: compare them with our CPU column.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ui/BenchFrame.h"
#include "platform/NativeWindow.h"
#include "ui/items/TemplateGrid.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/Window.h"

#ifdef LUMETRIX_BENCH_GTK4
#include <gtk/gtk.h>
#endif

namespace {

using namespace PubQuillon;

constexpr int32_t kWindowW = 480, kWindowH = 320;
bool gGtkGlPeer = false;      // this process is the child that runs GTK's rows on its GL renderer
constexpr double kLine = 50;  // cell 44 + gap 6

const char kMarkup[] =
    R"(<OverlayPanel BkColor="#FF202830"><OverlayPanel.Resources><DataTemplate Key="cell">)"
    R"(<Separator BkColor="#FF4070E0"/></DataTemplate></OverlayPanel.Resources>)"
    R"(<TemplateGrid id="g" TemplateKey="cell" TemplateWidth="96" TemplateHeight="44" )"
    R"(TemplateMarginH="4" TemplateMarginV="6"/></OverlayPanel>)";

class Binder : public IDCDataItemUICustomize {
 public:
  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (!out || iid != IID_IDCDataItemUICustomize) return plat::E_NOINTERFACE;
    *out = static_cast<IDCDataItemUICustomize*>(this);
    return plat::S_OK;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  void UpdateItem(Element*, int32_t index, Element* e) override {
    e->SetBkColor(0xFF000000u | static_cast<uint32_t>(index * 2654435761u >> 8));
  }
  void BindItem(Element*, int32_t, Element*) override { ++binds; }
  void UnbindItem(Element*, int32_t, Element*) override {}
  int64_t binds = 0;
};

enum class Device { kSoftware, kGles };

struct OurScreen {
  plat::HeadlessWindowSystem headless{1280, 1024};
  std::unique_ptr<plat::WindowSystem> sdl;
  Application* app = nullptr;
  Window* window = nullptr;
  TemplateGrid* grid = nullptr;
  benchframe::CountList items;
  Binder binder;
  OurScreen(int32_t n, Device device) : items(n) {
    if (device == Device::kGles) {
      sdl = plat::CreateSdlWindowSystem();
      if (!sdl) return;
      plat::SetWindowSystem(sdl.get());
      RenderThread::SetDeviceFactory([]() -> IRenderDevice* { return CreateRenderDevice(false); });
    } else {
      plat::SetWindowSystem(&headless);
      RenderThread::SetDeviceFactory([]() -> IRenderDevice* { return new SoftwareRenderDevice; });
    }
    InitMarkupFramework();
    app = CreateApplication();
    if (app) app->SetOption(kOptionUnitScale, 1);
  }
  // Null when the screen can be shown on the device, else why not.
  const char* Unusable(Device device) {
    if (!app) return device == Device::kGles ? "no display" : "no application";
    Open();
    const bool gles = window && window->GetRenderDevice() && window->GetRenderDevice()->IsHardware();
    const bool shown = grid != nullptr;
    Close();
    if (!shown) return "the grid does not show";
    return device == Device::kGles && !gles ? "no GL ES device" : nullptr;
  }
  void Open() {
    app->CreateWindow(plat::WS_VISIBLE, 0, L"grid", 0, 0, kWindowW, kWindowH, nullptr, &window);
    if (!window) return;
    MarkupFileLoader loader;
    Element* root = nullptr;
    loader.LoadElementFile(L"/tmp/grid-bench.xml", &root, kMarkup);
    if (!root) return;
    window->SetContent(root, 1);
    Element* found = nullptr;
    root->FindName("g", &found);
    grid = dynamic_cast<TemplateGrid*>(found);
    if (found) found->Release();
    root->Release();
    if (!grid) return;
    grid->SetItemCustomizer(&binder);
    grid->SetDataSource(&items);
    Frame();
  }
  void Close() {
    if (grid) {
      grid->SetDataSource(nullptr);
      grid->SetItemCustomizer(nullptr);
    }
    grid = nullptr;
    if (window) Object::Dispose(window);
    window = nullptr;
  }
  void Frame() { benchframe::RunFrame(app); }
  ~OurScreen() {
    Close();
    if (app) Object::Dispose(app);
    RenderThread::SetDeviceFactory(nullptr);
    plat::SetWindowSystem(nullptr);
  }
};

// The screen opened on the device, or null with the row skipped.
std::unique_ptr<OurScreen> OpenScreen(benchmark::State& state, Device device) {
  auto s = std::make_unique<OurScreen>(static_cast<int32_t>(state.range(0)), device);
  if (const char* why = s->Unusable(device)) {
    state.SkipWithError(why);
    return nullptr;
  }
  s->Open();
  return s;
}

// Presents of the window per step: whether a step reached the screen at all.
void CountPresents(benchmark::State& state, const OurScreen& s, int32_t before) {
  state.counters["presents/step"] =
      static_cast<double>(s.window->GetPresentCount() - before) / static_cast<double>(state.iterations());
}

void BM_GridFirstFrame(benchmark::State& state, Device device) {
  std::unique_ptr<OurScreen> s = OpenScreen(state, device);
  if (!s) return;
  s->Close();
  for (auto _ : state) {
    s->Open();
    state.PauseTiming();
    s->Close();
    state.ResumeTiming();
  }
}

void ScrollSteps(benchmark::State& state, Device device, double step) {
  std::unique_ptr<OurScreen> s = OpenScreen(state, device);
  if (!s) return;
  const int64_t binds0 = s->binder.binds;
  const int32_t presents0 = s->window->GetPresentCount();
  double direction = 1;
  for (auto _ : state) {
    if (s->grid->ScrollByDelta(direction * step) == 0) {
      direction = -direction;
      s->grid->ScrollByDelta(direction * step);
    }
    s->Frame();
  }
  state.counters["binds/step"] =
      static_cast<double>(s->binder.binds - binds0) / static_cast<double>(state.iterations());
  CountPresents(state, *s, presents0);
}

void BM_GridScrollLine(benchmark::State& state, Device device) {
  ScrollSteps(state, device, kLine);
}
void BM_GridScrollPage(benchmark::State& state, Device device) {
  ScrollSteps(state, device, kLine * 6);
}

void BM_GridSelectAll(benchmark::State& state, Device device) {
  std::unique_ptr<OurScreen> s = OpenScreen(state, device);
  if (!s) return;
  const int32_t presents0 = s->window->GetPresentCount();
  bool all = false;
  for (auto _ : state) {
    all = !all;
    if (all)
      s->grid->SelectAll();
    else
      s->grid->UnselectAll();
    s->Frame();
  }
  CountPresents(state, *s, presents0);
}

void BM_GridInsert(benchmark::State& state, Device device) {
  std::unique_ptr<OurScreen> s = OpenScreen(state, device);
  if (!s) return;
  const int32_t presents0 = s->window->GetPresentCount();
  for (auto _ : state) {
    s->items.Grow();
    s->grid->InsertItemFlag(0);
    s->Frame();
  }
  CountPresents(state, *s, presents0);
}

// Our rows on one device, in the order of the peer's.
void RegisterOurs(const char* device, Device d) {
  const std::string tail = std::string("/") + device;
  const auto add = [&](const char* name, void (*fn)(benchmark::State&, Device), benchmark::TimeUnit unit) {
    benchmark::RegisterBenchmark((name + tail).c_str(), [fn, d](benchmark::State& st) { fn(st, d); })
        ->Arg(10000)
        ->Arg(100000)
        ->MeasureProcessCPUTime()
        ->Unit(unit);
  };
  add("BM_GridFirstFrame", &BM_GridFirstFrame, benchmark::kMillisecond);
  add("BM_GridScrollLine", &BM_GridScrollLine, benchmark::kMicrosecond);
  add("BM_GridScrollPage", &BM_GridScrollPage, benchmark::kMicrosecond);
  add("BM_GridSelectAll", &BM_GridSelectAll, benchmark::kMicrosecond);
  add("BM_GridInsert", &BM_GridInsert, benchmark::kMicrosecond);
}

#ifdef LUMETRIX_BENCH_GTK4

using benchframe::CpuSeconds;
using benchframe::MakeStringStore;
using benchframe::WaitForPaint;

struct GtkScreen {
  std::string renderer;  // the type of GTK's renderer for the window
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  int64_t paints = 0;
  int64_t binds = 0;
};

void OnSetup(GtkSignalListItemFactory*, GObject* item, gpointer) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_widget_set_size_request(label, 96, 44);
  gtk_list_item_set_child(GTK_LIST_ITEM(item), label);
}

void OnBind(GtkSignalListItemFactory*, GObject* item, gpointer data) {
  ++static_cast<GtkScreen*>(data)->binds;
  auto* text = GTK_STRING_OBJECT(gtk_list_item_get_item(GTK_LIST_ITEM(item)));
  gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(GTK_LIST_ITEM(item))),
                     gtk_string_object_get_string(text));
}

// GTK is set up once, on the GL renderer in the peer and on cairo here; when it finds no display every
// GTK row is skipped.
bool InitGtk() {
  static const bool ok = [] {
    setenv("GSK_RENDERER", gGtkGlPeer ? "gl" : "cairo", 1);
    return benchframe::InitGtk();
  }();
  return ok;
}

// Names GTK's renderer in the row; in the GL peer a renderer that is not GL fails the row (GTK falls
// back to cairo when it finds no GL).
void ReportRenderer(benchmark::State& state, const std::string& renderer) {
  state.SetLabel(renderer);
  if (gGtkGlPeer && renderer.find("GL") == std::string::npos)
    state.SkipWithError(("GTK draws with " + renderer + ", not GL").c_str());
}

// The view takes the store over.
void OpenGtk(GtkScreen* s, GListStore* store, bool multiSelection = false) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(OnSetup), s);
  g_signal_connect(factory, "bind", G_CALLBACK(OnBind), s);
  GtkSelectionModel* model = multiSelection
                                 ? GTK_SELECTION_MODEL(gtk_multi_selection_new(G_LIST_MODEL(store)))
                                 : GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(store)));
  s->view = gtk_grid_view_new(model, factory);
  gtk_grid_view_set_min_columns(GTK_GRID_VIEW(s->view), 4);
  gtk_grid_view_set_max_columns(GTK_GRID_VIEW(s->view), 4);
  s->window = benchframe::ShowScrolled(s->view, kWindowW, kWindowH, &s->paints);
  if (GskRenderer* r = gtk_native_get_renderer(GTK_NATIVE(s->window))) s->renderer = G_OBJECT_TYPE_NAME(r);
}

void CloseGtk(GtkScreen* s) {
  benchframe::CloseWindow(s->window);
}

void BM_GtkGridViewFirstFrame(benchmark::State& state) {
  if (!InitGtk()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  std::string renderer;
  for (auto _ : state) {
    GtkScreen s;
    GListStore* store = MakeStringStore(static_cast<int32_t>(state.range(0)));  // the items exist before
    const double t0 = CpuSeconds();
    OpenGtk(&s, store);
    state.SetIterationTime(CpuSeconds() - t0);
    renderer = s.renderer;
    CloseGtk(&s);
  }
  ReportRenderer(state, renderer);
}

void GtkScrollSteps(benchmark::State& state, double lines) {
  GtkScreen s;
  if (!InitGtk()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  OpenGtk(&s, MakeStringStore(static_cast<int32_t>(state.range(0))));
  GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(s.view));
  const int64_t binds0 = s.binds;
  double direction = 1;
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    const double line = gtk_adjustment_get_upper(adj) / ((state.range(0) + 3) / 4);
    double v = gtk_adjustment_get_value(adj) + direction * lines * line;
    const double top = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj);
    if (v < 0 || v > top) {
      direction = -direction;
      v = gtk_adjustment_get_value(adj) + direction * lines * line;
    }
    gtk_adjustment_set_value(adj, v);
    WaitForPaint(&s.paints);
    state.SetIterationTime(CpuSeconds() - t0);
  }
  state.counters["binds/step"] =
      static_cast<double>(s.binds - binds0) / static_cast<double>(state.iterations());
  ReportRenderer(state, s.renderer);
  CloseGtk(&s);
}

void BM_GtkGridViewScrollLine(benchmark::State& state) {
  GtkScrollSteps(state, 1);
}
void BM_GtkGridViewScrollPage(benchmark::State& state) {
  GtkScrollSteps(state, 6);
}

void BM_GtkGridViewSelectAll(benchmark::State& state) {
  GtkScreen s;
  if (!InitGtk()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  OpenGtk(&s, MakeStringStore(static_cast<int32_t>(state.range(0))), true);
  GtkSelectionModel* model = gtk_grid_view_get_model(GTK_GRID_VIEW(s.view));
  bool all = false;
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    all = !all;
    if (all)
      gtk_selection_model_select_all(model);
    else
      gtk_selection_model_unselect_all(model);
    WaitForPaint(&s.paints);
    state.SetIterationTime(CpuSeconds() - t0);
  }
  ReportRenderer(state, s.renderer);
  CloseGtk(&s);
}

void BM_GtkGridViewInsert(benchmark::State& state) {
  GtkScreen s;
  if (!InitGtk()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  GListStore* store = MakeStringStore(static_cast<int32_t>(state.range(0)));
  OpenGtk(&s, store, true);
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    GtkStringObject* item = gtk_string_object_new("new");
    g_list_store_insert(store, 0, item);
    g_object_unref(item);
    WaitForPaint(&s.paints);
    state.SetIterationTime(CpuSeconds() - t0);
  }
  ReportRenderer(state, s.renderer);
  CloseGtk(&s);
}

void RegisterGtk() {
  benchmark::RegisterBenchmark("BM_GtkGridViewFirstFrame", &BM_GtkGridViewFirstFrame)
      ->Arg(10000)
      ->Arg(100000)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  for (const auto& [name, fn] : {std::pair{"BM_GtkGridViewScrollLine", &BM_GtkGridViewScrollLine},
                                 std::pair{"BM_GtkGridViewScrollPage", &BM_GtkGridViewScrollPage},
                                 std::pair{"BM_GtkGridViewSelectAll", &BM_GtkGridViewSelectAll},
                                 std::pair{"BM_GtkGridViewInsert", &BM_GtkGridViewInsert}})
    benchmark::RegisterBenchmark(name, fn)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(
        benchmark::kMicrosecond);
}

// ---- GTK's GL renderer, in a child process ----

// One row of the child: seconds per frame, its iterations, bind calls per step (negative when the row
// has none), GTK's renderer, and the error when it failed.
struct PeerRow {
  double seconds = 0;
  double iterations = 0;
  double binds = -1;
  std::string label, error;
};

// The string value of "key" in a flat JSON object, or empty.
std::string JsonString(const std::string& object, const std::string& key) {
  const size_t k = object.find("\"" + key + "\":");
  if (k == std::string::npos) return {};
  const size_t open = object.find('"', k + key.size() + 3);
  if (open == std::string::npos) return {};
  std::string out;
  for (size_t i = open + 1; i < object.size() && object[i] != '"'; ++i) {
    if (object[i] == '\\' && i + 1 < object.size()) ++i;
    out += object[i];
  }
  return out;
}

// The number value of "key" in a flat JSON object, or `fallback`.
double JsonNumber(const std::string& object, const std::string& key, double fallback) {
  const size_t k = object.find("\"" + key + "\":");
  if (k == std::string::npos) return fallback;
  return std::strtod(object.c_str() + k + key.size() + 3, nullptr);
}

// The rows of benchmark JSON output, by name without the "/manual_time" ending.
std::map<std::string, PeerRow> ParsePeerRows(const std::string& json) {
  std::map<std::string, PeerRow> rows;
  const size_t list = json.find("\"benchmarks\"");
  for (size_t at = list == std::string::npos ? json.size() : json.find('{', list); at < json.size();
       at = json.find('{', at)) {
    const size_t end = json.find('}', at);
    if (end == std::string::npos) break;
    const std::string object = json.substr(at, end - at + 1);
    at = end;
    std::string name = JsonString(object, "name");
    if (const size_t m = name.find("/manual_time"); m != std::string::npos) name.erase(m);
    if (name.empty()) continue;
    PeerRow row;
    const std::string unit = JsonString(object, "time_unit");
    const double scale = unit == "ns" ? 1e-9 : unit == "us" ? 1e-6 : unit == "ms" ? 1e-3 : 1;
    row.seconds = JsonNumber(object, "real_time", 0) * scale;
    row.iterations = JsonNumber(object, "iterations", 0);
    row.binds = JsonNumber(object, "binds/step", -1);
    row.label = JsonString(object, "label");
    if (object.find("\"error_occurred\": true") != std::string::npos)
      row.error = JsonString(object, "error_message");
    rows[name] = row;
  }
  return rows;
}

std::vector<std::string> gPeerArgs;  // passed on to the child (the minimum time)

// Runs this bench again as the GL peer and reads its JSON from a pipe; empty when it could not run.
std::string RunGlPeer(std::string* failure) {
  int fds[2];
  if (pipe(fds) != 0) {
    *failure = "no pipe";
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<std::string> args = {"ui_grid_bench", "--gtk-gl-peer",
                                   "--benchmark_filter=^BM_GtkGridView(FirstFrame|ScrollLine|ScrollPage|"
                                   "SelectAll|Insert)/",
                                   "--benchmark_format=json"};
  args.insert(args.end(), gPeerArgs.begin(), gPeerArgs.end());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "GSK_RENDERER=", 13) != 0) env.emplace_back(*e);
  env.emplace_back("GSK_RENDERER=gl");
  const auto pointers = [](std::vector<std::string>& v) {
    std::vector<char*> p;
    for (std::string& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<char*> argv = pointers(args), envp = pointers(env);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (spawned == 0) {
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  int status = 0;
  if (spawned != 0) {
    *failure = std::string("the GL peer did not start: ") + std::strerror(spawned);
  } else if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *failure = "the GL peer failed (status " + std::to_string(status) + ")";
  }
  return out;
}

// The child's rows, run once for all the GL rows.
const std::map<std::string, PeerRow>& GlPeerRows(std::string* failure) {
  static std::string why;
  static const std::map<std::string, PeerRow> rows = ParsePeerRows(RunGlPeer(&why));
  *failure = why;
  return rows;
}

void BM_GtkGridViewGL(benchmark::State& state, const std::string& peer) {
  std::string failure;
  const std::map<std::string, PeerRow>& rows = GlPeerRows(&failure);
  const auto row = rows.find(peer + "/" + std::to_string(state.range(0)));
  if (row == rows.end()) {
    state.SkipWithError((failure.empty() ? "the GL peer reported nothing" : failure).c_str());
    return;
  }
  if (!row->second.error.empty()) {
    state.SkipWithError(row->second.error.c_str());
    return;
  }
  for (auto _ : state) state.SetIterationTime(row->second.seconds);
  if (row->second.binds >= 0) state.counters["binds/step"] = row->second.binds;
  state.counters["peer_iterations"] = row->second.iterations;
  state.SetLabel(row->second.label);
}

void RegisterGtkGlPeer() {
  for (const char* row : {"FirstFrame", "ScrollLine", "ScrollPage", "SelectAll", "Insert"}) {
    const std::string peer = std::string("BM_GtkGridView") + row;
    benchmark::RegisterBenchmark(("BM_GtkGridViewGL" + std::string(row)).c_str(),
                                 [peer](benchmark::State& st) { BM_GtkGridViewGL(st, peer); })
        ->Arg(10000)
        ->Arg(100000)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(std::string(row) == "FirstFrame" ? benchmark::kMillisecond : benchmark::kMicrosecond);
  }
}

#endif

}  // namespace

// Our rows on both devices, then GTK's with cairo here and with GL in the child; the child
// ("--gtk-gl-peer") registers GTK's rows alone.
int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gtk-gl-peer") == 0) {
      gGtkGlPeer = true;
      continue;
    }
#ifdef LUMETRIX_BENCH_GTK4
    if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0) gPeerArgs.emplace_back(argv[i]);
#endif
    args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  if (!gGtkGlPeer) {
    RegisterOurs("software", Device::kSoftware);
    RegisterOurs("gles", Device::kGles);
  }
#ifdef LUMETRIX_BENCH_GTK4
  RegisterGtk();
  if (!gGtkGlPeer) RegisterGtkGlPeer();
#endif
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
