// The grouped thumbnail grid over 10,000 and 100,000 thumbnails in 500 groups, in a 1280x800 window:
// 120x120 thumbnails 8 apart (10 to a line), a 32-unit title bar over each group naming it, the title
// of the first visible group kept at the top edge. The data object is a list of 500 groups that only
// count their thumbnails; the customiser colours each thumbnail by its place and writes each title.
// Rows, on the software device of a headless window and on the GL ES device in an SDL window (Mesa's
// llvmpipe under Xvfb; those rows are left out without GL ES):
// - first frame: window, markup, data object, layout, realisation and drawing;
// - fling: one 16 ms frame of the grid's own fling (a quick throw handed to the presenter as pointer
//   events, its glide ticked by the application's clocks on an injected clock), then layout,
//   recycling and drawing; flings go down and up in turn from the middle of the content; on the
//   software device also over 100,000 thumbnails in 5,000 groups;
// - visible range: the presenter's visible-range pass alone (the walk over the group starts that finds
//   the first and last visible references) with the view at the end of 100,000 thumbnails held in 50,
//   500 and 5,000 groups, to show how it grows with the number of groups.
// Beside it GTK4's GtkGridView over a GListStore of the same thumbnails plus 500 items standing in for
// the section headers (GTK 4.8 has no sections), 10 fixed columns of cells on the same 128-unit pitch
// drawn by cairo (a 120x120 colour fill, or the group's name for a header), the cairo renderer, in a
// window on the display in the same run; a fling frame moves the view's vertical adjustment by the
// per-frame offset of the same glide and runs the main loop until the frame clock has painted. The GTK
// first frame starts with the store filled, as ours starts with the data object made. GTK's frame
// clock paces frames, so its rows report the process CPU time per frame (the manual-time column); ours
// report the wall time of a frame (the GL ES device's includes llvmpipe drawing on its own threads)
// and, for flings, the process CPU time of a frame as the GTK rows measure it. GTK's GL renderer runs
// in a process of its own (its GL state and ours cannot share one):
// GSK_RENDERER=gl ui_grouped_grid_bench --benchmark_filter=Gtk.
// Counters: thumbnails and titles bound per frame, units scrolled per frame.
// The goal: a frame under 16 ms at 100,000 thumbnails on the GL ES device.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/ui/BenchFrame.h"
#include "platform/Clock.h"
#include "platform/NativeWindow.h"
#include "ui/controls/TextBlock.h"
#include "ui/items/MultiTemplateGrid.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/Window.h"

