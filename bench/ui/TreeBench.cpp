// The tree view over the 1,000-node library of the tree screen (testdata/ui/tree.xml: the root, 9
// albums of 10 sessions of 10 photos, every node open) in a 320x240 window on the software device of a
// headless window: the first frame (window, markup, nodes, layout, rows in view and drawing), one
// frame after scrolling a row and a page (offset set in code), and one frame after closing or opening
// the first album (the shown rows collected again). Rows made per step are counted. Beside it GTK4's
// GtkListView over a GtkTreeListModel of the same nodes (GtkTreeExpander and a label per row, the cairo
// renderer), in the same run in a window on the display (Xvfb serves); a step sets the view's vertical
// adjustment, or a row's expanded state, and runs the main loop until the frame clock has painted.
// GTK's frame clock paces frames, so its rows report the process CPU time per frame (the manual-time
// column). The GTK first frame starts with its model built (our nodes are built inside ours).

#include <benchmark/benchmark.h>

#include <string>

#include "bench/ui/BenchFrame.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/controls/TextBlock.h"
#include "ui/input/tree/TreeCtrl.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/Window.h"

namespace {

using namespace PubQuillon;

// Both sides open their windows at this size, so a step shows them a view of equal extent.
constexpr int32_t kWindowW = 320, kWindowH = 240;
constexpr double kRow = 22;
// A page step moves 9 * 22 = 198 units, less than the 240 of the window, so some rows of the old
// view stay in sight after it.
constexpr int kRowsPerPage = 9;
// 1 root + 9 albums + 90 sessions + 900 photos. GtkScrollSteps checks its model against this
// number and divides by it, so it has to change with the loops in Open and Children.
constexpr int32_t kNodes = 1000;

// The label of a node: "Photo 3.4.7" and the like.
std::wstring LabelOf(int a, int s, int p) {
  // A zero ends the path and so names the level, which is why the tests run from the root down:
  // (3, 0, 0) gives "Album 3", (3, 4, 0) "Session 3.4" and (3, 4, 7) "Photo 3.4.7".
  if (a == 0) return L"Library";
  if (s == 0) return L"Album " + std::to_wstring(a);
  std::wstring t = std::to_wstring(a) + L"." + std::to_wstring(s);
  if (p == 0) return L"Session " + t;
  return L"Photo " + t + L"." + std::to_wstring(p);
}

// Fills the label of a row when the tree asks for it and counts the requests. The object is a
// member of OurScreen, so its lifetime follows that struct and not its reference count.
class Labels : public ITreeItemUICustomize {
 public:
  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (!out || iid != IID_ITreeItemUICustomize) return plat::E_NOINTERFACE;
    *out = static_cast<ITreeItemUICustomize*>(this);
    return plat::S_OK;
  }
  // The counts are constants: no Release reaches zero or deletes the object, which was not
  // allocated on its own.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  int32_t UpdateItem(TreeItem*, Element* row) override {
    // Counted before the lookup, so a row without a label counts too. ScrollSteps reads the
    // difference between two values of this counter.
    ++made;
    Element* found = nullptr;
    if (row->FindName("label", &found) && found) {
      if (auto* text = dynamic_cast<TextBlock*>(found)) text->SetText(L"Photo 1.2.3");
      // FindName hands out a reference, which is given back whether or not the element is a
      // TextBlock.
      found->Release();
    }
    return 1;
  }
  int64_t made = 0;
};

