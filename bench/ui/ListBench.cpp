// The multi-column list over 100,000 lines of 10 columns in a 480x320 window: one frame after
// scrolling one line and one page (offset set in code, then layout, recycling of the cells that left
// the view, binding and labelling the cells that entered, and drawing), on the software device of a
// headless window, and the first frame (window, markup, data source, layout, realisation, drawing).
// Each cell is a text label "line.column"; bind calls per step are counted. Selecting one line alone
// (a plain click's selection) is timed the same way. Beside it GTK4's
// GtkColumnView over a GListStore of as many rows (10 columns of 80-wide labels, the cairo renderer),
// in the same run in a window on the display (Xvfb serves); a scroll step sets the view's vertical
// adjustment and runs the main loop until the frame clock has painted. GTK's frame clock paces frames,
// so its rows report the process CPU time per frame (the manual-time column), not the wall time spent
// waiting for a frame.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ui/BenchFrame.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/controls/TextBlock.h"
#include "ui/input/list/ListCtrl.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/Window.h"

namespace {

using namespace PubQuillon;

constexpr int32_t kWindowW = 480, kWindowH = 320;
constexpr int32_t kColumns = 10;
constexpr double kLine = 22;
constexpr int32_t kPageLines = 12;

const char kMarkup[] = R"(<OverlayPanel BkColor="#FF202830"><OverlayPanel.Resources>
  <DataTemplate Key="cell"><ContentPresenter><TextBlock id="text" FontFamily="Arial" FontSize="12"
    Foreground="#FFE8EAED" HorizontalAlignment="Head" VerticalAlignment="Center"/></ContentPresenter></DataTemplate>
  <DataTemplate Key="head"><ContentPresenter BkColor="#FF3A404A"/></DataTemplate>
  <DataTemplate Key="edge"><Separator BkColor="#FF8A93A3"/></DataTemplate>
  <ControlTemplate Key="t"><OverlayPanel><ListHeadPanel id="h" Height="24" VerticalAlignment="Head"/>
    <LCContentPresenter id="p" Margin="0,24,0,0"/></OverlayPanel></ControlTemplate>
  </OverlayPanel.Resources>
  <ListCtrl id="list" Template="{StaticResource t}" ListCtrlHead="h" LCContentPresenter="p" ItemTemplateKey="cell"
    HeadItemTemplateKey="head" HeadEageTemplateKey="edge" HeadHeight="24" EageWidth="2" ItemTemplateWidth="80"
    ItemTemplateHeight="22" ColCount="10"/></OverlayPanel>)";

class Labeller : public IDCDataItemUICustomize {
 public:
  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (!out || iid != IID_IDCDataItemUICustomize) return plat::E_NOINTERFACE;
    *out = static_cast<IDCDataItemUICustomize*>(this);
    return plat::S_OK;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  void UpdateItem(Element*, int32_t index, Element* e) override {
    Element* found = nullptr;
    if (!e->FindName("text", &found) || !found) return;
    const std::string label = std::to_string(index / kColumns) + "." + std::to_string(index % kColumns);
    if (auto* text = dynamic_cast<TextBlock*>(found)) text->SetText(plat::Utf8ToWide(label).c_str());
    found->Release();
  }
  void BindItem(Element*, int32_t, Element*) override { ++binds; }
  void UnbindItem(Element*, int32_t, Element*) override {}
  int64_t binds = 0;
};

// An application drawing on the software device of a headless screen, and a window of it showing a
// markup text.
struct SoftwareBench {
  plat::HeadlessWindowSystem screen{1280, 1024};
  PubQuillon::Application* app = nullptr;
  SoftwareBench() {
    plat::SetWindowSystem(&screen);
    PubQuillon::RenderThread::SetDeviceFactory(
        []() -> PubQuillon::IRenderDevice* { return new PubQuillon::SoftwareRenderDevice; });
    PubQuillon::InitMarkupFramework();
    app = PubQuillon::CreateApplication();
    app->SetOption(PubQuillon::kOptionUnitScale, 1);
  }
  ~SoftwareBench() {
    PubQuillon::Object::Dispose(app);
    PubQuillon::RenderThread::SetDeviceFactory(nullptr);
    plat::SetWindowSystem(nullptr);
  }
  SoftwareBench(const SoftwareBench&) = delete;
  SoftwareBench& operator=(const SoftwareBench&) = delete;
  // A window of the given size showing the markup; the element of the given name (no reference added).
  PubQuillon::Element* Open(const wchar_t* file, const char* markup, int32_t width, int32_t height,
                            const char* name, PubQuillon::Window** window) {
    app->CreateWindow(plat::WS_VISIBLE, 0, L"bench", 0, 0, width, height, nullptr, window);
    PubQuillon::MarkupFileLoader loader;
    PubQuillon::Element* root = nullptr;
    loader.LoadElementFile(file, &root, markup);
    (*window)->SetContent(root, 1);
    PubQuillon::Element* found = nullptr;
    root->FindName(name, &found);
    if (found) found->Release();  // the tree holds it
    root->Release();
    return found;
  }
};

