// The template grid over 10,000 and 100,000 items in a 480x320 window: the first frame (window,
// markup, data source, layout, realisation and drawing), and one frame after scrolling one line and
// one page (offset set in code, then layout, recycling and drawing), on the software device of a
// headless window; bind calls per step are counted. Beside it GTK4's GtkGridView over a GListStore of
// the same number of items (4 fixed columns of 96x44 labels, the cairo renderer), in the same run in a
// window on the display (Xvfb serves); a scroll step sets the view's vertical adjustment and runs the
// main loop until the frame clock has painted. The GTK first frame starts with the store filled (our
// grid's items are only a count). GTK's frame clock paces frames, so its rows report the
// process CPU time per frame (the manual-time column), not the wall time spent waiting for a frame.
// Select-all and insert: one frame after selecting all the items (or clearing the selection, in
// turn), and one frame after inserting an item at the top; GTK's view then holds a GtkMultiSelection.
// GTK's GL renderer against our GL ES device is left out.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/ui/BenchFrame.h"
#include "platform/NativeWindow.h"
#include "ui/items/TemplateGrid.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/Window.h"

namespace {

using namespace PubQuillon;

constexpr int32_t kWindowW = 480, kWindowH = 320;
constexpr double kLine = 50;  // cell 44 + gap 6

const char kMarkup[] =
    R"(<OverlayPanel BkColor="#FF202830"><OverlayPanel.Resources><DataTemplate Key="cell">)"
    R"(<Separator BkColor="#FF4070E0"/></DataTemplate></OverlayPanel.Resources>)"
    R"(<TemplateGrid id="g" TemplateKey="cell" TemplateWidth="96" TemplateHeight="44" )"
    R"(TemplateMarginH="4" TemplateMarginV="6"/></OverlayPanel>)";

class Items : public QulArray {
 public:
  explicit Items(int32_t n) : n_(n) {}
  HRESULT QueryInterface(plat::REFIID, void**) override { return plat::E_NOINTERFACE; }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  int32_t GetCount() override { return n_; }
  MyApp::IUnknown* GetAt(int32_t) override { return nullptr; }
  void Grow() { ++n_; }

 private:
  int32_t n_;
};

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

struct OurScreen {
  plat::HeadlessWindowSystem screen{1280, 1024};
  Application* app = nullptr;
  Window* window = nullptr;
  TemplateGrid* grid = nullptr;
  Items items;
  Binder binder;
  explicit OurScreen(int32_t n) : items(n) {
    plat::SetWindowSystem(&screen);
    RenderThread::SetDeviceFactory([]() -> IRenderDevice* { return new SoftwareRenderDevice; });
    InitMarkupFramework();
    app = CreateApplication();
    app->SetOption(kOptionUnitScale, 1);
  }
  void Open() {
    app->CreateWindow(plat::WS_VISIBLE, 0, L"grid", 0, 0, kWindowW, kWindowH, nullptr, &window);
    MarkupFileLoader loader;
    Element* root = nullptr;
    loader.LoadElementFile(L"/tmp/grid-bench.xml", &root, kMarkup);
    window->SetContent(root, 1);
    Element* found = nullptr;
    root->FindName("g", &found);
    grid = dynamic_cast<TemplateGrid*>(found);
    if (found) found->Release();
    root->Release();
    grid->SetItemCustomizer(&binder);
    grid->SetDataSource(&items);
    Frame();
  }
  void Close() {
    grid->SetDataSource(nullptr);
    grid->SetItemCustomizer(nullptr);
    Object::Dispose(window);
    window = nullptr;
  }
  void Frame() { benchframe::RunFrame(app); }

  ~OurScreen() {
    Object::Dispose(app);
    RenderThread::SetDeviceFactory(nullptr);
    plat::SetWindowSystem(nullptr);
  }
};

void BM_GridFirstFrame(benchmark::State& state) {
  OurScreen s(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    s.Open();
    state.PauseTiming();
    s.Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GridFirstFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void ScrollSteps(benchmark::State& state, double step) {
  OurScreen s(static_cast<int32_t>(state.range(0)));
  s.Open();
  const int64_t binds0 = s.binder.binds;
  double direction = 1;
  for (auto _ : state) {
    if (s.grid->ScrollByDelta(direction * step) == 0) {
      direction = -direction;
      s.grid->ScrollByDelta(direction * step);
    }
    s.Frame();
  }
  state.counters["binds/step"] =
      static_cast<double>(s.binder.binds - binds0) / static_cast<double>(state.iterations());
  s.Close();
}

void BM_GridScrollLine(benchmark::State& state) {
  ScrollSteps(state, kLine);
}
void BM_GridScrollPage(benchmark::State& state) {
  ScrollSteps(state, kLine * 6);
}
BENCHMARK(BM_GridScrollLine)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridScrollPage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_GridSelectAll(benchmark::State& state) {
  OurScreen s(static_cast<int32_t>(state.range(0)));
  s.Open();
  bool all = false;
  for (auto _ : state) {
    all = !all;
    if (all)
      s.grid->SelectAll();
    else
      s.grid->UnselectAll();
    s.Frame();
  }
  s.Close();
}
BENCHMARK(BM_GridSelectAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_GridInsert(benchmark::State& state) {
  OurScreen s(static_cast<int32_t>(state.range(0)));
  s.Open();
  for (auto _ : state) {
    s.items.Grow();
    s.grid->InsertItemFlag(0);
    s.Frame();
  }
  s.Close();
}
BENCHMARK(BM_GridInsert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

#ifdef LUMETRIX_BENCH_GTK4

using benchframe::CpuSeconds;
using benchframe::InitGtk;
using benchframe::MakeStringStore;
using benchframe::WaitForPaint;

struct GtkScreen {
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
}

void CloseGtk(GtkScreen* s) {
  benchframe::CloseWindow(s->window);
}

void BM_GtkGridViewFirstFrame(benchmark::State& state) {
  if (!InitGtk()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  for (auto _ : state) {
    GtkScreen s;
    GListStore* store = MakeStringStore(static_cast<int32_t>(state.range(0)));  // the items exist before
    const double t0 = CpuSeconds();
    OpenGtk(&s, store);
    state.SetIterationTime(CpuSeconds() - t0);
    CloseGtk(&s);
  }
}
BENCHMARK(BM_GtkGridViewFirstFrame)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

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
  CloseGtk(&s);
}

void BM_GtkGridViewScrollLine(benchmark::State& state) {
  GtkScrollSteps(state, 1);
}
void BM_GtkGridViewScrollPage(benchmark::State& state) {
  GtkScrollSteps(state, 6);
}
BENCHMARK(BM_GtkGridViewScrollLine)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GtkGridViewScrollPage)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
  CloseGtk(&s);
}
BENCHMARK(BM_GtkGridViewSelectAll)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
  CloseGtk(&s);
}
BENCHMARK(BM_GtkGridViewInsert)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

#endif

}  // namespace

BENCHMARK_MAIN();