// Holds the application for a whole benchmark, while Open and Close make and drop the window, so
// the first-frame loop can repeat them without paying for the application's start each time.
struct OurScreen {
  plat::HeadlessWindowSystem screen{1280, 1024};
  Application* app = nullptr;
  Window* window = nullptr;
  TreeCtrl* tree = nullptr;
  TreeItem* album1 = nullptr;
  Labels labels;
  OurScreen() {
    // The window system and the device factory are in place before the application is created and
    // the first window opened.
    plat::SetWindowSystem(&screen);
    RenderThread::SetDeviceFactory([]() -> IRenderDevice* { return new SoftwareRenderDevice; });
    InitMarkupFramework();
    app = CreateApplication();
    app->SetOption(kOptionUnitScale, 1);
  }
  void Open() {
    app->CreateWindow(plat::WS_VISIBLE, 0, L"tree", 0, 0, kWindowW, kWindowH, nullptr, &window);
    MarkupFileLoader loader;
    Element* root = nullptr;
    loader.LoadElementFile(plat::Utf8ToWide(LUMETRIX_TREE_SCREEN), &root);
    window->SetContent(root, 1);
    Element* found = nullptr;
    root->FindName("tree", &found);
    tree = dynamic_cast<TreeCtrl*>(found);
    // From here on tree is a borrowed pointer. It is used only until Close disposes the window and
    // clears it.
    if (found) found->Release();
    root->Release();
    // One frame runs before the nodes are added and a second one after RebuildPresenter; the time
    // of BM_TreeFirstFrame contains both.
    Frame();
    tree->SetItemCustomizer(&labels);
    TreeItem* top = tree->CreateRoot(kTreeShowRoot | kTreeExpandRoot | kTreeRootExpander);
    TreeItem* a = nullptr;
    for (int i = 1; i <= 9; ++i) {
      // The second argument is the sibling inserted just before, null for the first child. That is
      // why s and p start again at null under each new parent.
      a = tree->InsertItem(top, a);
      if (i == 1) album1 = a;
      a->SetExpanded(1);
      TreeItem* s = nullptr;
      for (int j = 1; j <= 10; ++j) {
        s = tree->InsertItem(a, s);
        s->SetExpanded(1);
        TreeItem* p = nullptr;
        for (int k = 1; k <= 10; ++k) {
          p = tree->InsertItem(s, p);
          p->SetItemFlags(0);
        }
      }
    }
    tree->RebuildPresenter();
    Frame();
  }
  void Close() {
    Object::Dispose(window);
    window = nullptr;
    tree = nullptr;
  }
  void Frame() { benchframe::RunFrame(app); }

  // The application goes first, while its window system is still installed. The members screen and
  // labels are destroyed only after this body has run, so they outlive it.
  ~OurScreen() {
    Object::Dispose(app);
    RenderThread::SetDeviceFactory(nullptr);
    plat::SetWindowSystem(nullptr);
  }
};