struct OurScreen {
  SoftwareBench bench;
  Application* app = bench.app;
  Window* window = nullptr;
  ListCtrl* list = nullptr;
  benchframe::CountList cells;
  Labeller labeller;
  explicit OurScreen(int32_t lines) : cells(lines * kColumns) {}
  void Open() {
    list = dynamic_cast<ListCtrl*>(
        bench.Open(L"/tmp/list-bench.xml", kMarkup, kWindowW, kWindowH, "list", &window));
    list->SetItemCustomizer(&labeller);
    list->SetDataSource(&cells);
    Frame();
  }
  void Close() {
    list->SetDataSource(nullptr);
    list->SetItemCustomizer(nullptr);
    Object::Dispose(window);
    window = nullptr;
  }
  void Frame() { benchframe::RunFrame(app); }
};

void BM_ListFirstFrame(benchmark::State& state) {
  OurScreen s(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    s.Open();
    state.PauseTiming();
    s.Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ListFirstFrame)->Arg(100000)->Unit(benchmark::kMillisecond);

void ScrollSteps(benchmark::State& state, double step) {
  OurScreen s(static_cast<int32_t>(state.range(0)));
  s.Open();
  const int64_t binds0 = s.labeller.binds;
  double direction = 1;
  for (auto _ : state) {
    if (s.list->ScrollVertically(direction * step) == 0) {
      direction = -direction;
      s.list->ScrollVertically(direction * step);
    }
    s.Frame();
  }
  state.counters["binds/step"] =
      static_cast<double>(s.labeller.binds - binds0) / static_cast<double>(state.iterations());
  s.Close();
}

void BM_ListScrollLine(benchmark::State& state) {
  ScrollSteps(state, kLine);
}
void BM_ListScrollPage(benchmark::State& state) {
  ScrollSteps(state, kLine * kPageLines);
}
BENCHMARK(BM_ListScrollLine)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListScrollPage)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A click's selection: one line selected alone (every cell's flag written and announced), then a frame.
void BM_ListSelectLine(benchmark::State& state) {
  OurScreen s(static_cast<int32_t>(state.range(0)));
  s.Open();
  int32_t line = 5;
  for (auto _ : state) {
    line = line == 5 ? 6 : 5;
    s.list->SelectLine(line, 1);
    s.Frame();
  }
  s.Close();
}
BENCHMARK(BM_ListSelectLine)->Arg(100000)->Unit(benchmark::kMicrosecond);

#ifdef LUMETRIX_BENCH_GTK4

GListStore* MakeNumberStore(int32_t n) {
  GListStore* store = g_list_store_new(GTK_TYPE_STRING_OBJECT);
  std::vector<gpointer> objects;
  objects.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) objects.push_back(gtk_string_object_new(std::to_string(i).c_str()));
  g_list_store_splice(store, 0, 0, objects.data(), static_cast<guint>(n));
  for (gpointer o : objects) g_object_unref(o);
  return store;
}

void CloseGtkWindow(GtkWidget* window) {
  gtk_window_destroy(GTK_WINDOW(window));
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

struct GtkScreen {
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  int64_t paints = 0;
  int64_t binds = 0;
};

void OnSetup(GtkSignalListItemFactory*, GObject* item, gpointer) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_set_size_request(label, 80, 22);
  gtk_list_item_set_child(GTK_LIST_ITEM(item), label);
}

struct ColumnData {
  GtkScreen* screen;
  int32_t column;
};

void OnBind(GtkSignalListItemFactory*, GObject* item, gpointer data) {
  auto* column = static_cast<ColumnData*>(data);
  ++column->screen->binds;
  auto* row = GTK_STRING_OBJECT(gtk_list_item_get_item(GTK_LIST_ITEM(item)));
  const std::string label =
      std::string(gtk_string_object_get_string(row)) + "." + std::to_string(column->column);
  gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(GTK_LIST_ITEM(item))), label.c_str());
}