namespace {

using namespace PubQuillon;

constexpr int32_t kWindowW = 1280, kWindowH = 800;
constexpr int32_t kGroups = 500, kColumns = 10;
constexpr double kThumb = 120, kPitch = 128;  // thumbnail and thumbnail + gap

const char kMarkup[] =
    R"(<OverlayPanel BkColor="#FF202830"><OverlayPanel.Resources>)"
    R"(<DataTemplate Key="thumb"><Separator/></DataTemplate>)"
    R"(<DataTemplate Key="title"><OverlayPanel BkColor="#FF303A48"><TextBlock FontFamily="Arial" )"
    R"(FontSize="13" Foreground="#FFE8EAEE" HorizontalAlignment="Head" VerticalAlignment="Center" )"
    R"(Margin="8,0,0,0"/></OverlayPanel></DataTemplate></OverlayPanel.Resources>)"
    R"(<MultiTemplateGrid id="g" ItemTemplate="thumb" TitleTemplate="title" ItemWidth="120" )"
    R"(ItemHeight="120" ItemHSpace="8" ItemVSpace="8" TitleBarSize="32" TitleStick="true"/></OverlayPanel>)";

uint32_t ThumbColour(int64_t n) {
  return 0xFF000000u | static_cast<uint32_t>(static_cast<uint64_t>(n) * 2654435761u >> 8);
}

// The thumbnails of each group; the first groups take one more when they do not divide evenly.
std::vector<int32_t> GroupCounts(int32_t groups, int32_t thumbnails) {
  std::vector<int32_t> counts(static_cast<size_t>(groups), thumbnails / groups);
  for (int32_t g = 0; g < thumbnails % groups; ++g) ++counts[static_cast<size_t>(g)];
  return counts;
}

class Groups : public QulArrayArray {
 public:
  explicit Groups(const std::vector<int32_t>& counts) {
    for (int32_t n : counts) groups_.push_back(std::make_unique<benchframe::CountList>(n));
  }
  HRESULT QueryInterface(plat::REFIID, void**) override { return plat::E_NOINTERFACE; }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  int32_t GetCount() override { return static_cast<int32_t>(groups_.size()); }
  QulArray* GetAt(int32_t g) override {
    return g >= 0 && g < GetCount() ? groups_[static_cast<size_t>(g)].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<benchframe::CountList>> groups_;
};

class Customizer : public IMTGDataItemUICustomize, public IMTGDataItemTitleCustomize {
 public:
  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (!out) return plat::E_NOINTERFACE;
    if (iid == IID_IMTGDataItemUICustomize)
      *out = static_cast<IMTGDataItemUICustomize*>(this);
    else if (iid == IID_IMTGDataItemTitleCustomize)
      *out = static_cast<IMTGDataItemTitleCustomize*>(this);
    else
      return plat::E_NOINTERFACE;
    return plat::S_OK;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  int32_t UpdateItem(MultiTemplateGridData*, MTGItemRef item, Element* e) override {
    e->SetBkColor(ThumbColour(int64_t{MTGRefGroup(item)} * 4096 + MTGRefItem(item)));
    return 1;
  }
  int32_t BindItem(MultiTemplateGridData*, MTGItemRef, Element*) override {
    ++binds;
    return 1;
  }
  int32_t UnbindItem(MultiTemplateGridData*, MTGItemRef, Element*) override { return 1; }
  int32_t UpdateTitle(MultiTemplateGridData* grid, int32_t group, Element* e) override {
    wchar_t text[64];
    std::swprintf(text, 64, L"Group %d \u00b7 %d photos", group + 1, grid->GetGroupItemCount(group));
    if (auto* block = e->GetChildCount() ? dynamic_cast<TextBlock*>(e->GetChildAt(0)) : nullptr)
      block->SetText(text);
    return 1;
  }
  int32_t BindTitle(MultiTemplateGridData*, int32_t, Element*) override {
    ++binds;
    return 1;
  }
  int32_t UnbindTitle(MultiTemplateGridData*, int32_t, Element*) override { return 1; }
  int64_t binds = 0;
};

IRenderDevice* Software() {
  return new SoftwareRenderDevice;
}
IRenderDevice* Hardware() {
  return CreateRenderDevice(false);
}

struct OurScreen {
  std::unique_ptr<plat::WindowSystem> windows;
  Application* app = nullptr;
  Window* window = nullptr;
  MultiTemplateGrid* grid = nullptr;
  Groups groups;
  Customizer customizer;
  RenderThread::DeviceFactory factory;

