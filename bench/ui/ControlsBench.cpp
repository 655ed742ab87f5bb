// 100 text labels laid out and drawn: text blocks in a 640x480 headless window on the software device
// (each frame changes every label's text, then the layout, the text bitmaps and the window's repaint
// run), beside Pango layouts made once and kept (the same texts set and drawn with pango_cairo into
// a 640x480 cairo image surface, Liberation Sans at the same size), and beside a GTK4 window holding a
// 5-column GtkGrid of 100 GtkLabels (the same texts and font, GTK's cairo renderer, needs a display:
// Xvfb serves), each frame changing every label's text and waiting for GTK's frame clock to paint.
// Read the CPU column: GTK's frames also wait for its frame clock, ours do not wait at all.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <string>
#include <vector>

#ifdef LUMETRIX_BENCH_GTK4
#include <gtk/gtk.h>
#endif

#include "platform/NativeWindow.h"
#include "ui/controls/ContentPresenter.h"
#include "ui/controls/TextBlock.h"
#include "ui/markup/ElementFactories.h"
#include "ui/window/Application.h"
#include "ui/window/Window.h"

namespace {

using namespace PubQuillon;

constexpr int kLabels = 100, kColumns = 5;
constexpr int32_t kWindowW = 640, kWindowH = 480;
constexpr int32_t kFontSize = 14;

std::wstring LabelText(int label, int64_t frame) {
  return L"Photo " + std::to_wstring(label) + L" retouched " + std::to_wstring(frame % 1000);
}

double LabelX(int label) {
  return 8 + (label % kColumns) * 126.0;
}
double LabelY(int label) {
  return 4 + (label / kColumns) * 23.5;
}

void BM_TextBlockLabels(benchmark::State& state) {
  plat::HeadlessWindowSystem screen{1280, 1024};
  plat::SetWindowSystem(&screen);
  InitMarkupFramework();
  Application* app = CreateApplication();
  app->SetOption(kOptionUnitScale, 1);
  Window* window = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"labels", 0, 0, kWindowW, kWindowH, nullptr, &window);
  auto* root = new ContentPresenter;
  root->SetBkColor(0xFF202020u);
  std::vector<TextBlock*> labels;
  for (int i = 0; i < kLabels; ++i) {
    auto* t = new TextBlock;
    t->SetFontFamily(L"Arial");
    t->SetFontSize(kFontSize);
    t->SetForeground(0xFFF0F0F0u);
    t->SetHorizontalAlignment(kAlignHead);
    t->SetVerticalAlignment(kAlignHead);
    t->SetMargin({LabelX(i), LabelY(i), 0, 0});
    root->InsertChild(-1, t);
    labels.push_back(t);
    t->Release();
  }
  window->SetContent(root, 1);
  root->Release();
  ElementUpdateQueues* q = app->GetElementUpdateQueues();
  int64_t frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kLabels; ++i) labels[i]->SetText(LabelText(i, frame).c_str());
    for (int pass = 0; pass < 6; ++pass) q->RunUpdatePass();
    q->RunRenderPass();
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
  Object::Dispose(window);
  Object::Dispose(app);
  plat::SetWindowSystem(nullptr);
}
BENCHMARK(BM_TextBlockLabels)->Unit(benchmark::kMicrosecond);

void BM_CachedPangoLayouts(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindowW, kWindowH);
  cairo_t* cr = cairo_create(surface);
  PangoFontDescription* font = pango_font_description_from_string("Liberation Sans");
  pango_font_description_set_absolute_size(font, kFontSize * 0.87 * PANGO_SCALE);  // 14-pixel cell
  std::vector<PangoLayout*> layouts;
  for (int i = 0; i < kLabels; ++i) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    layouts.push_back(layout);
  }
  int64_t frame = 0;
  for (auto _ : state) {
    ++frame;
    cairo_set_source_rgb(cr, 0.125, 0.125, 0.125);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
    for (int i = 0; i < kLabels; ++i) {
      const std::wstring text = LabelText(i, frame);
      const std::string utf8(text.begin(), text.end());  // ASCII
      pango_layout_set_text(layouts[i], utf8.c_str(), static_cast<int>(utf8.size()));
      cairo_move_to(cr, LabelX(i), LabelY(i));
      pango_cairo_show_layout(cr, layouts[i]);
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
  for (PangoLayout* layout : layouts) g_object_unref(layout);
  pango_font_description_free(font);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_CachedPangoLayouts)->Unit(benchmark::kMicrosecond);

#ifdef LUMETRIX_BENCH_GTK4
void OnAfterPaint(GdkFrameClock*, gpointer painted) {
  *static_cast<bool*>(painted) = true;
}

void BM_Gtk4LabelGrid(benchmark::State& state) {
  setenv("GSK_RENDERER", "cairo", 1);  // the software peer of our software device
  if (!gtk_init_check()) {
    state.SkipWithError("GTK4 finds no display");
    return;
  }
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css,
                                  "window { background: #202020; } label { color: #f0f0f0; font: 14px "
                                  "\"Liberation Sans\"; margin: 0; padding: 0; }",
                                  -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), kWindowW, kWindowH);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_column_homogeneous(GTK_GRID(grid), TRUE);
  std::vector<GtkWidget*> labels;
  for (int i = 0; i < kLabels; ++i) {
    GtkWidget* label = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_grid_attach(GTK_GRID(grid), label, i % kColumns, i / kColumns, 1, 1);
    labels.push_back(label);
  }
  gtk_window_set_child(GTK_WINDOW(window), grid);
  gtk_window_present(GTK_WINDOW(window));
  bool painted = false;
  while (!gtk_widget_get_mapped(window)) g_main_context_iteration(nullptr, TRUE);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(OnAfterPaint), &painted);
  int64_t frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kLabels; ++i) {
      const std::wstring text = LabelText(i, frame);
      const std::string utf8(text.begin(), text.end());  // ASCII
      gtk_label_set_text(GTK_LABEL(labels[i]), utf8.c_str());
    }
    painted = false;
    while (!painted) g_main_context_iteration(nullptr, TRUE);
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
  g_signal_handler_disconnect(clock, handler);
  gtk_window_destroy(GTK_WINDOW(window));
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  g_object_unref(css);
}
BENCHMARK(BM_Gtk4LabelGrid)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