void BM_TreeFirstFrame(benchmark::State& state) {
  OurScreen s;
  for (auto _ : state) {
    s.Open();
    // Taking the window down is kept out of the measured time.
    state.PauseTiming();
    s.Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TreeFirstFrame)->Unit(benchmark::kMillisecond);

void ScrollSteps(benchmark::State& state, double step) {
  OurScreen s;
  s.Open();
  // Open has already made rows for the first view; subtracting them leaves the rows made by the
  // scroll steps alone.
  const int64_t made0 = s.labels.made;
  double direction = 1;
  for (auto _ : state) {
    // A result of 0 is taken as the end of the range: the direction flips and the same step is
    // made the other way, so the loop runs back and forth for as many iterations as are asked for.
    if (s.tree->ScrollBy(kTreeAxisV, direction * step) == 0) {
      direction = -direction;
      s.tree->ScrollBy(kTreeAxisV, direction * step);
    }
    s.Frame();
  }
  state.counters["rows made/step"] =
      static_cast<double>(s.labels.made - made0) / static_cast<double>(state.iterations());
  s.Close();
}

void BM_TreeScrollRow(benchmark::State& state) {
  ScrollSteps(state, kRow);
}
void BM_TreeScrollPage(benchmark::State& state) {
  ScrollSteps(state, kRow * kRowsPerPage);
}
BENCHMARK(BM_TreeScrollRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeScrollPage)->Unit(benchmark::kMicrosecond);

void BM_TreeToggleAlbum(benchmark::State& state) {
  OurScreen s;
  s.Open();
  for (auto _ : state) {
    // The album starts open, so the first iteration closes it and the next opens it again. Each
    // change hides or shows 110 nodes, 10 sessions and their 100 photos, and the reported time
    // averages both directions.
    s.tree->ExpandItem(s.album1, !s.album1->IsExpanded());
    s.Frame();
  }
  s.Close();
}
BENCHMARK(BM_TreeToggleAlbum)->Unit(benchmark::kMicrosecond);

#ifdef LUMETRIX_BENCH_GTK4

using benchframe::CountPaints;
using benchframe::CpuSeconds;
using benchframe::InitGtk;
using benchframe::WaitForPaint;

// The signal handlers and the paint counter keep the address of this struct, so it must stay in
// place until CloseGtk has destroyed the window.
struct GtkScreen {
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  GtkTreeListModel* model = nullptr;
  int64_t paints = 0;
  int64_t binds = 0;
};

// The caller owns the returned object. The labels are plain ASCII, so copying each wide character
// into a char loses nothing.
GtkStringObject* Node(int a, int s, int p) {
  const std::wstring w = LabelOf(a, s, p);
  return gtk_string_object_new(std::string(w.begin(), w.end()).c_str());
}

// A node's children hang on it as a store; photos have none.
GListStore* Children(int a, int s) {
  GListStore* store = g_list_store_new(GTK_TYPE_STRING_OBJECT);
  const int count = a == 0 ? 9 : 10;
  for (int i = 1; i <= count; ++i) {
    // The parent's path is extended by i at its first zero. Children(0, 0) with i = 3 gives (3, 0,
    // 0), Children(3, 0) with i = 4 gives (3, 4, 0), and Children(3, 4) with i = 7 gives (3, 4,
    // 7).
    const int na = a == 0 ? i : a, ns = a == 0 ? 0 : s == 0 ? i : s, np = s == 0 ? 0 : i;
    GtkStringObject* child = Node(na, ns, np);
    // Only a photo has np above zero, and that ends the recursion. The child owns its store, which
    // is released along with it.
    if (np == 0) g_object_set_data_full(G_OBJECT(child), "kids", Children(na, ns), g_object_unref);
    g_list_store_append(store, child);
    // The store took its own reference on append, so the one from Node is dropped.
    g_object_unref(child);
  }
  return store;
}

GListModel* ChildModel(gpointer item, gpointer) {
  auto* kids = static_cast<GListStore*>(g_object_get_data(G_OBJECT(item), "kids"));
  // GtkTreeListModel takes ownership of what this returns, hence the added reference; without it
  // the store would be released once too often. Null marks the item as a leaf.
  return kids ? G_LIST_MODEL(g_object_ref(kids)) : nullptr;
}

GtkTreeListModel* MakeModel() {
  GListStore* top = g_list_store_new(GTK_TYPE_STRING_OBJECT);
  GtkStringObject* root = Node(0, 0, 0);
  g_object_set_data_full(G_OBJECT(root), "kids", Children(0, 0), g_object_unref);
  g_list_store_append(top, root);
  g_object_unref(root);
  // Passthrough is FALSE, so the items are GtkTreeListRow objects, which OnBind and the expanders
  // rely on. Autoexpand is TRUE, which opens every node and gives 1000 rows. The model takes over
  // the reference to top.
  return gtk_tree_list_model_new(G_LIST_MODEL(top), FALSE, TRUE, ChildModel, nullptr, nullptr);
}

void OnSetup(GtkSignalListItemFactory*, GObject* item, gpointer) {
  GtkWidget* expander = gtk_tree_expander_new();
  gtk_tree_expander_set_child(GTK_TREE_EXPANDER(expander), gtk_label_new(nullptr));
  // Asks for at least the row height of our tree and leaves the width to GTK.
  gtk_widget_set_size_request(expander, -1, static_cast<int>(kRow));
  gtk_list_item_set_child(GTK_LIST_ITEM(item), expander);
}

// Runs each time a row widget is given an item, also when a widget is reused, so binds is the
// counterpart of Labels::made.
void OnBind(GtkSignalListItemFactory*, GObject* item, gpointer data) {
  ++static_cast<GtkScreen*>(data)->binds;
  auto* row = GTK_TREE_LIST_ROW(gtk_list_item_get_item(GTK_LIST_ITEM(item)));
  auto* expander = GTK_TREE_EXPANDER(gtk_list_item_get_child(GTK_LIST_ITEM(item)));
  gtk_tree_expander_set_list_row(expander, row);
  auto* text = GTK_STRING_OBJECT(gtk_tree_list_row_get_item(row));
  gtk_label_set_text(GTK_LABEL(gtk_tree_expander_get_child(expander)), gtk_string_object_get_string(text));
  // gtk_tree_list_row_get_item returns a new reference, unlike the list item getters above, whose
  // results are borrowed.
  g_object_unref(text);
}

// The view takes the model over.
void OpenGtk(GtkScreen* s, GtkTreeListModel* model) {
  s->model = model;
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(OnSetup), s);
  g_signal_connect(factory, "bind", G_CALLBACK(OnBind), s);
  // The selection takes the model, and the view takes the selection and the factory. s->model is
  // therefore borrowed and ends with the view.
  s->view = gtk_list_view_new(GTK_SELECTION_MODEL(gtk_single_selection_new(G_LIST_MODEL(model))), factory);
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), s->view);
  s->window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(s->window), kWindowW, kWindowH);
  gtk_window_set_child(GTK_WINDOW(s->window), scrolled);
  // A widget has a frame clock only once it is realized. Counting starts before the window is
  // presented, so the first paint is included.
  gtk_widget_realize(s->window);
  CountPaints(s->window, &s->paints);
  gtk_window_present(GTK_WINDOW(s->window));
  WaitForPaint(&s->paints);
}