  // The software device draws in a headless window, the GL ES device in an SDL window.
  OurScreen(RenderThread::DeviceFactory device, const std::vector<int32_t>& counts)
      : groups(counts), factory(device) {
    if (device == &Hardware)
      windows = plat::CreateSdlWindowSystem();
    else
      windows = std::make_unique<plat::HeadlessWindowSystem>(1920, 1080);
    if (!windows) return;
    plat::SetWindowSystem(windows.get());
    RenderThread::SetDeviceFactory(device);
    InitMarkupFramework();
    app = CreateApplication();
    if (app) app->SetOption(kOptionUnitScale, 1);
  }
  // False when the window or the wanted device is not there.
  bool Open() {
    if (!app) return false;
    app->CreateWindow(plat::WS_VISIBLE, 0, L"grouped grid", 0, 0, kWindowW, kWindowH, nullptr, &window);
    if (!window) return false;
    MarkupFileLoader loader;
    Element* root = nullptr;
    loader.LoadElementFile(L"/tmp/grouped-grid-bench.xml", &root, kMarkup);
    if (!root) return false;
    window->SetContent(root, 1);
    Element* found = nullptr;
    root->FindName("g", &found);
    grid = dynamic_cast<MultiTemplateGrid*>(found);
    if (found) found->Release();
    root->Release();
    if (!grid) return false;
    grid->SetItemCustomizer(static_cast<IMTGDataItemUICustomize*>(&customizer));
    grid->SetDataSource(&groups);
    Frame();
    return factory != &Hardware || (window->GetRenderDevice() && window->GetRenderDevice()->IsHardware());
  }
  void Close() {
    if (grid) {
      grid->SetDataSource(nullptr);
      grid->SetItemCustomizer(nullptr);
      grid = nullptr;
    }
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

void FirstFrame(benchmark::State& state, RenderThread::DeviceFactory device) {
  OurScreen s(device, GroupCounts(kGroups, static_cast<int32_t>(state.range(0))));
  for (auto _ : state) {
    const bool ok = s.Open();
    state.PauseTiming();
    s.Close();
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("no display or no such device");
      return;
    }
  }
}

// A throw down (sign 1) or up the content: the pointer pressed, moved 80 units in each of two 16 ms
// steps (5000 units a second, above the top speed) and let go at once, handed to the presenter.
void Throw(MTGContentPresenter* p, plat::ManualClock& clock, double sign) {
  const double x = kWindowW / 2.0, y = kWindowH / 2.0;
  auto down = Make<TouchEventArgs>(kEventTouchDown, p, DPOINT{x, y + sign * 160}, -1, 0);
  p->OnTouchDown(down.Get());
  for (double at : {80.0, 0.0}) {
    clock.Advance(16);
    auto move = Make<TouchEventArgs>(kEventTouchMove, p, DPOINT{x, y + sign * at}, -1, 0);
    p->OnTouchMove(move.Get());
  }
  auto up = Make<TouchEventArgs>(kEventTouchUp, p, DPOINT{x, y}, -1, 0);
  p->OnTouchUp(up.Get());
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Frames of 16 ms on an injected clock: the grid's glide moves the offset at each tick of the
// application's clocks; a new fling is thrown, the other way, when one has stopped.
void FlingFrames(benchmark::State& state, RenderThread::DeviceFactory device) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  OurScreen s(device,
              GroupCounts(static_cast<int32_t>(state.range(1)), static_cast<int32_t>(state.range(0))));
  if (!s.Open()) {
    state.SkipWithError("no display or no such device");
    return;
  }
  s.grid->ScrollTo(s.grid->GetMaxScrollOffset() / 2, 1, 1);
  s.Frame();
  MTGContentPresenter* p = s.grid->GetPresenter();
  const int64_t binds0 = s.customizer.binds;
  double sign = 1, moved = 0;
  const double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) {
    if (!p->IsGliding()) {
      Throw(p, clock, sign);
      sign = -sign;
    }
    const double before = s.grid->GetScrollOffset();
    clock.Advance(16);
    s.app->TickClocks();
    s.Frame();
    moved += std::fabs(s.grid->GetScrollOffset() - before);
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["binds/frame"] = static_cast<double>(s.customizer.binds - binds0) / frames;
  state.counters["units/frame"] = moved / frames;
  // The process's CPU time of a frame, every thread's (llvmpipe's too): the GTK rows' measure.
  state.counters["cpu_us/frame"] = (ProcessCpuSeconds() - cpu0) * 1e6 / frames;
}

BENCHMARK_CAPTURE(FirstFrame, software, &Software)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstFrame, gles, &Hardware)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Thumbnails, groups; the software device also with 100,000 thumbnails in 5,000 groups.
BENCHMARK_CAPTURE(FlingFrames, software, &Software)
    ->Args({10000, kGroups})
    ->Args({100000, kGroups})
    ->Args({100000, 5000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FlingFrames, gles, &Hardware)
    ->Args({10000, kGroups})
    ->Args({100000, kGroups})
    ->Unit(benchmark::kMicrosecond);

void BM_GroupedGridVisibleRange(benchmark::State& state) {
  OurScreen s(&Software, GroupCounts(static_cast<int32_t>(state.range(0)), 100000));
  if (!s.Open()) {
    state.SkipWithError("no window");
    return;
  }
  s.grid->ScrollTo(s.grid->GetMaxScrollOffset(), 1, 1);
  s.Frame();
  MTGContentPresenter* presenter = s.grid->GetPresenter();
  MTGItemRef first = kMTGNullRef, last = kMTGNullRef;
  for (auto _ : state) {
    benchmark::DoNotOptimize(presenter->GetVisibleRange(&first, &last));
    benchmark::DoNotOptimize(first);
    benchmark::DoNotOptimize(last);
  }
  state.counters["first_group"] = MTGRefGroup(first);
}
BENCHMARK(BM_GroupedGridVisibleRange)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

#ifdef LUMETRIX_BENCH_GTK4

using benchframe::CpuSeconds;
using benchframe::InitGtk;
using benchframe::WaitForPaint;

// The per-frame offsets of the grid's own fling at its top speed for 120-unit thumbnails (30 x 120 =
// 3600 units a second), slowed by 2000 units a second squared until it stops 3240 units further on,
// in frames of 16 ms: the GTK view is moved by these.
std::vector<double> FlingSteps() {
  constexpr double v0 = 3600, decel = 2000, dt = 0.016;
  std::vector<double> steps;
  double last = 0;
  for (int k = 1; v0 - decel * (k - 1) * dt > 0; ++k) {
    const double t = std::min(k * dt, v0 / decel);
    const double at = v0 * t - decel * t * t / 2;
    steps.push_back(at - last);
    last = at;
  }
  return steps;
}

// Walks the fling's offsets, down and then up.
class Fling {
 public:
  double Next() {
    if (next_ == steps_.size()) {
      next_ = 0;
      sign_ = -sign_;
    }
    return sign_ * steps_[next_++];
  }

 private:
  std::vector<double> steps_ = FlingSteps();
  size_t next_ = 0;
  double sign_ = 1;
};

// The store's layout: each group is its header item followed by its thumbnails.
struct GtkScreen {
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  int64_t paints = 0;
  int64_t binds = 0;
  int32_t perGroup = 0;  // header + thumbnails
};

// What a cell draws: a thumbnail's colour, or a header's text.
struct Cell {
  bool header = false;
  uint32_t argb = 0;
  PangoLayout* layout = nullptr;
  ~Cell() {
    if (layout) g_object_unref(layout);
  }
};

void DrawCell(GtkDrawingArea*, cairo_t* cr, int, int, gpointer data) {
  auto* cell = static_cast<Cell*>(data);
  if (cell->header) {
    cairo_set_source_rgb(cr, 0x30 / 255.0, 0x3A / 255.0, 0x48 / 255.0);
    cairo_rectangle(cr, 0, 0, kThumb, kThumb);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0xE8 / 255.0, 0xEA / 255.0, 0xEE / 255.0);
    cairo_move_to(cr, 4, 8);
    pango_cairo_show_layout(cr, cell->layout);
    return;
  }
  cairo_set_source_rgb(cr, ((cell->argb >> 16) & 0xFF) / 255.0, ((cell->argb >> 8) & 0xFF) / 255.0,
                       (cell->argb & 0xFF) / 255.0);
  cairo_rectangle(cr, 0, 0, kThumb, kThumb);
  cairo_fill(cr);
}

void OnSetup(GtkSignalListItemFactory*, GObject* item, gpointer) {
  GtkWidget* area = gtk_drawing_area_new();
  // The theme pads each grid cell by 3 units all round: 122 + 6 is the 128-unit pitch of ours. (Taking
  // the padding off in a style sheet instead doubles the view's frame time.)
  gtk_widget_set_size_request(area, static_cast<int>(kPitch) - 6, static_cast<int>(kPitch) - 6);
  auto* cell = new Cell;
  cell->layout = gtk_widget_create_pango_layout(area, nullptr);
  PangoFontDescription* font = pango_font_description_from_string("Arial 13px");
  pango_layout_set_font_description(cell->layout, font);
  pango_font_description_free(font);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), DrawCell, cell,
                                 [](gpointer c) { delete static_cast<Cell*>(c); });
  g_object_set_data(G_OBJECT(area), "cell", cell);
  gtk_list_item_set_child(GTK_LIST_ITEM(item), area);
}