// The view takes the store over.
void OpenGtk(GtkScreen* s, GListStore* store, ColumnData* columns) {
  GtkSelectionModel* model = GTK_SELECTION_MODEL(gtk_multi_selection_new(G_LIST_MODEL(store)));
  s->view = gtk_column_view_new(model);
  for (int32_t k = 0; k < kColumns; ++k) {
    columns[k] = ColumnData{s, k};
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(OnSetup), nullptr);
    g_signal_connect(factory, "bind", G_CALLBACK(OnBind), &columns[k]);
    const std::string title = "Column " + std::to_string(k);
    GtkColumnViewColumn* column = gtk_column_view_column_new(title.c_str(), factory);
    gtk_column_view_column_set_fixed_width(column, 80);
    gtk_column_view_column_set_resizable(column, TRUE);
    gtk_column_view_append_column(GTK_COLUMN_VIEW(s->view), column);
    g_object_unref(column);
  }
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), s->view);
  s->window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(s->window), kWindowW, kWindowH);
  gtk_window_set_child(GTK_WINDOW(s->window), scrolled);
  gtk_widget_realize(s->window);
  benchframe::CountPaints(s->window, &s->paints);
  gtk_window_present(GTK_WINDOW(s->window));
  benchframe::WaitForPaint(&s->paints);
}

void BM_GtkColumnViewFirstFrame(benchmark::State& state) {
  if (!benchframe::InitGtk()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  for (auto _ : state) {
    GtkScreen s;
    ColumnData columns[kColumns];
    GListStore* store = MakeNumberStore(static_cast<int32_t>(state.range(0)));  // the rows exist before
    const double t0 = benchframe::CpuSeconds();
    OpenGtk(&s, store, columns);
    state.SetIterationTime(benchframe::CpuSeconds() - t0);
    CloseGtkWindow(s.window);
  }
}
BENCHMARK(BM_GtkColumnViewFirstFrame)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

void GtkScrollSteps(benchmark::State& state, double lines) {
  GtkScreen s;
  if (!benchframe::InitGtk()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  ColumnData columns[kColumns];
  const int32_t rows = static_cast<int32_t>(state.range(0));
  OpenGtk(&s, MakeNumberStore(rows), columns);
  GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(s.view));
  const int64_t binds0 = s.binds;
  double direction = 1;
  for (auto _ : state) {
    const double t0 = benchframe::CpuSeconds();
    const double line = gtk_adjustment_get_upper(adj) / rows;
    double v = gtk_adjustment_get_value(adj) + direction * lines * line;
    const double top = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj);
    if (v < 0 || v > top) {
      direction = -direction;
      v = gtk_adjustment_get_value(adj) + direction * lines * line;
    }
    gtk_adjustment_set_value(adj, v);
    benchframe::WaitForPaint(&s.paints);
    state.SetIterationTime(benchframe::CpuSeconds() - t0);
  }
  state.counters["binds/step"] =
      static_cast<double>(s.binds - binds0) / static_cast<double>(state.iterations());
  CloseGtkWindow(s.window);
}

void BM_GtkColumnViewScrollLine(benchmark::State& state) {
  GtkScrollSteps(state, 1);
}
void BM_GtkColumnViewScrollPage(benchmark::State& state) {
  GtkScrollSteps(state, kPageLines);
}
BENCHMARK(BM_GtkColumnViewScrollLine)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GtkColumnViewScrollPage)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_GtkColumnViewSelectRow(benchmark::State& state) {
  GtkScreen s;
  if (!benchframe::InitGtk()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  ColumnData columns[kColumns];
  OpenGtk(&s, MakeNumberStore(static_cast<int32_t>(state.range(0))), columns);
  GtkSelectionModel* model = gtk_column_view_get_model(GTK_COLUMN_VIEW(s.view));
  guint row = 5;
  for (auto _ : state) {
    const double t0 = benchframe::CpuSeconds();
    row = row == 5 ? 6 : 5;
    gtk_selection_model_select_item(model, row, TRUE);
    benchframe::WaitForPaint(&s.paints);
    state.SetIterationTime(benchframe::CpuSeconds() - t0);
  }
  CloseGtkWindow(s.window);
}
BENCHMARK(BM_GtkColumnViewSelectRow)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

#endif

}  // namespace

BENCHMARK_MAIN();