void CloseGtk(GtkScreen* s) {
  // Pending main loop work is then run to its end, so that it does not spill into the next
  // measured iteration.
  gtk_window_destroy(GTK_WINDOW(s->window));
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

void BM_GtkTreeListFirstFrame(benchmark::State& state) {
  if (!InitGtk()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  for (auto _ : state) {
    GtkScreen s;
    GtkTreeListModel* model = MakeModel();
    const double t0 = CpuSeconds();
    OpenGtk(&s, model);
    // The time is taken before CloseGtk, so teardown is not part of the frame.
    state.SetIterationTime(CpuSeconds() - t0);
    CloseGtk(&s);
  }
}
BENCHMARK(BM_GtkTreeListFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void GtkScrollSteps(benchmark::State& state, double rows) {
  GtkScreen s;
  if (!InitGtk()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  OpenGtk(&s, MakeModel());
  // The step below divides the full height by kNodes, which holds only while all nodes are open.
  if (g_list_model_get_n_items(G_LIST_MODEL(s.model)) != kNodes) {
    state.SkipWithError("the GTK model does not hold the library");
    CloseGtk(&s);
    return;
  }
  GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(s.view));
  const int64_t binds0 = s.binds;
  double direction = 1;
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    // The row height comes from the adjustment, since GTK may lay rows out taller than requested.
    // With an upper of 22000 a row is 22 and a page step 198.
    const double row = gtk_adjustment_get_upper(adj) / kNodes;
    double v = gtk_adjustment_get_value(adj) + direction * rows * row;
    const double top = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj);
    // Past either end GTK would clamp the value, perhaps to the current one, and then no new frame
    // would be asked for. With a top of 21760, a step of 198 from 21700 would reach 21898, so it
    // turns and goes to 21502.
    if (v < 0 || v > top) {
      direction = -direction;
      v = gtk_adjustment_get_value(adj) + direction * rows * row;
    }
    gtk_adjustment_set_value(adj, v);
    WaitForPaint(&s.paints);
    state.SetIterationTime(CpuSeconds() - t0);
  }
  state.counters["rows made/step"] =
      static_cast<double>(s.binds - binds0) / static_cast<double>(state.iterations());
  CloseGtk(&s);
}

void BM_GtkTreeListScrollRow(benchmark::State& state) {
  GtkScrollSteps(state, 1);
}
void BM_GtkTreeListScrollPage(benchmark::State& state) {
  GtkScrollSteps(state, kRowsPerPage);
}
BENCHMARK(BM_GtkTreeListScrollRow)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GtkTreeListScrollPage)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_GtkTreeListToggleAlbum(benchmark::State& state) {
  GtkScreen s;
  if (!InitGtk()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  OpenGtk(&s, MakeModel());
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    // Row 0 is the root, so the first album is row 1 whether open or closed. The call returns a
    // reference, which is dropped after the toggle.
    GtkTreeListRow* album = gtk_tree_list_model_get_row(s.model, 1);
    gtk_tree_list_row_set_expanded(album, !gtk_tree_list_row_get_expanded(album));
    g_object_unref(album);
    WaitForPaint(&s.paints);
    state.SetIterationTime(CpuSeconds() - t0);
  }
  CloseGtk(&s);
}
BENCHMARK(BM_GtkTreeListToggleAlbum)->UseManualTime()->Unit(benchmark::kMicrosecond);

#endif

}  // namespace

BENCHMARK_MAIN();