void OnBind(GtkSignalListItemFactory*, GObject* item, gpointer data) {
  auto* s = static_cast<GtkScreen*>(data);
  ++s->binds;
  GtkWidget* area = gtk_list_item_get_child(GTK_LIST_ITEM(item));
  auto* cell = static_cast<Cell*>(g_object_get_data(G_OBJECT(area), "cell"));
  const int32_t position = static_cast<int32_t>(gtk_list_item_get_position(GTK_LIST_ITEM(item)));
  const int32_t group = position / s->perGroup, index = position % s->perGroup;
  cell->header = index == 0;
  if (cell->header) {
    char text[64];
    std::snprintf(text, sizeof text, "Group %d \u00b7 %d photos", group + 1, s->perGroup - 1);
    pango_layout_set_text(cell->layout, text, -1);
  } else {
    cell->argb = ThumbColour(int64_t{group} * 4096 + index - 1);
  }
  gtk_widget_queue_draw(area);
}

// A store of the thumbnails in 500 groups with a header item before each (the counts divide evenly).
void OpenGtk(GtkScreen* s, int32_t thumbnails) {
  s->perGroup = thumbnails / kGroups + 1;
  GListStore* store = benchframe::MakeStringStore(kGroups * s->perGroup);
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(OnSetup), s);
  g_signal_connect(factory, "bind", G_CALLBACK(OnBind), s);
  s->view = gtk_grid_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(store))), factory);
  gtk_grid_view_set_min_columns(GTK_GRID_VIEW(s->view), kColumns);
  gtk_grid_view_set_max_columns(GTK_GRID_VIEW(s->view), kColumns);
}

void BM_GtkGroupedFirstFrame(benchmark::State& state) {
  if (!InitGtk()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  for (auto _ : state) {
    GtkScreen s;
    OpenGtk(&s, static_cast<int32_t>(state.range(0)));  // the items exist before
    const double t0 = CpuSeconds();
    s.window = benchframe::ShowScrolled(s.view, kWindowW, kWindowH, &s.paints);
    state.SetIterationTime(CpuSeconds() - t0);
    benchframe::CloseWindow(s.window);
  }
}
BENCHMARK(BM_GtkGroupedFirstFrame)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GtkGroupedFling(benchmark::State& state) {
  if (!InitGtk()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  GtkScreen s;
  OpenGtk(&s, static_cast<int32_t>(state.range(0)));
  s.window = benchframe::ShowScrolled(s.view, kWindowW, kWindowH, &s.paints);
  GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(s.view));
  gtk_adjustment_set_value(adj, (gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj)) / 2);
  WaitForPaint(&s.paints);
  Fling fling;
  const int64_t binds0 = s.binds;
  double moved = 0;
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    const double before = gtk_adjustment_get_value(adj);
    gtk_adjustment_set_value(adj, before + fling.Next());
    WaitForPaint(&s.paints);
    state.SetIterationTime(CpuSeconds() - t0);
    moved += std::fabs(gtk_adjustment_get_value(adj) - before);
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["binds/frame"] = static_cast<double>(s.binds - binds0) / frames;
  state.counters["units/frame"] = moved / frames;
  benchframe::CloseWindow(s.window);
}
BENCHMARK(BM_GtkGroupedFling)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

#endif

}  // namespace

BENCHMARK_MAIN();
